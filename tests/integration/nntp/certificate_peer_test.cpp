// The INN2 peer's implicit-TLS port presents a self-signed certificate: the
// connection is refused with the reason, the presented certificate is kept
// for the account, and trusting exactly it lets that account (and no other)
// connect; trusting another certificate does not.
#include "news_peer.h"

#include "model/account_certificates.h"
#include "model/servers.h"
#include "nntp/nntp_session.h"
#include "nntp/presented_certificates.h"
#include "nntp/trusted_certificates.h"
#include "store/data_module.h"
#include "test_support.h"

#include <QFile>
#include <gtest/gtest.h>

namespace vantor::test {
namespace {

QByteArray readFile(const QString &path)
{
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << path.toStdString();
    return f.readAll();
}

class CertificatePeerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        peer = NewsPeer::Load();
        root = std::make_unique<TempRoot>();
        dm = std::make_unique<TDM>();
    }
    void TearDown() override
    {
        accounts.clear();
        dm.reset();
        root.reset();
    }
    TServer *account(const QString &host)
    {
        accounts.push_back(std::make_unique<TServer>(host, false));
        TServer *s = accounts.back().get();
        s->SetNNTPPort(peer.tlsPort);
        s->SetNNTPTimeout(10);
        s->SetSecure(true);
        return s;
    }
    // Empty when the connection was made and the server greeted.
    static QString connect(const TServer &server)
    {
        TTcpLineSocket socket;
        try {
            ConnectSession(socket, TAccountParams::From(server));
            QByteArray line;
            const int code = ReadServerCode(socket, 10000, line);
            CloseSession(socket);
            return code == 200 || code == 201 ? QString() : QString::fromLatin1(line);
        } catch (const ENntpError &e) {
            return QString::fromUtf8(e.what());
        }
    }

    NewsPeer peer;
    std::unique_ptr<TempRoot> root;
    std::unique_ptr<TDM> dm;
    std::vector<std::unique_ptr<TServer>> accounts;
};

TEST_F(CertificatePeerTest, TrustingThePresentedCertificateLetsThatAccountIn)
{
    VANTOR_REQUIRE_PEER(peer.Problem());
    const QSslCertificate serverCertificate(readFile(peer.caFile), QSsl::Pem);
    ASSERT_FALSE(serverCertificate.isNull());

    TServer *trusting = account(peer.tlsHost);
    const QString refusal = connect(*trusting);
    EXPECT_FALSE(refusal.isEmpty());
    const TPresentedCertificate presented = PresentedCertificate(trusting->ID());
    EXPECT_EQ(presented.certificate, serverCertificate);
    EXPECT_EQ(presented.reason, refusal);

    ASSERT_TRUE(SetAccountTrustedCertificate(trusting->ID(), presented.certificate.toPem()));
    EXPECT_EQ(connect(*trusting), QString());
    EXPECT_TRUE(PresentedCertificate(trusting->ID()).IsNull());

    // The trust belongs to that account only.
    TServer *other = account(QStringLiteral("127.0.0.1"));
    EXPECT_FALSE(connect(*other).isEmpty());
    EXPECT_EQ(PresentedCertificate(other->ID()).certificate, serverCertificate);

    // A certificate other than the one presented lets nothing in.
    ASSERT_TRUE(SetAccountTrustedCertificate(
        trusting->ID(), readFile(TestDataPath(QStringLiteral("certificates/localhost-a.pem")))));
    EXPECT_FALSE(connect(*trusting).isEmpty());
    EXPECT_EQ(PresentedCertificate(trusting->ID()).certificate, serverCertificate);
}

} // namespace
} // namespace vantor::test
