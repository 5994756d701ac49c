/*
 * Remembers, per server ID, the certificate that a refused handshake presented, and turns a
 * certificate into the texts a user checks. The remembered entries live in one process-wide hash
 * guarded by one mutex. Noting, reading and forgetting an entry each hold the lock for a single
 * hash operation.
 */
#include "nntp/presented_certificates.h"

#include <QCryptographicHash>
#include <QHash>
#include <QMutex>
#include <QStringList>

namespace vantor {

namespace {

QMutex g_lock;

QHash<qint64, TPresentedCertificate> &presented()
{
    // The function-local static is built on first use.
    static QHash<qint64, TPresentedCertificate> byServer;
    return byServer;
}

// "CN=..., O=..." in the order the certificate holds them.
QString distinguishedName(const QSslCertificate &certificate, bool issuer)
{
    QStringList parts;
    const QList<QByteArray> attributes =
        issuer ? certificate.issuerInfoAttributes() : certificate.subjectInfoAttributes();
    for (const QByteArray &attribute : attributes) {
        // An attribute can hold several values, and each one becomes its own "attribute=value"
        // part.
        const QStringList values = issuer ? certificate.issuerInfo(attribute) : certificate.subjectInfo(attribute);
        for (const QString &value : values)
            parts << QString::fromLatin1(attribute) + u'=' + value;
    }
    return parts.join(QStringLiteral(", "));
}

} // namespace

void NotePresentedCertificate(qint64 serverId, const TPresentedCertificate &certificate)
{
    QMutexLocker lock(&g_lock);
    presented().insert(serverId, certificate);
}

TPresentedCertificate PresentedCertificate(qint64 serverId)
{
    QMutexLocker lock(&g_lock);
    // For an unknown server, value() returns a default entry whose certificate is null, so
    // IsNull() holds for it.
    return presented().value(serverId);
}

void ForgetPresentedCertificate(qint64 serverId)
{
    QMutexLocker lock(&g_lock);
    presented().remove(serverId);
}

TCertificateDetails DescribeCertificate(const QSslCertificate &certificate)
{
    TCertificateDetails d;
    // A null certificate yields details with every field empty.
    if (certificate.isNull())
        return d;
    d.subject = distinguishedName(certificate, false);
    d.issuer = distinguishedName(certificate, true);
    d.validFrom = certificate.effectiveDate();
    d.validTo = certificate.expiryDate();
    // A SHA-256 digest has 32 bytes, which gives 64 hex digits and 32 pairs, as in "AB:CD:…:EF".
    const QByteArray hex = certificate.digest(QCryptographicHash::Sha256).toHex().toUpper();
    QStringList pairs;
    for (qsizetype i = 0; i < hex.size(); i += 2)
        pairs << QString::fromLatin1(hex.mid(i, 2));
    d.sha256 = pairs.join(u':');
    return d;
}

} // namespace vantor
