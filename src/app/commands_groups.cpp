// Accounts, subscriptions and the views that belong to a group.
#include "app/commands.h"

#include "base/lang.h"
#include "filters/views.h"
#include "model/account_certificates.h"
#include "model/newsgroups.h"
#include "model/servers.h"

#include <QFile>
#include <QRegularExpression>

namespace vantor {

TResult<TServer *> TCommands::SaveAccount(const TAccountChanges &c)
{
    using R = TResult<TServer *>;
    TServers &servers = need(m_refs.servers, "servers");
    // Read before Add, so the TLS port default below applies only to an account this call creates.
    const bool existed = servers.Find(c.host) != nullptr;
    TServer *server = servers.Add(c.host);
    if (c.displayName)
        server->SetDisplayName(*c.displayName);
    // An unset or false secure flag leaves an existing account's setting alone; it never turns TLS
    // off.
    if (c.secure) {
        server->SetSecure(true);
        // A new secure account without a port takes the TLS port.
        if (!existed && c.port < 0)
            server->SetNNTPPort(563);
    }
    // An explicit positive port is applied after the default and overrides it.
    if (c.port > 0)
        server->SetNNTPPort(c.port);
    if (c.timeout > 0)
        server->SetNNTPTimeout(c.timeout);
    // Negative login values leave the stored login setting unchanged.
    if (c.login >= 0)
        server->SetNNTPLogin(c.login);
    if (c.user)
        server->SetNNTPUsername(*c.user);
    if (c.password)
        server->SetNNTPPassword(*c.password);
    // On a certificate failure, the account and the changes above remain, but the call reports
    // failure.
    if (c.certificatePem && !SetAccountCertificate(server->ID(), *c.certificatePem))
        return R::Failed(QStringLiteral("cannot store the certificate for ") + c.host);
    return {server, {}};
}

TResult<QByteArray> TCommands::ReadCertificateFile(const QString &path)
{
    using R = TResult<QByteArray>;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return R::Failed(QStringLiteral("cannot read ") + path);
    QByteArray pem = f.readAll();
    // The file must both open and pass the PEM check; each failure names the path.
    if (!LooksLikePemCertificate(pem))
        return R::Failed(path + QStringLiteral(" holds no PEM certificate"));
    return {pem, {}};
}

QString TCommands::RemoveAccount(const QString &host)
{
    const TResult<TServer *> server = Server(host);
    if (!server.ok())
        return server.error;
    // The ID is read before Delete, because the certificate is forgotten by ID afterwards.
    const qint64 id = server.value->ID();
    if (!m_refs.servers->Delete(server.value))
        return QStringLiteral("the account %1 could not be deleted").arg(host);
    // A later account may get the same row ID.
    ForgetPresentedCertificate(id);
    return {};
}

TResult<TNewsgroup *> TCommands::Subscribe(TServer &server, const QString &groupName)
{
    TNewsgroups *groups = server.Newsgroups();
    const bool existed = groups->Contains(groupName);
    TNewsgroup *group = groups->Add(groupName);
    // An existing subscription is returned as it is, with no views added.
    if (existed)
        return {group, {}};
    // Every new subscription starts with these two views.
    const QString section = QStringLiteral("SetupNewsgroups");
    TViewRecord unread;
    // LangString supplies the localised name, with the English text as the default.
    unread.Name = LangString(section, QStringLiteral("UnreadViewMessage"), QStringLiteral("Unread Messages"));
    unread.UnreadOnly = true;
    TViewRecord watched;
    watched.Name = LangString(section, QStringLiteral("WatchedViewMessage"), QStringLiteral("Watched Messages"));
    watched.WatchedOnly = true;
    AddView(*group, unread);
    AddView(*group, watched);
    return {group, {}};
}

QString TCommands::Unsubscribe(TServer &server, const QString &groupName)
{
    // An empty name and a group not subscribed on this account give the same message.
    if (groupName.isEmpty() || !server.Newsgroups()->Contains(groupName))
        return QStringLiteral("not subscribed to %1 on %2").arg(groupName, server.NNTP());
    // The group frees its views; the table rows of both go with it.
    server.Newsgroups()->Delete(groupName);
    return {};
}

void TCommands::SetPurge(TNewsgroup &group, int mode, int days)
{
    group.SetDoPurge(mode);
    // A negative days value changes only the mode and keeps the stored purge days.
    if (days >= 0)
        group.SetPurgeDays(days);
}

QStringList TCommands::GroupList(TServer &server, const std::optional<QString> &mask) const
{
    const QStringList names = server.GetGroupList();
    if (!mask)
        return names;
    // Group names hold no "/", so the path-style conversion matches whole names.
    const QRegularExpression re(QRegularExpression::wildcardToRegularExpression(*mask),
                                QRegularExpression::CaseInsensitiveOption);
    QStringList matching;
    for (const QString &name : names) {
        if (re.match(name).hasMatch())
            matching << name;
    }
    return matching;
}

TView *TCommands::AddView(TNewsgroup &group, const TViewRecord &r)
{
    return SaveView(group, nullptr, r);
}

TCommands::EditProblem TCommands::CheckView(const TViewRecord &values)
{
    return checkNameAndDates(values.Name, values.FromDate, values.ToDate);
}

TView *TCommands::SaveView(TNewsgroup &group, TView *view, const TViewRecord &r)
{
    TViews &views = GroupViews(group);
    // A null view means a new one from AddView; its ID is taken now, because Reload may replace
    // the view objects.
    TView *v = view ? view : views.AddView();
    const qint64 id = v->ID();
    v->SetName(r.Name);
    v->SetQueryString(r.QueryString);
    v->SetFullThread(r.FullThread);
    v->SetFromRegex(r.FromRegex);
    v->SetSubjectRegex(r.SubjectRegex);
    v->SetMessageRegex(r.MessageRegex);
    v->SetDateRange(r.DateRange);
    v->SetFromDate(r.FromDate);
    v->SetToDate(r.ToDate);
    v->SetBinaryOnly(r.BinaryOnly);
    v->SetUnreadOnly(r.UnreadOnly);
    v->SetWatchedOnly(r.WatchedOnly);
    v->SetDownloadedOnly(r.DownloadedOnly);
    // The reload sorts the views and picks the class FullThread asks for.
    views.Reload();
    // The saved view is found again by ID after the reload; nullptr if it is not among the
    // reloaded views.
    for (int i = 0; i < views.Count(); ++i) {
        if (views.Items(i)->ID() == id)
            return views.Items(i);
    }
    return nullptr;
}

QString TCommands::DeleteView(TNewsgroup &group, const QString &name)
{
    TViews &views = GroupViews(group);
    TView *v = views.FindByName(name);
    if (!v)
        return QStringLiteral("no view named %1 in %2").arg(name, group.GroupName());
    views.DeleteView(v);
    // Reloaded so the list no longer holds the deleted view.
    views.Reload();
    return {};
}

TResult<TView *> TCommands::BuildView(TNewsgroup &group, const QString &name)
{
    TView *v = GroupViews(group).FindByName(name);
    if (!v)
        return TResult<TView *>::Failed(QStringLiteral("no view named %1 in %2").arg(name, group.GroupName()));
    // Load fills the view's message list; the view is returned for the caller to show.
    v->Load();
    return {v, {}};
}

} // namespace vantor
