/*
 * Runs the vantor-cli binary found beside the test executable, one process per command. It runs
 * against either the real test news server or a `FakeNewsServer` that plays scripted turns and
 * then ends in a chosen way. All cli calls of one test share one temporary data directory, so an
 * account, a subscription or headers stored by one command are seen by the next. Each test checks
 * the exit code and the stdout and stderr text, then reads stored state back through further list
 * and threads commands. The tests skip when the binary is not built.
 */
#include "news_peer.h"
#include "fake_news_server.h"
#include "test_support.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace vantor::test {
namespace {

// vantor-cli's online commands against the test news server, as a cron job
// would run them: each command a process of its own.
class NntpCliTest : public ::testing::Test {
protected:
    using Result = CliRun;
    // Every call passes the same `data.path()`, which is what carries state from one process to
    // the next.
    Result cli(const QStringList &args) { return RunCli(data.path(), args); }

    // Each fixture instance gets its own empty directory, so every test and every parameter case
    // starts with no accounts.
    QTemporaryDir data;
};

TEST_F(NntpCliTest, FetchListHeadersMarkAndDownload)
{
    const NewsPeer peer = NewsPeer::Load();
    VANTOR_REQUIRE_PEER(peer.Problem());
    if (!QFileInfo::exists(QCoreApplication::applicationDirPath() + QStringLiteral("/vantor-cli")))
        GTEST_SKIP() << "vantor-cli is not built";
    const QString host = peer.host;
    const QString name = NewsPeer::kGroups;
    Post(peer, name, "Cli test one", {"first body"});
    // The ".dotted" line exercises the dot-stuffing path of `Post`.
    Post(peer, name, "Cli test two", {"second body", ".dotted"});

    Result r = cli({QStringLiteral("account"), QStringLiteral("add"), host, QStringLiteral("--port"), QString::number(peer.port)});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();

    r = cli({QStringLiteral("groups"), QStringLiteral("fetch"), host});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    // `groups fetch` prints the number of groups stored; the server must carry at least 6.
    EXPECT_GE(r.out.trimmed().toInt(), 6);

    r = cli({QStringLiteral("groups"), QStringLiteral("list"), host, QStringLiteral("VANTOR.TEST.G*")});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    // Only the group named by `kGroups` may match this pattern, one name per line.
    EXPECT_EQ(r.out, name + u'\n');

    ASSERT_EQ(cli({QStringLiteral("group"), QStringLiteral("subscribe"), host, name}).code, 0);
    // With `DownloadHeaderCount` at 2, headers is expected to report two stored headers, printed
    // as the name, a tab and 2.
    ASSERT_EQ(cli({QStringLiteral("settings"), QStringLiteral("set"), QStringLiteral("DownloadHeaderCount"), QStringLiteral("2")}).code, 0);
    r = cli({QStringLiteral("headers"), host, name});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_EQ(r.out, name + QStringLiteral("\t2\n"));

    r = cli({QStringLiteral("threads"), host, name});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    QStringList ids;
    for (const QString &line : r.out.split(u'\n', Qt::SkipEmptyParts))
        ids << line.trimmed().section(u'\t', 0, 0);
    ASSERT_EQ(ids.size(), 2) << r.out.toStdString();

    ASSERT_EQ(cli({QStringLiteral("mark"), host, name, ids[0], ids[1]}).code, 0);
    // Both articles are marked and the second is unmarked again, so the download below fetches
    // exactly one and prints "1\t0".
    ASSERT_EQ(cli({QStringLiteral("unmark"), host, name, ids[1]}).code, 0);
    r = cli({QStringLiteral("download"), host, name});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_EQ(r.out, QStringLiteral("1\t0\n"));
    r = cli({QStringLiteral("threads"), host, name});
    // The downloaded article's line carries "D" right after its id.
    EXPECT_TRUE(r.out.contains(ids[0] + QStringLiteral("\tD"))) << r.out.toStdString();

    // Nothing left to do: both commands succeed with nothing new.
    r = cli({QStringLiteral("download"), QStringLiteral("--all")});
    EXPECT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_EQ(r.out, QStringLiteral("0\t0\n"));
    r = cli({QStringLiteral("headers"), QStringLiteral("--all")});
    EXPECT_EQ(r.code, 0) << r.err.toStdString();
    // The group is still printed, with 0 new headers.
    EXPECT_EQ(r.out, name + QStringLiteral("\t0\n"));

    // A group the server does not carry: the error text and exit status 1.
    ASSERT_EQ(cli({QStringLiteral("group"), QStringLiteral("subscribe"), host, QStringLiteral("vantor.test.absent")}).code, 0);
    // Subscribing to a group the server lacks succeeds locally; the error appears only when
    // headers asks the server.
    r = cli({QStringLiteral("headers"), host, QStringLiteral("vantor.test.absent")});
    EXPECT_EQ(r.code, 1);
    EXPECT_TRUE(r.err.contains(QStringLiteral("The requested newsgroup does not exist on this server (vantor.test.absent)")))
        << r.err.toStdString();
}

// Builds one XOVER row for article n: number, "Subject n", poster, a fixed date, id <n@x>, empty
// references, 100 bytes and 3 lines. For example, n=2 gives an id of <2@x>. No ".\r\n" is added,
// so a case ends the listing only where it appends that terminator itself.
QByteArray overview(int n)
{
    return QByteArray::number(n) + "\tSubject " + QByteArray::number(n) + "\tP <p@x>\tMon, 01 Jan 2024 10:00:00 +0000\t<" +
           QByteArray::number(n) + "@x>\t\t100\t3\r\n";
}

// A header download from a server that fails part way, as vantor-cli run by
// a cron job meets it: the rows stored before the fault stay, the error text
// goes to standard error and the exit status says the download failed.
struct CliFaultCase {
    const char *name;
    // Appended after the greeting, MODE READER and GROUP turns that every case shares.
    QList<NewsTurn> afterGroup; // the turns from "XOVER" on
    // How the fake server behaves once its scripted turns are used up.
    NewsEnding ending;
    int exitCode;
    const char *errorText; // empty: none
    // The cases that store no rows expect -1 here.
    int lastMessage;       // the group's LastMessage afterwards
    int rowsKept;          // headers stored
};

// Derives from `NntpCliTest` so each case gets its own data directory.
class NntpCliFault : public NntpCliTest, public ::testing::WithParamInterface<CliFaultCase> {};

TEST_P(NntpCliFault, HeaderDownload)
{
    if (!QFileInfo::exists(QCoreApplication::applicationDirPath() + QStringLiteral("/vantor-cli")))
        GTEST_SKIP() << "vantor-cli is not built";
    const CliFaultCase &c = GetParam();
    QList<NewsTurn> turns{{"", "200 fake news ready\r\n"}, {"MODE READER", "200 reader\r\n"}};
    // Only this case gets a GROUP reply whose count field "many" is not a number. The other cases
    // get "211 5 1 5", articles 1 to 5, which is why they script "XOVER 1-5".
    if (QByteArray(c.name) == "garbage_group_reply")
        turns << NewsTurn{"group alt.test", "211 many 1 5 alt.test\r\n"};
    else
        turns << NewsTurn{"group alt.test", "211 5 1 5 alt.test\r\n"};
    turns += c.afterGroup;
    const FakeNewsServer server(turns, c.ending);
    const QString host = QStringLiteral("127.0.0.1");
    // A one-unit timeout keeps the Silent ending from stalling the run.
    ASSERT_EQ(cli({QStringLiteral("account"), QStringLiteral("add"), host, QStringLiteral("--port"), QString::number(server.port()),
                   QStringLiteral("--timeout"), QStringLiteral("1")})
                  .code,
              0);
    ASSERT_EQ(cli({QStringLiteral("group"), QStringLiteral("subscribe"), host, QStringLiteral("alt.test")}).code, 0);
    // The fixed dates of the headers must not make them old enough to purge.
    ASSERT_EQ(cli({QStringLiteral("group"), QStringLiteral("set"), host, QStringLiteral("alt.test"),
                   QStringLiteral("--purge"), QStringLiteral("0")})
                  .code,
              0);
    // -1 lifts the header limit, so the request spans the whole range 1-5 that the scripted XOVER
    // turn expects.
    ASSERT_EQ(cli({QStringLiteral("settings"), QStringLiteral("set"), QStringLiteral("DownloadHeaderCount"),
                   QStringLiteral("-1")})
                  .code,
              0);
    const Result r = cli({QStringLiteral("headers"), host, QStringLiteral("alt.test")});
    EXPECT_EQ(r.code, c.exitCode) << r.err.toStdString();
    // An empty `errorText` means standard error must stay empty.
    if (*c.errorText)
        EXPECT_TRUE(r.err.contains(QString::fromUtf8(c.errorText))) << r.err.toStdString();
    else
        EXPECT_TRUE(r.err.isEmpty()) << r.err.toStdString();
    const Result list = cli({QStringLiteral("group"), QStringLiteral("list"), host});
    ASSERT_EQ(list.code, 0) << list.err.toStdString();
    // The group's row is split at tabs, and its third field is `LastMessage`.
    const QStringList fields = list.out.trimmed().split(u'\t');
    ASSERT_GE(fields.size(), 4) << list.out.toStdString();
    EXPECT_EQ(fields[2].toInt(), c.lastMessage) << list.out.toStdString();
    const Result threads = cli({QStringLiteral("threads"), host, QStringLiteral("alt.test")});
    ASSERT_EQ(threads.code, 0) << threads.err.toStdString();
    // Threads prints one line per stored header.
    EXPECT_EQ(threads.out.split(u'\n', Qt::SkipEmptyParts).size(), c.rowsKept) << threads.out.toStdString();
}

// "dropped" and "silent" send two rows without a terminator, so two rows are kept and
// `LastMessage` is 2. "endless_line" keeps its one complete row. "overlong_line" expects article
// 2's 1100 KiB row to be skipped while rows 1 and 3 are kept, with exit 0 and `LastMessage` 3.
// Each test is named after its case's `name`.
INSTANTIATE_TEST_SUITE_P(
    Cli, NntpCliFault,
    ::testing::Values(
        CliFaultCase{"dropped", {{"XOVER 1-5", "224 ok\r\n" + overview(1) + overview(2)}}, NewsEnding::Drop, 1,
                     "The new headers could not be downloaded: Connection closed (alt.test)", 2, 2},
        CliFaultCase{"silent", {{"XOVER 1-5", "224 ok\r\n" + overview(1) + overview(2)}}, NewsEnding::Silent, 1,
                     "The new headers could not be downloaded: Connection timed out (alt.test)", 2, 2},
        CliFaultCase{"error_code", {{"XOVER 1-5", "503 program fault\r\n"}}, NewsEnding::Quit, 1,
                     "The new headers could not be downloaded: the server refused the header list: '503 program "
                     "fault' (alt.test)",
                     -1, 0},
        CliFaultCase{"garbage_group_reply", {}, NewsEnding::Quit, 1,
                     "The new headers could not be downloaded: the reply to the group command cannot be read: "
                     "'211 many 1 5 alt.test' (alt.test)",
                     -1, 0},
        CliFaultCase{"endless_line", {{"XOVER 1-5", "224 ok\r\n" + overview(1)}}, NewsEnding::Endless, 1,
                     "The new headers could not be downloaded: Line too long (alt.test)", 1, 1},
        CliFaultCase{"overlong_line",
                     {{"XOVER 1-5", "224 ok\r\n" + overview(1) + "2\t" + QByteArray(1100 * 1024, 'L') +
                                        "\tP\tD\t<2@x>\t\t1\t1\r\n" + overview(3) + ".\r\n"}},
                     NewsEnding::Quit, 0, "", 3, 2}),
    [](const ::testing::TestParamInfo<CliFaultCase> &info) { return std::string(info.param.name); });

// The group list and the marked download from servers that fail part way:
// exit status 1 with the error text, and what came before the fault kept.
TEST_F(NntpCliTest, GroupListAndMarkedDownloadFailingPartWay)
{
    if (!QFileInfo::exists(QCoreApplication::applicationDirPath() + QStringLiteral("/vantor-cli")))
        GTEST_SKIP() << "vantor-cli is not built";
    const QString host = QStringLiteral("127.0.0.1");
    // Each fake server listens on its own port, so the account is added again with that port
    // before it is used.
    auto useServer = [&](const FakeNewsServer &server) {
        ASSERT_EQ(cli({QStringLiteral("account"), QStringLiteral("add"), host, QStringLiteral("--port"), QString::number(server.port()),
                       QStringLiteral("--timeout"), QStringLiteral("1")})
                      .code,
                  0);
    };
    const QList<NewsTurn> opening{{"", "200 fake news ready\r\n"}, {"MODE READER", "200 reader\r\n"}};
    {
        // The listing has a 480 line between two groups and no terminating dot, then the
        // connection drops. The test expects an error exit but both a.b and c.d stored.
        const FakeNewsServer server(opening + QList<NewsTurn>{{"LIST", "215 list\r\na.b 2 1 y\r\n480 login first\r\nc.d 9 1 y\r\n"}},
                        NewsEnding::Drop);
        useServer(server);
        const Result r = cli({QStringLiteral("groups"), QStringLiteral("fetch"), host});
        EXPECT_EQ(r.code, 1);
        EXPECT_TRUE(r.err.contains(QStringLiteral("An error occured while retrieving the list of newsgroups from the server")))
            << r.err.toStdString();
    }
    Result r = cli({QStringLiteral("groups"), QStringLiteral("list"), host});
    EXPECT_EQ(r.out, QStringLiteral("a.b\nc.d\n"));

    ASSERT_EQ(cli({QStringLiteral("group"), QStringLiteral("subscribe"), host, QStringLiteral("a.b")}).code, 0);
    ASSERT_EQ(cli({QStringLiteral("group"), QStringLiteral("set"), host, QStringLiteral("a.b"), QStringLiteral("--purge"),
                   QStringLiteral("0")})
                  .code,
              0);
    {
        // Each server lives only inside its braces, so the next block can start a fresh script.
        const FakeNewsServer server(opening + QList<NewsTurn>{{"group a.b", "211 2 1 2 a.b\r\n"},
                                                                    {"XOVER 1-2", "224 ok\r\n" + overview(1) +
                                                                                      overview(2) + ".\r\n"}},
                                         NewsEnding::Quit);
        useServer(server);
        ASSERT_EQ(cli({QStringLiteral("headers"), host, QStringLiteral("a.b")}).code, 0);
    }
    r = cli({QStringLiteral("threads"), host, QStringLiteral("a.b")});
    QStringList ids;
    for (const QString &line : r.out.split(u'\n', Qt::SkipEmptyParts))
        ids << line.trimmed().section(u'\t', 0, 0);
    ASSERT_EQ(ids.size(), 2) << r.out.toStdString();
    // Sorted numerically so that ids[0] is the first article, the one the failing download
    // reports.
    std::sort(ids.begin(), ids.end(), [](const QString &a, const QString &b) { return a.toLongLong() < b.toLongLong(); });
    ASSERT_EQ(cli({QStringLiteral("mark"), host, QStringLiteral("a.b"), ids[0], ids[1]}).code, 0);
    {
        // ARTICLE 1 gets no reply bytes and the server then goes silent, so the download fails on
        // its first article.
        const FakeNewsServer server(opening + QList<NewsTurn>{{"group a.b", "211 2 1 2 a.b\r\n"},
                                                                    {"ARTICLE 1", ""}},
                                         NewsEnding::Silent);
        useServer(server);
        r = cli({QStringLiteral("download"), host, QStringLiteral("a.b")});
    }
    EXPECT_EQ(r.code, 1);
    // The expected output is "0\t2", with exit status 1 and the error text naming ids[0].
    EXPECT_EQ(r.out, QStringLiteral("0\t2\n"));
    EXPECT_TRUE(r.err.contains(QStringLiteral("Unable to download this message (%1)").arg(ids[0]))) << r.err.toStdString();
}

} // namespace
} // namespace vantor::test
