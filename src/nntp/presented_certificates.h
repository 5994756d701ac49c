#pragma once

#include <QDateTime>
#include <QSslCertificate>
#include <QString>

namespace vantor {

// The certificate an account's server last presented when the TLS handshake
// refused it, kept for this run only so that the account options can show it
// and the user can decide to trust exactly that one. A later connection that
// succeeds forgets it. Safe from any thread: the sessions note it from their
// workers, the window reads it.
struct TPresentedCertificate {
    QSslCertificate certificate; // null when none was refused
    QString reason;              // why the handshake refused it
    bool IsNull() const { return certificate.isNull(); }
};

void NotePresentedCertificate(qint64 serverId, const TPresentedCertificate &presented);
TPresentedCertificate PresentedCertificate(qint64 serverId);
void ForgetPresentedCertificate(qint64 serverId);

// What the user needs to recognise a certificate.
struct TCertificateDetails {
    QString subject;
    QString issuer;
    QDateTime validFrom;
    QDateTime validTo;
    QString sha256; // upper-case hex byte pairs joined by ":"
};
TCertificateDetails DescribeCertificate(const QSslCertificate &certificate);

} // namespace vantor
