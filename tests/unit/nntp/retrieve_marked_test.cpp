/*
 * Exercises the marked-article download of a newsgroup against the scripted server of OnlineTest.
 * Headers are inserted straight into newsmessages and marked, StartMarkedDownload runs, and the
 * test pumps events until the download stops. The cases cover storage by line count, unstuffing, a
 * missing article, failures that end the connection for the rest of the batch, and the 221 reply
 * form. They also cover group and welcome failures, an empty list, stopping mid-article and an
 * overlong line. The script must see exactly the expected commands; failures() and remaining()
 * report any deviation.
 */
#include "online_fixture.h"

#include "model/news_message.h"
#include "model/sync.h"
#include "nntp/online_operations.h"
#include "nntp/retrieve_marked.h"

#include <QCoreApplication>
#include <QThread>

namespace vantor::test {
namespace {

// An article of exactly `lines` lines: three header lines, the empty line,
// then the body.
QList<QByteArray> article(qint64 number, int lines)
{
    QList<QByteArray> out{"From: Poster <p@example.com>", "Subject: Article " + QByteArray::number(number),
                          "Message-ID: <" + QByteArray::number(number) + "@example>", ""};
    for (int i = out.size(); i < lines; ++i)
        out << "body line " + QByteArray::number(i);
    return out;
}

// Encodes lines as an NNTP multi-line block: a line starting with "." gets one more, every line
// ends in CRLF, and a lone "." terminates. Example: {".x"} becomes "..x\r\n.\r\n".
QByteArray wire(const QList<QByteArray> &lines)
{
    QByteArray out;
    for (const QByteArray &l : lines)
        out += (l.startsWith('.') ? "." + l : l) + "\r\n";
    return out + ".\r\n";
}

// The stored form, with CRLF endings and no stuffing or terminator, used as the expected column
// value.
QByteArray joined(const QList<QByteArray> &lines)
{
    QByteArray out;
    for (const QByteArray &l : lines)
        out += l + "\r\n";
    return out;
}

class MarkedTest : public OnlineTest {
protected:
    void SetUp() override
    {
        OnlineTest::SetUp();
        // A short NNTP timeout keeps the silent-server cases quick.
        server->SetNNTPTimeout(1);
        group = addGroup(QStringLiteral("alt.test"));
        // The fixed dates of the headers must not make them old enough to purge.
        group->SetDoPurge(0);
        // Empties the sync queue, so Sync().Count() counts only this test's downloads.
        Sync().Clear();
    }

    // Stores headers numbered first..last and marks them all for download.
    QList<qint64> markHeaders(qint64 first, qint64 last)
    {
        QList<qint64> ids;
        for (qint64 n = first; n <= last; ++n) {
            // :N fills both ServerID and DownloadMessageID, so the number in each ARTICLE command
            // equals the header's number. Downloaded starts at 0.
            Query q(QStringLiteral("newsmessages"),
                    QStringLiteral("insert into newsmessages (GroupID, ServerID, DownloadMessageID, MessageID, Subject, "
                                   "\"From\", Date, Lines, Read, Downloaded, Watch, SavedRaw) values (:G, :N, :N, :M, "
                                   ":S, 'P <p@example.com>', 'Mon, 01 Jan 2024 10:00:00 +0000', 10, 0, 0, 0, 0)"));
            q.Bind(QStringLiteral(":G"), group->ID());
            q.Bind(QStringLiteral(":N"), n);
            q.Bind(QStringLiteral(":M"), QStringLiteral("<%1@example>").arg(n));
            q.Bind(QStringLiteral(":S"), QStringLiteral("Article %1").arg(n));
            q.Exec();
            ids << q.LastInsertId();
        }
        // Reloads so the in-memory list holds the new rows before they are marked.
        group->LoadMessages();
        for (TNewsMessage *m : group->Messages()->Messages())
            group->Messages()->MarkForDownload(m);
        return ids;
    }

    // Pumps events until the download reports it has stopped, then processes events once more so
    // events posted at the very end are handled.
    void runMarked()
    {
        group->StartMarkedDownload();
        WaitWithEvents([this] { return !group->Messages()->MarkedDownloadRunning(); });
        QCoreApplication::processEvents();
    }

    TNewsMessage *loaded(qint64 id) { return group->Messages()->FindByID(id); }

    TNewsgroup *group = nullptr;
};

// The 200-line article is stored in both Body and RawMessage with SavedRaw 0. The 201-line article
// goes only to RawMessage, with Body null and SavedRaw 1. So 200 lines is the largest article kept
// as Body. The dotted article comes back unstuffed, and the one with no empty line is all header.
TEST_F(MarkedTest, StoresArticlesByTheirLineCount)
{
    const QList<qint64> ids = markHeaders(1, 4);
    const QList<QByteArray> a200 = article(1, 200);
    const QList<QByteArray> a201 = article(2, 201);
    QList<QByteArray> dots = article(3, 8);
    dots[5] = ".";
    dots[6] = "..";
    dots[7] = ".leading dot";
    const QList<QByteArray> noBlank{"Just one line", "and another"};
    opening(*script, "alt.test", "211 4 1 4 alt.test");
    script->expectClient("ARTICLE 1").serverSays("220 1 <1@example> article").serverSaysRaw(wire(a200));
    script->expectClient("ARTICLE 2").serverSays("220 2 <2@example> article").serverSaysRaw(wire(a201));
    script->expectClient("ARTICLE 3").serverSays("220 3 <3@example> article").serverSaysRaw(wire(dots));
    script->expectClient("ARTICLE 4").serverSays("220 4 <4@example> article").serverSaysRaw(wire(noBlank));
    script->expectClient("QUIT");
    runMarked();
    EXPECT_TRUE(script->failures().isEmpty()) << script->failures().join(u'\n').toStdString();
    EXPECT_EQ(script->remaining(), 0);

    const QString messages = QStringLiteral("newsmessages");
    EXPECT_EQ(columnOf(messages, QStringLiteral("Body"), ids[0]).toByteArray(), joined(a200));
    EXPECT_EQ(columnOf(messages, QStringLiteral("RawMessage"), ids[0]).toByteArray(), joined(a200));
    EXPECT_EQ(columnOf(messages, QStringLiteral("SavedRaw"), ids[0]).toInt(), 0);
    EXPECT_TRUE(columnOf(messages, QStringLiteral("Body"), ids[1]).isNull());
    EXPECT_EQ(columnOf(messages, QStringLiteral("RawMessage"), ids[1]).toByteArray(), joined(a201));
    EXPECT_EQ(columnOf(messages, QStringLiteral("SavedRaw"), ids[1]).toInt(), 1);
    // Headers hold the lines before the empty one, joined by CRLF with no trailing CRLF.
    EXPECT_EQ(columnOf(messages, QStringLiteral("Headers"), ids[0]).toByteArray(),
              QByteArray("From: Poster <p@example.com>\r\nSubject: Article 1\r\nMessage-ID: <1@example>"));
    // Dot-stuffing removed: ".." arrives as ".", "..." as "..".
    EXPECT_EQ(columnOf(messages, QStringLiteral("Body"), ids[2]).toByteArray(), joined(dots));
    // No empty line: the whole article is the header part.
    EXPECT_EQ(columnOf(messages, QStringLiteral("Headers"), ids[3]).toByteArray(),
              QByteArray("Just one line\r\nand another"));
    for (qint64 id : ids) {
        EXPECT_EQ(columnOf(messages, QStringLiteral("Downloaded"), id).toInt(), 1);
        ASSERT_NE(loaded(id), nullptr);
        EXPECT_TRUE(loaded(id)->Downloaded());
        EXPECT_FALSE(loaded(id)->MarkedForDownload());
    }
    // One sync entry per stored article.
    EXPECT_EQ(Sync().Count(), 4);
    EXPECT_EQ(group->Messages()->MarkedCount(), 0);
    EXPECT_TRUE(group->Messages()->BeingRetrieved().isEmpty());
    ASSERT_EQ(completed.size(), 1);
    EXPECT_EQ(completed[0].kind, QueueItemKind::Marked);
    EXPECT_EQ(headerCounts, QList<qint64>{4});
    // Lines of a long article reach panel 2; the last text clears it.
    EXPECT_TRUE(panel2.contains(QStringLiteral("Downloaded 101 lines")));
    EXPECT_EQ(panel2.last(), QString());
    ASSERT_FALSE(progress.isEmpty());
    EXPECT_EQ(progress.first().text, QStringLiteral("Downloading 1 of 4"));
    EXPECT_EQ(progress.last().kind, 1);
    EXPECT_EQ(progress.last().value, 0);
    EXPECT_EQ(operations->LastMarkedResult(*group->Messages()).downloaded, 4);
    EXPECT_TRUE(pendingErrors().isEmpty());
}

// A 430 reply fails only that article. It is unmarked and not downloaded, and the pending error
// names its ID. The next article is still fetched on the same connection.
TEST_F(MarkedTest, MissingArticleIsUnmarkedAndNamed)
{
    const QList<qint64> ids = markHeaders(1, 2);
    opening(*script, "alt.test", "211 2 1 2 alt.test");
    script->expectClient("ARTICLE 1").serverSays("430 no such article");
    script->expectClient("ARTICLE 2").serverSays("220 2 <2@example>").serverSaysRaw(wire(article(2, 6)));
    runMarked();
    EXPECT_TRUE(script->failures().isEmpty()) << script->failures().join(u'\n').toStdString();
    EXPECT_EQ(pendingErrors(), QStringList{QStringLiteral("Unable to download this message (%1)").arg(ids[0])});
    EXPECT_FALSE(loaded(ids[0])->Downloaded());
    EXPECT_FALSE(loaded(ids[0])->MarkedForDownload());
    EXPECT_EQ(columnOf(QStringLiteral("newsmessages"), QStringLiteral("Downloaded"), ids[0]).toInt(), 0);
    EXPECT_TRUE(loaded(ids[1])->Downloaded());
    EXPECT_TRUE(logLines.contains(QStringLiteral("Could not download this message")));
    EXPECT_TRUE(logLines.contains(QStringLiteral("EOperationError : Unable to retrieve the article (%1)").arg(ids[0])));
    EXPECT_EQ(operations->LastMarkedResult(*group->Messages()).failed, 1);
}

// The connection fails while article 2 of 20 is in hand: that article
// fails, and the connection is given up for the rest of the batch at once
// (no article after it is asked for, so a silent server costs one time-out,
// not one per article). The rest end unmarked, for a later download.
struct MarkedFaultCase {
    const char *name;
    std::function<void(Script &)> article2; // after "ARTICLE 2"
    const char *logLine;
};

class MarkedServerFault : public MarkedTest, public ::testing::WithParamInterface<MarkedFaultCase> {};

// Of 20 marked articles, article 1 succeeds and article 2 fails, so exactly two ARTICLE commands
// go out and 20 - 2 = 18 are given up. The result counts 1 downloaded and 19 failed (article 2
// plus the 18).
TEST_P(MarkedServerFault, GivesUpTheConnectionOnce)
{
    const MarkedFaultCase &c = GetParam();
    const QList<qint64> ids = markHeaders(1, 20);
    opening(*script, "alt.test", "211 20 1 20 alt.test");
    script->expectClient("ARTICLE 1").serverSays("220 1 <1@example>").serverSaysRaw(wire(article(1, 5)));
    script->expectClient("ARTICLE 2");
    c.article2(*script);
    runMarked();
    EXPECT_TRUE(script->failures().isEmpty()) << script->failures().join(u'\n').toStdString();
    const QList<QByteArray> sent = script->sent();
    EXPECT_EQ(std::count_if(sent.begin(), sent.end(), [](const QByteArray &l) { return l.startsWith("ARTICLE "); }), 2);
    EXPECT_TRUE(loaded(ids[0])->Downloaded());
    for (int i = 1; i < ids.size(); ++i) {
        EXPECT_FALSE(loaded(ids[i])->Downloaded());
        EXPECT_FALSE(loaded(ids[i])->MarkedForDownload());
        EXPECT_EQ(columnOf(QStringLiteral("newsmessages"), QStringLiteral("Downloaded"), ids[i]).toInt(), 0);
    }
    EXPECT_EQ(pendingErrors(), QStringList{QStringLiteral("Unable to download this message (%1)").arg(ids[1])});
    EXPECT_TRUE(logLines.contains(QString::fromLatin1(c.logLine))) << logLines.join(u'\n').toStdString();
    EXPECT_TRUE(logLines.contains(QStringLiteral("Giving up the remaining 18 messages of this download")));
    EXPECT_EQ(operations->LastMarkedResult(*group->Messages()).downloaded, 1);
    EXPECT_EQ(operations->LastMarkedResult(*group->Messages()).failed, 19);
    ASSERT_EQ(completed.size(), 1);
}

// Five ways the connection fails while ARTICLE 2 is in hand: a drop, silence during or before the
// article, an unparsable status line, and an endless line. Each case's name becomes the test-name
// suffix, and its log line is the expected socket error.
INSTANTIATE_TEST_SUITE_P(
    Marked, MarkedServerFault,
    ::testing::Values(
        MarkedFaultCase{"dropped_in_the_article",
                        [](Script &s) { s.serverSays("220 2 <2@example>").serverSays("From: x").dropConnection(); },
                        "ESocketError : Connection closed"},
        MarkedFaultCase{"silent_in_the_article",
                        [](Script &s) { s.serverSays("220 2 <2@example>").serverSays("From: x").stayQuiet(); },
                        "ESocketError : Connection timed out"},
        MarkedFaultCase{"silent_after_the_command", [](Script &s) { s.stayQuiet(); },
                        "ESocketError : No readable answer to ARTICLE 2: Connection timed out"},
        MarkedFaultCase{"garbage_reply",
                        [](Script &s) { s.serverSays("what?"); },
                        "ESocketError : No readable answer to ARTICLE 2: "},
        MarkedFaultCase{"endless_line", [](Script &s) { s.serverSays("220 2 <2@example>").endlessLine(); },
                        "ESocketError : Line too long"}),
    [](const ::testing::TestParamInfo<MarkedFaultCase> &info) { return std::string(info.param.name); });

// A 221 reply is accepted for ARTICLE. Its block is stored without the empty line between headers
// and body, and the leading double dot is kept without unstuffing.
TEST_F(MarkedTest, ShortReplyFormIsStoredWithoutTheEmptyLine)
{
    const QList<qint64> ids = markHeaders(7, 7);
    opening(*script, "alt.test", "211 1 7 7 alt.test");
    script->expectClient("ARTICLE 7").serverSays("221 7 <7@example>");
    script->serverSaysRaw("Subject: s\r\nFrom: f\r\n\r\n..kept as is\r\n.\r\n");
    runMarked();
    EXPECT_EQ(columnOf(QStringLiteral("newsmessages"), QStringLiteral("RawMessage"), ids[0]).toByteArray(),
              QByteArray("Subject: s\r\nFrom: f\r\n..kept as is\r\n"));
}

// A 411 to GROUP ends the batch before any ARTICLE. Every marked header is unmarked and not
// downloaded, the error names the group, and completion is still reported once.
TEST_F(MarkedTest, GroupFailureUnmarksEverything)
{
    const QList<qint64> ids = markHeaders(1, 2);
    script->serverSays("200 hi").expectClient("MODE READER").serverSays("200 ok");
    script->expectClient("group alt.test").serverSays("411 no such group");
    runMarked();
    EXPECT_EQ(pendingErrors(), QStringList{QStringLiteral("The newsgroup does not exist on this server (alt.test)")});
    EXPECT_TRUE(logLines.contains(QStringLiteral("Could not change to the required newsgroup on the server")));
    for (qint64 id : ids) {
        EXPECT_FALSE(loaded(id)->MarkedForDownload());
        EXPECT_FALSE(loaded(id)->Downloaded());
    }
    ASSERT_EQ(completed.size(), 1);
}

// A 400 welcome gives the connect error, with the account's display name appended.
TEST_F(MarkedTest, WelcomeFailureGivesTheConnectError)
{
    markHeaders(1, 1);
    script->serverSays("400 busy");
    runMarked();
    EXPECT_EQ(pendingErrors(), QStringList{QStringLiteral(
                                   "Unable to connect to the server - check your settings and try again (Example News)")});
    EXPECT_TRUE(logLines.contains(QStringLiteral("Error trying to read the welcome message from the server")));
}

// With nothing marked, completion is reported before StartMarkedDownload returns and no connection
// is opened.
TEST_F(MarkedTest, EmptyMarkedListCompletesAtOnce)
{
    group->StartMarkedDownload();
    EXPECT_FALSE(group->Messages()->MarkedDownloadRunning());
    ASSERT_EQ(completed.size(), 1);
    EXPECT_EQ(completed[0].kind, QueueItemKind::Marked);
    EXPECT_FALSE(script->connected());
}

// With a long timeout, stopping must cut the wait short. StopOnlineWork during article 2 ends the
// run in under five seconds, article 1 stays downloaded, article 2 is not stored, and article 3 is
// unmarked without ever being requested.
TEST_F(MarkedTest, StopMarkedDownloadCancelsTheArticleInHand)
{
    server->SetNNTPTimeout(30);
    const QList<qint64> ids = markHeaders(1, 3);
    opening(*script, "alt.test", "211 3 1 3 alt.test");
    script->expectClient("ARTICLE 1").serverSays("220 1 <1@example>").serverSaysRaw(wire(article(1, 5)));
    script->expectClient("ARTICLE 2").serverSays("220 2 <2@example>").serverSays("From: x").serverSays("Subject: y");
    script->stayQuiet();
    group->StartMarkedDownload();
    // Waits first for the first recorded header count, then for ARTICLE 2 to appear on the wire.
    WaitWithEvents([this] { return !headerCounts.isEmpty(); });
    // Stopped while the second article is coming in.
    ASSERT_TRUE(WaitUntil([&] { return script->sent().contains("ARTICLE 2"); }, 5000));
    QElapsedTimer timer;
    timer.start();
    group->StopOnlineWork();
    ASSERT_TRUE(WaitUntil([&] { return !group->Messages()->MarkedDownloadRunning(); }, 5000));
    EXPECT_LT(timer.elapsed(), 5000);
    EXPECT_TRUE(loaded(ids[0])->Downloaded());
    EXPECT_FALSE(loaded(ids[1])->Downloaded());
    EXPECT_FALSE(loaded(ids[2])->Downloaded());
    EXPECT_FALSE(loaded(ids[2])->MarkedForDownload());
    // ARTICLE 3 was never asked for.
    EXPECT_FALSE(script->sent().contains("ARTICLE 3"));
}

// An endless line after the 220 fails the article with a "Line too long" socket error.
TEST_F(MarkedTest, EndlessLineFailsTheArticle)
{
    const QList<qint64> ids = markHeaders(1, 1);
    opening(*script, "alt.test", "211 1 1 1 alt.test");
    script->expectClient("ARTICLE 1").serverSays("220 1 <1@example>").endlessLine();
    runMarked();
    EXPECT_FALSE(loaded(ids[0])->Downloaded());
    EXPECT_TRUE(logLines.contains(QStringLiteral("ESocketError : Line too long")));
}

} // namespace
} // namespace vantor::test
