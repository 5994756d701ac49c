/*
 * Starts and tracks the NNTP worker threads behind the model's online hooks. Install points each
 * start and stop hook at this object. Each start method creates a worker, stores it in a hash
 * keyed by group or server ID, attaches an end handler and launches it with the shared events and
 * index queue. The end handler runs queued on this object's thread: it removes the hash entry only
 * if it still maps to that same worker, copies the results out, frees the worker, and touches the
 * group, list or server only while its Alive token has not expired. Stop methods only signal the
 * worker; its entry leaves the hash when its end handler runs.
 */
#include "nntp/online_operations.h"

#include "base/log.h"
#include "model/news_messages.h"
#include "model/newsgroups.h"
#include "model/servers.h"
#include "nntp/get_groups.h"
#include "nntp/get_headers.h"
#include "nntp/retrieve_marked.h"
#include "store/settings.h"

namespace vantor {

namespace {

// The destructor uses this for each kind. Every worker of the hash is signalled and has its socket
// aborted before any is deleted, so all of them start winding down at once. The worker's
// destructor then waits for each thread in turn.
template <typename Worker>
void stopAndFree(QHash<qint64, Worker *> &workers)
{
    for (Worker *worker : std::as_const(workers)) {
        worker->RequestTerminate();
        worker->AbortSocket();
    }
    // The end handlers were queued to this object: they go with it.
    qDeleteAll(workers);
    workers.clear();
}

} // namespace

TOnlineOperations::TOnlineOperations(TOnlineEvents *events, SearchIndexQueueFn indexQueue, QObject *parent)
    : QObject(parent), m_events(events), m_indexQueue(std::move(indexQueue))
{
}

// The kinds are freed one after another. Within a kind, all workers are signalled before the first
// wait, so their shutdowns overlap.
TOnlineOperations::~TOnlineOperations()
{
    stopAndFree(m_headers);
    stopAndFree(m_marked);
    stopAndFree(m_groupLists);
}

void TOnlineOperations::Install(TOnlineHooks &hooks)
{
    // Kept so that queueItemComplete and the filter-pass check can reach the hooks later.
    m_hooks = &hooks;
    // Each lambda captures this, so the hooks must not be called once this object is gone. The
    // server's unique_ptr passes on to the worker.
    hooks.startHeaderDownload = [this](TNewsgroup &group, std::unique_ptr<TServer> server) {
        startHeaderDownload(group, std::move(server));
    };
    hooks.stopHeaderDownload = [this](TNewsgroup &group) { stopHeaderDownload(group); };
    hooks.startMarkedDownload = [this](TNewsMessages &list, QList<TNewsMessage *> work, std::unique_ptr<TServer> server) {
        startMarkedDownload(list, std::move(work), std::move(server));
    };
    hooks.stopMarkedDownload = [this](TNewsMessages &list) { stopMarkedDownload(list); };
    hooks.startGroupListDownload = [this](TServer &server, QStringList list, bool sinceLastUpdate) {
        startGroupListDownload(server, std::move(list), sinceLastUpdate);
    };
    hooks.stopGroupListDownload = [this](TServer &server) { stopGroupListDownload(server); };
}

// Events and index queue are set before the thread starts. Launch(this) delivers the worker's end
// to this object's thread.
void TOnlineOperations::launch(TOnlineWorker &worker)
{
    worker.SetEvents(m_events);
    worker.SetIndexQueue(m_indexQueue);
    worker.Launch(this);
}

// Does nothing when no hooks are installed or the queue hook is empty.
void TOnlineOperations::queueItemComplete(QueueItemKind kind, int newUnread, const QString &groupName)
{
    if (m_hooks && m_hooks->queueItemComplete)
        m_hooks->queueItemComplete(kind, newUnread, groupName);
}

// The header download is done and no filter pass takes over: finish the
// queue item here (error text to the error log, counts, notice).
void TOnlineOperations::completeWithoutFilterPass(TNewsgroup &group, const THeaderDownloadResult &result)
{
    if (!result.errorText.isEmpty())
        AddError(result.errorText);
    // New rows join a list that is already in memory, as the filter pass
    // would load them.
    if (group.Messages()->IsLoaded())
        group.LoadMessages();
    // The counts are reset before the difference is taken. Example: 12 unread before the download
    // and 20 after ResetCounts gives newUnread 8.
    group.ResetCounts();
    const int newUnread = group.UnreadCount() - group.UnreadBeforeDownload();
    // The download state is cleared only after the count is read; the queue hears of the item
    // last.
    group.ClearHeaderDownload();
    queueItemComplete(QueueItemKind::Headers, newUnread, group.DisplayName());
}

void TOnlineOperations::startHeaderDownload(TNewsgroup &group, std::unique_ptr<TServer> server)
{
    // The header count setting is read once, at start.
    auto *worker = new TGetHeaders(group, std::move(server), Settings().DownloadHeaderCount());
    // ID and name are copied now because the group may be gone when the end handler runs.
    const qint64 groupId = group.ID();
    const QString name = group.DisplayName();
    // A second download for the same group replaces this entry. The older worker's end handler
    // then leaves the newer entry alone.
    m_headers.insert(groupId, worker);
    // g is dereferenced only after the alive token is checked.
    worker->SetEndHandler([this, worker, g = &group, alive = group.Alive(), groupId, name] {
        if (m_headers.value(groupId) == worker)
            m_headers.remove(groupId);
        // The result is copied out because the worker is freed on the next line.
        const THeaderDownloadResult result = worker->Result();
        delete worker;
        TNewsgroup *group = alive.expired() ? nullptr : g;
        if (!group) {
            // Unsubscribed while it ran: its queue item still ends.
            if (!result.errorText.isEmpty())
                AddError(result.errorText);
            queueItemComplete(QueueItemKind::Headers, 0, name);
            return;
        }
        group->HeaderDownloadFinished(result);
        // With a filter-pass hook installed, the item is not completed here.
        if (!m_hooks || !m_hooks->startFilterPass)
            completeWithoutFilterPass(*group, result);
    });
    launch(*worker);
}

// The entry stays in m_headers until the end handler runs, so HeaderDownloadOf still returns this
// worker meanwhile.
void TOnlineOperations::stopHeaderDownload(TNewsgroup &group)
{
    if (TGetHeaders *worker = m_headers.value(group.ID())) {
        worker->AbortSocket();
        worker->RequestTerminate();
    }
}

void TOnlineOperations::startMarkedDownload(TNewsMessages &list, QList<TNewsMessage *> work,
                                            std::unique_ptr<TServer> server)
{
    TNewsgroup *group = list.Group();
    // The list's group may be null. The worker is made either way and keyed by the list's group
    // ID.
    auto *worker = new TRetrieveMarked(group, std::move(work), std::move(server));
    const qint64 groupId = list.GroupID();
    m_marked.insert(groupId, worker);
    // Without a group the token is empty and counts as expired. The end handler then only
    // completes the queue item.
    std::weak_ptr<const void> alive = group ? group->Alive() : std::weak_ptr<const void>();
    worker->SetEndHandler([this, l = &list, alive, groupId, worker] {
        if (m_marked.value(groupId) == worker)
            m_marked.remove(groupId);
        // Stored even when the group is gone; it overwrites the group's previous result.
        m_markedResults.insert(groupId, {worker->DownloadedCount(), worker->FailedCount()});
        // This runs before the worker is deleted, so the work copies handed to the list are still
        // valid during the call.
        if (!alive.expired())
            l->MarkedDownloadFinished(worker->Work(), worker->ErrorText());
        else
            queueItemComplete(QueueItemKind::Marked, 0, QString());
        delete worker; // frees the work copies
    });
    launch(*worker);
}

void TOnlineOperations::stopMarkedDownload(TNewsMessages &list)
{
    if (TRetrieveMarked *worker = m_marked.value(list.GroupID())) {
        // Closing the socket too: the article in hand fails at once instead
        // of after the session time-out, and the loop stops.
        worker->AbortSocket();
        worker->RequestTerminate();
        // Every message handed to the worker is flagged as well.
        for (TNewsMessage *m : worker->Work())
            m->SetAbortDownload(true);
    }
}

void TOnlineOperations::startGroupListDownload(TServer &server, QStringList list, bool sinceLastUpdate)
{
    auto *worker = new TGetGroups(server, std::move(list), sinceLastUpdate);
    const qint64 serverId = server.ID();
    m_groupLists.insert(serverId, worker);
    // All results are copied out before the worker is freed.
    worker->SetEndHandler([this, s = &server, alive = server.Alive(), serverId, worker] {
        if (m_groupLists.value(serverId) == worker)
            m_groupLists.remove(serverId);
        const bool terminated = worker->TerminateRequested();
        const double lastUpdate = worker->NewLastUpdate();
        const QString error = worker->ErrorText();
        const QStringList groups = worker->List();
        delete worker;
        // If the server was removed while the list downloaded, the results are dropped.
        if (alive.expired())
            return;
        // A negative value leaves the server's last-update time unchanged.
        if (lastUpdate >= 0.0)
            s->SetLastUpdate(lastUpdate);
        s->GroupListDownloadFinished(terminated, error, groups);
    });
    launch(*worker);
}

void TOnlineOperations::stopGroupListDownload(TServer &server)
{
    if (TGetGroups *worker = m_groupLists.value(server.ID())) {
        worker->AbortSocket();
        worker->RequestTerminate();
    }
}

// Each of these returns null once the worker's end handler has removed its entry.
TGetHeaders *TOnlineOperations::HeaderDownloadOf(const TNewsgroup &group) const
{
    return m_headers.value(group.ID());
}

TRetrieveMarked *TOnlineOperations::MarkedDownloadOf(const TNewsMessages &list) const
{
    return m_marked.value(list.GroupID());
}

TGetGroups *TOnlineOperations::GroupListDownloadOf(const TServer &server) const
{
    return m_groupLists.value(server.ID());
}

// Counts hash entries. A worker whose thread has finished, but whose queued end handler has not
// yet run, still counts.
int TOnlineOperations::Running() const
{
    return int(m_headers.size() + m_marked.size() + m_groupLists.size());
}

// A group with no ended marked download gets {0, 0}.
TMarkedResult TOnlineOperations::LastMarkedResult(const TNewsMessages &list) const
{
    return m_markedResults.value(list.GroupID());
}

} // namespace vantor
