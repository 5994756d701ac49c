#include "nntp/trusted_certificates.h"

#include "store/database.h"

#include <QDir>
#include <QFileInfo>
#include <QFile>
#include <QSaveFile>

namespace vantor {

QString AccountCertificatePath(qint64 serverId)
{
    return Store::HomeDir() + QStringLiteral("certificates/server-") + QString::number(serverId) +
           QStringLiteral(".pem");
}

QList<QSslCertificate> AccountTrustedCertificates(qint64 serverId)
{
    QFile file(AccountCertificatePath(serverId));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QSslCertificate::fromData(file.readAll(), QSsl::Pem);
}

bool SetAccountTrustedCertificate(qint64 serverId, const QByteArray &pem, QString *error)
{
    const QList<QSslCertificate> certs = QSslCertificate::fromData(pem, QSsl::Pem);
    if (certs.size() != 1 || certs.first().isNull()) {
        if (error)
            *error = QStringLiteral("The file must hold exactly one PEM certificate");
        return false;
    }
    const QString path = AccountCertificatePath(serverId);
    QDir().mkpath(QFileInfo(path).absolutePath());
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(certs.first().toPem()) < 0 || !file.commit()) {
        if (error)
            *error = QStringLiteral("Cannot write ") + path;
        return false;
    }
    return true;
}

void ClearAccountTrustedCertificate(qint64 serverId)
{
    QFile::remove(AccountCertificatePath(serverId));
}

} // namespace vantor
