// The message editor's send now against the real peers: the article reaches
// the test news server and its e-mail copy the test mail server, on a
// worker; a refused article stays in the Outbox once, however often it is
// sent again.
#include "app/commands.h"
#include "app/edit_message_logic.h"
#include "base/log.h"
#include "model/folders.h"
#include "model/identities.h"
#include "model/servers.h"
#include "posting_peers.h"
#include "store/data_module.h"
#include "store/settings.h"
#include "test_support.h"

#include <gtest/gtest.h>

using namespace vantor;
using namespace vantor::test;

namespace {

// Each test gets a fresh data root and data module, plus servers, folders and identities behind
// one TCommands. It also gets one news account for the test server and a default identity whose
// name and address become the From of posts.
class EditorPeerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        peers = PostingPeers::Load();
        root = std::make_unique<TempRoot>();
        dm = std::make_unique<TDM>();
        // Errors pending from start-up are dropped so they are not counted against a test.
        while (TakePendingError()) {
        }
        servers = std::make_unique<TServers>();
        folders = std::make_unique<TFolders>();
        identities = std::make_unique<TIdentities>();
        commands = std::make_unique<TCommands>(
            TCoreRefs{.servers = servers.get(), .folders = folders.get(), .identities = identities.get()});
        account = commands
                      ->SaveAccount({.host = peers.news.host.isEmpty() ? QStringLiteral("127.0.0.1") : peers.news.host,
                                     .port = peers.news.port,
                                     .timeout = 60})
                      .value;
        // SaveAccount's value is the new account; a null one stops SetUp here.
        ASSERT_TRUE(account);
        commands->AddIdentity(QStringLiteral("Editor"), {.displayName = QStringLiteral("Editor Poster"),
                                                         .email = QStringLiteral("editor@vantor.test.invalid"),
                                                         .makeDefault = true});
    }
    void TearDown() override
    {
        // Pending errors are dropped, then commands is destroyed before the servers, folders and
        // identities it was given, with the data module and root last.
        while (TakePendingError()) {
        }
        commands.reset();
        identities.reset();
        folders.reset();
        servers.reset();
        dm.reset();
        root.reset();
    }

    std::unique_ptr<TEditMessageLogic> editor(const QString &group, const QByteArray &subject)
    {
        auto e = commands->NewMessageEditor(account, nullptr);
        e->SetNewsgroups(group);
        e->SetSubject(QString::fromUtf8(subject));
        e->SetText(QStringLiteral("Written in the editor.\n\nSecond paragraph."));
        return e;
    }

    // Sends and blocks until SendFinished arrives, for up to 90 seconds; the connection is made
    // before SendNow so an early finish is not missed.
    static TSendOutcome sendNow(TEditMessageLogic &e)
    {
        TSendOutcome outcome;
        bool done = false;
        // The editor is the context object, so the connection ends with the editor.
        QObject::connect(&e, &TEditMessageLogic::SendFinished, &e, [&](const TSendOutcome &o) {
            outcome = o;
            done = true;
        });
        // Every prompt the editor raises while sending is answered No.
        const auto refuse = [](const TEditorPrompt &) { return EditorAnswer::No; };
        // SendNow returns Sending at once; the outcome only arrives through SendFinished.
        EXPECT_EQ(e.SendNow(refuse), EditorStore::Sending);
        EXPECT_TRUE(WaitUntil([&] { return done; }, 90000));
        return outcome;
    }

    int count(const char *folder) const { return folders->FolderByName(QString::fromLatin1(folder))->MessageCount(); }

    PostingPeers peers;
    std::unique_ptr<TempRoot> root;
    std::unique_ptr<TDM> dm;
    std::unique_ptr<TServers> servers;
    std::unique_ptr<TFolders> folders;
    std::unique_ptr<TIdentities> identities;
    std::unique_ptr<TCommands> commands;
    TServer *account = nullptr;
};

TEST_F(EditorPeerTest, SendNowPostsTheArticleAndMailsTheCopyWithoutAttachments)
{
    VANTOR_REQUIRE_PEER(peers.newsProblem());
    VANTOR_REQUIRE_PEER(peers.mailProblem());
    Settings().SetSMTP(peers.smtpHost + u':' + QString::number(peers.smtpPlainPort));
    Settings().SetSMTPLogin(false);
    // The file is attached in the editor, yet the mailed copy must not mention it.
    const QString attached = root->root() + QStringLiteral("left-out.txt");
    WriteFile(attached, "not in the copy\n");
    const QByteArray token = UniqueToken("editor");
    auto e = editor(NewsPeer::kMisc, "Editor " + token);
    // The CC address makes the send also mail a copy through the plain SMTP port set above.
    e->SetCC(QStringLiteral("reader@example.com"));
    e->AnswerFollowUpTo(NewsPeer::kMisc);
    ASSERT_EQ(e->AddAttachments({attached}), 1);

    const TSendOutcome outcome = sendNow(*e);
    EXPECT_TRUE(outcome.posted) << outcome.reason.toStdString();
    EXPECT_TRUE(outcome.reason.isEmpty()) << outcome.reason.toStdString();
    EXPECT_EQ(count("Outbox"), 0);
    EXPECT_EQ(count("Sent Items"), 1);
    // StoredID -1 means no stored Outbox row is tied to this editor after the successful send.
    EXPECT_EQ(e->StoredID(), -1);

    NewsReader reader(peers);
    const QList<qint64> found = reader.find(NewsPeer::kMisc, token);
    ASSERT_EQ(found.size(), 1);
    const QList<QByteArray> article = reader.article(NewsPeer::kMisc, found.first());
    EXPECT_EQ(HeaderOf(article, "Subject"), "Editor " + token);
    EXPECT_EQ(HeaderOf(article, "Followup-To"), NewsPeer::kMisc.toUtf8());
    EXPECT_EQ(HeaderOf(article, "From"), "\"Editor Poster\" <editor@vantor.test.invalid>");
    const QList<QByteArray> body = BodyOf(article);
    ASSERT_GE(body.size(), 3);
    EXPECT_EQ(body.at(0), "Written in the editor.");
    EXPECT_EQ(body.at(2), "Second paragraph.");

    const QStringList mails = MailsContaining(peers, token);
    ASSERT_EQ(mails.size(), 1);
    const QByteArray mail = ReadFile(mails.first());
    // The test mail server records the envelope recipient and sender as X-Peer headers in each
    // saved mail.
    EXPECT_TRUE(mail.contains("X-Peer-Rcpt-To: reader@example.com\r\n")) << mail.left(300).constData();
    EXPECT_TRUE(mail.contains("X-Peer-Mail-From: editor@vantor.test.invalid\r\n"));
    EXPECT_TRUE(mail.contains("Second paragraph."));
    EXPECT_FALSE(mail.contains("left-out.txt"));
}

TEST_F(EditorPeerTest, ARefusedArticleStaysInTheOutboxOnceThroughASecondSend)
{
    VANTOR_REQUIRE_PEER(peers.newsProblem());
    const QByteArray token = UniqueToken("refused");
    // A group the server does not carry, so the post is refused and saved in the Outbox.
    auto e = editor(QStringLiteral("vantor.test.no-such-group"), "Refused " + token);

    TSendOutcome outcome = sendNow(*e);
    EXPECT_FALSE(outcome.posted);
    EXPECT_EQ(outcome.error, QStringLiteral("Could not send the message, it has been saved in your outbox folder"));
    ASSERT_EQ(count("Outbox"), 1);
    // The refused article's row ID, kept to check that the resend removes that same row.
    const qint64 id = e->StoredID();
    EXPECT_EQ(folders->FolderByName(QStringLiteral("Outbox"))->Messages(0)->ID(), id);

    // Mended and sent again: the same Outbox row goes, and only it.
    e->SetNewsgroups(NewsPeer::kMisc);
    // Sent again with a valid group, the stored row is sent instead of a second copy being added,
    // so the Outbox drops to 0.
    outcome = sendNow(*e);
    EXPECT_TRUE(outcome.posted) << outcome.reason.toStdString();
    EXPECT_EQ(count("Outbox"), 0);
    EXPECT_EQ(count("Sent Items"), 1);
    NewsReader reader(peers);
    EXPECT_EQ(reader.find(NewsPeer::kMisc, token).size(), 1);
}

} // namespace
