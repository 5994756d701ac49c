/*
 * Checks update archives against a detached Ed25519 signature with libsodium, using the public key
 * built into the program unless tests have set another. The override lives in a mutex-guarded
 * global that UpdatePublicKey reads first, so a key set by SetUpdatePublicKey applies to every
 * later verification on any thread.
 */
#include "update/update_signature.h"

#include <QFile>
#include <QMutex>

#include <sodium.h>

namespace vantor {

namespace {
QMutex g_keyLock;
// Empty means the shipped key is in force; reads and writes happen only under g_keyLock.
QByteArray g_testKey;
} // namespace

QString SignatureName(const QString &archiveName)
{
    return archiveName + QStringLiteral(".sig");
}

QByteArray ParsePublicKey(const QString &hex)
{
    const QString text = hex.trimmed();
    // Two hex digits per key byte, so any other length is refused before the characters are looked
    // at.
    if (text.size() != int(crypto_sign_PUBLICKEYBYTES) * 2)
        return QByteArray();
    // Every character must be a hex digit because QByteArray::fromHex skips invalid characters
    // instead of failing.
    for (const QChar c : text)
        if (!((c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F')))
            return QByteArray();
    return QByteArray::fromHex(text.toLatin1());
}

QByteArray UpdatePublicKey()
{
    {
        // The lock is held only while the override is read; the shipped key is parsed outside it
        // on every call.
        QMutexLocker lock(&g_keyLock);
        if (!g_testKey.isEmpty())
            return g_testKey;
    }
    return ParsePublicKey(QStringLiteral(VANTOR_UPDATE_PUBLIC_KEY));
}

bool VerifyArchiveSignature(const QString &archivePath, const QString &signaturePath, QString *error)
{
    const auto failWith = [&](const QString &text) {
        if (error)
            *error = text;
        return false;
    };
    if (sodium_init() < 0)
        return failWith(QStringLiteral("the signature library cannot start"));
    const QByteArray key = UpdatePublicKey();
    if (key.size() != int(crypto_sign_PUBLICKEYBYTES))
        return failWith(QStringLiteral("this build has no update key"));

    QFile sigFile(signaturePath);
    if (!sigFile.open(QIODevice::ReadOnly))
        return failWith(QStringLiteral("no signature for ") + archivePath);
    // Asking for one byte more than a signature also catches a file that is too long; only exactly
    // crypto_sign_BYTES bytes pass.
    const QByteArray signature = sigFile.read(crypto_sign_BYTES + 1);
    if (signature.size() != int(crypto_sign_BYTES))
        return failWith(QStringLiteral("malformed signature for ") + archivePath);

    QFile archive(archivePath);
    if (!archive.open(QIODevice::ReadOnly))
        return failWith(QStringLiteral("cannot read ") + archivePath);
    const QByteArray data = archive.readAll();
    // readAll alone cannot tell a read error from an empty archive, so the device error is
    // checked.
    if (archive.error() != QFileDevice::NoError)
        return failWith(QStringLiteral("cannot read ") + archivePath);

    // The whole archive is verified in memory; zero means the signature matches these exact bytes
    // under the key.
    if (crypto_sign_verify_detached(reinterpret_cast<const unsigned char *>(signature.constData()),
                                    reinterpret_cast<const unsigned char *>(data.constData()),
                                    static_cast<unsigned long long>(data.size()),
                                    reinterpret_cast<const unsigned char *>(key.constData()))
        != 0)
        return failWith(QStringLiteral("bad signature for ") + archivePath);
    return true;
}

namespace update_testing {
void SetUpdatePublicKey(const QByteArray &key)
{
    QMutexLocker lock(&g_keyLock);
    g_testKey = key;
}
} // namespace update_testing

} // namespace vantor
