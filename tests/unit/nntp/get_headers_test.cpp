/*
 * Tests downloading article headers for one newsgroup with XOVER against a scripted NNTP server.
 * Each test adds a group, scripts the server's replies and runs the download. It then checks the
 * stored newsmessages rows, the group's LastMessage and ServerStartNumber, the shown errors, the
 * log, and the single queue item completion. The range asked for depends on the header count
 * setting and on the last article already stored. Overview lines are parsed field by field, and
 * bad lines are logged and skipped; server faults keep the rows stored before them, and
 * StopOnlineWork ends a running download.
 */
#include "online_fixture.h"

#include "nntp/get_headers.h"
#include "nntp/online_operations.h"
#include "store/settings.h"

#include <QDateTime>
#include <QThread>

namespace vantor::test {
namespace {

// Builds one overview line: number, subject, poster, date, a Message-ID made from the number, one
// reference, byte count 1000, and a line count of number % 50 + 1. So overview(7) reports 8 lines
// and overview(50) reports 1.
QByteArray overview(qint64 number, const QByteArray &subject = "Subject")
{
    return QByteArray::number(number) + '\t' + subject + "\tPoster <p@example.com>\tMon, 01 Jan 2024 10:00:00 +0000\t<" +
           QByteArray::number(number) + "@example>\t<parent@example>\t1000\t" + QByteArray::number(number % 50 + 1);
}

// One range case: the stored LastMessage (-1 for none), the range in the GROUP reply, the header
// count setting, the XOVER command expected and the count expected in headerCounts.
struct RangeCase {
    const char *name;
    qint64 lastMessage;
    qint64 first, last;
    int headerCount;
    QByteArray command; // empty: no XOVER
    qint64 total;
};

class HeaderRange : public OnlineTest, public ::testing::WithParamInterface<RangeCase> {};

TEST_P(HeaderRange, ChoosesTheXoverRange)
{
    const RangeCase &c = GetParam();
    Settings().SetDownloadHeaderCount(c.headerCount);
    TNewsgroup *group = addGroup(QStringLiteral("alt.test"));
    if (c.lastMessage != -1)
        group->SetLastMessage(c.lastMessage);
    // The GROUP reply gives the article count as last - first + 1, for example 8001 for
    // 1000..9000.
    opening(*script, "alt.test",
            "211 " + QByteArray::number(c.last - c.first + 1) + ' ' + QByteArray::number(c.first) + ' ' +
                QByteArray::number(c.last) + " alt.test");
    if (!c.command.isEmpty())
        script->expectClient(c.command).serverSays("224 overview follows").serverSays(".");
    script->expectClient("QUIT");
    runHeaderDownload(group);
    EXPECT_TRUE(script->failures().isEmpty()) << script->failures().join(u'\n').toStdString();
    EXPECT_EQ(script->remaining(), 0);
    if (c.command.isEmpty()) {
        EXPECT_TRUE(headerCounts.isEmpty());
    } else {
        EXPECT_EQ(headerCounts, QList<qint64>{c.total});
    }
    // ServerStartNumber takes the first number from the GROUP reply, whether or not XOVER was
    // sent.
    EXPECT_EQ(group->ServerStartNumber(), c.first);
    EXPECT_EQ(group->LastMessage(), c.lastMessage);
    ASSERT_EQ(completed.size(), 1);
    EXPECT_EQ(completed[0].kind, QueueItemKind::Headers);
    EXPECT_EQ(completed[0].newUnread, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Headers, HeaderRange,
    ::testing::Values(RangeCase{"first_limited", -1, 1000, 9000, 2500, "XOVER 6501-9000", 2499},
                      RangeCase{"first_all", -1, 1000, 9000, -1, "XOVER 1000-9000", 8000},
                      RangeCase{"first_fewer_than_limit", -1, 10, 20, 2500, "XOVER 10-20", 10},
                      RangeCase{"first_empty_group", -1, 5, 4, 2500, "XOVER 5-4", 0},
                      RangeCase{"nothing_new", 9000, 1000, 9000, 2500, "", 0},
                      RangeCase{"one_new", 8999, 1000, 9000, 2500, "XOVER 9000", 0},
                      RangeCase{"several_new", 100, 1, 105, 2500, "XOVER 101-105", 4},
                      RangeCase{"ours_above_server", 9500, 1000, 9000, 2500, "XOVER 9501-9000", -501},
                      RangeCase{"big_numbers", Q_INT64_C(8589934592), 1, Q_INT64_C(8589934600), 2500,
                                "XOVER 8589934593-8589934600", 7}),
    [](const ::testing::TestParamInfo<RangeCase> &info) { return std::string(info.param.name); });

TEST_F(OnlineTest, StoresOverviewRowsAndMovesLastMessage)
{
    Settings().SetDownloadHeaderCount(-1);
    TNewsgroup *group = addGroup(QStringLiteral("alt.test"));
    opening(*script, "alt.test", "211 6 101 106 alt.test");
    script->expectClient("XOVER 101-106").serverSays("224 overview follows");
    // This line has an Xref field after the eight usual ones; the row is stored all the same.
    script->serverSays("101\tFirst\tA <a@x>\tMon, 01 Jan 2024 10:00:00 +0000\t<101@x>\t<0@x>\t1200\t12\tXref: h alt.test:101");
    // The line ends after the subject field.
    script->serverSays("102\tOnly subject");
    // The first field is not a number, so this line gives no row.
    script->serverSays("garbage\tS\tF\tD\t<g@x>\t\t1\t1");
    script->serverSays("104\t" + QByteArray(10 * 1024, 'L') + "\tB\tD\t<104@x>\t\t1\t");
    // The length is given explicitly so the embedded NUL byte stays in the line; \xe9 is a single
    // 8-bit byte.
    script->serverSays(QByteArray("105\tNul\0byte\tCaf\xe9 <c@x>\tD\t<105@x>\t\t1\t3", 38));
    // The subject is an encoded word, and the Lines field is far too large for an int.
    script->serverSays("106\t=?UTF-8?Q?Gr=C3=BC=C3=9Fe?=\tD <d@x>\tD\t<106@x>\t\t1\t99999999999999");
    script->serverSays(".").expectClient("QUIT");
    runHeaderDownload(group);
    EXPECT_TRUE(script->failures().isEmpty()) << script->failures().join(u'\n').toStdString();

    const QList<qint64> ids = rowIds(group->ID());
    ASSERT_EQ(ids.size(), 5); // the garbage line is no message
    // Reads one column of the row-th stored message; rows come in the order 101, 102, 104, 105,
    // 106.
    auto col = [&](int row, const char *column) { return columnOf(QStringLiteral("newsmessages"), QString::fromLatin1(column), ids[row]); };
    EXPECT_EQ(col(0, "ServerID").toLongLong(), 101);
    EXPECT_EQ(col(0, "DownloadMessageID").toLongLong(), 101);
    EXPECT_EQ(col(0, "Subject").toString(), QStringLiteral("First"));
    EXPECT_EQ(col(0, "From").toString(), QStringLiteral("A <a@x>"));
    EXPECT_EQ(col(0, "Date").toString(), QStringLiteral("Mon, 01 Jan 2024 10:00:00 +0000"));
    EXPECT_EQ(col(0, "MessageID").toString(), QStringLiteral("<101@x>"));
    EXPECT_EQ(col(0, "References").toString(), QStringLiteral("<0@x>"));
    EXPECT_EQ(col(0, "Lines").toInt(), 12);
    EXPECT_EQ(col(0, "GroupID").toLongLong(), group->ID());
    EXPECT_EQ(col(0, "Watch").toInt(), 0);
    EXPECT_EQ(col(0, "Downloaded").toInt(), 0);
    EXPECT_EQ(col(0, "Read").toInt(), 0);
    EXPECT_EQ(col(0, "SavedRaw").toInt(), 0);
    EXPECT_EQ(col(0, "CustomHighlight").toInt(), 0);
    // A new row gets CustomColour 32768 rather than 0.
    EXPECT_EQ(col(0, "CustomColour").toInt(), 32768);
    // Ends after the subject: every text empty, Lines 1.
    EXPECT_EQ(col(1, "Subject").toString(), QString());
    EXPECT_EQ(col(1, "MessageID").toString(), QString());
    EXPECT_EQ(col(1, "Lines").toInt(), 1);
    // Not a number: no row.
    EXPECT_EQ(countRows(QStringLiteral("newsmessages"), QStringLiteral("DownloadMessageID = -1")), 0);
    // The 10 KB subject is stored whole, and the empty Lines field gives 1.
    EXPECT_EQ(col(2, "Subject").toString().size(), 10 * 1024);
    EXPECT_EQ(col(2, "Lines").toInt(), 1);
    // NUL dropped; a raw 8-bit byte is kept as the server sent it, for the
    // display to read in the article's charset.
    EXPECT_EQ(col(3, "Subject").toString(), QStringLiteral("Nulbyte"));
    EXPECT_EQ(col(3, "From").toByteArray(), QByteArray("Caf\xe9 <c@x>"));
    // Article 106's Lines value does not fit, and 1 is stored instead.
    EXPECT_EQ(col(4, "Lines").toInt(), 1);

    EXPECT_EQ(group->LastMessage(), 106);
    EXPECT_EQ(columnOf(QStringLiteral("newsgroups"), QStringLiteral("LastMessage"), group->ID()).toLongLong(), 106);
    ASSERT_EQ(completed.size(), 1);
    // All five stored rows count as new and unread.
    EXPECT_EQ(completed[0].newUnread, 5);
    EXPECT_EQ(completed[0].group, QStringLiteral("alt.test"));
    EXPECT_TRUE(pendingErrors().isEmpty());
    // The split failure is logged with the line.
    EXPECT_TRUE(logLines.contains(QStringLiteral("garbage\tS\tF\tD\t<g@x>\t\t1\t1")));
    EXPECT_TRUE(std::any_of(logLines.begin(), logLines.end(),
                            [](const QString &l) { return l.startsWith(QStringLiteral("Error splitting headers ")); }));
    // Progress: the last message clears the bar.
    ASSERT_FALSE(progress.isEmpty());
    EXPECT_EQ(progress.last().value, 0);
    EXPECT_TRUE(progress.last().text.isEmpty());
    // The total of 6 is the range 101-106 and includes the line that gave no row; text2 shows the
    // subject of the header just stored.
    EXPECT_EQ(progress.first().text, QStringLiteral("Downloaded 1 of 6"));
    EXPECT_EQ(progress.first().text2, QStringLiteral("First"));
    ASSERT_FALSE(panels.isEmpty());
    EXPECT_EQ(panels.first().panel0, QStringLiteral("Getting headers for alt.test"));
    // The group holds no download once the operation is complete.
    EXPECT_EQ(operations->HeaderDownloadOf(*group), nullptr);
}

TEST_F(OnlineTest, SecondDownloadContinuesAfterTheLastStoredArticle)
{
    // A count of 2 limits the first run to 4-5. The second run starts right after the stored
    // LastMessage 5.
    Settings().SetDownloadHeaderCount(2);
    TNewsgroup *group = addGroup(QStringLiteral("alt.test"));
    opening(*script, "alt.test", "211 5 1 5 alt.test");
    script->expectClient("XOVER 4-5").serverSays("224 ok").serverSays(overview(4)).serverSays(overview(5)).serverSays(".");
    runHeaderDownload(group);
    EXPECT_EQ(group->LastMessage(), 5);

    script = std::make_shared<Script>();
    UseScript(script);
    opening(*script, "alt.test", "211 7 1 7 alt.test");
    script->expectClient("XOVER 6-7").serverSays("224 ok").serverSays(overview(6)).serverSays(overview(7)).serverSays(".");
    runHeaderDownload(group);
    EXPECT_TRUE(script->failures().isEmpty()) << script->failures().join(u'\n').toStdString();
    EXPECT_EQ(group->LastMessage(), 7);
    EXPECT_EQ(rowIds(group->ID()).size(), 4);
    ASSERT_EQ(completed.size(), 2);
    // Only the second run's two rows count as new unread there.
    EXPECT_EQ(completed[1].newUnread, 2);
}

// A server fault in the middle of a header download: the rows stored before
// it stay, LastMessage follows them, the error text reaches the error log and
// the queue item completes (so vantor-cli exits 1 with the text).
struct ServerFaultCase {
    const char *name;
    std::function<void(Script &)> server; // after the opening
    // Rows stored before the fault; with overview lines numbered from 1 this is also the expected
    // LastMessage.
    qint64 rowsKept;
    QString errorText;
    const char *logLine;
};

class HeaderServerFault : public OnlineTest, public ::testing::WithParamInterface<ServerFaultCase> {};

TEST_P(HeaderServerFault, KeepsTheRowsAndReportsTheFailure)
{
    const ServerFaultCase &c = GetParam();
    Settings().SetDownloadHeaderCount(-1);
    server->SetNNTPTimeout(1);
    TNewsgroup *group = addGroup(QStringLiteral("alt.test"));
    script->serverSays("200 news.example ready").expectClient("MODE READER").serverSays("200 reader");
    script->expectClient("group alt.test");
    c.server(*script);
    runHeaderDownload(group);
    EXPECT_TRUE(script->failures().isEmpty()) << script->failures().join(u'\n').toStdString();
    EXPECT_EQ(rowIds(group->ID()).size(), c.rowsKept);
    // The overview lines are numbered from 1, so LastMessage equals the rows kept, or stays -1
    // when none were stored.
    const qint64 last = c.rowsKept == 0 ? -1 : c.rowsKept;
    EXPECT_EQ(group->LastMessage(), last);
    EXPECT_EQ(columnOf(QStringLiteral("newsgroups"), QStringLiteral("LastMessage"), group->ID()).toLongLong(), last);
    EXPECT_EQ(pendingErrors(), QStringList{c.errorText});
    EXPECT_TRUE(logLines.contains(QString::fromLatin1(c.logLine))) << logLines.join(u'\n').toStdString();
    // The finish line is logged last, even after a fault.
    EXPECT_EQ(logLines.last(), QStringLiteral("*** Finished getting headers for the newsgroup ***"));
    ASSERT_EQ(completed.size(), 1);
    EXPECT_EQ(completed[0].newUnread, c.rowsKept);
}

const QString kHeadersFailed = QStringLiteral("The new headers could not be downloaded: ");

// With no reply at all to XOVER, the log shows reply code 0. A non-numeric count in the GROUP
// reply fails conversion before any XOVER is sent.
INSTANTIATE_TEST_SUITE_P(
    Headers, HeaderServerFault,
    ::testing::Values(
        ServerFaultCase{"dropped",
                        [](Script &s) {
                            s.serverSays("211 5 1 5 alt.test").expectClient("XOVER 1-5").serverSays("224 ok");
                            // The connection closes after two overview lines, before the
                            // terminating dot.
                            s.serverSays(overview(1)).serverSays(overview(2)).dropConnection();
                        },
                        2, kHeadersFailed + QStringLiteral("Connection closed (alt.test)"),
                        "Exception raised ESocketError : Connection closed"},
        ServerFaultCase{"silent",
                        [](Script &s) {
                            s.serverSays("211 5 1 5 alt.test").expectClient("XOVER 1-5").serverSays("224 ok");
                            // Silence after two lines ends in a timeout; both lines stay stored.
                            s.serverSays(overview(1)).serverSays(overview(2)).stayQuiet();
                        },
                        2, kHeadersFailed + QStringLiteral("Connection timed out (alt.test)"),
                        "Exception raised ESocketError : Connection timed out"},
        ServerFaultCase{"silent_after_xover",
                        [](Script &s) { s.serverSays("211 5 1 5 alt.test").expectClient("XOVER 1-5").stayQuiet(); },
                        0,
                        kHeadersFailed +
                            QStringLiteral("no answer to the header list request: Connection timed out (alt.test)"),
                        "Server returned 0"},
        ServerFaultCase{"error_code",
                        [](Script &s) {
                            s.serverSays("211 5 1 5 alt.test").expectClient("XOVER 1-5");
                            // The error reply is quoted in the shown text, and the client still
                            // sends QUIT.
                            s.serverSays("503 program fault").expectClient("QUIT");
                        },
                        0,
                        kHeadersFailed + QStringLiteral("the server refused the header list: '503 program fault' (alt.test)"),
                        "Server returned 503"},
        ServerFaultCase{"garbage_group_reply", [](Script &s) { s.serverSays("211 many 1 5 alt.test"); }, 0,
                        kHeadersFailed +
                            QStringLiteral("the reply to the group command cannot be read: '211 many 1 5 alt.test' "
                                           "(alt.test)"),
                        "Exception raised EConvertError : 'many' is not a valid integer value"},
        ServerFaultCase{"endless_line",
                        [](Script &s) {
                            s.serverSays("211 5 1 5 alt.test").expectClient("XOVER 1-5").serverSays("224 ok");
                            // The line after the first never ends; the first row stays stored.
                            s.serverSays(overview(1)).endlessLine();
                        },
                        1, kHeadersFailed + QStringLiteral("Line too long (alt.test)"),
                        "Exception raised ESocketError : Line too long"}),
    [](const ::testing::TestParamInfo<ServerFaultCase> &info) { return std::string(info.param.name); });

// One overview line over the line limit (a hostile or broken server) is read
// to its end and skipped; the lines after it are stored, and the next
// download does not stop at the same place again.
TEST_F(OnlineTest, AnOverLongOverviewLineIsSkipped)
{
    Settings().SetDownloadHeaderCount(-1);
    TNewsgroup *group = addGroup(QStringLiteral("alt.test"));
    opening(*script, "alt.test", "211 3 1 3 alt.test");
    script->expectClient("XOVER 1-3").serverSays("224 ok").serverSays(overview(1));
    // The subject alone is 10 bytes longer than kMaxLineLength.
    script->serverSays("2\t" + QByteArray(TLineSocket::kMaxLineLength + 10, 'L') + "\tB\tD\t<2@x>\t\t1\t1");
    script->serverSays(overview(3)).serverSays(".").expectClient("QUIT");
    runHeaderDownload(group);
    EXPECT_TRUE(script->failures().isEmpty()) << script->failures().join(u'\n').toStdString();
    const QList<qint64> ids = rowIds(group->ID());
    ASSERT_EQ(ids.size(), 2);
    // The second stored row is article 3, because article 2 left no row.
    EXPECT_EQ(columnOf(QStringLiteral("newsmessages"), QStringLiteral("DownloadMessageID"), ids[1]).toLongLong(), 3);
    EXPECT_EQ(group->LastMessage(), 3);
    EXPECT_TRUE(pendingErrors().isEmpty());
    EXPECT_TRUE(std::any_of(logLines.begin(), logLines.end(), [](const QString &l) {
        return l.startsWith(QStringLiteral("Skipped an overview line longer than the line limit: 2\tLLL"));
    }));
}

// Lines in the overview data that are no overview lines (a status line sent
// in the middle, a number that is no article number, junk) are logged and
// skipped: no row stands for a message that does not exist.
TEST_F(OnlineTest, LinesThatAreNoOverviewLinesAreSkipped)
{
    Settings().SetDownloadHeaderCount(-1);
    TNewsgroup *group = addGroup(QStringLiteral("alt.test"));
    opening(*script, "alt.test", "211 3 1 3 alt.test");
    script->expectClient("XOVER 1-3").serverSays("224 ok").serverSays(overview(1));
    script->serverSays("480 Authentication required").serverSays("garbage\tS\tF\tD\t<g@x>\t\t1\t1");
    // Article number 0 and a negative number are no article numbers, and the empty line is no
    // overview line; each is skipped.
    script->serverSays("0\tS\tF\tD\t<z@x>\t\t1\t1").serverSays("-7\tS\tF\tD\t<m@x>\t\t1\t1").serverSays("");
    script->serverSays(overview(3)).serverSays(".").expectClient("QUIT");
    runHeaderDownload(group);
    EXPECT_TRUE(script->failures().isEmpty()) << script->failures().join(u'\n').toStdString();
    EXPECT_EQ(rowIds(group->ID()).size(), 2);
    // No stored row has a DownloadMessageID below 1, so none of the skipped lines slipped through.
    EXPECT_EQ(countRows(QStringLiteral("newsmessages"), QStringLiteral("DownloadMessageID < 1")), 0);
    EXPECT_EQ(group->LastMessage(), 3);
    EXPECT_TRUE(pendingErrors().isEmpty());
    EXPECT_TRUE(logLines.contains(QStringLiteral("Skipped: 480 Authentication required")));
    EXPECT_TRUE(logLines.contains(QStringLiteral("Skipped: -7\tS\tF\tD\t<m@x>\t\t1\t1")));
}

struct FailureCase {
    const char *name;
    std::function<void(Script &)> server;
    QString errorText; // empty: none
    const char *logLine;
};

class HeaderFailure : public OnlineTest, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(HeaderFailure, EndsWithItsErrorText)
{
    const FailureCase &c = GetParam();
    server->SetNNTPTimeout(1);
    TNewsgroup *group = addGroup(QStringLiteral("alt.missing"));
    c.server(*script);
    runHeaderDownload(group);
    const QStringList errors = pendingErrors();
    // The xover_refused case ends with no shown error, only a log line.
    if (c.errorText.isEmpty()) {
        EXPECT_TRUE(errors.isEmpty()) << errors.join(u'\n').toStdString();
    } else {
        EXPECT_EQ(errors, QStringList{c.errorText});
    }
    EXPECT_TRUE(logLines.contains(QString::fromLatin1(c.logLine))) << logLines.join(u'\n').toStdString();
    EXPECT_EQ(logLines.last(), QStringLiteral("*** Finished getting headers for the newsgroup ***"));
    EXPECT_EQ(rowIds(group->ID()).size(), 0);
    // Every case fails before a row is stored, so LastMessage stays -1.
    EXPECT_EQ(group->LastMessage(), -1);
    ASSERT_EQ(completed.size(), 1);
}

INSTANTIATE_TEST_SUITE_P(
    Headers, HeaderFailure,
    ::testing::Values(
        FailureCase{"connect_fails", [](Script &s) { s.failConnect(QStringLiteral("Connection refused")); },
                    QStringLiteral("Unable to connect to the server - check your settings and try again (Example News)"),
                    "Error occurred trying to get new headers from the server"},
        FailureCase{"welcome_refused", [](Script &s) { s.serverSays("502 go away"); },
                    QStringLiteral("Unable to connect to the server - check your settings and try again (Example News)"),
                    "Server returned an unexpected response - get header operation failed"},
        FailureCase{"welcome_480", [](Script &s) {
                        // No user name is set, so the client sends "authinfo user " with nothing
                        // after it; the 482 refusal ends the connection attempt.
                        s.serverSays("480 login").expectClient("authinfo user ").serverSays("482 who");
                    },
                    QStringLiteral("Unable to connect to the server - check your settings and try again (Example News)"),
                    "Server returned 0"},
        FailureCase{"no_such_group",
                    [](Script &s) {
                        s.serverSays("200 hi").expectClient("MODE READER").serverSays("200 ok");
                        s.expectClient("group alt.missing").serverSays("411 no such group");
                    },
                    QStringLiteral("The requested newsgroup does not exist on this server (alt.missing)"),
                    "Could not change to the group on the server"},
        FailureCase{"group_reply_without_name",
                    [](Script &s) {
                        s.serverSays("200 hi").expectClient("MODE READER").serverSays("200 ok");
                        // A GROUP reply without the group name cannot be read; the log shows an
                        // empty value failing conversion.
                        s.expectClient("group alt.missing").serverSays("211 3 1 3");
                    },
                    QStringLiteral("The new headers could not be downloaded: the reply to the group command cannot "
                                   "be read: '211 3 1 3' (alt.missing)"),
                    "Exception raised EConvertError : '' is not a valid integer value"},
        FailureCase{"xover_refused",
                    [](Script &s) {
                        OnlineTest::opening(s, "alt.missing", "211 3 1 3 alt.missing");
                        // A 420 reply to XOVER shows no error, only a log line, and QUIT still
                        // goes out.
                        s.expectClient("XOVER 1-3").serverSays("420 no articles").expectClient("QUIT");
                    },
                    QString(), "Server returned 420"},
        FailureCase{"server_stops_answering",
                    [](Script &s) {
                        s.serverSays("200 hi").expectClient("MODE READER").serverSays("200 ok");
                        // Silence after GROUP is reported with the same text as a 411 reply.
                        s.expectClient("group alt.missing").stayQuiet();
                    },
                    QStringLiteral("The requested newsgroup does not exist on this server (alt.missing)"),
                    "Could not change to the group on the server"}),
    [](const ::testing::TestParamInfo<FailureCase> &info) { return std::string(info.param.name); });

TEST_F(OnlineTest, ForcedLoginAfterModeReader)
{
    server->SetNNTPLogin(2);
    server->SetNNTPUsername(QStringLiteral("reader7"));
    server->SetNNTPPassword(QStringLiteral("pw-9876"));
    server->SetNNTPTimeout(1);
    TNewsgroup *group = addGroup(QStringLiteral("alt.test"));
    // With this login setting the client logs in twice. It logs in first when MODE READER answers
    // 480. It logs in again after MODE READER succeeds, before GROUP.
    script->serverSays("201 hi").expectClient("MODE READER").serverSays("480 login");
    script->expectClient("authinfo user reader7").serverSays("381 pw").expectClient("authinfo pass pw-9876");
    script->serverSays("281 ok").expectClient("MODE READER").serverSays("200 ok");
    script->expectClient("authinfo user reader7").serverSays("381 pw").expectClient("authinfo pass pw-9876");
    // An empty group, 211 0 1 0, still leads to XOVER 1-0.
    script->serverSays("281 ok").expectClient("group alt.test").serverSays("211 0 1 0 alt.test");
    script->expectClient("XOVER 1-0").serverSays("224 ok").serverSays(".").expectClient("QUIT");
    runHeaderDownload(group);
    EXPECT_TRUE(script->failures().isEmpty()) << script->failures().join(u'\n').toStdString();
    EXPECT_EQ(script->remaining(), 0);
    // The timeout setting of 1 reaches the socket as 1000.
    EXPECT_EQ(script->lastTimeout(), 1000);
    EXPECT_TRUE(logLines.contains(QStringLiteral("Forcing a server login")));
    // Neither the user name nor the password may appear in any log line.
    for (const QString &l : logLines) {
        EXPECT_FALSE(l.contains(QStringLiteral("reader7"))) << l.toStdString();
        EXPECT_FALSE(l.contains(QStringLiteral("pw-9876"))) << l.toStdString();
    }
}

TEST_F(OnlineTest, StopOnlineWorkCancelsARunningDownload)
{
    Settings().SetDownloadHeaderCount(-1);
    server->SetNNTPTimeout(30);
    TNewsgroup *group = addGroup(QStringLiteral("alt.test"));
    opening(*script, "alt.test", "211 9 1 9 alt.test");
    // Two overview lines, then silence; the stop arrives while the client waits for a third.
    script->expectClient("XOVER 1-9").serverSays("224 ok").serverSays(overview(1)).serverSays(overview(2)).stayQuiet();
    group->StartHeaderDownload();
    // Waits for the first progress report, so headers are already being stored when the stop
    // comes.
    WaitWithEvents([this] { return !progress.isEmpty(); });
    QElapsedTimer timer;
    timer.start();
    server->StopOnlineWork();
    // The stop only asks: the end arrives with the queue item's completion.
    ASSERT_TRUE(WaitUntil([&] { return !completed.isEmpty(); }, 5000));
    EXPECT_LT(timer.elapsed(), 5000);
    EXPECT_FALSE(group->HeaderDownloadRunning());
    // Rows stored before the stop stay, and LastMessage follows them.
    EXPECT_EQ(rowIds(group->ID()).size(), 2);
    EXPECT_EQ(group->LastMessage(), 2);
    EXPECT_TRUE(pendingErrors().isEmpty());
    ASSERT_EQ(completed.size(), 1);
}

TEST_F(OnlineTest, CancelBeforeTheOverviewEndsWithoutRows)
{
    TNewsgroup *group = addGroup(QStringLiteral("alt.test"));
    server->SetNNTPTimeout(30);
    // The server falls silent after MODE READER, so the download is stopped before GROUP is sent.
    script->serverSays("200 hi").expectClient("MODE READER").stayQuiet();
    group->StartHeaderDownload();
    // Stopped while the worker waits for the server's next reply.
    ASSERT_TRUE(WaitUntil([&] { return script->sent().contains("MODE READER"); }, 5000));
    server->StopOnlineWork();
    ASSERT_TRUE(WaitUntil([&] { return !group->HeaderDownloadRunning(); }, 5000));
    // The cancel is logged but never shown as an error.
    EXPECT_TRUE(logLines.contains(QStringLiteral("Operation cancelled by user")));
    EXPECT_TRUE(logLines.contains(QStringLiteral("Exception raised ECancelled : Operation cancelled")));
    EXPECT_TRUE(pendingErrors().isEmpty());
}

TEST_F(OnlineTest, ProgressIsCoalescedAndTheLastArrives)
{
    Settings().SetDownloadHeaderCount(-1);
    TNewsgroup *group = addGroup(QStringLiteral("alt.test"));
    opening(*script, "alt.test", "211 5000 1 5000 alt.test");
    script->expectClient("XOVER 1-5000").serverSays("224 ok");
    QByteArray lines;
    for (int i = 1; i <= 5000; ++i)
        lines += overview(i) + "\r\n";
    // All 5000 lines and the terminating dot go out in one raw write instead of 5001 separate
    // replies.
    script->serverSaysRaw(lines + ".\r\n");
    runHeaderDownload(group);
    EXPECT_EQ(rowIds(group->ID()).size(), 5000);
    // Far fewer than one per header, and the last real one shows the end.
    EXPECT_LT(progress.size(), 200);
    ASSERT_GE(progress.size(), 2);
    // The last entry is the clearing report with value 0, so the final real count is the one
    // before it.
    EXPECT_EQ(progress[progress.size() - 2].text, QStringLiteral("Downloaded 4999 of 5000"));
    EXPECT_EQ(progress.last().value, 0);
}

TEST_F(OnlineTest, SearchIndexQueueReceivesEachStoredHeader)
{
    struct Offer {
        qint64 server, group, message;
        QString subject;
    };
    QList<Offer> offers;
    QMutex lock;
    // The mutex makes appends to offers one at a time. The body is empty because only headers are
    // downloaded.
    indexOffer = [&](qint64 s, qint64 g, qint64 m, const QString &subject, const QString &body) {
        QMutexLocker l(&lock);
        offers.append({s, g, m, subject});
        EXPECT_TRUE(body.isEmpty());
    };
    Settings().SetDownloadHeaderCount(-1);
    TNewsgroup *group = addGroup(QStringLiteral("alt.test"));
    opening(*script, "alt.test", "211 2 1 2 alt.test");
    script->expectClient("XOVER 1-2").serverSays("224 ok").serverSays(overview(1, "=?ISO-8859-1?Q?Caf=E9?="));
    script->serverSays(overview(2)).serverSays(".");
    runHeaderDownload(group);
    // Cleared before offers and lock go out of scope, so no later call can reach them.
    indexOffer = nullptr;
    const QList<qint64> ids = rowIds(group->ID());
    ASSERT_EQ(offers.size(), 2);
    EXPECT_EQ(offers[0].server, server->ID());
    EXPECT_EQ(offers[0].group, group->ID());
    EXPECT_EQ(offers[0].message, ids[0]);
    // The subject offered for indexing is the decoded display text, not the encoded word sent in
    // the overview.
    EXPECT_EQ(offers[0].subject, QString::fromUtf8("Caf\xc3\xa9"));
}

} // namespace
} // namespace vantor::test

namespace vantor::test {
namespace {

TEST_F(OnlineTest, EndOfDownloadPurgesArticlesGoneFromTheServer)
{
    Settings().SetDownloadHeaderCount(-1);
    TNewsgroup *group = addGroup(QStringLiteral("alt.test"));
    group->SetDoPurge(1);
    // The server now starts at article 3, so articles 1 and 2 are gone from it.
    opening(*script, "alt.test", "211 3 3 5 alt.test");
    script->expectClient("XOVER 3-5").serverSays("224 ok");
    for (int n = 3; n <= 5; ++n)
        script->serverSays(overview(n));
    script->serverSays(".");
    // Headers 1 and 2 are stored and loaded from an earlier download; 1 is watched.
    QList<qint64> old;
    for (int n = 1; n <= 2; ++n) {
        Query q(QStringLiteral("newsmessages"),
                QStringLiteral("insert into newsmessages (GroupID, ServerID, DownloadMessageID, MessageID, Subject, Date, "
                               "Watch, Read, Downloaded) values (:G, :N, :N, :M, 'old', :D, :W, 0, 0)"));
        q.Bind(QStringLiteral(":G"), group->ID());
        q.Bind(QStringLiteral(":N"), n);
        q.Bind(QStringLiteral(":M"), QStringLiteral("<old%1@x>").arg(n));
        q.Bind(QStringLiteral(":D"), QDateTime::currentDateTimeUtc().toString(Qt::RFC2822Date));
        // Only article 1 is watched.
        q.Bind(QStringLiteral(":W"), n == 1 ? 1 : 0);
        q.Exec();
        old << q.LastInsertId();
    }
    // LastMessage 2 makes the download ask for 3-5.
    group->SetLastMessage(2);
    // Loads the two old rows into the group's message list before the download starts.
    group->LoadMessages();
    ASSERT_EQ(group->Messages()->Count(), 2);
    runHeaderDownload(group);
    EXPECT_EQ(group->ServerStartNumber(), 3);
    EXPECT_EQ(countRows(QStringLiteral("newsmessages"), QStringLiteral("ID = %1").arg(old[0])), 1); // watched
    // Article 2 is below the server's start number and not watched, so it is deleted.
    EXPECT_EQ(countRows(QStringLiteral("newsmessages"), QStringLiteral("ID = %1").arg(old[1])), 0);
    // One kept old row plus three new ones.
    EXPECT_EQ(rowIds(group->ID()).size(), 4);
    // The loaded list took in the new rows as well.
    EXPECT_EQ(group->Messages()->Count(), 4);
}

} // namespace
} // namespace vantor::test
