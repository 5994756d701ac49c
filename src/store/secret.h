#pragma once

#include <QString>
#include <stdexcept>

namespace vantor {

// The per-user key cannot be made or is not trustworthy (wrong size, readable
// by others, not a plain file of this user). Never carries a secret.
class SecretError : public std::runtime_error {
public:
    explicit SecretError(const QString &text) : std::runtime_error(text.toStdString()) {}
};

// The per-user key file: in the data root, outside every home folder, so a
// backup of a home folder never carries the key next to what it protects.
QString SecretKeyPath();

// True for a value in the protected form ("enc1:" + base64(nonce | cipher)).
bool IsProtectedSecret(const QString &stored);

// Encrypts a password with the per-user key (created on first use, mode
// 0600). A fresh random nonce per call, so equal passwords give different
// stored texts. An empty password stays empty. Throws SecretError.
QString ProtectSecret(const QString &clear);

// The clear text of a stored value. A value not in the protected form is
// taken as the clear text itself. A protected value that cannot be decrypted
// (no key file, another user's key, damaged text) gives an empty text and a
// log line, so the user is asked for the password again. Throws SecretError
// when the key file exists but is unfit to use.
QString UnprotectSecret(const QString &stored);

} // namespace vantor
