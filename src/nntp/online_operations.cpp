#include "nntp/online_operations.h"

#include "base/log.h"
#include "model/news_messages.h"
#include "model/newsgroups.h"
#include "model/online_hooks.h"
#include "model/servers.h"
#include "nntp/get_groups.h"
#include "nntp/get_headers.h"
#include "nntp/retrieve_marked.h"
#include "store/settings.h"

#include <QHash>

namespace vantor {

namespace {

// Every map belongs to the user-interface thread. Header downloads are kept
// by group ID while they run: the worker never sees the group, and its end
// touches the group only while it still exists.
QHash<qint64, TGetHeaders *> g_headers;
QHash<qint64, TRetrieveMarked *> g_marked;     // by group ID
QHash<qint64, TGetGroups *> g_groupLists;      // by server ID
QHash<qint64, TMarkedResult> g_markedResults;  // by group ID

// The header download is done and no filter pass takes over: finish the
// queue item here (error text to the error log, counts, notice).
void completeWithoutFilterPass(TNewsgroup &group, const THeaderDownloadResult &result)
{
    if (!result.errorText.isEmpty())
        AddError(result.errorText);
    // New rows join a list that is already in memory, as the filter pass
    // would load them.
    if (group.Messages()->IsLoaded())
        group.LoadMessages();
    group.ResetCounts();
    const int newUnread = group.UnreadCount() - group.UnreadBeforeDownload();
    group.ClearHeaderDownload();
    TOnlineHooks &hooks = OnlineHooks();
    if (hooks.queueItemComplete)
        hooks.queueItemComplete(QueueItemKind::Headers, newUnread, group.DisplayName());
}

void startHeaderDownload(TNewsgroup &group, std::unique_ptr<TServer> server)
{
    auto *worker = new TGetHeaders(group, std::move(server), Settings().DownloadHeaderCount());
    const qint64 groupId = group.ID();
    const QString name = group.DisplayName();
    g_headers.insert(groupId, worker);
    worker->SetEndHandler([worker, g = &group, alive = group.Alive(), groupId, name] {
        if (g_headers.value(groupId) == worker)
            g_headers.remove(groupId);
        const THeaderDownloadResult result = worker->Result();
        delete worker;
        TNewsgroup *group = alive.expired() ? nullptr : g;
        if (!group) {
            // Unsubscribed while it ran: its queue item still ends.
            if (!result.errorText.isEmpty())
                AddError(result.errorText);
            if (TOnlineHooks &hooks = OnlineHooks(); hooks.queueItemComplete)
                hooks.queueItemComplete(QueueItemKind::Headers, 0, name);
            return;
        }
        group->HeaderDownloadFinished(result);
        if (!OnlineHooks().startFilterPass)
            completeWithoutFilterPass(*group, result);
    });
    worker->Launch();
}

void stopHeaderDownload(TNewsgroup &group)
{
    if (TGetHeaders *worker = g_headers.value(group.ID())) {
        worker->AbortSocket();
        worker->RequestTerminate();
    }
}

void startMarkedDownload(TNewsMessages &list, QList<TNewsMessage *> work, std::unique_ptr<TServer> server)
{
    TNewsgroup *group = list.Group();
    auto *worker = new TRetrieveMarked(group, std::move(work), std::move(server));
    const qint64 groupId = list.GroupID();
    g_marked.insert(groupId, worker);
    std::weak_ptr<const void> alive = group ? group->Alive() : std::weak_ptr<const void>();
    worker->SetEndHandler([l = &list, alive, groupId, worker] {
        if (g_marked.value(groupId) == worker)
            g_marked.remove(groupId);
        g_markedResults.insert(groupId, {worker->DownloadedCount(), worker->FailedCount()});
        if (!alive.expired())
            l->MarkedDownloadFinished(worker->Work(), worker->ErrorText());
        else if (TOnlineHooks &hooks = OnlineHooks(); hooks.queueItemComplete)
            hooks.queueItemComplete(QueueItemKind::Marked, 0, QString());
        delete worker; // frees the work copies
    });
    worker->Launch();
}

void stopMarkedDownload(TNewsMessages &list)
{
    if (TRetrieveMarked *worker = g_marked.value(list.GroupID())) {
        // Closing the socket too: the article in hand fails at once instead
        // of after the session time-out, and the loop stops.
        worker->AbortSocket();
        worker->RequestTerminate();
        for (TNewsMessage *m : worker->Work())
            m->SetAbortDownload(true);
    }
}

void startGroupListDownload(TServer &server, QStringList list, bool sinceLastUpdate)
{
    auto *worker = new TGetGroups(server, std::move(list), sinceLastUpdate);
    const qint64 serverId = server.ID();
    g_groupLists.insert(serverId, worker);
    worker->SetEndHandler([s = &server, alive = server.Alive(), serverId, worker] {
        if (g_groupLists.value(serverId) == worker)
            g_groupLists.remove(serverId);
        const bool terminated = worker->TerminateRequested();
        const double lastUpdate = worker->NewLastUpdate();
        const QString error = worker->ErrorText();
        const QStringList groups = worker->List();
        delete worker;
        if (alive.expired())
            return;
        if (lastUpdate >= 0.0)
            s->SetLastUpdate(lastUpdate);
        s->GroupListDownloadFinished(terminated, error, groups);
    });
    worker->Launch();
}

void stopGroupListDownload(TServer &server)
{
    if (TGetGroups *worker = g_groupLists.value(server.ID())) {
        worker->AbortSocket();
        worker->RequestTerminate();
    }
}

} // namespace

void InstallOnlineOperations()
{
    TOnlineEvents::Instance();
    TOnlineHooks &hooks = OnlineHooks();
    hooks.startHeaderDownload = startHeaderDownload;
    hooks.stopHeaderDownload = stopHeaderDownload;
    hooks.startMarkedDownload = startMarkedDownload;
    hooks.stopMarkedDownload = stopMarkedDownload;
    hooks.startGroupListDownload = startGroupListDownload;
    hooks.stopGroupListDownload = stopGroupListDownload;
}

TGetHeaders *HeaderDownloadOf(const TNewsgroup &group)
{
    return g_headers.value(group.ID());
}

TRetrieveMarked *MarkedDownloadOf(const TNewsMessages &list)
{
    return g_marked.value(list.GroupID());
}

TGetGroups *GroupListDownloadOf(const TServer &server)
{
    return g_groupLists.value(server.ID());
}

int RunningOnlineWorkers()
{
    return int(g_headers.size() + g_marked.size() + g_groupLists.size());
}

TMarkedResult LastMarkedResult(const TNewsMessages &list)
{
    return g_markedResults.value(list.GroupID());
}

} // namespace vantor
