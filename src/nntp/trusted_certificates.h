#pragma once

#include <QByteArray>
#include <QList>
#include <QSslCertificate>
#include <QString>

namespace vantor {

// The one certificate an account may trust in addition to the system's CA
// store (a self-signed news server). It becomes an extra trust anchor: the
// chain and the host name are still verified against it. Kept per account as
// "certificates/server-<ID>.pem" in the home folder.
QString AccountCertificatePath(qint64 serverId);
QList<QSslCertificate> AccountTrustedCertificates(qint64 serverId);
// Stores the PEM text when it holds exactly one certificate; false (and the
// reason in error) otherwise. The previous certificate is replaced.
bool SetAccountTrustedCertificate(qint64 serverId, const QByteArray &pem, QString *error = nullptr);
void ClearAccountTrustedCertificate(qint64 serverId);

} // namespace vantor
