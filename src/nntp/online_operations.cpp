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

// Every map belongs to the user-interface thread.
QHash<const TNewsgroup *, TGetHeaders *> g_headers;
QHash<const TNewsMessages *, TRetrieveMarked *> g_marked;
QHash<const TServer *, TGetGroups *> g_groupLists;
QHash<const TNewsMessages *, TMarkedResult> g_markedResults;

// The header download is done and no filter pass takes over: finish the
// queue item here (error text to the error log, counts, notice).
void completeWithoutFilterPass(TNewsgroup &group)
{
    TGetHeaders *worker = g_headers.value(&group);
    if (worker && !worker->ErrorText().isEmpty())
        AddError(worker->ErrorText());
    // New rows join a list that is already in memory, as the filter pass
    // would load them.
    if (group.Messages()->IsLoaded())
        group.LoadMessages();
    group.ResetCounts();
    const int newUnread = group.UnreadCount() - group.UnreadBeforeDownload();
    ReleaseHeaderDownload(group);
    TOnlineHooks &hooks = OnlineHooks();
    if (hooks.queueItemComplete)
        hooks.queueItemComplete(QueueItemKind::Headers, newUnread, group.DisplayName());
}

void startHeaderDownload(TNewsgroup &group, std::unique_ptr<TServer> server)
{
    // A finished download whose lists were never claimed goes first.
    if (TGetHeaders *old = g_headers.take(&group))
        delete old;
    auto *worker = new TGetHeaders(group, std::move(server), Settings().DownloadHeaderCount());
    worker->StartNumberCallback = [&group](qint64 first) { group.SetServerStartNumber(first); };
    g_headers.insert(&group, worker);
    worker->SetEndHandler([&group] {
        group.HeaderDownloadFinished();
        if (!OnlineHooks().startFilterPass)
            completeWithoutFilterPass(group);
    });
    worker->Launch();
}

void stopHeaderDownload(TNewsgroup &group)
{
    if (TGetHeaders *worker = g_headers.value(&group)) {
        worker->AbortSocket();
        worker->RequestTerminate();
    }
    WaitWithEvents([&group] { return !group.HeaderDownloadRunning(); });
}

void startMarkedDownload(TNewsMessages &list, QList<TNewsMessage *> work, std::unique_ptr<TServer> server)
{
    auto *worker = new TRetrieveMarked(list.Group(), std::move(work), std::move(server));
    g_marked.insert(&list, worker);
    worker->SetEndHandler([&list, worker] {
        g_marked.remove(&list);
        g_markedResults.insert(&list, {worker->DownloadedCount(), worker->FailedCount()});
        list.MarkedDownloadFinished(worker->Work(), worker->ErrorText());
        delete worker; // frees the work copies
    });
    worker->Launch();
}

void stopMarkedDownload(TNewsMessages &list)
{
    if (TRetrieveMarked *worker = g_marked.value(&list)) {
        // Closing the socket too: the article in hand fails at once instead
        // of after the session time-out, and the loop stops.
        worker->AbortSocket();
        worker->RequestTerminate();
        for (TNewsMessage *m : worker->Work())
            m->SetAbortDownload(true);
    }
    WaitWithEvents([&list] { return !list.MarkedDownloadRunning(); });
}

void startGroupListDownload(TServer &server, QStringList *list, bool sinceLastUpdate)
{
    auto *worker = new TGetGroups(server, list, sinceLastUpdate);
    g_groupLists.insert(&server, worker);
    worker->SetEndHandler([&server, worker] {
        g_groupLists.remove(&server);
        const bool terminated = worker->TerminateRequested();
        if (worker->NewLastUpdate() >= 0.0)
            server.SetLastUpdate(worker->NewLastUpdate());
        const QString error = worker->ErrorText();
        delete worker;
        server.GroupListDownloadFinished(terminated, error);
    });
    worker->Launch();
}

void stopGroupListDownload(TServer &server)
{
    if (TGetGroups *worker = g_groupLists.value(&server)) {
        worker->AbortSocket();
        worker->RequestTerminate();
    }
    WaitWithEvents([&server] { return !server.GroupListDownloadRunning(); });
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
    return g_headers.value(&group);
}

void ReleaseHeaderDownload(TNewsgroup &group)
{
    delete g_headers.take(&group);
    group.ClearHeaderDownload();
}

TRetrieveMarked *MarkedDownloadOf(const TNewsMessages &list)
{
    return g_marked.value(&list);
}

TGetGroups *GroupListDownloadOf(const TServer &server)
{
    return g_groupLists.value(&server);
}

int RunningOnlineWorkers()
{
    int n = int(g_marked.size() + g_groupLists.size());
    for (TGetHeaders *w : std::as_const(g_headers))
        n += w->Ended() ? 0 : 1;
    return n;
}

TMarkedResult LastMarkedResult(const TNewsMessages &list)
{
    return g_markedResults.value(&list);
}

} // namespace vantor
