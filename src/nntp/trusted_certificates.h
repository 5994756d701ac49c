#pragma once

#include <QByteArray>
#include <QList>
#include <QSslCertificate>
#include <QString>

namespace vantor {

// The one certificate an account may trust in addition to the system's CA
// store (a self-signed news server). It becomes an extra trust anchor: the
// chain and the host name are still verified against it. The model keeps
// the file (model/account_certificates.h); this reads it as certificates.
QList<QSslCertificate> AccountTrustedCertificates(qint64 serverId);
// Stores the PEM text when it holds exactly one certificate that TLS can
// read; false (and the reason in error) otherwise.
bool SetAccountTrustedCertificate(qint64 serverId, const QByteArray &pem, QString *error = nullptr);

} // namespace vantor
