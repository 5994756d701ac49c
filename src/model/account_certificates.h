#pragma once

#include <QByteArray>
#include <QString>

namespace vantor {

// A certificate the user trusts for one account, in addition to the system's
// authorities: a PEM file in the home folder, "certificates/server-<ID>.pem",
// named after the account's row ID so a rename of the host keeps it. The
// tables do not change; deleting the account deletes the file.

QString AccountCertificatePath(qint64 serverId);
// The PEM text, or empty when the account has none.
QByteArray AccountCertificate(qint64 serverId);
// True for text holding at least one complete PEM certificate block.
bool LooksLikePemCertificate(const QByteArray &pem);
// Stores the PEM text (replacing an earlier one); false when the text is no
// certificate or the file cannot be written.
bool SetAccountCertificate(qint64 serverId, const QByteArray &pem);
void RemoveAccountCertificate(qint64 serverId);

} // namespace vantor
