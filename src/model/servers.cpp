#include "model/servers.h"

#include "base/assertion.h"
#include "base/log.h"
#include "model/account_certificates.h"
#include "model/newsgroups.h"
#include "model/online_hooks.h"
#include "store/database.h"
#include "store/secret.h"

#include <algorithm>

namespace vantor {

namespace {
const QString kServers = QStringLiteral("servers");
} // namespace

// ---------------------------------------------------------------------------
// TServer

TServer::TServer(const QString &host, bool withGroups)
{
    if (host.isEmpty())
        assertionFailed(QStringLiteral("Trying to create a server with no server name passed"), "Servers", 426);
    m_nntp = host;
    readRow();
    if (withGroups)
        m_groups = std::make_unique<TNewsgroups>(m_id);
}

TServer::~TServer() = default;

void TServer::readRow()
{
    auto select = [this](Query &q) {
        q.Bind(QStringLiteral(":NNTP"), m_nntp);
        return q.Next();
    };
    Query q(kServers, QStringLiteral("select * from servers where NNTP = :NNTP"));
    if (!select(q)) {
        Query insert(kServers, QStringLiteral(
                                   "insert into servers(NNTP, DisplayName, NNTPLogin, NNTPUsername, NNTPPassword, "
                                   "NNTPPort, NNTPTimeout, Identity, NeverUseQP, LastUpdate, Secure) values(:NNTP, "
                                   ":DisplayName, 0, '', '', 119, 15, -1, 0, -1.0, 0)"));
        insert.Bind(QStringLiteral(":NNTP"), m_nntp);
        insert.Bind(QStringLiteral(":DisplayName"), m_nntp);
        insert.Exec();
        q.Reset();
        if (!select(q))
            throw StoreError(QStringLiteral("servers: the new row for %1 cannot be read back").arg(m_nntp));
    }
    m_id = q.AsInteger(QStringLiteral("ID"));
    m_displayName = q.AsString(QStringLiteral("DisplayName"));
    m_login = int(q.AsInteger(QStringLiteral("NNTPLogin")));
    m_username = q.AsString(QStringLiteral("NNTPUsername"));
    const QString stored = q.AsString(QStringLiteral("NNTPPassword"));
    m_port = int(q.AsInteger(QStringLiteral("NNTPPort")));
    m_timeout = int(q.AsInteger(QStringLiteral("NNTPTimeout")));
    m_identity = q.IsNull(QStringLiteral("Identity")) ? -1 : q.AsInteger(QStringLiteral("Identity"));
    m_neverUseQP = q.AsBoolean(QStringLiteral("NeverUseQP"));
    m_lastUpdate = q.IsNull(QStringLiteral("LastUpdate")) ? -1.0 : q.AsDateTime(QStringLiteral("LastUpdate"));
    m_secure = q.AsBoolean(QStringLiteral("Secure"));
    m_passwordStoredClear = !stored.isEmpty() && !IsProtectedSecret(stored);
    try {
        m_password = UnprotectSecret(stored);
    } catch (const SecretError &e) {
        // The key file is unfit: the account still loads, the user is asked
        // for the password again. The text names the key file, not a secret.
        LogException(QStringLiteral("Reading the password of an account: "), e);
        m_password.clear();
    }
}

void TServer::update(const char *column, const QVariant &value)
{
    UpdateColumn(kServers, column, m_id, value);
}

void TServer::SetDisplayName(const QString &value)
{
    if (value == m_displayName)
        return;
    update("DisplayName", value);
    m_displayName = value;
}

void TServer::SetNNTP(const QString &value)
{
    if (value == m_nntp)
        return;
    Query q(kServers, QStringLiteral("select count(*) from servers where NNTP = :Value"));
    q.Bind(QStringLiteral(":Value"), value);
    if (q.Scalar() > 0)
        return;
    update("NNTP", value);
    m_nntp = value;
}

void TServer::SetNNTPLogin(int value)
{
    if (value == m_login)
        return;
    update("NNTPLogin", value);
    m_login = value;
}

void TServer::SetNNTPUsername(const QString &value)
{
    if (value == m_username)
        return;
    update("NNTPUsername", value);
    m_username = value;
}

void TServer::SetNNTPPassword(const QString &value)
{
    // A password found stored in clear is written protected now even when
    // the value is the same.
    if (value == m_password && !m_passwordStoredClear)
        return;
    update("NNTPPassword", ProtectSecret(value));
    m_password = value;
    m_passwordStoredClear = false;
}

void TServer::SetNNTPPort(int value)
{
    if (value == m_port)
        return;
    update("NNTPPort", value);
    m_port = value;
}

void TServer::SetNNTPTimeout(int value)
{
    if (value == m_timeout)
        return;
    update("NNTPTimeout", value);
    m_timeout = value;
}

void TServer::SetIdentity(qint64 value)
{
    if (value == m_identity)
        return;
    update("Identity", value);
    m_identity = value;
}

void TServer::SetNeverUseQP(bool value)
{
    if (value == m_neverUseQP)
        return;
    update("NeverUseQP", value);
    m_neverUseQP = value;
}

void TServer::SetLastUpdate(double value)
{
    if (value == m_lastUpdate)
        return;
    update("LastUpdate", value);
    m_lastUpdate = value;
}

void TServer::SetSecure(bool value)
{
    update("Secure", value);
    m_secure = value;
}

QStringList TServer::GetGroupList() const
{
    Query q(kServers, QStringLiteral("select AllGroups from servers where ID = :ID"));
    q.Bind(QStringLiteral(":ID"), m_id);
    if (!q.Next() || q.IsNull(0))
        return {};
    return SplitLines(q.AsBytes(0));
}

void TServer::StartGroupListDownload(bool clearFirst)
{
    QStringList start = clearFirst ? QStringList() : GetGroupList();
    const TOnlineHooks &hooks = HooksOrNone(m_hooks);
    if (!hooks.startGroupListDownload)
        return;
    m_groupListRunning = true;
    const bool since = !start.isEmpty();
    hooks.startGroupListDownload(*this, std::move(start), since);
}

void TServer::GroupListDownloadFinished(bool terminated, const QString &errorText, const QStringList &list)
{
    if (!terminated && m_groupListRunning) {
        Query q(kServers, QStringLiteral("update servers set AllGroups = :Value where ID = :ID"));
        q.Bind(QStringLiteral(":Value"), JoinLines(list));
        q.Bind(QStringLiteral(":ID"), m_id);
        q.Exec();
    }
    if (!errorText.isEmpty()) {
        if (const TOnlineHooks &hooks = HooksOrNone(m_hooks); hooks.showError)
            hooks.showError(errorText);
    }
    m_groupListRunning = false;
    if (OnGroupListDone)
        OnGroupListDone();
}

void TServer::SetHooks(const TOnlineHooks *hooks)
{
    m_hooks = hooks;
    if (m_groups)
        m_groups->SetHooks(hooks);
}

void TServer::StopOnlineWork()
{
    const TOnlineHooks &hooks = HooksOrNone(m_hooks);
    if (m_groupListRunning && hooks.stopGroupListDownload)
        hooks.stopGroupListDownload(*this);
    if (!m_groups)
        return;
    for (int i = 0; i < m_groups->Count(); ++i)
        m_groups->Items(i)->StopOnlineWork();
}

void TServer::SyncGroups()
{
    if (!m_groups)
        return;
    for (int i = 0; i < m_groups->Count(); ++i)
        m_groups->Items(i)->SyncGroupThreads();
}

// ---------------------------------------------------------------------------
// TServers

TServers::TServers()
{
    Load();
}

TServers::~TServers()
{
    Clear();
}

void TServers::Clear()
{
    qDeleteAll(m_servers);
    m_servers.clear();
}

void TServers::Load()
{
    Clear();
    QStringList hosts;
    {
        Query q(kServers, QStringLiteral("select NNTP from servers order by ID"));
        while (q.Next())
            hosts.append(q.AsString(0));
    }
    for (const QString &host : std::as_const(hosts)) {
        // Two rows with one host name would make two objects of one row.
        if (host.isEmpty() || IndexOf(host) >= 0)
            continue;
        m_servers.append(withCountListener(new TServer(host, true)));
        m_servers.last()->SetHooks(m_hooks);
    }
    std::stable_sort(m_servers.begin(), m_servers.end(), [](const TServer *a, const TServer *b) {
        return a->DisplayName().compare(b->DisplayName(), Qt::CaseInsensitive) < 0;
    });
}

TServer *TServers::Items(int index) const
{
    if (index == -1)
        assertionFailed(QStringLiteral("-1 Passed as index to servers list"), "Servers", 381);
    return m_servers.at(index);
}

TServer *TServers::Find(const QString &host) const
{
    const int i = IndexOf(host);
    return i >= 0 ? m_servers.at(i) : nullptr;
}

TServer *TServers::FindChecked(const QString &host) const
{
    if (host.isEmpty())
        assertionFailed(QStringLiteral("Blank name passed as index to servers list"), "Servers", 349);
    return Find(host);
}

int TServers::IndexOf(const QString &host) const
{
    for (int i = 0; i < m_servers.size(); ++i) {
        if (m_servers.at(i)->NNTP() == host)
            return i;
    }
    return -1;
}

TServer *TServers::FindByID(qint64 id) const
{
    for (TServer *s : m_servers) {
        if (s->ID() == id)
            return s;
    }
    return nullptr;
}

TNewsgroup *TServers::FindGroupByID(qint64 groupId) const
{
    for (TServer *s : m_servers) {
        if (!s->Newsgroups())
            continue;
        if (TNewsgroup *g = s->Newsgroups()->FindByID(groupId))
            return g;
    }
    return nullptr;
}

TNewsMessage *TServers::FindByMessageID(const QString &messageId) const
{
    TNewsgroup *group = FindGroupByMessageID(messageId);
    return group ? group->Messages()->FindByMessageID(messageId.toUtf8()) : nullptr;
}

TNewsgroup *TServers::FindGroupByMessageID(const QString &messageId) const
{
    const QByteArray key = messageId.toUtf8();
    for (TServer *s : m_servers) {
        TNewsgroups *groups = s->Newsgroups();
        for (int i = 0; groups && i < groups->Count(); ++i) {
            if (groups->Items(i)->Messages()->FindByMessageID(key))
                return groups->Items(i);
        }
    }
    return nullptr;
}

TServer *TServers::Add(const QString &host)
{
    auto server = std::make_unique<TServer>(host, true);
    if (TServer *listed = Find(host))
        return listed;
    server->SetHooks(m_hooks);
    m_servers.append(withCountListener(server.get()));
    return server.release();
}

void TServers::SetCountListener(TUnreadCountListener *listener)
{
    m_countListener = listener;
    for (TServer *server : std::as_const(m_servers))
        withCountListener(server);
}

TServer *TServers::withCountListener(TServer *server)
{
    if (TNewsgroups *groups = server->Newsgroups())
        groups->SetCountListener(m_countListener);
    return server;
}

void TServers::SetHooks(const TOnlineHooks *hooks)
{
    m_hooks = hooks;
    for (TServer *server : std::as_const(m_servers))
        server->SetHooks(hooks);
}

bool TServers::Delete(TServer *server)
{
    if (!server)
        assertionFailed(QStringLiteral("Cannot delete a NULL server"), "Servers", 202);
    try {
        if (TNewsgroups *groups = server->Newsgroups()) {
            for (int i = groups->Count() - 1; i >= 0; --i)
                groups->Delete(groups->Items(i)->GroupName());
        }
        Query q(kServers, QStringLiteral("delete from servers where ID = :ID"));
        q.Bind(QStringLiteral(":ID"), server->ID());
        q.Exec();
        RemoveAccountCertificate(server->ID());
        const int i = IndexOf(server->NNTP());
        if (i >= 0)
            delete m_servers.takeAt(i);
        return true;
    } catch (const std::exception &e) {
        LogException(QStringLiteral("Deleting a server: "), e);
        return false;
    }
}

} // namespace vantor
