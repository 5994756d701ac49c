/*
 * Checks three model pieces against the fixture's data store: certificates stored per account ID,
 * the stopping of every online job a server started through its hook table, and a sync register
 * filled from several threads at once. The certificate test goes through TServers so that deleting
 * the account can be seen removing the stored file. The online-work test replaces each start and
 * stop hook with a lambda, so the calls can be counted without any network.
 */
#include "model/account_certificates.h"
#include "model/newsgroups.h"
#include "model/online_hooks.h"
#include "model/servers.h"
#include "model/sync.h"
#include "model_fixture.h"

#include <QFile>
#include <thread>

using namespace vantor;
using namespace vantor::test;

namespace {

// Empty subclass so these tests run with ModelTest's fixture under their own suite name.
class AccountExtrasTest : public ModelTest {};

// A PEM-framed block that SetAccountCertificate accepts, used as the known-good input; the
// rejected inputs below differ from it in framing or body.
const QByteArray kPem = "-----BEGIN CERTIFICATE-----\n"
                        "MIIBszCCAVmgAwIBAgIUQk9HVVMgQ0VSVElGSUNBVEUgRk9SIFRFU1RTMAoGCCqG\n"
                        "-----END CERTIFICATE-----\n";

} // namespace

TEST_F(AccountExtrasTest, TrustedCertificateIsKeptPerAccountAndGoesWithIt)
{
    TServers servers;
    TServer *a = servers.Add(QStringLiteral("a.example"));
    TServer *b = servers.Add(QStringLiteral("b.example"));
    EXPECT_TRUE(AccountCertificate(a->ID()).isEmpty());
    // Each rejected input must store nothing: empty, no PEM framing, a begin line with no end, and
    // a body of characters outside base64; the streamed text names the failing case.
    for (const QByteArray &bad : {QByteArray(), QByteArray("hello"), QByteArray("-----BEGIN CERTIFICATE-----\n"),
                                  QByteArray("-----BEGIN CERTIFICATE-----\n!!!\n-----END CERTIFICATE-----\n")})
        EXPECT_FALSE(SetAccountCertificate(a->ID(), bad)) << bad.constData();
    ASSERT_TRUE(SetAccountCertificate(a->ID(), kPem));
    EXPECT_EQ(AccountCertificate(a->ID()), kPem);
    // Storage is keyed by account ID, so b sees nothing of a's certificate.
    EXPECT_TRUE(AccountCertificate(b->ID()).isEmpty());
    // Renaming the host keeps it; deleting the account removes it.
    a->SetNNTP(QStringLiteral("renamed.example"));
    EXPECT_EQ(AccountCertificate(a->ID()), kPem);
    // The path is taken before Delete, because a cannot be asked for it afterwards.
    const QString path = AccountCertificatePath(a->ID());
    EXPECT_TRUE(QFile::exists(path));
    EXPECT_TRUE(servers.Delete(a));
    EXPECT_FALSE(QFile::exists(path));
}

TEST_F(AccountExtrasTest, StopOnlineWorkAbortsEveryLoadedMessage)
{
    TOnlineHooks hooks;
    TServer server(QStringLiteral("a.example"), true);
    TNewsgroup *group = server.Newsgroups()->Add(QStringLiteral("comp.test"));
    const qint64 id = insertHeader(group->ID(), Header{QStringLiteral("<a@x>"), QStringLiteral("A"), {}});
    group->LoadMessages();
    group->Messages()->MarkForDownload(group->Messages()->FindByID(id));
    int headerStops = 0, markedStops = 0, listStops = 0;
    QList<TNewsMessage *> handedOver; // the download owns these until its end handler has run
    server.SetHooks(&hooks);
    // The marked-download hook receives the work list; keeping a copy lets the test finish the
    // download itself further down.
    hooks.startMarkedDownload = [&](TNewsMessages &, QList<TNewsMessage *> work, std::unique_ptr<TServer>) {
        handedOver = work;
    };
    hooks.startHeaderDownload = [](TNewsgroup &, std::unique_ptr<TServer>) {};
    hooks.startGroupListDownload = [](TServer &, QStringList, bool) {};
    hooks.stopHeaderDownload = [&](TNewsgroup &) { ++headerStops; };
    hooks.stopMarkedDownload = [&](TNewsMessages &) { ++markedStops; };
    hooks.stopGroupListDownload = [&](TServer &) { ++listStops; };
    // All three kinds of job are started first so StopOnlineWork has one of each to stop; the
    // start hooks do nothing, so no job ends on its own.
    group->StartHeaderDownload();
    group->StartMarkedDownload();
    server.StartGroupListDownload(false);
    server.StopOnlineWork();
    EXPECT_EQ(headerStops, 1);
    EXPECT_EQ(markedStops, 1);
    EXPECT_EQ(listStops, 1);
    // The message is checked both through the group's list and through the handed-over list; both
    // must report the abort.
    EXPECT_TRUE(group->Messages()->FindByID(id)->AbortDownload());
    ASSERT_EQ(handedOver.size(), 1);
    EXPECT_TRUE(handedOver.first()->AbortDownload());
    // Finishing with an empty error string, then freeing the handed-over objects, follows the
    // ownership note above; afterwards no marked download may be running.
    group->Messages()->MarkedDownloadFinished(handedOver, QString());
    qDeleteAll(handedOver);
    EXPECT_FALSE(group->Messages()->MarkedDownloadRunning());
}

TEST(SyncRegister, AddAndClearFromSeveralThreads)
{
    // Four threads add disjoint names t*1000+i (thread 2 adds 2000 to 2999), so a count of 4000
    // shows no Add was lost to a race.
    TSync sync;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&sync, t] {
            for (int i = 0; i < 1000; ++i)
                sync.Add(QString::number(t * 1000 + i));
        });
    }
    for (auto &th : threads)
        th.join();
    EXPECT_EQ(sync.Count(), 4000);
    sync.Clear();
    EXPECT_EQ(sync.Count(), 0);
}
