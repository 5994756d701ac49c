/*
 * Reads and stores the one extra certificate an account trusts, converting between the stored PEM
 * text and Qt certificate objects.
 */
#include "nntp/trusted_certificates.h"

#include "model/account_certificates.h"

namespace vantor {

QList<QSslCertificate> AccountTrustedCertificates(qint64 serverId)
{
    const QByteArray pem = AccountCertificate(serverId);
    if (pem.isEmpty())
        return {};
    return QSslCertificate::fromData(pem, QSsl::Pem);
}

bool SetAccountTrustedCertificate(qint64 serverId, const QByteArray &pem, QString *error)
{
    const QList<QSslCertificate> certs = QSslCertificate::fromData(pem, QSsl::Pem);
    // Unreadable text yields an empty list and a bundle yields several; both are refused.
    if (certs.size() != 1 || certs.first().isNull()) {
        if (error)
            *error = QStringLiteral("The file must hold exactly one PEM certificate");
        return false;
    }
    // What is stored is the certificate re-encoded by toPem, not the given bytes.
    if (!SetAccountCertificate(serverId, certs.first().toPem())) {
        if (error)
            *error = QStringLiteral("Cannot store the certificate");
        return false;
    }
    return true;
}

} // namespace vantor
