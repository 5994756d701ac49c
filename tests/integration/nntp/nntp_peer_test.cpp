/*
 * Runs the client's NNTP code end to end against the INN2 test server on loopback. Each test gets
 * a temporary data root and data module, adds a TServer account wired to the fixture's hooks,
 * starts a group list, header or marked download, and pumps events until it stops running. Results
 * are read back from the newsmessages table, the account's group list and the pending errors.
 * Hooks record each new-unread count and each shown error. A log sink keeps every NNTP log line,
 * so tests can check which commands went out and that credentials never appear.
 */
#include "news_peer.h"

#include "base/datetime.h"
#include "base/log.h"
#include "model/news_message.h"
#include "model/news_messages.h"
#include "model/newsgroups.h"
#include "model/online_hooks.h"
#include "model/servers.h"
#include "nntp/nntp_session.h"
#include "nntp/online_operations.h"
#include "nntp/online_worker.h"
#include "nntp/trusted_certificates.h"
#include "store/data_module.h"
#include "store/database.h"
#include "store/settings.h"
#include "test_support.h"

#include <QCoreApplication>
#include <QFile>
#include <QMutex>
#include <gtest/gtest.h>

namespace vantor::test {
namespace {

// Real sessions against the INN2 test server on loopback.
class NntpPeerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        peer = NewsPeer::Load();
        root = std::make_unique<TempRoot>();
        // The program file is written into the temporary root before the data module is created.
        root->writeProgramFile(QStringLiteral("shortcuts.dat"), "3,1,116\n");
        dm = std::make_unique<TDM>();
        // Drops errors already pending, so errors() later returns only what this test caused.
        while (TakePendingError()) {
        }
        operations = std::make_unique<TOnlineOperations>();
        operations->Install(hooks);
        // The hooks record each queue item's new-unread count and each shown error for the
        // assertions.
        hooks.queueItemComplete = [this](QueueItemKind, int newUnread, const QString &) { newUnreads << newUnread; };
        hooks.showError = [this](const QString &text) { shownErrors << text; };
        // Every NNTP log line is appended under logLock.
        SetNntpLogSink([this](const QString &line) {
            QMutexLocker lock(&logLock);
            logLines << line;
        });
    }
    void TearDown() override
    {
        // The sink is cleared first, so no log callback reaches logLines while the fixture is torn
        // down. Then accounts go before the operations, data module and root.
        SetNntpLogSink({});
        accounts.clear();
        operations.reset();
        hooks = TOnlineHooks();
        dm.reset();
        root.reset();
    }

    // The fixture owns the accounts, so they live until TearDown. Each uses the shared hooks and a
    // 10 second timeout, and its display name appears in connect errors as "(Test peer)".
    TServer *account(const QString &host, int port)
    {
        accounts.push_back(std::make_unique<TServer>(host, true));
        TServer *s = accounts.back().get();
        s->SetHooks(&hooks);
        s->SetNNTPPort(port);
        s->SetNNTPTimeout(10);
        s->SetDisplayName(QStringLiteral("Test peer"));
        return s;
    }

    // Starts a header download and pumps events until it is no longer running; results then come
    // from the database and errors().
    void headers(TNewsgroup *group)
    {
        group->StartHeaderDownload();
        WaitWithEvents([group] { return !group->HeaderDownloadRunning(); });
    }

    // The group's stored article numbers in ascending order, so they compare directly with
    // expected lists.
    QList<qint64> storedNumbers(const TNewsgroup *group)
    {
        Query q(QStringLiteral("newsmessages"),
                QStringLiteral("select ServerID from newsmessages where GroupID = :G order by ServerID"));
        q.Bind(QStringLiteral(":G"), group->ID());
        QList<qint64> numbers;
        while (q.Next())
            numbers << q.AsInteger(0);
        return numbers;
    }

    // Takes every pending error and so empties the queue; a later call sees only errors raised
    // after this one.
    QStringList errors()
    {
        QStringList all;
        while (std::optional<QString> e = TakePendingError())
            all << *e;
        return all;
    }

    NewsPeer peer;
    std::unique_ptr<TempRoot> root;
    std::unique_ptr<TDM> dm;
    TOnlineHooks hooks;
    std::unique_ptr<TOnlineOperations> operations;
    std::vector<std::unique_ptr<TServer>> accounts;
    QList<int> newUnreads;
    QStringList shownErrors;
    QStringList logLines;
    QMutex logLock;
};

TEST_F(NntpPeerTest, GroupListWithListThenNewGroups)
{
    VANTOR_REQUIRE_PEER(peer.Problem());
    TServer *server = account(peer.host, peer.port);
    int done = 0;
    server->OnGroupListDone = [&done] { ++done; };
    server->StartGroupListDownload(false);
    WaitWithEvents([server] { return !server->GroupListDownloadRunning(); });
    EXPECT_EQ(done, 1);
    EXPECT_TRUE(shownErrors.isEmpty()) << shownErrors.join(u'\n').toStdString();
    const QStringList all = server->GetGroupList();
    EXPECT_TRUE(all.contains(NewsPeer::kHeaders));
    EXPECT_TRUE(all.contains(NewsPeer::kBinaries));
    // The first download records a last-update time; the second run below starts from a moved-back
    // value of it.
    EXPECT_GT(server->LastUpdate(), 0.0);

    // Since a date before the groups were made: NEWGROUPS names them again.
    server->SetLastUpdate(ToDateTimeValue(QDateTime(QDate(2001, 1, 1), QTime(0, 0))));
    // With the last-update time set back before the groups existed, the new names are appended
    // after the current list. So the old list stays a prefix, and kHeaders shows up again in the
    // tail.
    server->StartGroupListDownload(false);
    WaitWithEvents([server] { return !server->GroupListDownloadRunning(); });
    EXPECT_TRUE(shownErrors.isEmpty()) << shownErrors.join(u'\n').toStdString();
    const QStringList after = server->GetGroupList();
    EXPECT_GT(after.size(), all.size());
    EXPECT_EQ(after.mid(0, all.size()), all);
    EXPECT_TRUE(after.mid(all.size()).contains(NewsPeer::kHeaders));
}

TEST_F(NntpPeerTest, FirstDownloadIsLimitedAndTheSecondFetchesOnlyNewArticles)
{
    VANTOR_REQUIRE_PEER(peer.Problem());
    const QString name = NewsPeer::kHeaders;
    // Three posts ensure the group holds more articles than the limit of 2 set below.
    for (int i = 0; i < 3; ++i)
        Post(peer, name, "Limit test " + QByteArray::number(i), {"body"});
    const qint64 last = LastArticle(peer, name);
    // With a limit of 2 and last = N, only N-1 and N are fetched; the log shows "XOVER N-1-N" and
    // the hook reports 2 new unread.
    Settings().SetDownloadHeaderCount(2);
    TServer *server = account(peer.host, peer.port);
    TNewsgroup *group = server->Newsgroups()->Add(name);
    headers(group);
    EXPECT_TRUE(errors().isEmpty());
    EXPECT_EQ(storedNumbers(group), (QList<qint64>{last - 1, last}));
    // LastMessage holds the highest number fetched; the second download continues after it.
    EXPECT_EQ(group->LastMessage(), last);
    ASSERT_EQ(newUnreads.size(), 1);
    EXPECT_EQ(newUnreads[0], 2);
    EXPECT_TRUE(logLines.contains(QStringLiteral("XOVER %1-%2").arg(last - 1).arg(last)));

    const qint64 a = Post(peer, name, "Second round A", {"body"});
    const qint64 b = Post(peer, name, "Second round B", {"body"});
    // The second download starts past LastMessage, so a and b arrive while last is not stored
    // twice.
    headers(group);
    EXPECT_TRUE(errors().isEmpty());
    const QList<qint64> numbers = storedNumbers(group);
    EXPECT_TRUE(numbers.contains(a));
    EXPECT_TRUE(numbers.contains(b));
    EXPECT_EQ(numbers.count(last), 1); // nothing fetched twice
    EXPECT_GE(group->LastMessage(), b);
    // "From" is quoted because FROM is an SQL keyword.
    Query q(QStringLiteral("newsmessages"), QStringLiteral("select Subject, \"From\" from newsmessages where ServerID = :N and GroupID = :G"));
    q.Bind(QStringLiteral(":N"), a);
    q.Bind(QStringLiteral(":G"), group->ID());
    ASSERT_TRUE(q.Next());
    EXPECT_EQ(q.AsString(0), QStringLiteral("Second round A"));
    EXPECT_EQ(q.AsString(1), QStringLiteral("Tester <tester@vantor.test>"));
}

TEST_F(NntpPeerTest, MarkedDownloadOfLongAndDotStuffedArticles)
{
    VANTOR_REQUIRE_PEER(peer.Problem());
    const QString name = NewsPeer::kArticles;
    QList<QByteArray> longBody;
    // With 250 lines the long article is expected to be stored raw (SavedRaw 1, Body null), while
    // the short dotted one is stored parsed (SavedRaw 0).
    for (int i = 0; i < 250; ++i)
        longBody << "long line " + QByteArray::number(i);
    // Lines that start with a dot, or are only dots, must come back exactly as written after
    // posting and downloading.
    const QList<QByteArray> dotBody{"before", ".", "..", ".starts with a dot", "after"};
    const qint64 longNumber = Post(peer, name, "Long article", longBody);
    const qint64 dotNumber = Post(peer, name, "Dotted article", dotBody);
    // With the count at -1 and LastMessage just below the long article, the header download covers
    // both new posts.
    Settings().SetDownloadHeaderCount(-1);
    TServer *server = account(peer.host, peer.port);
    TNewsgroup *group = server->Newsgroups()->Add(name);
    group->SetLastMessage(longNumber - 1);
    headers(group);
    group->LoadMessages();
    TNewsMessages *list = group->Messages();
    QHash<qint64, qint64> idOf;
    // Every loaded message is marked, and its database ID is kept by article number, because the
    // checks below look rows up by ID.
    for (TNewsMessage *m : list->Messages()) {
        idOf.insert(m->ArticleNumber(), m->ID());
        list->MarkForDownload(m);
    }
    ASSERT_TRUE(idOf.contains(longNumber));
    ASSERT_TRUE(idOf.contains(dotNumber));
    group->StartMarkedDownload();
    WaitWithEvents([list] { return !list->MarkedDownloadRunning(); });
    EXPECT_TRUE(errors().isEmpty());
    EXPECT_TRUE(list->FindByID(idOf[longNumber])->Downloaded());
    EXPECT_TRUE(list->FindByID(idOf[dotNumber])->Downloaded());

    Query big(QStringLiteral("newsmessages"), QStringLiteral("select SavedRaw, Body, RawMessage from newsmessages where ID = :ID"));
    big.Bind(QStringLiteral(":ID"), idOf[longNumber]);
    ASSERT_TRUE(big.Next());
    EXPECT_EQ(big.AsInteger(0), 1);
    EXPECT_TRUE(big.IsNull(1));
    EXPECT_TRUE(big.AsBytes(2).contains("long line 249\r\n"));

    Query dot(QStringLiteral("newsmessages"), QStringLiteral("select SavedRaw, Body, Headers from newsmessages where ID = :ID"));
    dot.Bind(QStringLiteral(":ID"), idOf[dotNumber]);
    ASSERT_TRUE(dot.Next());
    EXPECT_EQ(dot.AsInteger(0), 0);
    const QByteArray body = dot.AsBytes(1);
    // The stored body holds the blank line after the headers, then every line as written, so no
    // dot was lost or left doubled.
    EXPECT_TRUE(body.endsWith("\r\n\r\nbefore\r\n.\r\n..\r\n.starts with a dot\r\nafter\r\n")) << body.constData();
    EXPECT_TRUE(dot.AsBytes(2).contains("Subject: Dotted article"));
}

TEST_F(NntpPeerTest, LoginWhenTheServerAsks)
{
    VANTOR_REQUIRE_PEER(peer.Problem());
    const QString name = NewsPeer::kMisc;
    Post(peer, name, "For the login test", {"body"});
    Settings().SetDownloadHeaderCount(1);
    TServer *server = account(peer.host, peer.authPort);
    server->SetNNTPLogin(1);
    server->SetNNTPUsername(peer.user);
    server->SetNNTPPassword(peer.password);
    TNewsgroup *group = server->Newsgroups()->Add(name);
    headers(group);
    EXPECT_TRUE(errors().isEmpty());
    EXPECT_EQ(storedNumbers(group).size(), 1);
    // No log line may contain the user name or the password.
    for (const QString &line : logLines) {
        EXPECT_FALSE(line.contains(peer.password)) << line.toStdString();
        EXPECT_FALSE(line.contains(peer.user)) << line.toStdString();
    }

    // A wrong password: the login fails and so does the GROUP.
    TServer *wrong = account(QStringLiteral("localhost"), peer.authPort);
    wrong->SetNNTPLogin(2);
    wrong->SetNNTPUsername(peer.user);
    wrong->SetNNTPPassword(QStringLiteral("not-the-password"));
    TNewsgroup *other = wrong->Newsgroups()->Add(name);
    headers(other);
    EXPECT_EQ(errors(), QStringList{QStringLiteral("The requested newsgroup does not exist on this server (%1)").arg(name)});
    for (const QString &line : logLines)
        EXPECT_FALSE(line.contains(QStringLiteral("not-the-password"))) << line.toStdString();
}

TEST_F(NntpPeerTest, TlsTrustsTheAccountCertificateOnly)
{
    VANTOR_REQUIRE_PEER(peer.Problem());
    const QString name = NewsPeer::kMisc;
    Post(peer, name, "For the TLS test", {"body"});
    Settings().SetDownloadHeaderCount(1);

    // With no trusted certificate the TLS connect fails and nothing is stored; the error ends with
    // the account's display name.
    TServer *untrusted = account(peer.tlsHost, peer.tlsPort);
    untrusted->SetSecure(true);
    TNewsgroup *g1 = untrusted->Newsgroups()->Add(name);
    headers(g1);
    EXPECT_EQ(errors(), QStringList{QStringLiteral(
                            "Unable to connect to the server - check your settings and try again (Test peer)")});
    EXPECT_TRUE(storedNumbers(g1).isEmpty());

    // The same account trusting the server's own certificate: the chain and
    // the host name check out against it.
    QFile ca(peer.caFile);
    ASSERT_TRUE(ca.open(QIODevice::ReadOnly)) << peer.caFile.toStdString();
    // Trust is set for this account's ID from the CA file's contents.
    ASSERT_TRUE(SetAccountTrustedCertificate(untrusted->ID(), ca.readAll()));
    TNewsgroup *g2 = untrusted->Newsgroups()->Add(NewsPeer::kHeaders);
    headers(g2);
    const QStringList e = errors();
    EXPECT_TRUE(e.isEmpty()) << e.join(u'\n').toStdString();
    EXPECT_EQ(storedNumbers(g2).size(), 1);
}

TEST_F(NntpPeerTest, GroupThatDoesNotExist)
{
    VANTOR_REQUIRE_PEER(peer.Problem());
    TServer *server = account(peer.host, peer.port);
    // A group the server does not carry: the download leaves one error naming the group, and
    // LastMessage is expected at -1.
    TNewsgroup *group = server->Newsgroups()->Add(QStringLiteral("vantor.test.no-such-group"));
    headers(group);
    EXPECT_EQ(errors(), QStringList{QStringLiteral(
                            "The requested newsgroup does not exist on this server (vantor.test.no-such-group)")});
    EXPECT_EQ(group->LastMessage(), -1);
}

} // namespace
} // namespace vantor::test
