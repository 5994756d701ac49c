#pragma once

#include <QByteArray>
#include <QString>

namespace vantor {

// Update archives are signed by the maker with Ed25519 (RFC 8032). Each
// archive "<name>" has its detached signature, the 64 raw signature bytes, in
// "<name>.sig" beside it on the server. The public key ships with the
// program: the build setting VANTOR_UPDATE_PUBLIC_KEY, 64 hex digits. A build
// without a key accepts no update.
//
// Making a key pair and signing with OpenSSL 3:
//   openssl genpkey -algorithm ed25519 -out update-key.pem
//   openssl pkey -in update-key.pem -pubout -outform DER | tail -c 32 | xxd -p -c 32
//       (the public key in hex, for VANTOR_UPDATE_PUBLIC_KEY)
//   openssl pkeyutl -sign -rawin -inkey update-key.pem -in main.zip -out main.zip.sig

// The signature file's name for an archive name.
QString SignatureName(const QString &archiveName);

// The 32-byte public key in force; empty when the build has none.
QByteArray UpdatePublicKey();
// 64 hex digits to 32 bytes; empty when the text is anything else.
QByteArray ParsePublicKey(const QString &hex);

// True only when the signature file holds a valid signature of the archive's
// exact bytes under the public key. *error tells why not.
bool VerifyArchiveSignature(const QString &archivePath, const QString &signaturePath, QString *error = nullptr);

namespace update_testing {
// Replaces the shipped public key in this process (tests sign with their own
// key pair); an empty key restores the shipped one. Not reachable from
// settings, files or the environment.
void SetUpdatePublicKey(const QByteArray &key);
} // namespace update_testing

} // namespace vantor
