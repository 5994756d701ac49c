// The account options and the identities, as their dialogs save them.
#include "app/commands.h"

#include "model/account_certificates.h"
#include "model/identities.h"
#include "model/servers.h"
#include "nntp/trusted_certificates.h"
#include "store/database.h"

namespace vantor {

namespace {

// Only these two defaults swap when the secure box changes. For example, switching secure on with
// port 119 gives 563, while 8119 stays 8119.
constexpr int kPlainPort = 119;
constexpr int kSecurePort = 563;

} // namespace

int TCommands::PortForSecure(bool secure, int port)
{
    // A port the user chose on purpose stays; only the default follows.
    if (secure && port == kPlainPort)
        return kSecurePort;
    if (!secure && port == kSecurePort)
        return kPlainPort;
    return port;
}

TCommands::AccountProblem TCommands::CheckAccount(const TServer &server, const TAccountOptionsValues &v) const
{
    const QString host = v.host.trimmed();
    // A host of only blanks counts as no host. SaveAccountOptions trims the same way, so the check
    // and the save agree. Without a servers collection, the taken-host test is skipped rather than
    // failing.
    if (host.isEmpty())
        return AccountProblem::NoHost;
    // The model refuses a rename onto another account's host without a word.
    if (host != server.NNTP() && m_refs.servers && m_refs.servers->Find(host))
        return AccountProblem::HostTaken;
    return AccountProblem::None;
}

QString TCommands::SaveAccountOptions(TServer &server, const TAccountOptionsValues &v)
{
    // The setters run in this order. An exception from one stops the ones after it, and its text
    // becomes the returned error.
    try {
        server.SetDisplayName(v.displayName);
        server.SetNNTP(v.host.trimmed());
        server.SetNNTPPort(v.port);
        server.SetNNTPTimeout(v.timeout);
        server.SetNNTPLogin(v.login);
        // Without a login nothing of one is kept.
        server.SetNNTPUsername(v.login == 0 ? QString() : v.user);
        // With login 0, both the user and the password are written as empty strings.
        server.SetNNTPPassword(v.login == 0 ? QString() : v.password);
        server.SetIdentity(v.identity);
        server.SetNeverUseQP(v.neverUseQP);
        server.SetSecure(v.secure);
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    }
    // Untrust runs before trust, so setting both replaces the certificate. The removal is checked
    // by reading the certificate again; if it is still present, the error names its file.
    if (v.untrust) {
        RemoveAccountCertificate(server.ID());
        if (!AccountCertificate(server.ID()).isEmpty())
            return QStringLiteral("Cannot remove ") + AccountCertificatePath(server.ID());
    }
    if (!v.trust.isNull()) {
        QString error;
        if (!SetAccountTrustedCertificate(server.ID(), v.trust.toPem(), &error))
            return error;
        // When the newly trusted certificate is the one the server last presented and was refused,
        // that refusal record is dropped.
        const TPresentedCertificate refused = PresentedCertificate(server.ID());
        if (refused.certificate == v.trust)
            ForgetPresentedCertificate(server.ID());
    }
    return {};
}

TPresentedCertificate TCommands::RefusedCertificate(const TServer &server)
{
    return PresentedCertificate(server.ID());
}

QSslCertificate TCommands::TrustedCertificate(const TServer &server)
{
    const QList<QSslCertificate> trusted = AccountTrustedCertificates(server.ID());
    // Only the first trusted certificate is returned, or a null certificate when there is none.
    return trusted.isEmpty() ? QSslCertificate() : trusted.first();
}

TCommands::IdentityProblem TCommands::CheckIdentity(const TIdentityValues &v)
{
    // The fields are checked trimmed, in the order name, e-mail, display name, and only the first
    // blank one is reported.
    if (v.name.trimmed().isEmpty())
        return IdentityProblem::NoName;
    if (v.email.trimmed().isEmpty())
        return IdentityProblem::NoEMail;
    if (v.displayName.trimmed().isEmpty())
        return IdentityProblem::NoDisplayName;
    return IdentityProblem::None;
}

TIdentity *TCommands::SaveIdentity(TIdentity *identity, const TIdentityValues &v)
{
    // A new identity is added under the untrimmed name. Every field, the name included, is then
    // set.
    if (!identity)
        identity = need(m_refs.identities, "identities").Add(v.name);
    identity->SetName(v.name);
    identity->SetText(v.text);
    identity->SetDisplayName(v.displayName);
    identity->SetEMail(v.email);
    identity->SetReadFromFile(v.readFromFile);
    identity->SetFilename(v.filename);
    return identity;
}

QString TCommands::RemoveIdentity(TIdentity *identity)
{
    // need runs before the null check, so a missing identities collection throws even for a null
    // identity.
    TIdentities &identities = need(m_refs.identities, "identities");
    if (!identity)
        return QStringLiteral("no identity chosen");
    if (identity == identities.DefaultIdentity())
        return QStringLiteral("the default identity cannot be removed");
    const qint64 id = identity->ID();
    try {
        // Whatever named it is composed under the default from now on,
        // rather than without a sender.
        if (m_refs.servers) {
            // The loaded servers are changed first, then the tables, so rows of servers not in the
            // collection also fall back.
            for (int i = 0; i < m_refs.servers->Count(); ++i) {
                TServer *server = m_refs.servers->Items(i);
                if (server->Identity() == id)
                    server->SetIdentity(-1);
            }
        }
        Query servers(QStringLiteral("servers"), QStringLiteral("update servers set Identity = -1 where Identity = :ID"));
        servers.Bind(QStringLiteral(":ID"), id);
        servers.Exec();
        Query messages(QStringLiteral("messages"),
                       QStringLiteral("update messages set Identity = -1 where Identity = :ID"));
        messages.Bind(QStringLiteral(":ID"), id);
        messages.Exec();
        Query row(QStringLiteral("identities"), QStringLiteral("delete from identities where ID = :ID"));
        row.Bind(QStringLiteral(":ID"), id);
        row.Exec();
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    }
    // The identity leaves the collection only after every query succeeded. On an exception, the
    // collection keeps it.
    identities.Remove(identity);
    return {};
}

} // namespace vantor
