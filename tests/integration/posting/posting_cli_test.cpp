/*
 * Drives the vantor-cli program as a child process on a temporary data directory of its own. The
 * tests check exit codes, tab-separated output and what reaches the test news server. run puts
 * --data and that directory before each command, so all calls in a test share one data root, and
 * ok also expects exit code 0. setUpPoster initialises the data and adds a default identity and an
 * account for the news peer before posting. Posted articles are read back with NewsReader, and
 * attachments are checked by decoding a fetched article with uudeview.
 */
#include "posting_peers.h"
#include "test_support.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

using namespace vantor::test;

namespace {

const QString kGroup = NewsPeer::kMisc;

// vantor-cli on a data root of its own, run as a separate program.
class PostingCliTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        peers = PostingPeers::Load();
        // The program is looked up next to the test binary.
        cli = QCoreApplication::applicationDirPath() + QStringLiteral("/vantor-cli");
    }

    struct Run {
        int code = -1;
        QString out;
        QString err;
        QStringList lines() const { return out.split(u'\n', Qt::SkipEmptyParts); }
    };
    Run run(const QStringList &arguments)
    {
        QProcess process;
        process.setProgram(cli);
        // --data goes before the command, so each run works on this test's temporary data
        // directory.
        process.setArguments(QStringList{QStringLiteral("--data"), data.path()} + arguments);
        process.start();
        process.waitForFinished(300000);
        Run r;
        // A crash gives code -1, since exitCode is used only after a normal exit.
        r.code = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
        r.out = QString::fromUtf8(process.readAllStandardOutput());
        r.err = QString::fromUtf8(process.readAllStandardError());
        return r;
    }
    // Runs a command that must succeed; its output.
    QString ok(const QStringList &arguments)
    {
        const Run r = run(arguments);
        EXPECT_EQ(r.code, 0) << arguments.join(u' ').toStdString() << ": " << r.err.toStdString();
        return r.out;
    }
    QString messageFile(const QByteArray &text)
    {
        // Each call writes a new numbered file (message1.txt, message2.txt, ...), so earlier
        // message files stay in place.
        const QString path = files.filePath(QStringLiteral("message%1.txt").arg(++m_files));
        WriteFile(path, text);
        return path;
    }
    void setUpPoster()
    {
        ok({QStringLiteral("init")});
        ok({QStringLiteral("identity"), QStringLiteral("add"), QStringLiteral("Tester"), QStringLiteral("--display"),
            QStringLiteral("Test Poster"), QStringLiteral("--email"), QStringLiteral("tester@vantor.test.invalid"),
            QStringLiteral("--default")});
        ok({QStringLiteral("account"), QStringLiteral("add"), peers.news.host, QStringLiteral("--port"),
            QString::number(peers.news.port), QStringLiteral("--name"), QStringLiteral("Local INN"),
            QStringLiteral("--timeout"), QStringLiteral("60")});
    }
    // One entry per output line; empty output gives an empty list.
    QStringList outbox() { return ok({QStringLiteral("outbox"), QStringLiteral("list")}).split(u'\n', Qt::SkipEmptyParts); }

    PostingPeers peers;
    QString cli;
    QTemporaryDir data;
    QTemporaryDir files;

private:
    int m_files = 0;
};

TEST_F(PostingCliTest, IdentitiesAreAddedListedAndChanged)
{
    ok({QStringLiteral("init")});
    const QString tester = ok({QStringLiteral("identity"), QStringLiteral("add"), QStringLiteral("Tester"),
                               QStringLiteral("--display"), QStringLiteral("Test Poster"), QStringLiteral("--email"),
                               QStringLiteral("tester@example.com"), QStringLiteral("--default")})
                               .trimmed();
    const QString sigFile = files.filePath(QStringLiteral("sig.txt"));
    WriteFile(sigFile, "signature\n");
    const QString other = ok({QStringLiteral("identity"), QStringLiteral("add"), QStringLiteral("--signature-file"),
                              sigFile, QStringLiteral("another")})
                              .trimmed();
    // list prints id, name, display name, email and default flag separated by tabs; the identity
    // added without display or email shows empty fields.
    EXPECT_EQ(ok({QStringLiteral("identity"), QStringLiteral("list")}),
              QStringLiteral("%1\tanother\t\t\t0\n%2\tTester\tTest Poster\ttester@example.com\t1\n").arg(other, tester));

    // Making the other identity default clears the flag on Tester, so the flags swap to 1 and 0.
    ok({QStringLiteral("identity"), QStringLiteral("set"), other, QStringLiteral("--display"),
        QStringLiteral("Other One"), QStringLiteral("--email"), QStringLiteral("other@example.com"),
        QStringLiteral("--default")});
    EXPECT_EQ(ok({QStringLiteral("identity"), QStringLiteral("list")}),
              QStringLiteral("%1\tanother\tOther One\tother@example.com\t1\n%2\tTester\tTest Poster\ttester@example.com\t0\n")
                  .arg(other, tester));

    // An identity id that does not exist exits 1; giving both --signature and --signature-file
    // exits 2.
    EXPECT_EQ(run({QStringLiteral("identity"), QStringLiteral("set"), QStringLiteral("999")}).code, 1);
    EXPECT_EQ(run({QStringLiteral("identity"), QStringLiteral("add"), QStringLiteral("x"), QStringLiteral("--signature"),
                   QStringLiteral("a"), QStringLiteral("--signature-file"), sigFile})
                  .code,
              2);
}

TEST_F(PostingCliTest, PostSendsAMessageFileAndKeepsItInSentItems)
{
    VANTOR_REQUIRE_PEER(peers.newsProblem());
    setUpPoster();
    const QByteArray token = UniqueToken("clipost");
    const QString attachment = files.filePath(QStringLiteral("attached.bin"));
    QByteArray bytes;
    // i * 31 mod 256 runs through all 256 byte values because 31 is odd, so a single byte changed
    // in transit shows up in the decode check.
    for (int i = 0; i < 3000; ++i)
        bytes += char(i * 31 % 256);
    WriteFile(attachment, bytes);
    // X-Attach names a file to attach. The lone "." body line must come back as ".", which checks
    // dot-stuffing.
    const QString file = messageFile("Newsgroups: " + kGroup.toUtf8() + "\nSubject: Command line " + token +
                                     "\nX-Attach: " + attachment.toUtf8() + "\nX-Test-Header: yes\n\nHello.\n.\nBye.\n");
    // On success post prints the new article number, checked below as a plain integer.
    const Run posted = run({QStringLiteral("post"), peers.news.host, file});
    ASSERT_EQ(posted.code, 0) << posted.err.toStdString();
    bool isNumber = false;
    posted.out.trimmed().toLongLong(&isNumber);
    EXPECT_TRUE(isNumber) << posted.out.toStdString();
    EXPECT_TRUE(outbox().isEmpty());

    NewsReader reader(peers);
    const QList<qint64> found = reader.find(kGroup, token);
    ASSERT_EQ(found.size(), 1);
    const QList<QByteArray> article = reader.article(kGroup, found.first());
    EXPECT_EQ(HeaderOf(article, "From"), "\"Test Poster\" <tester@vantor.test.invalid>");
    EXPECT_EQ(HeaderOf(article, "X-Test-Header"), "yes");
    const QList<QByteArray> body = BodyOf(article);
    ASSERT_GE(body.size(), 3);
    EXPECT_EQ(body.mid(0, 3), (QList<QByteArray>{"Hello.", ".", "Bye."}));
    QTemporaryDir work;
    const QString articleFile = work.filePath(QStringLiteral("article.txt"));
    WriteFile(articleFile, article.join("\r\n") + "\r\n");
    // uudeview must find exactly the article text and the attached file, and the decoded file must
    // equal the original bytes.
    ASSERT_EQ(RunUudeview({articleFile}, work.path()), (QStringList{QStringLiteral("article.txt"), QStringLiteral("attached.bin")}));
    EXPECT_EQ(ReadFile(work.filePath(QStringLiteral("attached.bin"))), bytes);
}

TEST_F(PostingCliTest, TheOutboxKeepsWhatCouldNotBePosted)
{
    VANTOR_REQUIRE_PEER(peers.newsProblem());
    setUpPoster();
    const QByteArray token = UniqueToken("clioutbox");
    const QString good = messageFile("Newsgroups: " + kGroup.toUtf8() + "\nSubject: Queued " + token + "\n\nqueued\n");
    const QString noGroups = messageFile("Subject: No groups " + token + "\n\nnowhere\n");
    // outbox add queues without sending and prints the new entry's id; list shows id, host and
    // subject separated by tabs.
    const QString first = ok({QStringLiteral("outbox"), QStringLiteral("add"), peers.news.host, good}).trimmed();
    const QString second = ok({QStringLiteral("outbox"), QStringLiteral("add"), peers.news.host, noGroups}).trimmed();
    EXPECT_EQ(outbox(), (QStringList{first + u'\t' + peers.news.host + QStringLiteral("\tQueued ") + QString::fromUtf8(token),
                                     second + u'\t' + peers.news.host + QStringLiteral("\tNo groups ") + QString::fromUtf8(token)}));

    // The good entry reaches the server while the one without Newsgroups stays queued; the run
    // prints "1\t1" and exits 1.
    const Run sent = run({QStringLiteral("outbox"), QStringLiteral("send")});
    EXPECT_EQ(sent.out, QStringLiteral("1\t1\n"));
    EXPECT_EQ(sent.code, 1);
    EXPECT_EQ(outbox().size(), 1);
    NewsReader reader(peers);
    EXPECT_EQ(reader.find(kGroup, "Queued " + token).size(), 1);

    // A post the server refuses stays in the Outbox with the editor's text.
    const Run refused = run({QStringLiteral("post"), peers.news.host, noGroups});
    EXPECT_EQ(refused.code, 1);
    EXPECT_TRUE(refused.err.contains(QStringLiteral("Could not send the message, it has been saved in your outbox folder")))
        << refused.err.toStdString();
    EXPECT_EQ(outbox().size(), 2);

    // So does one whose server cannot be reached, with the connect error.
    ok({QStringLiteral("account"), QStringLiteral("add"), QStringLiteral("localhost"), QStringLiteral("--port"),
        QStringLiteral("9"), QStringLiteral("--name"), QStringLiteral("Dead Server")});
    // The account on port 9 fails to connect, so the post queues a third entry and the error names
    // the account's --name.
    const Run dead = run({QStringLiteral("post"), QStringLiteral("localhost"), good});
    EXPECT_EQ(dead.code, 1);
    EXPECT_TRUE(dead.err.contains(QStringLiteral("Unable to connect to the server - check your settings and try again (Dead Server)")))
        << dead.err.toStdString();
    EXPECT_EQ(outbox().size(), 3);

    // And one with an attachment that does not exist: nothing is posted.
    const QString missing = messageFile("Newsgroups: " + kGroup.toUtf8() + "\nSubject: Missing " + token +
                                        "\nX-Attach: " + files.filePath(QStringLiteral("nothing.bin")).toUtf8() + "\n\nx\n");
    // A missing attachment still queues the message (4 entries), but nothing reaches the server.
    const Run noFile = run({QStringLiteral("post"), peers.news.host, missing});
    EXPECT_EQ(noFile.code, 1);
    EXPECT_FALSE(noFile.err.trimmed().isEmpty());
    EXPECT_EQ(outbox().size(), 4);
    EXPECT_TRUE(reader.find(kGroup, "Missing " + token, 0).isEmpty());

    // Input that never becomes a message.
    EXPECT_EQ(run({QStringLiteral("post"), QStringLiteral("unknown.example"), good}).code, 1);
    EXPECT_EQ(run({QStringLiteral("post"), peers.news.host, messageFile("not a header\n\nbody\n")}).code, 1);
    EXPECT_EQ(run({QStringLiteral("post"), peers.news.host, files.filePath(QStringLiteral("absent.txt"))}).code, 1);
    EXPECT_EQ(run({QStringLiteral("post"), peers.news.host}).code, 2);
    EXPECT_EQ(outbox().size(), 4);
}

TEST_F(PostingCliTest, CancelRemovesAStoredArticleFromTheServer)
{
    VANTOR_REQUIRE_PEER(peers.newsProblem());
    setUpPoster();
    // Subscribing lets headers and threads work on the group, giving the posted article a local id
    // for cancel.
    ok({QStringLiteral("group"), QStringLiteral("subscribe"), peers.news.host, kGroup});
    const QByteArray token = UniqueToken("clicancel");
    ok({QStringLiteral("post"), peers.news.host,
        messageFile("Newsgroups: " + kGroup.toUtf8() + "\nSubject: Cancel me " + token + "\n\nmistake\n")});
    NewsReader reader(peers);
    ASSERT_EQ(reader.find(kGroup, token).size(), 1);
    ok({QStringLiteral("headers"), peers.news.host, kGroup});
    QString id;
    // threads prints rows separated by tabs; the first field is taken as the local id and the
    // third is matched against the token.
    for (const QString &line : ok({QStringLiteral("threads"), peers.news.host, kGroup}).split(u'\n')) {
        const QStringList fields = line.trimmed().split(u'\t');
        if (fields.size() >= 3 && fields.at(2).contains(QString::fromUtf8(token)))
            id = fields.first();
    }
    ASSERT_FALSE(id.isEmpty());
    const QList<qint64> found = reader.find(kGroup, token);
    const QByteArray messageId = HeaderOf(reader.article(kGroup, found.first()), "Message-ID");

    // Without --reason cancel exits 2, and with an empty reason it exits 1; in both cases the
    // article is still served (220).
    EXPECT_EQ(run({QStringLiteral("cancel"), id}).code, 2);
    EXPECT_EQ(run({QStringLiteral("cancel"), id, QStringLiteral("--reason"), QString()}).code, 1);
    EXPECT_EQ(reader.articleCode(messageId), 220);
    ok({QStringLiteral("cancel"), QStringLiteral("--reason"), QStringLiteral("posted by mistake"), id});
    // The server removes a cancelled article a moment after it took the cancel.
    int code = 0;
    // Polls every 250 ms for up to 10 seconds until ARTICLE by Message-ID answers 430; code keeps
    // the last answer for the check below.
    WaitUntil([&] { return (code = reader.articleCode(messageId)) == 430; }, 10000, 250);
    EXPECT_EQ(code, 430);
}

} // namespace
