/*
 * Tests table compaction both directly through CompactTable and through TCompactThread, a worker
 * that compacts each table file in turn and leaves the store open again at its end. run() collects
 * the thread's signals on the test thread through queued connections to a local receiver, the way
 * a dialog would. The tests then check the signals' order and counts, the rows kept, the shrunken
 * newsmessages file, and that the store is open and writable afterwards. A stop request raised
 * from the first TableStarted signal ends the loop after that table.
 */
#include "maintenance/compact_thread.h"
#include "maintenance_fixture.h"
#include "store/database.h"

#include <QFileInfo>
#include <QSignalSpy>
#include <gtest/gtest.h>

namespace vantor {
namespace {

qint64 fileSize(const QString &table)
{
    // Checkpoints the table before reading its file size, so committed rows still in the
    // write-ahead log count toward the size that compaction is measured against.
    Store::Checkpoint(table);
    return QFileInfo(Store::TableFilePath(table)).size();
}

class CompactTest : public ::testing::Test {
protected:
    // Runs the thread to its end, collecting what the dialog would show.
    struct Run {
        // Filled with prepend, so it reads newest first, the order the dialog list shows.
        QStringList started;
        QStringList completed;
        QList<int> steps;
        QStringList status;
        // How many times ListCleared fired. One run must clear the list once.
        int cleared = 0;
    };
    Run run(TCompactThread &thread)
    {
        Run r;
        // Taken on this thread, as a window takes them: queued, in order,
        // the end last.
        QObject receiver;
        // The receiver lives on the test thread, so each signal from the worker is queued and
        // delivered only when this thread processes events. The lambdas can then touch r and
        // finished without locking.
        bool finished = false;
        QObject::connect(&thread, &TCompactThread::ListCleared, &receiver, [&] { ++r.cleared; });
        QObject::connect(&thread, &TCompactThread::TableStarted, &receiver, [&](const QString &a) { r.started.prepend(a); });
        QObject::connect(&thread, &TCompactThread::TableCompleted, &receiver, [&](const QString &a) { r.completed << a; });
        QObject::connect(&thread, &TCompactThread::Stepped, &receiver, [&](int n) { r.steps << n; });
        QObject::connect(&thread, &TCompactThread::StatusText, &receiver, [&](const QString &t) { r.status << t; });
        // finished is queued after every signal the worker emitted before it, so once it is seen
        // the collected lists are complete.
        QObject::connect(&thread, &QThread::finished, &receiver, [&] { finished = true; });
        thread.start();
        // Allows two minutes for all tables. A timeout is recorded as a test failure, but whatever
        // was collected is still returned.
        EXPECT_TRUE(test::WaitUntil([&] { return finished; }, 120000));
        return r;
    }
    test::StoreFixture m_store;
};

TEST_F(CompactTest, CompactingShrinksTheFileAndKeepsEveryRemainingRow)
{
    // 4000 rows with 1000-character bodies. Deleting every even ID below removes exactly half of
    // them, 2000 rows.
    const QList<qint64> ids = m_store.addMessages(4000, 1000, QStringLiteral("big"));
    {
        Query del(QStringLiteral("newsmessages"), QStringLiteral("delete from newsmessages where ID % 2 = 0"));
        EXPECT_EQ(del.Exec(), 2000);
    }
    const QStringList remaining = test::TableRows(QStringLiteral("newsmessages"));
    ASSERT_EQ(remaining.size(), 2000);
    const qint64 before = fileSize(QStringLiteral("newsmessages"));

    CompactTable(QStringLiteral("newsmessages"));

    const qint64 after = QFileInfo(Store::TableFilePath(QStringLiteral("newsmessages"))).size();
    // Half the rows are gone, so the compacted file must drop below two thirds of its old size.
    // For example, 4,200,000 bytes before requires under 2,800,000 after.
    EXPECT_LT(after, before * 2 / 3) << before << " -> " << after;
    EXPECT_EQ(test::TableRows(QStringLiteral("newsmessages")), remaining);
}

TEST_F(CompactTest, ThreadCompactsEveryTableInOrderAndReopensTheStore)
{
    m_store.addMessages(3000, 800, QStringLiteral("big"));
    // Keeps only IDs up to 1000, so most of the 3000 new rows leave free space in newsmessages for
    // the thread to reclaim.
    Query(QStringLiteral("newsmessages"), QStringLiteral("delete from newsmessages where ID > 1000")).Exec();
    const QStringList remaining = test::TableRows(QStringLiteral("newsmessages"));
    const qint64 before = fileSize(QStringLiteral("newsmessages"));
    const QStringList files = Store::ListTableFiles(QStringLiteral("*.adt"));
    ASSERT_EQ(CompactTableCount(), files.size());
    // The full set of table files. CompactedCount, the started list and the step counts below must
    // all match these 15.
    ASSERT_EQ(files.size(), 15);

    TCompactThread thread;
    const Run r = run(thread);
    EXPECT_TRUE(thread.ErrorText().isEmpty()) << thread.ErrorText().toStdString();
    EXPECT_FALSE(thread.Cancelled());
    EXPECT_EQ(thread.CompactedCount(), files.size());
    EXPECT_EQ(r.cleared, 1);
    QStringList expected;
    for (const QString &f : files)
        expected.prepend(QStringLiteral("Compacting file ") + f); // newest at the top
    EXPECT_EQ(r.started, expected);
    EXPECT_EQ(r.completed.size(), files.size());
    EXPECT_EQ(r.steps.size(), files.size());
    // Stepped carries a running count, so its last value is the number of tables, 15.
    EXPECT_EQ(r.steps.last(), files.size());
    EXPECT_EQ(r.status, QStringList{QStringLiteral("Compacting complete")});

    EXPECT_TRUE(Store::IsOpen());
    EXPECT_LT(QFileInfo(Store::TableFilePath(QStringLiteral("newsmessages"))).size(), before);
    EXPECT_EQ(test::TableRows(QStringLiteral("newsmessages")), remaining);
    m_store.addMessages(1, 10, QStringLiteral("after"));
}

TEST_F(CompactTest, StopAfterTheFirstTableLeavesTheRestAndReopens)
{
    TCompactThread thread;
    // Asked while the first table is being compacted, as the dialog's button
    // would: the loop ends after it.
    QObject::connect(&thread, &TCompactThread::TableStarted, &thread, [&] { thread.RequestStop(); },
                     Qt::DirectConnection);
    // The table being compacted when the stop arrives still completes, so CompactedCount is 1 and
    // exactly one TableStarted is seen.
    const Run r = run(thread);
    EXPECT_TRUE(thread.Cancelled());
    EXPECT_EQ(thread.CompactedCount(), 1);
    EXPECT_EQ(r.started.size(), 1);
    EXPECT_EQ(r.status, QStringList{QStringLiteral("Compacting cancelled")});
    EXPECT_TRUE(Store::IsOpen());
    // folders still reads its 4 rows through the reopened store, so the tables left uncompacted
    // stay usable.
    EXPECT_EQ(test::TableRows(QStringLiteral("folders")).size(), 4);
}

} // namespace
} // namespace vantor
