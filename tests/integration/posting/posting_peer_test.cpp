/*
 * Integration tests that post through the application's own NNTP code to the test news server, and
 * optionally send an e-mail copy through the test mail server, then check what the servers really
 * hold. SetUp loads the peer settings, makes a temporary program root and data module, and drains
 * old pending errors. It then creates one news account aimed at the news peer and a default
 * identity. Each test builds messages in an Outbox with message() and sends them either one at a
 * time with post() or as a whole queue with sendQueued(). It reads the results back through
 * NewsReader, decodes attachments with uudeview or Python, or scans the mail folder. Each subject
 * carries a UniqueToken, so tests sharing the same servers and groups only ever find their own
 * articles.
 */
#include "base/log.h"
#include "content/rfc2047.h"
#include "model/folders.h"
#include "model/identities.h"
#include "model/servers.h"
#include "nntp/cancel_message.h"
#include "nntp/online_worker.h"
#include "nntp/post_article.h"
#include "nntp/send_queued.h"
#include "posting_peers.h"
#include "store/data_module.h"
#include "store/settings.h"
#include "test_support.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

using namespace vantor;
using namespace vantor::test;

namespace {

// Plain text articles go to kGroup. Posts carrying attachments go to kBinaries.
const QString kGroup = NewsPeer::kMisc;
const QString kBinaries = NewsPeer::kBinaries;

// Prints the name and SHA-256 of every attached file of a mail or MIME post.
const QString kMimeParts = QStringLiteral(R"(
import sys, hashlib, email
from email import policy
msg = email.message_from_bytes(open(sys.argv[1], 'rb').read(), policy=policy.default)
for part in msg.walk():
    name = part.get_filename()
    if name:
        print('file', name, hashlib.sha256(part.get_payload(decode=True)).hexdigest())
    elif part.get_content_type() == 'text/plain':
        print('text', '|'.join(part.get_content().strip().splitlines()))
print('subject', msg['subject'])
print('from', msg['from'])
print('to', msg['to'])
)");

// State that every test shares: the peer settings, a scratch program root, the data module and the
// fixture's own news account. TearDown releases the owned objects in reverse order.
class PostingPeerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Loaded first, because the account created below takes its host and port from the news
        // peer.
        peers = PostingPeers::Load();
        root = std::make_unique<TempRoot>();
        root->writeProgramFile(QStringLiteral("shortcuts.dat"), "3,1,116\n");
        dm = std::make_unique<TDM>();
        // Empties the error queue so that pendingErrors() in a test reports only what that test
        // caused.
        while (TakePendingError()) {
        }
        // An empty peer host falls back to 127.0.0.1. The second account in the outbox test uses
        // "localhost", so the two accounts have different host names.
        account = std::make_unique<TServer>(peers.news.host.isEmpty() ? QStringLiteral("127.0.0.1") : peers.news.host,
                                            false);
        account->SetNNTPPort(peers.news.port);
        // A long NNTP timeout gives a slow local server time to answer.
        account->SetNNTPTimeout(60);
        account->SetDisplayName(QStringLiteral("Local INN"));
        TIdentities identities;
        TIdentity *identity = identities.Add(QStringLiteral("Peer"));
        identity->SetDisplayName(QStringLiteral("Peer Poster"));
        identity->SetEMail(QStringLiteral("poster@vantor.test.invalid"));
        identity->SetDefaultID(true);
    }
    void TearDown() override
    {
        // Removed here so that a CA file set by one test cannot make the next test trust the mail
        // server.
        qunsetenv("VANTOR_SMTP_CA_FILE");
        while (TakePendingError()) {
        }
        // Released in the reverse order of their creation in SetUp.
        account.reset();
        dm.reset();
        root.reset();
    }

    // Creates a new Outbox message with a subject, newsgroups and body lines. The message is tied
    // to an account through that account's NNTP host name, and the fixture account is used when no
    // server is given. An empty group string gives a message with no Newsgroups, which the outbox
    // test uses to provoke a refusal.
    TLocalMessage *message(TFolders &folders, const QByteArray &subject, const QStringList &body,
                           const QString &group = kGroup, const TServer *server = nullptr)
    {
        TLocalMessage *m = folders.FolderByName(QStringLiteral("Outbox"))->NewMessage();
        m->SetServer((server ? server : account.get())->NNTP());
        m->SetSubject(QString::fromUtf8(subject));
        m->SetNewsgroups(group);
        m->SetBody(body);
        return m;
    }
    // Posts one message straight away through the fixture account, without the send queue. Returns
    // false and fills error when the post fails.
    bool post(TLocalMessage *m, QString &error) { return PostArticle(TPostingAccount::From(*account), *m, error); }
    // Writes a file of pseudo-random bytes under the temporary root and returns its path. The seed
    // depends only on the size and the length of the name. For example, "data-1.bin" at 30001
    // bytes gives 30001 * 7919 + 10 = 237577929, so the same arguments always produce the same
    // bytes.
    QString binaryFile(const QString &name, int size)
    {
        QByteArray data(size, Qt::Uninitialized);
        QRandomGenerator random(quint32(size) * 7919u + quint32(name.size()));
        for (char &c : data)
            c = char(random.bounded(256));
        const QString path = root->root() + name;
        WriteFile(path, data);
        return path;
    }
    // Hex text of the SHA-256 digest, so decoded files can be compared with the originals.
    static QByteArray sha256(const QByteArray &data)
    {
        return QCryptographicHash::hash(data, QCryptographicHash::Sha256).toHex();
    }
    // The counts and the error text that a finished send run reported.
    struct RunResult {
        int posted = 0;
        int left = 0;
        QString error;
    };
    // Runs the whole Outbox through TSendQueuedRuns and waits, handling events, until the
    // completion callback has copied the run's counts. If Start returns no run, nothing is waited
    // for and every field stays zero or empty. The final processEvents lets events queued around
    // the callback run before the test inspects folders and errors.
    RunResult sendQueued(TFolders &folders)
    {
        RunResult result;
        bool done = false;
        TSendQueuedRuns runs;
        const TSendQueued *run = runs.Start(folders, [&](const TSendQueued &r) {
            result = {r.PostedCount(), r.LeftCount(), r.ErrorText()};
            done = true;
        });
        if (run)
            WaitWithEvents([&] { return done; });
        QCoreApplication::processEvents();
        return result;
    }
    // Drains the queue of pending errors, so a second call straight afterwards returns an empty
    // list.
    static QStringList pendingErrors()
    {
        QStringList errors;
        while (std::optional<QString> e = TakePendingError())
            errors << *e;
        return errors;
    }
    // Points the application's SMTP settings at the mail peer as "host:port". The login user
    // always comes from the peers; only the port, the login flag and the password vary between
    // tests.
    void useMailServer(int port, bool login, const QString &password)
    {
        Settings().SetSMTP(peers.smtpHost + u':' + QString::number(port));
        Settings().SetSMTPLogin(login);
        Settings().SetSMTPUsername(peers.smtpUser);
        Settings().SetSMTPPassword(password);
    }

    // Filled from peers.env and the environment. An empty problem text from newsProblem() or
    // mailProblem() means the matching peer can be used.
    PostingPeers peers;
    std::unique_ptr<TempRoot> root;
    std::unique_ptr<TDM> dm;
    std::unique_ptr<TServer> account;
};

// A body of plain ASCII text must arrive line for line, without MIME headers.
TEST_F(PostingPeerTest, APlainArticleReadsBackAsPosted)
{
    VANTOR_REQUIRE_PEER(peers.newsProblem());
    const QByteArray token = UniqueToken("plain");
    TFolders folders;
    // Includes an empty line, a line that starts with a dot and a line holding only a dot. These
    // check the dot-stuffing on the way out against the unstuffing in NewsReader::article.
    const QStringList body = {QStringLiteral("First line."), QString(), QStringLiteral(".starts with a dot"),
                              QStringLiteral(".")};
    QString error;
    ASSERT_TRUE(post(message(folders, "Plain " + token, body), error)) << error.toStdString();

    NewsReader reader(peers);
    const QList<qint64> found = reader.find(kGroup, token);
    ASSERT_EQ(found.size(), 1);
    const QList<QByteArray> article = reader.article(kGroup, found.first());
    EXPECT_EQ(HeaderOf(article, "Subject"), "Plain " + token);
    EXPECT_EQ(HeaderOf(article, "Newsgroups"), kGroup.toUtf8());
    EXPECT_EQ(HeaderOf(article, "From"), "\"Peer Poster\" <poster@vantor.test.invalid>");
    // An ASCII-only article gets no MIME-Version header.
    EXPECT_TRUE(HeaderOf(article, "MIME-Version").isEmpty());
    EXPECT_EQ(BodyOf(article), (QList<QByteArray>{"First line.", "", ".starts with a dot", "."}));
}

// Runs once with quoted-printable allowed and once with the account's NeverUseQP set. Both runs
// use the ISO-8859-1 default charset.
TEST_F(PostingPeerTest, AccentedLettersGoQuotedPrintableOr8bitAsTheAccountSays)
{
    VANTOR_REQUIRE_PEER(peers.newsProblem());
    Settings().SetDefaultEncoding(0); // ISO-8859-1
    for (const bool never : {false, true}) {
        account->SetNeverUseQP(never);
        // Each pass uses its own token, so find() in the second pass does not also return the
        // first pass's article.
        const QByteArray token = UniqueToken(never ? "eightbit" : "qp");
        TFolders folders;
        QString error;
        ASSERT_TRUE(post(message(folders, "Accents " + token, {QStringLiteral("Gr\u00fc\u00dfe aus K\u00f6ln = gut")}),
                         error))
            << error.toStdString();
        NewsReader reader(peers);
        const QList<qint64> found = reader.find(kGroup, token);
        ASSERT_EQ(found.size(), 1);
        const QList<QByteArray> article = reader.article(kGroup, found.first());
        EXPECT_EQ(HeaderOf(article, "MIME-Version"), "1.0");
        EXPECT_EQ(HeaderOf(article, "Content-Type"), "text/plain; charset=ISO-8859-1");
        if (never) {
            EXPECT_EQ(HeaderOf(article, "Content-Transfer-Encoding"), "8bit");
            // The string literal is split after \xdf so that the following "e" is not read as part
            // of the hex escape.
            EXPECT_EQ(BodyOf(article), QList<QByteArray>{QByteArray("Gr\xfc\xdf" "e aus K\xf6ln = gut")});
        } else {
            EXPECT_EQ(HeaderOf(article, "Content-Transfer-Encoding"), "quoted-printable");
            // In ISO-8859-1, ü, ß and ö are the bytes FC, DF and F6. The "=" sign is itself
            // escaped as =3D, because it introduces escapes in quoted-printable.
            EXPECT_EQ(BodyOf(article), QList<QByteArray>{"Gr=FC=DFe aus K=F6ln =3D gut"});
        }
    }
}

// Posts one binary file with each of the attachment types 1, 2 and 3. Each decoded result must
// match the original file byte for byte.
TEST_F(PostingPeerTest, EachAttachmentTypeDecodesToTheSameBytes)
{
    VANTOR_REQUIRE_PEER(peers.newsProblem());
    for (int type : {1, 2, 3}) {
        Settings().SetAttachmentType(type);
        const QString name = QStringLiteral("data-%1.bin").arg(type);
        // The size of 30000 + type gives each pass a different file.
        const QString path = binaryFile(name, 30000 + type);
        const QByteArray token = UniqueToken("attach");
        TFolders folders;
        TLocalMessage *m = message(folders, "Attachment " + token, {QStringLiteral("See the file.")}, kBinaries);
        m->SetAttachments({path});
        QString error;
        ASSERT_TRUE(post(m, error)) << type << error.toStdString();

        NewsReader reader(peers);
        const QList<qint64> found = reader.find(kBinaries, token);
        ASSERT_EQ(found.size(), 1) << type;
        const QList<QByteArray> article = reader.article(kBinaries, found.first());
        QTemporaryDir work;
        const QString articleFile = work.filePath(QStringLiteral("article.txt"));
        // The article is written back with CRLF line ends so that uudeview reads it as a complete
        // message.
        WriteFile(articleFile, article.join("\r\n") + "\r\n");
        const QString out = work.filePath(QStringLiteral("out"));
        QDir().mkpath(out);
        // The output folder is new and empty, so finding exactly one file with the posted name
        // shows that uudeview decoded exactly that attachment.
        ASSERT_EQ(RunUudeview({articleFile}, out), QStringList{name}) << type;
        EXPECT_EQ(sha256(ReadFile(out + u'/' + name)), sha256(ReadFile(path))) << type;
        // Type 2 is also parsed as MIME by kMimeParts. That script prints "file <name> <sha256>"
        // for each attachment and "text <lines joined by |>" for each text/plain part.
        if (type == 2) {
            const QByteArray parts = RunPython(kMimeParts, {articleFile});
            EXPECT_TRUE(parts.contains("file " + name.toUtf8() + ' ' + sha256(ReadFile(path))))
                << parts.constData();
            EXPECT_TRUE(parts.contains("text See the file.")) << parts.constData();
        }
    }
}

// A 25000-byte file with parts of 10 KB needs 3 parts: two of 10240 bytes and one of 4520 bytes.
// With part zero switched on, 4 articles are expected, numbered (0/3) to (3/3) in their subjects.
TEST_F(PostingPeerTest, ASplitYencPostWithPartZeroReassembles)
{
    VANTOR_REQUIRE_PEER(peers.newsProblem());
    Settings().SetAttachmentType(3);
    Settings().SetSplitAttachments(true);
    Settings().SetZeroPartAttachment(true);
    Settings().SetSplitSize(10); // kilobytes a part
    const QString path = binaryFile(QStringLiteral("split.bin"), 25000);
    const QByteArray token = UniqueToken("split");
    TFolders folders;
    TLocalMessage *m = message(folders, "Split " + token, {QStringLiteral("Three parts follow.")}, kBinaries);
    m->SetAttachments({path});
    QString error;
    ASSERT_TRUE(post(m, error)) << error.toStdString();

    NewsReader reader(peers);
    // The expected count of 4 makes find() wait until all parts have arrived, not just the first
    // one.
    const QList<qint64> found = reader.find(kBinaries, token, 4);
    ASSERT_EQ(found.size(), 4);
    QTemporaryDir work;
    QStringList files;
    QList<QByteArray> subjects;
    for (qint64 number : found) {
        const QList<QByteArray> article = reader.article(kBinaries, number);
        subjects << HeaderOf(article, "Subject");
        const QString file = work.filePath(QStringLiteral("part%1.txt").arg(files.size()));
        WriteFile(file, article.join("\r\n") + "\r\n");
        files << file;
    }
    // Sorted because the order of the article numbers is not used. Only the set of subjects is
    // compared.
    std::sort(subjects.begin(), subjects.end());
    EXPECT_EQ(subjects, (QList<QByteArray>{"Split " + token + " (0/3)", "Split " + token + " (1/3)",
                                           "Split " + token + " (2/3)", "Split " + token + " (3/3)"}));
    const QString out = work.filePath(QStringLiteral("out"));
    QDir().mkpath(out);
    // Parts handed over in reverse order: the decoder sorts them itself.
    std::reverse(files.begin(), files.end());
    ASSERT_EQ(RunUudeview(files, out), QStringList{QStringLiteral("split.bin")});
    EXPECT_EQ(sha256(ReadFile(out + QStringLiteral("/split.bin"))), sha256(ReadFile(path)));
}

// Three queued messages: one for the fixture account, one for a second account that needs a login,
// and one without newsgroups that the server refuses.
TEST_F(PostingPeerTest, TheOutboxPostsThroughEachMessagesOwnAccount)
{
    VANTOR_REQUIRE_PEER(peers.newsProblem());
    // A second account on the login port under another host name.
    TServer second(QStringLiteral("localhost"), false);
    // The second account points at the news peer's login port and uses the peer's user and
    // password.
    second.SetNNTPPort(peers.news.authPort);
    second.SetNNTPTimeout(60);
    second.SetNNTPLogin(1);
    second.SetNNTPUsername(peers.news.user);
    second.SetNNTPPassword(peers.news.password);
    const QByteArray token = UniqueToken("outbox");
    TFolders folders;
    message(folders, "Plain account " + token, {QStringLiteral("one")});
    message(folders, "Login account " + token, {QStringLiteral("two")}, kGroup, &second);
    message(folders, "No newsgroups " + token, {QStringLiteral("three")}, QString());

    const RunResult result = sendQueued(folders);
    // The two messages with newsgroups are posted. The refused one is counted as left.
    EXPECT_EQ(result.posted, 2);
    EXPECT_EQ(result.left, 1);
    // The server's 441 for the article without newsgroups has no error text.
    EXPECT_TRUE(result.error.isEmpty()) << result.error.toStdString();
    // The refusal is counted in LeftCount without being queued as an error.
    EXPECT_TRUE(pendingErrors().isEmpty());

    NewsReader reader(peers);
    // Both accounts reach the same server, so both posted articles show up in kGroup.
    EXPECT_EQ(reader.find(kGroup, token, 2).size(), 2);
    const TFolder *outbox = folders.FolderByName(QStringLiteral("Outbox"));
    // The refused message stays in the Outbox. The two posted messages move to Sent Items.
    ASSERT_EQ(outbox->MessageCount(), 1);
    EXPECT_EQ(outbox->Messages(0)->Subject(), QString::fromUtf8("No newsgroups " + token));
    EXPECT_EQ(folders.FolderByName(QStringLiteral("Sent Items"))->MessageCount(), 2);
}

// Posts an article, cancels it through the fixture account by its Message-ID, and waits for the
// server to drop it.
TEST_F(PostingPeerTest, ACancelledArticleIsGoneFromTheServer)
{
    VANTOR_REQUIRE_PEER(peers.newsProblem());
    const QByteArray token = UniqueToken("cancel");
    TFolders folders;
    QString error;
    ASSERT_TRUE(post(message(folders, "To be cancelled " + token, {QStringLiteral("oops")}), error));
    NewsReader reader(peers);
    const QList<qint64> found = reader.find(kGroup, token);
    ASSERT_EQ(found.size(), 1);
    // The Message-ID the server assigned is read back from the posted article, and the cancel is
    // addressed to it.
    const QByteArray messageId = HeaderOf(reader.article(kGroup, found.first()), "Message-ID");
    ASSERT_FALSE(messageId.isEmpty());
    // 220 means the article can be fetched by its Message-ID before the cancel is sent.
    EXPECT_EQ(reader.articleCode(messageId), 220);

    ASSERT_TRUE(CancelMessage(TPostingAccount::From(*account), kGroup, QString::fromLatin1(messageId),
                              QStringLiteral("posted by mistake"), error))
        << error.toStdString();
    // The server removes a cancelled article a moment after it took the cancel.
    int code = 0;
    // code is assigned inside the predicate, so it keeps the last reply even when the wait gives
    // up. 430 means no such article.
    WaitUntil([&] { return (code = reader.articleCode(messageId)) == 430; }, 10000, 250);
    EXPECT_EQ(code, 430);
}

// Sends one article with a CC through the queue. The copy must go over STARTTLS with a login and
// carry the body and the attachment.
TEST_F(PostingPeerTest, TheMailCopyArrivesOverStartTlsWithLoginAndAttachments)
{
    VANTOR_REQUIRE_PEER(peers.newsProblem());
    VANTOR_REQUIRE_PEER(peers.mailProblem());
    // Makes the mail client trust the test CA for this test. TearDown removes the variable again.
    qputenv("VANTOR_SMTP_CA_FILE", peers.smtpCaFile.toLocal8Bit());
    useMailServer(peers.smtpPort, true, peers.smtpPassword);
    const QString attachment = binaryFile(QStringLiteral("copy.bin"), 5000);
    const QByteArray token = UniqueToken("mail");
    TFolders folders;
    TLocalMessage *m = message(folders, "Copy " + token, {QStringLiteral("Body of the copy."), QStringLiteral("Second line.")});
    // Leading and trailing spaces, an empty entry and a text that is not an address are all in the
    // list. Only the two real addresses are expected as recipients.
    m->SetCC(QStringLiteral(" first@example.com , , not an address, second@example.org"));
    m->SetAttachments({attachment});

    const RunResult result = sendQueued(folders);
    EXPECT_EQ(result.posted, 1);
    EXPECT_TRUE(pendingErrors().isEmpty());
    const QStringList mails = MailsContaining(peers, token);
    ASSERT_EQ(mails.size(), 1);
    const QByteArray mail = ReadFile(mails.first());
    // The X-Peer headers are added to each stored mail by the test mail server and record the SMTP
    // session. Here the recipients are joined by a tab.
    EXPECT_TRUE(mail.contains("X-Peer-Rcpt-To: first@example.com\tsecond@example.org\r\n")) << mail.left(300).constData();
    EXPECT_TRUE(mail.contains("X-Peer-Mail-From: poster@vantor.test.invalid\r\n"));
    EXPECT_TRUE(mail.contains("X-Peer-TLS: 1\r\n"));
    EXPECT_TRUE(mail.contains("X-Peer-Login: " + peers.smtpUser.toUtf8() + "\r\n"));

    const QByteArray parts = RunPython(kMimeParts, {mails.first()});
    EXPECT_TRUE(parts.contains("file copy.bin " + sha256(ReadFile(attachment)))) << parts.constData();
    // The two body lines come back from kMimeParts joined by "|".
    EXPECT_TRUE(parts.contains("text Body of the copy.|Second line.")) << parts.constData();
    EXPECT_TRUE(parts.contains("subject Copy " + token)) << parts.constData();
    EXPECT_TRUE(parts.contains("from Peer Poster <poster@vantor.test.invalid>")) << parts.constData();
    EXPECT_EQ(folders.FolderByName(QStringLiteral("Sent Items"))->MessageCount(), 1);
}

// In each case below, the mail copy fails but the article is still posted and filed. Exactly one
// pending error names the SMTP reason.
TEST_F(PostingPeerTest, AFailedMailCopyIsReportedAndTheArticleStillMovesToSentItems)
{
    VANTOR_REQUIRE_PEER(peers.newsProblem());
    VANTOR_REQUIRE_PEER(peers.mailProblem());
    struct Case {
        const char *what;
        int port;
        bool login;
        bool trustTestCa;
        QString password;
        const char *reason; // part of the error text
    };
    // The reason of each case is part of the expected error text: 535 for a rejected login,
    // STARTTLS for a port without TLS, certificate for an untrusted server, and 530 when the
    // server demands a login.
    const Case cases[] = {
        {"wrong password", peers.smtpPort, true, true, QStringLiteral("not the password"), "535"},
        {"login offered no TLS", peers.smtpPlainPort, true, true, peers.smtpPassword, "STARTTLS"},
        {"untrusted certificate", peers.smtpPort, true, false, peers.smtpPassword, "certificate"},
        {"login demanded but not configured", peers.smtpPort, false, true, QString(), "530"},
    };
    // Sent Items keeps its contents across the TFolders created on each pass, so its count grows
    // to 1, 2, 3 and 4.
    int sentBefore = 0;
    for (const Case &c : cases) {
        // Only the untrusted-certificate case leaves the test CA out.
        if (c.trustTestCa)
            qputenv("VANTOR_SMTP_CA_FILE", peers.smtpCaFile.toLocal8Bit());
        else
            qunsetenv("VANTOR_SMTP_CA_FILE");
        useMailServer(c.port, c.login, c.password);
        const QByteArray token = UniqueToken("mailfail");
        TFolders folders;
        message(folders, "Failing copy " + token, {QStringLiteral("text")})->SetCC(QStringLiteral("someone@example.com"));
        const RunResult result = sendQueued(folders);
        EXPECT_EQ(result.posted, 1) << c.what;
        EXPECT_EQ(result.left, 0) << c.what;
        EXPECT_EQ(folders.FolderByName(QStringLiteral("Sent Items"))->MessageCount(), ++sentBefore) << c.what;
        const QStringList errors = pendingErrors();
        ASSERT_EQ(errors.size(), 1) << c.what;
        EXPECT_TRUE(errors.first().startsWith(QStringLiteral("Could not send the e-mail copy")))
            << c.what << ": " << errors.first().toStdString();
        EXPECT_TRUE(errors.first().contains(QString::fromUtf8(c.reason), Qt::CaseInsensitive))
            << c.what << ": " << errors.first().toStdString();
        // The real password must never appear in the error text, in any of the cases.
        EXPECT_FALSE(errors.first().contains(peers.smtpPassword)) << c.what;
        // With an expected count of 0, the wait in MailsContaining is satisfied after the first
        // scan, so this checks at once that no copy arrived.
        EXPECT_TRUE(MailsContaining(peers, token, 0).isEmpty()) << c.what;
        NewsReader reader(peers);
        // Each pass has its own token, so exactly one article is expected on every pass.
        EXPECT_EQ(reader.find(kGroup, token).size(), 1) << c.what;
    }
}

// The port that offers neither TLS nor login still takes a copy when login is switched off.
// X-Peer-TLS then records 0.
TEST_F(PostingPeerTest, WithoutLoginACopyGoesPlainWhereNoTlsIsOffered)
{
    VANTOR_REQUIRE_PEER(peers.newsProblem());
    VANTOR_REQUIRE_PEER(peers.mailProblem());
    useMailServer(peers.smtpPlainPort, false, QString());
    const QByteArray token = UniqueToken("plainmail");
    TFolders folders;
    message(folders, "Plain copy " + token, {QStringLiteral("text")})->SetCC(QStringLiteral("reader@example.com"));
    EXPECT_EQ(sendQueued(folders).posted, 1);
    EXPECT_TRUE(pendingErrors().isEmpty());
    const QStringList mails = MailsContaining(peers, token);
    ASSERT_EQ(mails.size(), 1);
    const QByteArray mail = ReadFile(mails.first());
    EXPECT_TRUE(mail.contains("X-Peer-TLS: 0\r\n"));
    EXPECT_TRUE(mail.contains("X-Peer-Rcpt-To: reader@example.com\r\n"));
}

} // namespace
