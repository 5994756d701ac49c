// What the account options show of a certificate, checked against what
// openssl reports for the test certificate, and the per-account register of
// refused certificates.
#include "nntp/presented_certificates.h"
#include "test_support.h"

#include <QFile>
#include <gtest/gtest.h>

using namespace vantor;

namespace {

// Loads a PEM test certificate. If the open fails, the test is marked failed and the certificate
// is built from empty data.
QSslCertificate testCertificate(const char *name)
{
    QFile f(test::TestDataPath(QStringLiteral("certificates/") + QString::fromLatin1(name)));
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << name;
    return QSslCertificate(f.readAll(), QSsl::Pem);
}

// Checks each field DescribeCertificate reports for the test certificate, and that a null
// certificate yields empty fields.
TEST(PresentedCertificates, DetailsAsOpensslReportsThem)
{
    // openssl x509 -noout -fingerprint -sha256 -subject -issuer -startdate -enddate
    const TCertificateDetails d = DescribeCertificate(testCertificate("localhost-a.pem"));
    EXPECT_EQ(d.subject, QStringLiteral("CN=localhost"));
    EXPECT_EQ(d.issuer, QStringLiteral("CN=localhost"));
    EXPECT_EQ(d.validFrom, QDateTime(QDate(2000, 1, 1), QTime(0, 0), Qt::UTC));
    EXPECT_EQ(d.validTo, QDateTime(QDate(2199, 12, 31), QTime(0, 0), Qt::UTC));
    EXPECT_EQ(d.sha256, QStringLiteral("36:81:5A:AE:E8:17:EC:6B:A3:D4:9A:4D:D2:D8:BF:CE:"
                                       "C9:96:C9:98:FC:57:69:17:0B:30:C4:8D:84:19:D3:17"));
    const TCertificateDetails none = DescribeCertificate(QSslCertificate());
    EXPECT_TRUE(none.sha256.isEmpty());
    EXPECT_TRUE(none.subject.isEmpty());
}

// The register is keyed by account ID. Different IDs are independent, an unknown ID gives a null
// entry, a new note replaces the old one, and forgetting removes only that ID.
TEST(PresentedCertificates, KeptPerAccountUntilForgotten)
{
    const QSslCertificate a = testCertificate("localhost-a.pem");
    const QSslCertificate b = testCertificate("localhost-b.pem");
    ASSERT_NE(a, b);
    NotePresentedCertificate(901, {a, QStringLiteral("untrusted")});
    NotePresentedCertificate(902, {b, QStringLiteral("expired")});
    EXPECT_EQ(PresentedCertificate(901).certificate, a);
    EXPECT_EQ(PresentedCertificate(901).reason, QStringLiteral("untrusted"));
    EXPECT_EQ(PresentedCertificate(902).certificate, b);
    EXPECT_TRUE(PresentedCertificate(903).IsNull());
    // A later refusal replaces the earlier one.
    NotePresentedCertificate(901, {b, QStringLiteral("changed")});
    EXPECT_EQ(PresentedCertificate(901).certificate, b);
    ForgetPresentedCertificate(901);
    EXPECT_TRUE(PresentedCertificate(901).IsNull());
    EXPECT_EQ(PresentedCertificate(902).certificate, b);
    // Forgets 902 as well, so no entry from this test remains.
    ForgetPresentedCertificate(902);
}

} // namespace
