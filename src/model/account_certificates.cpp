/*
 * Stores one trusted PEM certificate per account as a file under the home folder, named by the
 * account's numeric ID. Setting a certificate checks the text, creates the folder if needed and
 * writes through QSaveFile, so the old file is replaced only when commit succeeds.
 */
#include "model/account_certificates.h"

#include "store/database.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace vantor {

QString AccountCertificatePath(qint64 serverId)
{
    return Store::HomeDir() + QStringLiteral("certificates/server-%1.pem").arg(serverId);
}

QByteArray AccountCertificate(qint64 serverId)
{
    QFile f(AccountCertificatePath(serverId));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll();
}

bool LooksLikePemCertificate(const QByteArray &pem)
{
    static const QByteArray begin = "-----BEGIN CERTIFICATE-----";
    static const QByteArray end = "-----END CERTIFICATE-----";
    const qsizetype b = pem.indexOf(begin);
    if (b < 0)
        return false;
    // The end marker is searched only after the begin marker, so an END line placed before BEGIN
    // does not count.
    const qsizetype e = pem.indexOf(end, b + begin.size());
    if (e < 0)
        return false;
    // simplified() folds line breaks into single spaces and the replace drops them, leaving one
    // base64 run; a block holding only whitespace fails here.
    const QByteArray body = pem.mid(b + begin.size(), e - b - begin.size()).simplified().replace(' ', "");
    if (body.isEmpty())
        return false;
    // Only the first BEGIN/END pair is decoded; any text after it is not checked.
    return QByteArray::fromBase64Encoding(body, QByteArray::AbortOnBase64DecodingErrors).decodingStatus
           == QByteArray::Base64DecodingStatus::Ok;
}

bool SetAccountCertificate(qint64 serverId, const QByteArray &pem)
{
    if (!LooksLikePemCertificate(pem))
        return false;
    const QString path = AccountCertificatePath(serverId);
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        return false;
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return false;
    f.write(pem);
    return f.commit();
}

void RemoveAccountCertificate(qint64 serverId)
{
    QFile::remove(AccountCertificatePath(serverId));
}

} // namespace vantor
