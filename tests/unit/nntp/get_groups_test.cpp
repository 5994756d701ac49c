/*
 * Tests downloading the server's newsgroup list against a scripted NNTP server. The client sends a
 * full LIST when nothing is stored or on reset, and NEWGROUPS since LastUpdate when a list exists.
 * GroupListTest starts each download, waits for it to stop and then delivers queued events, so the
 * done counter and the values from GroupListProgress are current when checked. Failure cases check
 * the text shown to the user, the names kept from a partial list and that LastUpdate does not
 * move.
 */
#include "online_fixture.h"

#include "base/datetime.h"
#include "nntp/get_groups.h"

#include <QCoreApplication>
#include <QThread>

namespace vantor::test {
namespace {

class GroupListTest : public OnlineTest {
protected:
    void SetUp() override
    {
        OnlineTest::SetUp();
        // A short timeout keeps the cases where the server falls silent from holding a test up.
        server->SetNNTPTimeout(1);
        // Each download must end with exactly one call here, whether it succeeds, fails or is
        // stopped.
        server->OnGroupListDone = [this] { ++done; };
        QObject::connect(events.get(), &TOnlineEvents::GroupListProgress, receiver.get(),
                         [this](qint64 id, int count, const QString &name) {
                             // Every progress signal must name this test's server.
                             EXPECT_EQ(id, server->ID());
                             lastCount = count;
                             lastName = name;
                         });
    }

    void run(bool reset)
    {
        server->StartGroupListDownload(reset);
        // Waits while events are processed until the download reports it is no longer running.
        WaitWithEvents([this] { return !server->GroupListDownloadRunning(); });
        // One more processEvents, so signals queued just before the end reach the receiver before
        // lastCount and lastName are read.
        QCoreApplication::processEvents();
    }

    int done = 0;
    int lastCount = 0;
    QString lastName;
};

TEST_F(GroupListTest, FullListThenNewGroupsSinceTheLastFetch)
{
    script->serverSays("200 hi").expectClient("MODE READER").serverSays("200 reader").expectClient("LIST");
    // The zero-padded counters in this group line do not stop its name from being taken; two lines
    // leave the progress count at 2.
    script->serverSays("215 list follows").serverSays("comp.lang.misc 0000000010 0000000001 y");
    script->serverSays("alt.test 5 1 y").serverSays(".").expectClient("QUIT");
    // Taken before the download, so the check below shows the run moved LastUpdate to at least
    // this time.
    const double before = ToDateTimeValue(QDateTime::currentDateTime());
    run(false);
    EXPECT_TRUE(script->failures().isEmpty()) << script->failures().join(u'\n').toStdString();
    EXPECT_EQ(server->GetGroupList(), (QStringList{QStringLiteral("comp.lang.misc"), QStringLiteral("alt.test")}));
    EXPECT_EQ(done, 1);
    EXPECT_EQ(lastCount, 2);
    EXPECT_GE(server->LastUpdate(), before);
    EXPECT_TRUE(shownErrors.isEmpty());

    // A stored list asks only for new groups since LastUpdate, in local time.
    const QDateTime when(QDate(2024, 3, 5), QTime(7, 8, 9));
    server->SetLastUpdate(ToDateTimeValue(when));
    script = std::make_shared<Script>();
    UseScript(script);
    script->serverSays("200 hi").expectClient("MODE READER").serverSays("200 reader");
    // The stored LastUpdate goes out as a two-digit-year date field and an hhmmss time field. The
    // reply's names follow the 231 status.
    script->expectClient("NEWGROUPS 240305 070809").serverSays("231 new groups").serverSays("alt.new 1 1 y");
    script->serverSays("alt.test 5 1 y").serverSays(".");
    run(false);
    EXPECT_TRUE(script->failures().isEmpty()) << script->failures().join(u'\n').toStdString();
    // New names go to the end, a repeated one twice.
    EXPECT_EQ(server->GetGroupList(), (QStringList{QStringLiteral("comp.lang.misc"), QStringLiteral("alt.test"),
                                                   QStringLiteral("alt.new"), QStringLiteral("alt.test")}));
    // A successful NEWGROUPS moves LastUpdate past the time it asked from.
    EXPECT_GT(server->LastUpdate(), ToDateTimeValue(when));

    // Reset: the full list again.
    script = std::make_shared<Script>();
    UseScript(script);
    // A 500 reply to MODE READER does not stop the download; the mode_reader case below fails on
    // 502.
    script->serverSays("200 hi").expectClient("MODE READER").serverSays("500 what").expectClient("LIST");
    script->serverSays("215 list").serverSays("only.one 1 1 y").serverSays(".");
    run(true);
    EXPECT_TRUE(script->failures().isEmpty()) << script->failures().join(u'\n').toStdString();
    // Reset replaces the stored list instead of adding to it.
    EXPECT_EQ(server->GetGroupList(), QStringList{QStringLiteral("only.one")});
}

TEST_F(GroupListTest, NewGroupsWithNoneLeavesTheListAndMovesLastUpdate)
{
    server->SetLastUpdate(ToDateTimeValue(QDateTime(QDate(2020, 1, 2), QTime(3, 4, 5))));
    const double old = server->LastUpdate();
    // Writes a stored list straight into the table. AllGroups holds names separated by CRLF, which
    // GetGroupList splits back into a.b and c.d.
    Query q(QStringLiteral("servers"), QStringLiteral("update servers set AllGroups = :V where ID = :ID"));
    q.Bind(QStringLiteral(":V"), QByteArray("a.b\r\nc.d\r\n"));
    q.Bind(QStringLiteral(":ID"), server->ID());
    q.Exec();
    script->serverSays("200 hi").expectClient("MODE READER").serverSays("200 reader");
    // A 231 reply with no lines adds nothing and still counts as success.
    script->expectClient("NEWGROUPS 200102 030405").serverSays("231 none").serverSays(".");
    run(false);
    EXPECT_EQ(server->GetGroupList(), (QStringList{QStringLiteral("a.b"), QStringLiteral("c.d")}));
    EXPECT_GT(server->LastUpdate(), old);
    EXPECT_EQ(done, 1);
}

struct GroupFailure {
    const char *name;
    std::function<void(Script &)> server;
    // The single error text expected to be shown.
    QString error;
    // Group names expected to be stored after the failure.
    QStringList stored;
};

class GroupListFailure : public GroupListTest, public ::testing::WithParamInterface<GroupFailure> {};

TEST_P(GroupListFailure, ShowsItsText)
{
    const GroupFailure &c = GetParam();
    const double old = ToDateTimeValue(QDateTime(QDate(2020, 1, 2), QTime(3, 4, 5)));
    server->SetLastUpdate(old);
    // The case writes the whole exchange into the fixture's script, which the download then plays
    // against.
    c.server(*script);
    run(false);
    EXPECT_TRUE(script->failures().isEmpty()) << script->failures().join(u'\n').toStdString();
    EXPECT_EQ(shownErrors, QStringList{c.error});
    // Lines read before a fault are stored: two for dropped_in_list, one for the quiet and
    // endless-line cases, none when the fault comes before any list data.
    EXPECT_EQ(server->GetGroupList(), c.stored);
    // The next NEWGROUPS asks again for what a failed download never brought.
    EXPECT_EQ(server->LastUpdate(), old);
    // A failed download still completes exactly once.
    EXPECT_EQ(done, 1);
}

INSTANTIATE_TEST_SUITE_P(
    Groups, GroupListFailure,
    ::testing::Values(
        GroupFailure{"welcome", [](Script &s) { s.serverSays("502 no"); },
                     QStringLiteral("Unable to connect to the server - check your settings and try again (Example News)"), {}},
        GroupFailure{"connect", [](Script &s) { s.failConnect(QStringLiteral("refused")); },
                     QStringLiteral("Unable to connect to the server - check your settings and try again (Example News)"), {}},
        GroupFailure{"mode_reader", [](Script &s) { s.serverSays("200 hi").expectClient("MODE READER").serverSays("502 no"); },
                     QStringLiteral("Could not get a list of newsgroups from the server."), {}},
        GroupFailure{"list_refused",
                     [](Script &s) {
                         s.serverSays("200 hi").expectClient("MODE READER").serverSays("200 ok").expectClient("LIST");
                         s.serverSays("503 later");
                     },
                     QStringLiteral("Could not get a list of newsgroups from the server."), {}},
        GroupFailure{"dropped_in_list",
                     [](Script &s) {
                         s.serverSays("200 hi").expectClient("MODE READER").serverSays("200 ok").expectClient("LIST");
                         // The connection drops after two group lines, before the terminating dot.
                         s.serverSays("215 list").serverSays("a.b 1 1 y").serverSays("c.d 1 1 y").dropConnection();
                     },
                     QStringLiteral("An error occured while retrieving the list of newsgroups from the server"),
                     {QStringLiteral("a.b"), QStringLiteral("c.d")}},
        GroupFailure{"quiet_in_list",
                     [](Script &s) {
                         s.serverSays("200 hi").expectClient("MODE READER").serverSays("200 ok").expectClient("LIST");
                         s.serverSays("215 list").serverSays("a.b 1 1 y").stayQuiet();
                     },
                     QStringLiteral("An error occured while retrieving the list of newsgroups from the server"),
                     {QStringLiteral("a.b")}},
        GroupFailure{"endless_line_in_list",
                     [](Script &s) {
                         s.serverSays("200 hi").expectClient("MODE READER").serverSays("200 ok").expectClient("LIST");
                         s.serverSays("215 list").serverSays("a.b 1 1 y").endlessLine();
                     },
                     QStringLiteral("An error occured while retrieving the list of newsgroups from the server"),
                     {QStringLiteral("a.b")}}),
    [](const ::testing::TestParamInfo<GroupFailure> &info) { return std::string(info.param.name); });

// Lines that are no group lines (a status line sent inside the data, a bare
// word, junk) and a line over the line limit are skipped with a log line;
// the lines around them are kept and the download succeeds.
TEST_F(GroupListTest, LinesThatAreNoGroupLinesAreSkipped)
{
    script->serverSays("200 hi").expectClient("MODE READER").serverSays("200 reader").expectClient("LIST");
    script->serverSays("215 list follows").serverSays("a.b 10 1 y").serverSays("480 Authentication required");
    script->serverSays("nameonly").serverSays("").serverSays("x.y 1 z y");
    // The numeric field alone is kMaxLineLength characters, so the whole line exceeds the limit.
    // It is read, skipped and logged, and the next line is still taken.
    script->serverSays("long.one " + QByteArray(TLineSocket::kMaxLineLength, '9') + " 1 y");
    // A group line with status flag m is kept like one with y.
    script->serverSays("c.d 5 1 m").serverSays(".").expectClient("QUIT");
    run(false);
    EXPECT_TRUE(script->failures().isEmpty()) << script->failures().join(u'\n').toStdString();
    EXPECT_EQ(server->GetGroupList(), (QStringList{QStringLiteral("a.b"), QStringLiteral("c.d")}));
    EXPECT_TRUE(shownErrors.isEmpty());
    EXPECT_EQ(done, 1);
}

TEST_F(GroupListTest, StopOnlineWorkEndsWithoutStoring)
{
    // A long timeout makes sure the end seen below comes from the stop, not from the silent server
    // timing out.
    server->SetNNTPTimeout(30);
    script->serverSays("200 hi").expectClient("MODE READER").serverSays("200 ok").expectClient("LIST");
    script->serverSays("215 list").serverSays("a.b 1 1 y").stayQuiet();
    server->StartGroupListDownload(false);
    // Waits until the first group line is reported, so the stop lands in the middle of the list
    // data.
    WaitWithEvents([this] { return lastCount == 1; });
    QElapsedTimer timer;
    timer.start();
    server->StopOnlineWork();
    ASSERT_TRUE(WaitUntil([&] { return !server->GroupListDownloadRunning(); }, 5000));
    EXPECT_LT(timer.elapsed(), 5000);
    // Names received before the stop are not stored, and a stop shows no error.
    EXPECT_TRUE(server->GetGroupList().isEmpty());
    EXPECT_TRUE(shownErrors.isEmpty()) << shownErrors.join(u'\n').toStdString();
    EXPECT_GT(server->LastUpdate(), 0.0);
    EXPECT_EQ(done, 1);
}

} // namespace
} // namespace vantor::test
