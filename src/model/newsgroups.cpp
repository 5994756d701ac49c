#include "model/newsgroups.h"

#include "base/assertion.h"
#include "base/log.h"
#include "model/online_hooks.h"
#include "model/servers.h"
#include "store/database.h"
#include "store/settings.h"

#include <algorithm>

namespace vantor {

namespace {
const QString kGroups = QStringLiteral("newsgroups");

void updateGroup(const char *column, qint64 id, const QVariant &value)
{
    UpdateColumn(kGroups, column, id, value);
}

int countQuery(const QString &sql, qint64 groupId, bool withWatch)
{
    Query q(QStringLiteral("newsmessages"), sql);
    q.Bind(QStringLiteral(":id"), groupId);
    q.Bind(QStringLiteral(":read"), false);
    if (withWatch)
        q.Bind(QStringLiteral(":watch"), 1);
    return int(q.Scalar());
}
} // namespace

// ---------------------------------------------------------------------------
// TNewsgroup

TNewsgroup::TNewsgroup(qint64 id, const RowValues &row, qint64 serverId)
    : m_id(id),
      m_serverId(serverId),
      m_groupName(row.AsString(QStringLiteral("GroupName")).trimmed()),
      m_displayName(row.AsString(QStringLiteral("DisplayName"))),
      m_lastMessage(row.IsNull(QStringLiteral("LastMessage")) ? -1 : row.AsInteger(QStringLiteral("LastMessage"))),
      m_doPurge(int(row.AsInteger(QStringLiteral("DoPurge")))),
      m_purgeDays(int(row.AsInteger(QStringLiteral("PurgeDays")))),
      m_isBinaries(IsBinariesName(m_groupName)),
      m_messages(std::make_unique<TNewsMessages>(id, this))
{
    m_messages->AddListener(&m_countFollower);
    UnreadCount();
}

TNewsgroup::~TNewsgroup()
{
    m_messages->RemoveListener(&m_countFollower);
    // The views point into the message list.
    m_views.reset();
}

void TNewsgroup::announceCounts()
{
    if (TUnreadCountListener *listener = m_owner ? m_owner->CountListener() : nullptr) {
        listener->GroupUnreadCountChanged(m_id, m_serverId);
        listener->ServerUnreadCountChanged(m_serverId);
    }
}

bool TNewsgroup::IsBinariesName(const QString &groupName)
{
    return groupName.contains(QLatin1String("binaries"), Qt::CaseInsensitive);
}

int TNewsgroup::UnreadCount()
{
    if (m_messages->IsLoaded()) {
        int count = 0;
        for (const TNewsMessage *m : m_messages->Messages())
            count += m->Read() ? 0 : 1;
        return count;
    }
    if (m_unreadCache == -1) {
        m_unreadCache = countQuery(
            QStringLiteral("select count(*) from newsmessages where GroupID = :id and Read = :read"), m_id, false);
    }
    return m_unreadCache;
}

int TNewsgroup::WatchedUnreadCount()
{
    if (m_messages->IsLoaded()) {
        int count = 0;
        for (const TNewsMessage *m : m_messages->Messages())
            count += (!m->Read() && m->Watched()) ? 1 : 0;
        return count;
    }
    if (m_watchedUnreadCache == -1) {
        m_watchedUnreadCache = countQuery(
            QStringLiteral("select count(*) from newsmessages where GroupID = :id and Read = :read and Watch = :watch"),
            m_id, true);
    }
    return m_watchedUnreadCache;
}

int TNewsgroup::ReadCount() const
{
    int count = 0;
    for (const TNewsMessage *m : m_messages->Messages())
        count += m->Read() ? 1 : 0;
    return count;
}

void TNewsgroup::ResetCounts()
{
    m_unreadCache = -1;
    m_watchedUnreadCache = -1;
    announceCounts();
}

void TNewsgroup::MarkAll(bool read)
{
    m_unreadCache = -1;
    m_watchedUnreadCache = -1;
    // Views repaint every row; the counts follow from the list's notice, or
    // from here when nothing is loaded.
    if (m_messages->IsLoaded())
        m_messages->SetAllReadInMemory(read);
    else
        announceCounts();
    Query q(QStringLiteral("newsmessages"), QStringLiteral("update newsmessages\n"
                                                           "set read = :Read\n"
                                                           "where GroupID = :GroupID"));
    q.Bind(QStringLiteral(":Read"), read);
    q.Bind(QStringLiteral(":GroupID"), m_id);
    q.Exec();
    UnreadCount();
}

void TNewsgroup::LoadMessages()
{
    m_messages->Load();
}

void TNewsgroup::Unload()
{
    if (!m_messages->IsLoaded())
        return;
    QMutexLocker locker(&m_messages->Lock());
    m_messages->Clear();
    m_unreadCache = -1;
    m_watchedUnreadCache = -1;
}

void TNewsgroup::SetDisplayName(const QString &value)
{
    updateGroup("DisplayName", m_id, value);
    m_displayName = value;
}

void TNewsgroup::SetDoPurge(int value)
{
    updateGroup("DoPurge", m_id, value);
    m_doPurge = value;
}

void TNewsgroup::SetLastMessage(qint64 value)
{
    updateGroup("LastMessage", m_id, value);
    m_lastMessage = value;
}

void TNewsgroup::SetPurgeDays(int value)
{
    updateGroup("PurgeDays", m_id, value);
    m_purgeDays = value;
}

QString TNewsgroup::hostName() const
{
    Query q(QStringLiteral("servers"), QStringLiteral("select NNTP from servers where ID = :ID"));
    q.Bind(QStringLiteral(":ID"), m_serverId);
    return q.Next() ? q.AsString(0).trimmed() : QString();
}

void TNewsgroup::StartHeaderDownload()
{
    m_serverStartNumber = -1;
    const QString host = hostName();
    m_unreadBeforeDownload = UnreadCount();
    auto server = std::make_unique<TServer>(host, false);
    const TOnlineHooks &hooks = HooksOrNone(m_hooks);
    if (!hooks.startHeaderDownload)
        return;
    m_headerDownloadRunning = true;
    hooks.startHeaderDownload(*this, std::move(server));
}

void TNewsgroup::HeaderDownloadFinished(const THeaderDownloadResult &result)
{
    m_serverStartNumber = result.serverStartNumber;
    if (result.lastMessage != -1)
        SetLastMessage(result.lastMessage);
    if (m_doPurge == PurgeMode::GoneFromServer && ServerStartNumber() != -1)
        PurgeBelowServerStart();
    const TOnlineHooks &hooks = HooksOrNone(m_hooks);
    if (hooks.startFilterPass) {
        hooks.startFilterPass(*this, result);
    } else {
        m_headerDownloadRunning = false;
        // The new rows are counted from the table again.
        ResetCounts();
    }
}

void TNewsgroup::PurgeBelowServerStart()
{
    m_messages->PurgeBelow(ServerStartNumber());
}

void TNewsgroup::StartMarkedDownload()
{
    const TOnlineHooks &hooks = HooksOrNone(m_hooks);
    if (m_messages->MarkedCount() == 0) {
        if (hooks.queueItemComplete)
            hooks.queueItemComplete(QueueItemKind::Marked, 0, m_displayName);
        return;
    }
    m_messages->StartMarkedDownload(std::make_unique<TServer>(hostName(), false), this);
}

void TNewsgroup::StopOnlineWork()
{
    const TOnlineHooks &hooks = HooksOrNone(m_hooks);
    if (m_headerDownloadRunning && hooks.stopHeaderDownload)
        hooks.stopHeaderDownload(*this);
    m_messages->StopMarkedDownload();
}

void TNewsgroup::SyncGroupThreads()
{
    LoadMessages();
    if (const TOnlineHooks &hooks = HooksOrNone(m_hooks); hooks.syncGroupThreads)
        hooks.syncGroupThreads(*this);
    if (Settings().PurgeHeaders())
        Unload();
}

// ---------------------------------------------------------------------------
// TNewsgroups

TNewsgroups::TNewsgroups(qint64 serverId) : m_serverId(serverId)
{
    Load();
}

TNewsgroups::~TNewsgroups()
{
    Clear();
}

void TNewsgroups::Clear()
{
    qDeleteAll(m_groups);
    m_groups.clear();
}

void TNewsgroups::Load()
{
    Clear();
    Query q(kGroups, QStringLiteral("select * from newsgroups where ServerID = :ServerID"));
    q.Bind(QStringLiteral(":ServerID"), m_serverId);
    while (q.Next())
        adopt(new TNewsgroup(q.AsInteger(QStringLiteral("ID")), q, m_serverId));
    std::stable_sort(m_groups.begin(), m_groups.end(), [](const TNewsgroup *a, const TNewsgroup *b) {
        return a->DisplayName().compare(b->DisplayName(), Qt::CaseInsensitive) < 0;
    });
}

TNewsgroup *TNewsgroups::Find(const QString &groupName) const
{
    if (groupName.isEmpty())
        assertionFailed(QStringLiteral("Blank name passed as index to groups list"), "Groups", 199);
    const int i = IndexOf(groupName);
    return i >= 0 ? m_groups.at(i) : nullptr;
}

TNewsgroup *TNewsgroups::FindByID(qint64 id) const
{
    for (TNewsgroup *g : m_groups) {
        if (g->ID() == id)
            return g;
    }
    return nullptr;
}

int TNewsgroups::IndexOf(const QString &groupName) const
{
    for (int i = 0; i < m_groups.size(); ++i) {
        if (m_groups.at(i)->GroupName() == groupName)
            return i;
    }
    return -1;
}

TNewsgroup *TNewsgroups::Add(const QString &groupName)
{
    if (TNewsgroup *listed = m_groups.value(IndexOf(groupName), nullptr))
        return listed;
    qint64 id = 0;
    {
        Query q(kGroups, QStringLiteral("insert into newsgroups(ServerID, GroupName, DisplayName, LastMessage, DoPurge, "
                                        "PurgeDays, Identity) values(:ServerID, :GroupName, :DisplayName, -1, 2, 30, -1)"));
        q.Bind(QStringLiteral(":ServerID"), m_serverId);
        q.Bind(QStringLiteral(":GroupName"), groupName);
        q.Bind(QStringLiteral(":DisplayName"), groupName);
        q.Exec();
        id = q.LastInsertId();
    }
    Query q(kGroups, QStringLiteral("select * from newsgroups where ID = :ID"));
    q.Bind(QStringLiteral(":ID"), id);
    if (!q.Next())
        return nullptr;
    return adopt(new TNewsgroup(id, q, m_serverId));
}

TNewsgroup *TNewsgroups::adopt(TNewsgroup *group)
{
    group->m_owner = this;
    group->SetHooks(m_hooks);
    m_groups.append(group);
    return group;
}

void TNewsgroups::SetHooks(const TOnlineHooks *hooks)
{
    m_hooks = hooks;
    for (TNewsgroup *group : std::as_const(m_groups))
        group->SetHooks(hooks);
}

bool TNewsgroups::Delete(const QString &groupName)
{
    const int i = IndexOf(groupName);
    if (i < 0)
        return false;
    TNewsgroup *group = m_groups.takeAt(i);
    const qint64 id = group->ID();
    // Its downloads hold copies, not the group: they are asked to stop, and
    // their ends find the group gone.
    try {
        group->StopOnlineWork();
    } catch (const std::exception &e) {
        LogException(QStringLiteral("Stopping the work of a deleted group"), e);
    }
    delete group;
    const struct {
        const char *table;
        const char *sql;
    } steps[] = {{"newsgroups", "delete from newsgroups where ID = :ID"},
                 {"newsmessages", "delete from newsmessages where GroupID = :ID"},
                 {"views", "delete from views where GroupID = :ID"}};
    for (const auto &step : steps) {
        Query q(QLatin1String(step.table), QLatin1String(step.sql));
        q.Bind(QStringLiteral(":ID"), id);
        q.Exec();
    }
    return true;
}

int TNewsgroups::UnreadTotal()
{
    int total = 0;
    for (TNewsgroup *g : m_groups)
        total += g->UnreadCount();
    return total;
}

int TNewsgroups::WatchedUnreadTotal()
{
    int total = 0;
    for (TNewsgroup *g : m_groups)
        total += g->WatchedUnreadCount();
    return total;
}

} // namespace vantor
