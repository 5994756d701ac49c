// What the account options and the identity dialogs save: every account
// field, the port that follows the TLS switch, the checks, removing an
// identity with the fallback of whatever named it, and trusting the one
// certificate a server presented, over a TLS server on loopback.
#include "app/commands.h"
#include "model/folders.h"
#include "model/identities.h"
#include "model/servers.h"
#include "model_fixture.h"
#include "nntp/nntp_session.h"
#include "nntp/presented_certificates.h"

#include <QFile>
#include <QSslKey>
#include <QSslServer>
#include <QSslSocket>
#include <QThread>
#include <future>

using namespace vantor;

namespace {

QSslCertificate certificateFile(const char *name)
{
    QFile f(test::TestDataPath(QStringLiteral("certificates/") + QString::fromLatin1(name)));
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << name;
    return QSslCertificate(f.readAll(), QSsl::Pem);
}

// A TLS server on 127.0.0.1 that presents one of the test certificates and
// greets every client whose handshake completes. Runs its own event loop,
// so a blocking client on the test's thread can talk to it.
class TlsGreeter : public QThread {
public:
    // The constructor blocks until run() reports the port through the promise, so port() is usable
    // as soon as construction returns. A port of 0 means the server could not listen.
    explicit TlsGreeter(const char *name) : m_name(name)
    {
        std::future<int> port = m_port.get_future();
        start();
        m_listening = port.get();
    }
    // quit() ends the event loop started in run(). wait() then lets run() return, so the server
    // and its sockets go out of scope on this thread before the object is destroyed.
    ~TlsGreeter() override
    {
        quit();
        wait();
    }
    int port() const { return m_listening; }

protected:
    // The file names are built from m_name. For example, "localhost-a" loads
    // certificates/localhost-a.pem as the certificate and certificates/localhost-a-key.pem as the
    // RSA key. If the key file cannot be opened, the key is built from empty data.
    void run() override
    {
        QFile key(test::TestDataPath(QStringLiteral("certificates/%1-key.pem").arg(QLatin1String(m_name))));
        const bool keyRead = key.open(QIODevice::ReadOnly);
        QSslConfiguration config = QSslConfiguration::defaultConfiguration();
        config.setLocalCertificate(certificateFile((std::string(m_name) + ".pem").c_str()));
        config.setPrivateKey(QSslKey(keyRead ? key.readAll() : QByteArray(), QSsl::Rsa));
        config.setPeerVerifyMode(QSslSocket::VerifyNone); // the client shows no certificate
        QSslServer server;
        server.setSslConfiguration(config);
        // QSslServer signals a pending connection only after that client's handshake has finished.
        // Each socket is sent the greeting that connect() in the fixture compares against. A
        // client that never completes the handshake is never greeted.
        QObject::connect(&server, &QSslServer::pendingConnectionAvailable, &server, [&server] {
            while (QTcpSocket *socket = server.nextPendingConnection())
                socket->write("200 ready\r\n");
        });
        // Port 0 lets the system pick a free port, and serverPort() then reports the one chosen.
        // This lets several greeters run at once, as in the certificate test.
        const bool listening = server.listen(QHostAddress::LocalHost, 0);
        // This must happen before exec(), because the constructor on the other thread is waiting
        // on the future. On a failed listen it still unblocks the constructor, with 0.
        m_port.set_value(listening ? server.serverPort() : 0);
        // The server's signals are handled in this loop, on this thread, while the test's thread
        // sits in a blocking read.
        exec();
    }

private:
    // The name is held as a bare pointer, so the string passed in must outlive the thread. The
    // string literals used here do.
    const char *m_name;
    // Fulfilled exactly once, by run(). The constructor's future reads it.
    std::promise<int> m_port;
    int m_listening = 0;
};

// Each test gets its own server, identity and folder lists, a TCommands over them, and one
// account, news.test, held in `server`.
class AccountsAndIdentities : public test::ModelTest {
protected:
    void SetUp() override
    {
        ModelTest::SetUp();
        servers = std::make_unique<TServers>();
        identities = std::make_unique<TIdentities>();
        folders = std::make_unique<TFolders>();
        // TCommands receives raw pointers to the three lists. This is why TearDown resets commands
        // before the lists.
        commands = std::make_unique<TCommands>(
            TCoreRefs{.servers = servers.get(), .folders = folders.get(), .identities = identities.get()});
        server = commands->SaveAccount(TAccountChanges{.host = QStringLiteral("news.test")}).value;
        ASSERT_NE(server, nullptr);
    }
    // The reverse of SetUp, so nothing is left pointing at a freed list.
    void TearDown() override
    {
        commands.reset();
        folders.reset();
        identities.reset();
        servers.reset();
        ModelTest::TearDown();
    }
    // The email and display name are fixed non-blank values, so CheckIdentity would accept the
    // identity. With isDefault set, it is then made the default through ChangeIdentity.
    TIdentity *identity(const char *name, bool isDefault = false)
    {
        TIdentityValues v{.name = QString::fromLatin1(name), .email = QStringLiteral("a@b.test"),
                          .displayName = QStringLiteral("A")};
        TIdentity *made = commands->SaveIdentity(nullptr, v);
        if (isDefault)
            commands->ChangeIdentity(made->ID(), TIdentityChanges{.makeDefault = true});
        return made;
    }
    // Connects as the account would and reads the greeting.
    QString connect(const TServer &account)
    {
        TTcpLineSocket socket;
        try {
            ConnectSession(socket, TAccountParams::From(account));
            const QByteArray greeting = ReadServerLine(socket, 5000);
            socket.Close();
            return greeting == "200 ready" ? QString() : QString::fromLatin1(greeting);
        } catch (const ENntpError &e) {
            return QString::fromUtf8(e.what());
        }
    }
    // A secure account on the given host and port with a timeout of 10. The port is passed as
    // given.
    TServer *tlsAccount(const char *host, int port)
    {
        TServer *s = commands->SaveAccount(TAccountChanges{.host = QString::fromLatin1(host), .port = port,
                                                           .secure = true, .timeout = 10})
                         .value;
        EXPECT_NE(s, nullptr);
        return s;
    }

    std::unique_ptr<TServers> servers;
    std::unique_ptr<TIdentities> identities;
    std::unique_ptr<TFolders> folders;
    std::unique_ptr<TCommands> commands;
    TServer *server = nullptr;
};

// The port changes only when it is the other mode's default. For example, 119 becomes 563 when
// switching to secure, and 563 becomes 119 when switching back. Ports like 8119, 8563 or 1563 are
// kept as they are.
TEST_F(AccountsAndIdentities, PortFollowsTheSecureSwitchOnlyFromTheOtherDefault)
{
    struct Case {
        bool secure;
        int port;
        int expected;
    } cases[] = {{true, 119, 563}, {false, 563, 119}, {true, 563, 563}, {false, 119, 119},
                 {true, 8119, 8119}, {false, 8563, 8563}, {true, 1563, 1563}};
    for (const Case &c : cases)
        EXPECT_EQ(TCommands::PortForSecure(c.secure, c.port), c.expected) << c.secure << ' ' << c.port;
}

TEST_F(AccountsAndIdentities, AccountOptionsStoreEveryField)
{
    TIdentity *work = identity("Work");
    // The host has surrounding spaces. The lookup of "news2.test" below shows it is stored
    // trimmed.
    TAccountOptionsValues v{.displayName = QStringLiteral("My News"), .host = QStringLiteral(" news2.test "),
                            .port = 8119, .timeout = 42, .login = 2, .user = QStringLiteral("me"),
                            .password = QStringLiteral("secret"), .identity = work->ID(), .neverUseQP = true,
                            .secure = true};
    ASSERT_EQ(commands->CheckAccount(*server, v), TCommands::AccountProblem::None);
    ASSERT_EQ(commands->SaveAccountOptions(*server, v), QString());
    // What a fresh load of the table reads back.
    servers = std::make_unique<TServers>();
    const TServer *stored = servers->Find(QStringLiteral("news2.test"));
    ASSERT_NE(stored, nullptr);
    EXPECT_EQ(stored->DisplayName(), QStringLiteral("My News"));
    EXPECT_EQ(stored->NNTPPort(), 8119);
    EXPECT_EQ(stored->NNTPTimeout(), 42);
    EXPECT_EQ(stored->NNTPLogin(), 2);
    EXPECT_EQ(stored->NNTPUsername(), QStringLiteral("me"));
    EXPECT_EQ(stored->NNTPPassword(), QStringLiteral("secret"));
    EXPECT_EQ(stored->Identity(), work->ID());
    EXPECT_TRUE(stored->NeverUseQP());
    EXPECT_TRUE(stored->Secure());
}

// Login 0 clears the user name and password even though the saved values still carry them.
TEST_F(AccountsAndIdentities, NoLoginClearsTheStoredUserAndPassword)
{
    server->SetNNTPLogin(1);
    server->SetNNTPUsername(QStringLiteral("me"));
    server->SetNNTPPassword(QStringLiteral("secret"));
    TAccountOptionsValues v{.displayName = server->DisplayName(), .host = server->NNTP(), .login = 0,
                            .user = QStringLiteral("me"), .password = QStringLiteral("secret")};
    ASSERT_EQ(commands->SaveAccountOptions(*server, v), QString());
    servers = std::make_unique<TServers>();
    const TServer *stored = servers->Find(QStringLiteral("news.test"));
    ASSERT_NE(stored, nullptr);
    EXPECT_EQ(stored->NNTPLogin(), 0);
    EXPECT_TRUE(stored->NNTPUsername().isEmpty());
    EXPECT_TRUE(stored->NNTPPassword().isEmpty());
}

TEST_F(AccountsAndIdentities, AccountChecks)
{
    // A second account makes "other.test" taken. The account's own host, news.test, is still
    // accepted for itself.
    commands->SaveAccount(TAccountChanges{.host = QStringLiteral("other.test")});
    struct Case {
        const char *host;
        TCommands::AccountProblem expected;
    } cases[] = {{"", TCommands::AccountProblem::NoHost},
                 {"   ", TCommands::AccountProblem::NoHost},
                 {"other.test", TCommands::AccountProblem::HostTaken},
                 {"news.test", TCommands::AccountProblem::None},
                 {"new.test", TCommands::AccountProblem::None}};
    for (const Case &c : cases) {
        TAccountOptionsValues v{.host = QString::fromLatin1(c.host)};
        EXPECT_EQ(commands->CheckAccount(*server, v), c.expected) << c.host;
    }
}

// Problems are reported in the order name, email, display name, and whitespace counts as empty.
// For example, the all-blank row reports only NoName.
TEST_F(AccountsAndIdentities, IdentityChecksInOrder)
{
    struct Case {
        const char *name, *email, *displayName;
        TCommands::IdentityProblem expected;
    } cases[] = {{"", "", "", TCommands::IdentityProblem::NoName},
                 {" ", "a@b", "A", TCommands::IdentityProblem::NoName},
                 {"n", " ", "", TCommands::IdentityProblem::NoEMail},
                 {"n", "a@b", "\t", TCommands::IdentityProblem::NoDisplayName},
                 {"n", "a@b", "A", TCommands::IdentityProblem::None}};
    for (const Case &c : cases) {
        TIdentityValues v{.name = QString::fromLatin1(c.name), .email = QString::fromLatin1(c.email),
                          .displayName = QString::fromLatin1(c.displayName)};
        EXPECT_EQ(TCommands::CheckIdentity(v), c.expected) << c.name << '|' << c.email << '|' << c.displayName;
    }
}

// A null identity adds a new one. Passing an existing one changes it in place and returns the same
// pointer, so the count stays 1.
TEST_F(AccountsAndIdentities, SaveIdentityAddsNewAndChangesExisting)
{
    TIdentityValues v{.name = QStringLiteral("Home"), .email = QStringLiteral("me@home.test"),
                      .displayName = QStringLiteral("Me"), .text = QStringLiteral("-- \nMe"),
                      .readFromFile = true, .filename = QStringLiteral("/tmp/sig.txt")};
    TIdentity *made = commands->SaveIdentity(nullptr, v);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(identities->Count(), 1);
    v.name = QStringLiteral("Home 2");
    v.readFromFile = false;
    EXPECT_EQ(commands->SaveIdentity(made, v), made);
    EXPECT_EQ(identities->Count(), 1);
    // Built from the ID alone, so these values are what was saved. The filename is kept even
    // though reading from the file is now off.
    const TIdentity stored(made->ID());
    EXPECT_EQ(stored.Name(), QStringLiteral("Home 2"));
    EXPECT_EQ(stored.EMail(), QStringLiteral("me@home.test"));
    EXPECT_EQ(stored.DisplayName(), QStringLiteral("Me"));
    EXPECT_EQ(stored.Text(), QStringLiteral("-- \nMe"));
    EXPECT_FALSE(stored.ReadFromFile());
    EXPECT_EQ(stored.Filename(), QStringLiteral("/tmp/sig.txt"));
}

TEST_F(AccountsAndIdentities, RemovingAnIdentityDeletesItAndWhatNamedItFallsBack)
{
    // Main is the default identity. Work is named by news.test and by a queued Outbox message,
    // while other.test names Main.
    TIdentity *main = identity("Main", true);
    TIdentity *work = identity("Work");
    const qint64 workId = work->ID();
    server->SetIdentity(workId);
    TServer *other = commands->SaveAccount(TAccountChanges{.host = QStringLiteral("other.test")}).value;
    other->SetIdentity(main->ID());
    TLocalMessage *queued = folders->FolderByName(QStringLiteral("Outbox"))->NewMessage();
    queued->SetIdentity(workId);

    // An empty string means the removal succeeded. Everything that named Work falls back to -1,
    // while other.test keeps Main.
    EXPECT_EQ(commands->RemoveIdentity(work), QString());
    EXPECT_EQ(identities->FindByID(workId), nullptr);
    EXPECT_EQ(server->Identity(), -1);
    EXPECT_EQ(other->Identity(), main->ID());
    EXPECT_EQ(queued->Identity(), -1);
    // Gone from the table, not only from this list.
    TIdentities reloaded;
    EXPECT_EQ(reloaded.Count(), 1);
    EXPECT_EQ(reloaded.FindByID(workId), nullptr);
    // The -1 is stored, not only set on the object in memory.
    servers = std::make_unique<TServers>();
    EXPECT_EQ(servers->Find(QStringLiteral("news.test"))->Identity(), -1);
}

TEST_F(AccountsAndIdentities, TheDefaultIdentityIsNeverRemoved)
{
    TIdentity *main = identity("Main", true);
    server->SetIdentity(main->ID());
    // A non-empty message means refused. The identity, the default and the server's link to it all
    // stay as they were.
    EXPECT_FALSE(commands->RemoveIdentity(main).isEmpty());
    EXPECT_EQ(identities->DefaultIdentity(), main);
    EXPECT_EQ(server->Identity(), main->ID());
    TIdentities reloaded;
    EXPECT_EQ(reloaded.Count(), 1);
}

TEST_F(AccountsAndIdentities, TrustingThePresentedCertificateForOneAccount)
{
    TlsGreeter serverA("localhost-a");
    ASSERT_NE(serverA.port(), 0);
    const QSslCertificate a = certificateFile("localhost-a.pem");
    TServer *account = tlsAccount("127.0.0.1", serverA.port());
    // Before any connection, nothing has been recorded as refused for the account.
    EXPECT_TRUE(TCommands::RefusedCertificate(*account).IsNull());

    // Not trusted by the system: refused with the reason, the certificate kept.
    const QString refusal = connect(*account);
    EXPECT_FALSE(refusal.isEmpty());
    const TPresentedCertificate presented = TCommands::RefusedCertificate(*account);
    EXPECT_EQ(presented.certificate, a);
    EXPECT_EQ(presented.reason, refusal);
    EXPECT_FALSE(presented.reason.isEmpty());

    // Saving with trust set to the presented certificate stores it as trusted and clears the
    // refused record. The next connection then succeeds.
    TAccountOptionsValues v{.displayName = account->DisplayName(), .host = account->NNTP(),
                            .port = account->NNTPPort(), .timeout = account->NNTPTimeout(), .secure = true,
                            .trust = presented.certificate};
    ASSERT_EQ(commands->SaveAccountOptions(*account, v), QString());
    EXPECT_EQ(TCommands::TrustedCertificate(*account), a);
    EXPECT_TRUE(TCommands::RefusedCertificate(*account).IsNull());
    EXPECT_EQ(connect(*account), QString());

    // Another account on the same server trusts nothing of it.
    TServer *second = tlsAccount("localhost", serverA.port());
    EXPECT_FALSE(connect(*second).isEmpty());
    EXPECT_EQ(TCommands::RefusedCertificate(*second).certificate, a);

    // The server now presents another certificate: refused, and that one shown.
    TlsGreeter serverB("localhost-b");
    // Moving to serverB, which presents localhost-b, is refused. The new certificate is recorded
    // as refused, while the trusted one stays localhost-a.
    account->SetNNTPPort(serverB.port());
    EXPECT_FALSE(connect(*account).isEmpty());
    EXPECT_EQ(TCommands::RefusedCertificate(*account).certificate, certificateFile("localhost-b.pem"));
    EXPECT_EQ(TCommands::TrustedCertificate(*account), a);

    // A removed account leaves nothing behind for a later one with its ID.
    const qint64 secondId = second->ID();
    // The account is removed by its host name, and its refused certificate goes with it.
    EXPECT_EQ(commands->RemoveAccount(second->NNTP()), QString());
    EXPECT_TRUE(PresentedCertificate(secondId).IsNull());

    // Dropping the trust refuses the first server again.
    account->SetNNTPPort(serverA.port());
    // A null trust together with untrust clears the stored certificate, so serverA is refused
    // again.
    v.trust = QSslCertificate();
    v.untrust = true;
    ASSERT_EQ(commands->SaveAccountOptions(*account, v), QString());
    EXPECT_TRUE(TCommands::TrustedCertificate(*account).isNull());
    EXPECT_FALSE(connect(*account).isEmpty());
}

} // namespace
