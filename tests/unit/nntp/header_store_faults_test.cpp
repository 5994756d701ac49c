#include "nntp/header_store.h"

#include "online_fixture.h"
#include "store/database.h"
#include "store/settings.h"
#include "store_faults.h"

#include <csignal>

namespace vantor::test {
namespace {

constexpr qint64 kArticles = 5000;
const QString kMessages = QStringLiteral("newsmessages");
const QString kGroups = QStringLiteral("newsgroups");

QByteArray overviewLines(qint64 from, qint64 to)
{
    QByteArray lines;
    for (qint64 n = from; n <= to; ++n) {
        lines += QByteArray::number(n) + "\tSubject " + QByteArray::number(n) + "\tP <p@x>\tMon, 01 Jan 2024 10:00:00 +0000\t<" +
                 QByteArray::number(n) + "@x>\t\t100\t3\r\n";
    }
    return lines;
}

qint64 scalar(const QString &table, const QString &sql, qint64 groupId)
{
    Query q(table, sql);
    q.Bind(QStringLiteral(":G"), groupId);
    return q.Scalar();
}

// Where the download is killed, found by a trigger on the table the store is
// writing at that moment.
struct KillCase {
    const char *name;
    const char *table; // "newsmessages" or "newsgroups"
    const char *event;
    const char *condition;
    int call; // the kill fires on this call of the trigger
    // What the files hold after the kill, before the download runs again.
    bool rowsStored;
    bool lastMessageBehind; // rows above LastMessage (the crash window)
};

class HeaderCrash : public OnlineTest, public ::testing::WithParamInterface<KillCase> {};

// A header download killed at a point where the two table files (rows and
// LastMessage) are each consistent on their own but not with each other, then
// run again: every article is stored exactly once and both files are whole.
TEST_P(HeaderCrash, RunAgainStoresEveryArticleOnce)
{
    GTEST_FLAG_SET(death_test_style, "fast"); // the child shares the test's temporary home
    const KillCase &c = GetParam();
    Settings().SetDownloadHeaderCount(-1);
    TNewsgroup *group = addGroup(QStringLiteral("alt.crash"));
    const qint64 groupId = group->ID();
    opening(*script, "alt.crash", "211 5000 1 5000 alt.crash");
    script->expectClient("XOVER 1-5000").serverSays("224 ok").serverSaysRaw(overviewLines(1, kArticles) + ".\r\n");
    AddFaultTrigger(QString::fromLatin1(c.table), QStringLiteral("crash_point"), QString::fromLatin1(c.event),
                    QString::fromLatin1(c.condition), QStringLiteral("select vantor_fault('kill', %1)").arg(c.call));

    EXPECT_EXIT(
        {
            InstallStoreFaults();
            runHeaderDownload(group);
            std::_Exit(0); // never reached when the kill point is
        },
        ::testing::KilledBySignal(SIGKILL), "");

    DropFaultTrigger(QString::fromLatin1(c.table), QStringLiteral("crash_point"));
    EXPECT_EQ(IntegrityOf(kMessages), QStringLiteral("ok"));
    EXPECT_EQ(IntegrityOf(kGroups), QStringLiteral("ok"));
    const qint64 stored = scalar(kMessages, QStringLiteral("select count(*) from newsmessages where GroupID = :G"), groupId);
    // 0 when no row is stored (article numbers start at 1).
    const qint64 highest = scalar(
        kMessages, QStringLiteral("select coalesce(max(DownloadMessageID), 0) from newsmessages where GroupID = :G"), groupId);
    const qint64 recorded =
        scalar(kGroups, QStringLiteral("select coalesce(LastMessage, -1) from newsgroups where ID = :G"), groupId);
    EXPECT_EQ(stored > 0, c.rowsStored) << stored;
    EXPECT_EQ(highest > qMax<qint64>(recorded, 0), c.lastMessageBehind) << highest << " " << recorded;
    EXPECT_LT(stored, kArticles);
    EXPECT_EQ(stored, highest); // whole batches only, in order

    // A new start of the program: the group as the files have it.
    server = std::make_unique<TServer>(QStringLiteral("news.example"), true);
    server->SetHooks(&hooks);
    group = server->Newsgroups()->Find(QStringLiteral("alt.crash"));
    ASSERT_NE(group, nullptr);
    script = std::make_shared<Script>();
    UseScript(script);
    opening(*script, "alt.crash", "211 5000 1 5000 alt.crash");
    script->expectClient("XOVER " + QByteArray::number(highest + 1) + "-5000").serverSays("224 ok");
    script->serverSaysRaw(overviewLines(highest + 1, kArticles) + ".\r\n").expectClient("QUIT");
    runHeaderDownload(group);
    EXPECT_TRUE(script->failures().isEmpty()) << script->failures().join(u'\n').toStdString();
    EXPECT_TRUE(pendingErrors().isEmpty());

    EXPECT_EQ(scalar(kMessages, QStringLiteral("select count(*) from newsmessages where GroupID = :G"), groupId),
              kArticles);
    EXPECT_EQ(scalar(kMessages,
                     QStringLiteral("select count(distinct DownloadMessageID) from newsmessages where GroupID = :G"),
                     groupId),
              kArticles);
    EXPECT_EQ(scalar(kMessages, QStringLiteral("select min(DownloadMessageID) from newsmessages where GroupID = :G"),
                     groupId),
              1);
    EXPECT_EQ(scalar(kGroups, QStringLiteral("select LastMessage from newsgroups where ID = :G"), groupId), kArticles);
    EXPECT_EQ(IntegrityOf(kMessages), QStringLiteral("ok"));
    EXPECT_EQ(IntegrityOf(kGroups), QStringLiteral("ok"));
}

INSTANTIATE_TEST_SUITE_P(
    Headers, HeaderCrash,
    ::testing::Values(
        KillCase{"inside_the_first_batch", "newsmessages", "after insert", "new.DownloadMessageID = 5", 1, false,
                 false},
        KillCase{"after_the_first_commit_before_last_message", "newsgroups", "before update of LastMessage", "", 1,
                 true, true},
        KillCase{"between_batches", "newsmessages", "after insert", "new.DownloadMessageID = 3000", 1, true, false},
        KillCase{"after_a_later_commit_before_last_message", "newsgroups", "before update of LastMessage", "", 2,
                 true, true}),
    [](const ::testing::TestParamInfo<KillCase> &info) { return std::string(info.param.name); });

// The disk fills up while the headers are stored: the download ends with an
// error that names the file and says why, the files stay whole and nothing
// is half stored; once there is space again, the next download gets it all.
TEST_F(OnlineTest, AFullDiskEndsTheDownloadWithThatErrorAndTheNextOneCompletes)
{
    InstallStoreFaults();
    Settings().SetDownloadHeaderCount(-1);
    TNewsgroup *group = addGroup(QStringLiteral("alt.full"));
    opening(*script, "alt.full", "211 5 1 5 alt.full");
    script->expectClient("XOVER 1-5").serverSays("224 ok").serverSaysRaw(overviewLines(1, 5) + ".\r\n");
    AddFaultTrigger(kMessages, QStringLiteral("disk_full"), QStringLiteral("before insert"),
                    QStringLiteral("new.DownloadMessageID = 3"), QStringLiteral("select vantor_fault('full', 1)"));
    runHeaderDownload(group);
    DropFaultTrigger(kMessages, QStringLiteral("disk_full"));
    EXPECT_EQ(pendingErrors(), QStringList{QStringLiteral("The table file %1 cannot be written: no space left on the device")
                                               .arg(Store::TableFilePath(kMessages))});
    EXPECT_TRUE(std::any_of(logLines.begin(), logLines.end(), [](const QString &l) {
        return l.startsWith(QStringLiteral("Exception raised EDiskFull : "));
    })) << logLines.join(u'\n').toStdString();
    EXPECT_EQ(IntegrityOf(kMessages), QStringLiteral("ok"));
    EXPECT_EQ(IntegrityOf(kGroups), QStringLiteral("ok"));
    const qint64 kept = rowIds(group->ID()).size();
    EXPECT_LT(kept, 3);
    EXPECT_EQ(group->LastMessage(), kept == 0 ? -1 : kept);
    ASSERT_EQ(completed.size(), 1);

    script = std::make_shared<Script>();
    UseScript(script);
    opening(*script, "alt.full", "211 5 1 5 alt.full");
    script->expectClient(kept == 0 ? QByteArray("XOVER 1-5") : "XOVER " + QByteArray::number(kept + 1) + "-5");
    script->serverSays("224 ok").serverSaysRaw(overviewLines(kept + 1, 5) + ".\r\n").expectClient("QUIT");
    runHeaderDownload(group);
    EXPECT_TRUE(script->failures().isEmpty()) << script->failures().join(u'\n').toStdString();
    EXPECT_TRUE(pendingErrors().isEmpty());
    EXPECT_EQ(scalar(kMessages, QStringLiteral("select count(distinct DownloadMessageID) from newsmessages where GroupID = :G"),
                     group->ID()),
              5);
    EXPECT_EQ(rowIds(group->ID()).size(), 5);
    EXPECT_EQ(group->LastMessage(), 5);
}

} // namespace
} // namespace vantor::test
