#include "nntp/header_store.h"

#include "online_fixture.h"
#include "store/database.h"

#include <sqlite3.h>

namespace vantor::test {
namespace {

using HeaderStoreTest = OnlineTest;

// Rows go to the table many to a statement: every row must still get its
// own ID, in order, and LastMessage must follow only committed rows.
TEST_F(HeaderStoreTest, RowsWrittenManyAtOnceKeepTheirOwnIdsAndOrder)
{
    TNewsgroup *group = addGroup(QStringLiteral("alt.store"));
    constexpr int kRows = 75; // two full statements and a rest
    QList<QByteArray> owners;
    QList<qint64> ids;
    QList<qint64> numbersSeen;
    QList<qint64> commits;
    {
        THeaderStore store(group->ID(), 50);
        store.OnStored = [&](qint64 id, const TOverviewRow &row) {
            ids.append(id);
            numbersSeen.append(row.articleNumber);
        };
        store.OnCommitted = [&](qint64 last) { commits.append(last); };
        for (int n = 1; n <= kRows; ++n) {
            // Each row's texts live in their own line, dropped right after.
            const QByteArray line = "Subject " + QByteArray::number(n) + '\t' + "<" + QByteArray::number(n) + "@x>";
            TOverviewRow row;
            row.articleNumber = 1000 + n;
            row.subject = QByteArrayView(line).first(line.indexOf('\t'));
            row.messageId = QByteArrayView(line).sliced(line.indexOf('\t') + 1);
            store.Insert(row, line);
        }
        EXPECT_EQ(commits, QList<qint64>{1050}); // the first batch of 50 only
        store.Commit();
    }
    EXPECT_EQ(commits, (QList<qint64>{1050, 1075}));
    ASSERT_EQ(ids.size(), kRows);
    for (int i = 0; i < kRows; ++i)
        EXPECT_EQ(numbersSeen[i], 1001 + i);
    EXPECT_EQ(rowIds(group->ID()), ids);
    for (int i = 0; i < kRows; ++i) {
        const QString n = QString::number(i + 1);
        EXPECT_EQ(columnOf(QStringLiteral("newsmessages"), QStringLiteral("Subject"), ids[i]).toString(),
                  QStringLiteral("Subject ") + n);
        EXPECT_EQ(columnOf(QStringLiteral("newsmessages"), QStringLiteral("MessageID"), ids[i]).toString(),
                  u'<' + n + QStringLiteral("@x>"));
        EXPECT_EQ(columnOf(QStringLiteral("newsmessages"), QStringLiteral("DownloadMessageID"), ids[i]).toLongLong(),
                  1001 + i);
    }
    EXPECT_EQ(columnOf(QStringLiteral("newsgroups"), QStringLiteral("LastMessage"), group->ID()).toLongLong(), 1075);
}

// Rows still queued when the store goes away are written and committed.
TEST_F(HeaderStoreTest, QueuedRowsAreCommittedWhenTheStoreEnds)
{
    TNewsgroup *group = addGroup(QStringLiteral("alt.store"));
    {
        THeaderStore store(group->ID());
        for (int n = 1; n <= 5; ++n) {
            TOverviewRow row;
            row.articleNumber = n;
            row.subject = "queued";
            store.Insert(row);
        }
    }
    EXPECT_EQ(countRows(QStringLiteral("newsmessages")), 5);
}

// A write that fails once (a full disk that frees up, say) must not leave the
// store writing the same queued rows again on its way out: the open batch
// goes back whole.
TEST_F(HeaderStoreTest, AFailedWriteDropsTheOpenBatchWithoutStoringRowsTwice)
{
    TNewsgroup *group = addGroup(QStringLiteral("alt.store"));
    sqlite3 *db = Store::Handle(QStringLiteral("newsmessages"));
    ASSERT_EQ(sqlite3_exec(db,
                           "create table boom_once(x);"
                           "create trigger boom before insert on newsmessages "
                           "when new.Subject = 'boom' and not exists (select 1 from boom_once) begin "
                           "insert into boom_once values(1); select raise(fail, 'disk trouble'); end;",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    bool thrown = false;
    {
        THeaderStore store(group->ID());
        for (int n = 1; n <= 40; ++n) { // 32 in one statement, the rest one by one
            TOverviewRow row;
            row.articleNumber = n;
            row.subject = n == 35 ? "boom" : "fine";
            store.Insert(row);
        }
        try {
            store.Commit();
        } catch (const StoreError &) {
            thrown = true;
        }
    }
    EXPECT_TRUE(thrown);
    EXPECT_EQ(countRows(QStringLiteral("newsmessages")), 0);
    EXPECT_TRUE(columnOf(QStringLiteral("newsgroups"), QStringLiteral("LastMessage"), group->ID()).isNull() ||
                columnOf(QStringLiteral("newsgroups"), QStringLiteral("LastMessage"), group->ID()).toLongLong() == -1);
}

} // namespace
} // namespace vantor::test
