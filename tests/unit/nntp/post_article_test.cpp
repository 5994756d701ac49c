/*
 * Drives PostArticle against the fake news server of PostingTest, with one outbox message per
 * case. Each case checks the command dialogue, the articles as the server recorded them, and the
 * session log. The cases cover dot-stuffing of body and signature lines, multi-part attachments
 * whose POST or final reply is refused, and welcome and connect failures. They also cover forced
 * login on a secure port, quoted-printable versus 8bit text, unreadable attachments, a connection
 * dropped mid-article, and wrapping of one very long line. Server behaviour is steered through the
 * reply queues and flags of news before each post.
 */
#include "model/identities.h"
#include "model/model_texts.h"
#include "nntp/post_article.h"
#include "post_article_fixture.h"
#include "store/settings.h"

#include <QDir>

using namespace vantor;
using namespace vantor::test;

namespace {

class PostArticleTest : public PostingTest {
protected:
    // Always posts through the main account ("news.example"). The result and the error text are
    // checked separately, because some failures leave error empty.
    bool post(TLocalMessage *message, QString &error)
    {
        return PostArticle(TPostingAccount::From(*server), *message, error);
    }
    // Counts exact line matches, for example how many POST or "." lines went out.
    static int count(const QList<QByteArray> &lines, const QByteArray &line)
    {
        return int(std::count(lines.begin(), lines.end(), line));
    }
    // Settings that split one uuencoded attachment of 90 bytes over three
    // articles (begin line, two data lines, the empty line, end: two lines each).
    QString threePartAttachment()
    {
        Settings().SetAttachmentType(1);
        Settings().SetSplitAttachments(true);
        Settings().SetSplitSize(2);
        // The file is written inside the test root, which TearDown removes.
        const QString path = root->root() + QStringLiteral("ninety.bin");
        WriteFile(path, QByteArray(90, 'x'));
        return path;
    }
};

// Checks the default dialogue end to end: port 119 for a non-secure account, MODE READER and then
// POST, one terminating "." before QUIT, and no MIME headers for plain ASCII. It also checks the
// exact opening and closing log lines.
TEST_F(PostArticleTest, APlainArticleGoesThroughTheWholeDialogue)
{
    addIdentity(QStringLiteral("Poster"), QStringLiteral("poster@example.com"), true);
    TFolders folders;
    TLocalMessage *message = outboxMessage(folders, QStringLiteral("news.example"), QStringLiteral("Hello there"),
                                           {QStringLiteral("Hello"), QStringLiteral("world")});
    QString error;
    ASSERT_TRUE(post(message, error));
    EXPECT_TRUE(error.isEmpty());

    // The last session is the one this post opened.
    const PostingNewsServer::Session s = news.last();
    EXPECT_EQ(s.host, QStringLiteral("news.example"));
    EXPECT_EQ(s.port, QStringLiteral("119"));
    ASSERT_GE(s.lines.size(), 4);
    EXPECT_EQ(s.lines.at(0), "MODE READER");
    EXPECT_EQ(s.lines.at(1), "POST");
    EXPECT_EQ(s.lines.at(s.lines.size() - 2), ".");
    EXPECT_EQ(s.lines.last(), "QUIT");
    ASSERT_EQ(s.articles.size(), 1);
    const QList<QByteArray> &article = s.articles.first();
    EXPECT_EQ(HeaderOf(article, "Newsgroups"), "misc.test");
    EXPECT_EQ(HeaderOf(article, "Subject"), "Hello there");
    // The default identity added above supplies the From header.
    EXPECT_EQ(HeaderOf(article, "From"), "\"Poster\" <poster@example.com>");
    EXPECT_TRUE(HeaderOf(article, "MIME-Version").isEmpty());
    EXPECT_EQ(BodyOf(article), (QList<QByteArray>{"Hello", "world"}));

    const QStringList log = logLines();
    const QStringList opening = {
        QStringLiteral("*** Sending message to server news.example ***"),
        QStringLiteral("Connecting to the server..."),
        QStringLiteral("Connected to the server OK"),
        QStringLiteral("Server returned 200"),
        QStringLiteral("MODE READER"),
        QStringLiteral("Server returned 200"),
        QStringLiteral("POST"),
        QStringLiteral("Server returned 340"),
        QStringLiteral("Sending the article..."),
    };
    const QStringList closing = {
        QStringLiteral("."),
        QStringLiteral("Server returned 240"),
        QStringLiteral("240 article posted ok"),
        QStringLiteral("Posting successful"),
        QStringLiteral("Closing connection to the server"),
        QStringLiteral("*** Finished sending message to server news.example ***"),
    };
    ASSERT_GE(log.size(), opening.size() + closing.size());
    EXPECT_EQ(log.mid(0, opening.size()), opening);
    EXPECT_EQ(log.mid(log.size() - closing.size()), closing);
    // Each article line is logged as it is sent.
    EXPECT_EQ(log.mid(opening.size(), log.size() - opening.size() - closing.size()).size(), article.size());
}

// A body line that begins with "." gets one extra dot on the wire. Lines with a dot elsewhere, or
// after a leading space, are sent unchanged, and the server's unstuffed copy matches the original
// body.
TEST_F(PostArticleTest, LinesThatStartWithADotGetASecondOne)
{
    TFolders folders;
    const QStringList body = {QStringLiteral("."), QStringLiteral(".hidden"), QString(), QStringLiteral("..two"),
                              QStringLiteral("a.b"), QStringLiteral(" .")};
    TLocalMessage *message = outboxMessage(folders, QStringLiteral("news.example"), QStringLiteral("Dots"), body);
    QString error;
    ASSERT_TRUE(post(message, error));
    const PostingNewsServer::Session s = news.last();
    // The stuffed ".." line comes just before "..hidden", so the run of six starts one line
    // earlier.
    const qsizetype start = s.lines.indexOf(QByteArray("..hidden")) - 1;
    ASSERT_GE(start, 0);
    EXPECT_EQ(s.lines.mid(start, 6), (QList<QByteArray>{"..", "..hidden", "", "...two", "a.b", " ."}));
    // Exactly one line ends the article.
    EXPECT_EQ(count(s.lines, "."), 1);
    EXPECT_EQ(BodyOf(s.articles.first()), (QList<QByteArray>{".", ".hidden", "", "..two", "a.b", " ."}));
}

// A signature read from a file is split on both LF and CRLF, so no line sent keeps a line break,
// and each signature line is stuffed like the body.
TEST_F(PostArticleTest, ASignatureFileIsSentLineByLineAndStuffedToo)
{
    const QString sigPath = root->root() + QStringLiteral("sig.txt");
    // Mixed line endings and no final newline; "last" must still become a line of its own.
    WriteFile(sigPath, "first line\n.\n.dotted\r\nlast");
    {
        TIdentities identities;
        TIdentity *identity = identities.Add(QStringLiteral("Sig"));
        identity->SetDisplayName(QStringLiteral("Sig"));
        identity->SetEMail(QStringLiteral("sig@example.com"));
        identity->SetDefaultID(true);
        identity->SetReadFromFile(true);
        identity->SetFilename(sigPath);
    }
    TFolders folders;
    TLocalMessage *message = outboxMessage(folders, QStringLiteral("news.example"), QStringLiteral("Signed"),
                                           {QStringLiteral("body")});
    QString error;
    ASSERT_TRUE(post(message, error));
    const PostingNewsServer::Session s = news.last();
    // A "." inside the file must not end the article early.
    EXPECT_EQ(count(s.lines, "."), 1);
    for (const QByteArray &line : s.lines)
        EXPECT_FALSE(line.contains('\n') || line.contains('\r')) << line.constData();
    const qsizetype dashes = s.lines.indexOf(QByteArray("--"));
    ASSERT_GE(dashes, 0);
    // The "--" separator is followed directly by the file's lines and then the article terminator.
    EXPECT_EQ(s.lines.mid(dashes, 6), (QList<QByteArray>{"--", "first line", "..", "..dotted", "last", "."}));
}

// A 441 final reply to part two fails the whole post, yet part three is still posted, QUIT is sent
// and error stays empty. The refusal shows only in the log.
TEST_F(PostArticleTest, ARefusedPartDoesNotStopTheLaterParts)
{
    TFolders folders;
    TLocalMessage *message = outboxMessage(folders, QStringLiteral("news.example"), QStringLiteral("Parts"),
                                           {QStringLiteral("three parts")});
    message->SetAttachments({threePartAttachment()});
    // One final reply per part, taken in order by the fake.
    news.finalReplies = {"240 ok", "441 posting failed", "240 ok"};
    QString error;
    EXPECT_FALSE(post(message, error));
    EXPECT_TRUE(error.isEmpty()) << error.toStdString();
    const PostingNewsServer::Session s = news.last();
    ASSERT_EQ(s.articles.size(), 3);
    EXPECT_EQ(count(s.lines, "POST"), 3);
    EXPECT_TRUE(s.quit);
    // Each part's subject ends with its "(n/total)" suffix.
    EXPECT_TRUE(HeaderOf(s.articles.at(2), "Subject").endsWith("(3/3)"));
    EXPECT_TRUE(logLines().contains(QStringLiteral("Posting failed")));
}

// A final reply outside the expected codes (503 here) also fails the post, this time with
// ServerPostingResponseError, and part three still goes out.
TEST_F(PostArticleTest, AnUnexpectedFinalReplyIsAnErrorButTheNextPartIsStillPosted)
{
    TFolders folders;
    TLocalMessage *message = outboxMessage(folders, QStringLiteral("news.example"), QStringLiteral("Parts"),
                                           {QStringLiteral("three parts")});
    message->SetAttachments({threePartAttachment()});
    news.finalReplies = {"240 ok", "503 timeout", "240 ok"};
    QString error;
    EXPECT_FALSE(post(message, error));
    EXPECT_EQ(error, ServerTexts().ServerPostingResponseError);
    EXPECT_EQ(news.last().articles.size(), 3);
    EXPECT_TRUE(logLines().contains(QStringLiteral("Server returned an unexpected response - posting failed")));
}

// After any POST not answered with 340, the client stops at once: no article follows, not even
// QUIT, and the error is ServerPostError. Each iteration uses a new message on the same fixture,
// so news.last() is that iteration's session.
TEST_F(PostArticleTest, NothingIsSentAfterAPostThatWasNotAnswered340)
{
    struct Case {
        const char *what;
        QList<QByteArray> postReplies;
        int articles;
    };
    // The articles value is the number of parts sent before the refused POST, so the expected POST
    // count is one more.
    const Case cases[] = {
        {"first POST refused", {"440 posting not allowed"}, 0},
        {"second POST refused", {"340 go", "440 no more"}, 1},
        {"second POST answered with garbage", {"340 go", "xyz"}, 1},
    };
    for (const Case &c : cases) {
        TFolders folders;
        TLocalMessage *message = outboxMessage(folders, QStringLiteral("news.example"), QStringLiteral("Refused"),
                                               {QStringLiteral("text")});
        message->SetAttachments({threePartAttachment()});
        news.postReplies = c.postReplies;
        QString error;
        EXPECT_FALSE(post(message, error)) << c.what;
        EXPECT_EQ(error, ServerTexts().ServerPostError) << c.what;
        const PostingNewsServer::Session s = news.last();
        EXPECT_EQ(s.articles.size(), c.articles) << c.what;
        EXPECT_EQ(count(s.lines, "POST"), c.articles + 1) << c.what;
        // The line after the refused POST: none, not even QUIT.
        EXPECT_EQ(s.lines.last(), "POST") << c.what;
    }
}

TEST_F(PostArticleTest, AWelcomeOtherThan200Or201AbortsBeforeModeReader)
{
    // The empty welcome checks that a reply with no status code is refused like any other.
    for (const QByteArray &welcome : {QByteArray("502 go away"), QByteArray("480 login first"), QByteArray("")}) {
        news.welcome = welcome;
        TFolders folders;
        TLocalMessage *message = outboxMessage(folders, QStringLiteral("news.example"), QStringLiteral("Hi"),
                                               {QStringLiteral("text")});
        QString error;
        EXPECT_FALSE(post(message, error)) << welcome.constData();
        // The connect error names the account by its display name.
        EXPECT_EQ(error, ServerTexts().ServerConnectError + QStringLiteral(" (Example News)"));
        // Nothing may be sent after a refused welcome, except that a login attempt is tolerated as
        // the first line.
        EXPECT_TRUE(news.last().lines.isEmpty() || news.last().lines.first().startsWith("authinfo"))
            << welcome.constData();
        EXPECT_FALSE(news.last().lines.contains("POST"));
    }
    EXPECT_TRUE(logLines().contains(QStringLiteral("Server returned an unexpected value - sending aborted")));
    // 201 is still accepted as a welcome. The fake takes the POST anyway, so this post succeeds.
    news.welcome = "201 no posting, but try";
    TFolders folders;
    QString error;
    EXPECT_TRUE(post(outboxMessage(folders, QStringLiteral("news.example"), QStringLiteral("Hi"),
                                   {QStringLiteral("text")}),
                     error));
}

// A refused connection is thrown as EOperationError, but error is filled before the throw. The log
// never claims a connection was made.
TEST_F(PostArticleTest, AFailedConnectRaisesTheConnectErrorWithTheAccountName)
{
    news.failConnectHosts = {QStringLiteral("news.example")};
    TFolders folders;
    TLocalMessage *message = outboxMessage(folders, QStringLiteral("news.example"), QStringLiteral("Hi"),
                                           {QStringLiteral("text")});
    QString error;
    EXPECT_THROW(post(message, error), EOperationError);
    EXPECT_EQ(error, ServerTexts().ServerConnectError + QStringLiteral(" (Example News)"));
    EXPECT_TRUE(logLines().contains(QStringLiteral("Failed to connect to the server - sending aborted")));
    EXPECT_FALSE(logLines().contains(QStringLiteral("Connected to the server OK")));
}

// Forced login sends AUTHINFO right after MODE READER. The secure flag reaches the socket and the
// configured port 563 is used. The credentials are sent on the wire but must appear in no log
// line.
TEST_F(PostArticleTest, AForcedLoginFollowsModeReaderAndNeverReachesTheLog)
{
    server->SetNNTPLogin(2);
    server->SetNNTPUsername(QStringLiteral("bob"));
    server->SetNNTPPassword(QStringLiteral("s3cret"));
    server->SetSecure(true);
    server->SetNNTPPort(563);
    TFolders folders;
    TLocalMessage *message = outboxMessage(folders, QStringLiteral("news.example"), QStringLiteral("Login"),
                                           {QStringLiteral("text")});
    QString error;
    ASSERT_TRUE(post(message, error));
    const PostingNewsServer::Session s = news.last();
    EXPECT_TRUE(s.secure);
    EXPECT_EQ(s.port, QStringLiteral("563"));
    ASSERT_GE(s.lines.size(), 4);
    // The fake records lines exactly as sent, so the lowercase spelling of authinfo is part of the
    // expectation.
    EXPECT_EQ(s.lines.mid(0, 4), (QList<QByteArray>{"MODE READER", "authinfo user bob", "authinfo pass s3cret", "POST"}));
    const QStringList log = logLines();
    EXPECT_TRUE(log.contains(QStringLiteral("Forcing a server login")));
    EXPECT_TRUE(log.contains(QStringLiteral("Using a secure connection")));
    for (const QString &line : log) {
        EXPECT_FALSE(line.contains(QStringLiteral("bob"))) << line.toStdString();
        EXPECT_FALSE(line.contains(QStringLiteral("s3cret"))) << line.toStdString();
    }
}

// Non-ASCII text always gets MIME-Version 1.0. The body is quoted-printable, with "=" itself
// escaped as =3D, unless the account's NeverUseQP is set; then the raw 8-bit bytes go out.
TEST_F(PostArticleTest, AccentedTextIsQuotedPrintableUnlessTheAccountSaysNever)
{
    Settings().SetDefaultEncoding(0); // ISO-8859-1
    for (const bool never : {false, true}) {
        server->SetNeverUseQP(never);
        TFolders folders;
        TLocalMessage *message = outboxMessage(folders, QStringLiteral("news.example"), QStringLiteral("Accents"),
                                               {QStringLiteral("Caf\u00e9 = bar")});
        QString error;
        ASSERT_TRUE(post(message, error));
        const QList<QByteArray> article = news.last().articles.first();
        EXPECT_EQ(HeaderOf(article, "MIME-Version"), "1.0");
        if (never) {
            EXPECT_EQ(HeaderOf(article, "Content-Transfer-Encoding"), "8bit");
            EXPECT_EQ(BodyOf(article).first(), QByteArray("Caf\xe9 = bar"));
        } else {
            EXPECT_EQ(HeaderOf(article, "Content-Transfer-Encoding"), "quoted-printable");
            EXPECT_EQ(BodyOf(article).first(), "Caf=E9 =3D bar");
        }
    }
}

// For each attachment type setting 1 to 3, both a missing file and a directory must fail before
// any POST. The session shows only MODE READER and QUIT, error is set, and neither the temporary
// directory nor the program folder keeps a temporary file.
TEST_F(PostArticleTest, AnAttachmentThatCannotBeReadStopsBeforeAnyPostAndLeavesNoFiles)
{
    const QString missing = root->root() + QStringLiteral("missing.bin");
    const QString folder = root->root();
    for (int type : {1, 2, 3}) {
        for (const QString &path : {missing, folder}) {
            Settings().SetAttachmentType(type);
            TFolders folders;
            TLocalMessage *message = outboxMessage(folders, QStringLiteral("news.example"), QStringLiteral("Att"),
                                                   {QStringLiteral("text")});
            message->SetAttachments({path});
            QString error;
            EXPECT_FALSE(post(message, error)) << type;
            EXPECT_FALSE(error.isEmpty()) << type;
            const PostingNewsServer::Session s = news.last();
            EXPECT_EQ(s.lines, (QList<QByteArray>{"MODE READER", "QUIT"})) << type;
            // TMPDIR was pointed at tmp in SetUp, so leftover composition files would show up
            // here.
            EXPECT_TRUE(QDir(tmp->path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).isEmpty())
                << type;
            EXPECT_TRUE(QDir(root->programDir()).entryList({QStringLiteral("*temp*")}, QDir::Files).isEmpty());
        }
    }
}

// After three article lines the fake resets the connection. The post fails with
// ServerPostingResponseError, and the server never records a finished article.
TEST_F(PostArticleTest, AConnectionLostInTheMiddleOfAnArticleFailsThePost)
{
    news.dropAfterArticleLines = 3;
    TFolders folders;
    TLocalMessage *message = outboxMessage(folders, QStringLiteral("news.example"), QStringLiteral("Dropped"),
                                           {QStringLiteral("one"), QStringLiteral("two"), QStringLiteral("three")});
    QString error;
    EXPECT_FALSE(post(message, error));
    EXPECT_EQ(error, ServerTexts().ServerPostingResponseError);
    EXPECT_TRUE(news.last().articles.isEmpty());
}

// A single line of 10485760 characters with no blanks is hard-wrapped into lines of at most 80
// characters, with nothing lost. 10485760 / 80 = 131072 lines exactly.
TEST_F(PostArticleTest, ATenMegabyteLineWithoutBlanksIsWrappedAndPosted)
{
    const QString line(10 * 1024 * 1024, u'a');
    TFolders folders;
    TLocalMessage *message =
        outboxMessage(folders, QStringLiteral("news.example"), QStringLiteral("Long"), {line});
    SetNntpLogSink({}); // ten megabytes of log lines help nobody here
    QString error;
    ASSERT_TRUE(post(message, error)) << error.toStdString();
    const QList<QByteArray> body = BodyOf(news.last().articles.first());
    // Ceiling division: every line except possibly the last holds 80 characters.
    ASSERT_EQ(body.size(), (line.size() + 79) / 80);
    qsizetype total = 0;
    for (const QByteArray &l : body) {
        EXPECT_LE(l.size(), 80);
        total += l.size();
    }
    EXPECT_EQ(total, line.size());
}

} // namespace
