/*
 * Keeps the waiting and running online operations and drives them from a single-shot 500 ms timer
 * that is restarted after each tick. Commands append items. Each tick first drops waiting items
 * whose group has been deleted, then starts the first waiting item of each kind that has none
 * running, so one header download and one marked download can run side by side. The operations
 * report their end through the queueItemComplete hook set by InstallHooks, which posts a queued
 * HandleQueueItemComplete; that call removes the running item of the kind and raises the notices.
 * An item whose start fails is completed the same queued way, so the next item of its kind can
 * start.
 */
#include "nntp/online_queue.h"

#include "base/lang.h"
#include "base/log.h"
#include "model/found_messages.h"
#include "model/newsgroups.h"
#include "model/online_hooks.h"
#include "model/servers.h"
#include "nntp/get_headers.h"
#include "nntp/online_operations.h"
#include "store/data_module.h"
#include "store/settings.h"

#include <QPointer>

namespace vantor {

namespace {

// Takes a text of the Main section and puts the group's display name in place of %%GROUPNAME%%.
QString mainText(const char *key, const char *defaultText, const TNewsgroup &group)
{
    return ReplacePlaceholder(LangString(QStringLiteral("Main"), QLatin1String(key), QLatin1String(defaultText)),
                              QStringLiteral("%%GROUPNAME%%"), group.DisplayName());
}

constexpr int kTimerMs = 500;

} // namespace

// m_lastAuto starts at construction, so the first automatic header download waits the full delay.
TOnlineQueue::TOnlineQueue(TServers *servers, QObject *parent)
    : QObject(parent), m_servers(servers), m_lastAuto(QDateTime::currentDateTime())
{
    m_timer.setInterval(kTimerMs);
    // Single-shot: onTimer restarts the timer only after Tick returns.
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, &TOnlineQueue::onTimer);
}

// The queue owns its items. Deleting them leaves their groups alone.
TOnlineQueue::~TOnlineQueue()
{
    qDeleteAll(m_items);
}

void TOnlineQueue::notify(Change change)
{
    Q_EMIT Changed(int(change));
}

TQueueItem *TOnlineQueue::Add(const QString &title, const QString &hint, QueueItemKind kind, TNewsgroup *group)
{
    auto *item = new TQueueItem;
    item->Title = title;
    item->Hint = hint;
    item->Kind = kind;
    item->Newsgroup = group;
    // The group's token lets RunNext drop the item if the group is deleted before it starts.
    if (group)
        item->Alive = group->Alive();
    m_items.append(item);
    notify(ItemAdded);
    return item;
}

void TOnlineQueue::Remove(TQueueItem *item)
{
    // A null item, or one not in the queue, is ignored without a notification.
    if (!item || !m_items.removeOne(item))
        return;
    delete item;
    notify(ItemRemoved);
}

void TOnlineQueue::Clear()
{
    qDeleteAll(m_items);
    m_items.clear();
    notify(Cleared);
}

void TOnlineQueue::FinishRunning(QueueItemKind kind)
{
    for (TQueueItem *item : std::as_const(m_items)) {
        if (item->Kind == kind && item->Running) {
            // The function returns right after Remove, so the loop never continues over the
            // changed list.
            Remove(item);
            return;
        }
    }
}

int TOnlineQueue::CountOf(QueueItemKind kind) const
{
    int n = 0;
    for (const TQueueItem *item : m_items)
        n += item->Kind == kind ? 1 : 0;
    return n;
}

int TOnlineQueue::RunningCountOf(QueueItemKind kind) const
{
    int n = 0;
    for (const TQueueItem *item : m_items)
        n += (item->Kind == kind && item->Running) ? 1 : 0;
    return n;
}

// Items are checked from the end, so a removal does not shift items still to be visited. Items
// without a group never expire.
void TOnlineQueue::RunNext()
{
    // Items of groups deleted since they were queued go first.
    for (qsizetype i = m_items.size() - 1; i >= 0; --i) {
        TQueueItem *item = m_items.at(i);
        if (!item->Running && item->Newsgroup && item->Alive.expired())
            Remove(item);
    }
    // Headers are checked before Marked. A kind with a running item is skipped. Example: with a
    // header item running and two marked items waiting, only the first marked item starts.
    for (QueueItemKind kind : {QueueItemKind::Headers, QueueItemKind::Marked}) {
        if (RunningCountOf(kind) > 0 || CountOf(kind) == 0)
            continue;
        for (TQueueItem *item : std::as_const(m_items)) {
            if (item->Kind == kind && !item->Running) {
                // Only the first waiting item of the kind starts; the others wait for later ticks.
                StartItem(item);
                notify(ItemStarted);
                break;
            }
        }
    }
}

void TOnlineQueue::StartItem(TQueueItem *item)
{
    if (!item)
        return;
    // The item is marked running before anything can throw. A failed start therefore still holds
    // its kind until failedToStart's queued completion removes it.
    item->Running = true;
    TNewsgroup *group = item->Newsgroup;
    if (!group)
        return;
    // Starting work reports faults as the operation's error, never by throwing
    // into the timer.
    try {
        if (item->Kind == QueueItemKind::Marked) {
            group->StartMarkedDownload();
            return;
        }
        // With mark-read on download, MarkAll(true) runs before the download starts, and repaints
        // are requested for the tree (-1) and for the group's list.
        if (Settings().MarkReadOnDownload()) {
            group->MarkAll(true);
            Q_EMIT RefreshRequest(-1);
            Q_EMIT RefreshRequest(group->ID());
        }
        group->StartHeaderDownload();
    } catch (const std::exception &e) {
        // The fault is logged under the item's title and added to the error log. failedToStart
        // then decides whether the item must end here.
        LogException(QStringLiteral("Starting ") + item->Title, e);
        AddError(QString::fromUtf8(e.what()));
        failedToStart(item);
    }
}

// Ends an item whose start threw, unless something under way will end it: for a marked item, a
// running worker or marks already handed over; for a header item, a worker that has not ended.
void TOnlineQueue::failedToStart(TQueueItem *item)
{
    TNewsgroup *group = item->Newsgroup;
    const QueueItemKind kind = item->Kind;
    if (kind == QueueItemKind::Marked) {
        // The group is not null here: StartItem reaches the try block only with a group.
        TNewsMessages *list = group->Messages();
        if (m_operations && m_operations->MarkedDownloadOf(*list))
            return; // it runs: its own completion follows
        if (list->MarkedDownloadRunning()) {
            // The marks were handed over to a download that never started:
            // they end unmarked, as after a failed download, and that
            // completes the item.
            const QList<TNewsMessage *> copies = list->BeingRetrieved();
            // The copies are freed here once the list has taken the result back.
            list->MarkedDownloadFinished(copies, QString());
            qDeleteAll(copies);
            return;
        }
    } else {
        const TGetHeaders *worker = m_operations ? m_operations->HeaderDownloadOf(*group) : nullptr;
        if (worker && !worker->Ended())
            return;
        // No live worker will end this item, so the group's download state is cleared here.
        group->ClearHeaderDownload();
    }
    // Nothing runs that would ever complete the item: it ends here, failed
    // (its reason is in the error log), or no later item of its kind would
    // start. Queued, as every completion is.
    QPointer<TOnlineQueue> self(this);
    const QString name = group->DisplayName();
    QMetaObject::invokeMethod(
        this,
        [self, kind, name] {
            if (self)
                self->HandleQueueItemComplete(kind, 0, name);
        },
        Qt::QueuedConnection);
}

// Walks every account and each of its groups in order. Accounts without a group list are skipped;
// without servers the list is empty.
QList<TNewsgroup *> TOnlineQueue::allGroups() const
{
    QList<TNewsgroup *> groups;
    if (!m_servers)
        return groups;
    for (int s = 0; s < m_servers->Count(); ++s) {
        if (TNewsgroups *list = m_servers->Items(s)->Newsgroups()) {
            for (int g = 0; g < list->Count(); ++g)
                groups.append(list->Items(g));
        }
    }
    return groups;
}

void TOnlineQueue::QueueHeaders(TNewsgroup &group)
{
    Add(mainText("GetHeaders1", "Get Headers for %%GROUPNAME%%", group),
        mainText("GetHeaders2", "Download new headers for the group %%GROUPNAME%%", group), QueueItemKind::Headers,
        &group);
}

void TOnlineQueue::QueueAllHeaders()
{
    // One item per group, even for groups already queued or running.
    for (TNewsgroup *group : allGroups())
        QueueHeaders(*group);
}

void TOnlineQueue::QueueServerHeaders(TServer &server)
{
    // Like QueueHeaders for each group of this account, but with fixed English texts instead of
    // the Main section's texts.
    TNewsgroups *list = server.Newsgroups();
    for (int g = 0; list && g < list->Count(); ++g) {
        TNewsgroup *group = list->Items(g);
        Add(QStringLiteral("Get Headers for ") + group->DisplayName(),
            QStringLiteral("Download new headers for the group ") + group->DisplayName(), QueueItemKind::Headers,
            group);
    }
}

void TOnlineQueue::QueueMarkedDownload(TNewsgroup &group)
{
    Add(mainText("DownloadMessage1", "Download messages for %%GROUPNAME%%", group),
        mainText("DownloadMessage2", "Download marked messages for group %%GROUPNAME%%", group),
        QueueItemKind::Marked, &group);
}

void TOnlineQueue::QueueAllMarkedDownloads()
{
    for (TNewsgroup *group : allGroups()) {
        // Only groups with at least one marked message get an item.
        if (group->Messages()->MarkedCount() > 0)
            QueueMarkedDownload(*group);
    }
}

void TOnlineQueue::QueueDownloadRequest(TNewsgroup &group)
{
    // Same kind and group as QueueMarkedDownload, but with the QueueDownload texts.
    Add(mainText("QueueDownload1", "Download messages for %%GROUPNAME%%", group),
        mainText("QueueDownload2", "Download marked messages for group %%GROUPNAME%%", group),
        QueueItemKind::Marked, &group);
}

// Runs as a queued call on this thread. For a marked item, Found Messages from the hooks is
// reloaded and updated before the running item leaves. For a header item, the running item leaves
// first; then, with newCount above zero and popups on, the notice is built. Example: 8 new headers
// for g gives the text with 8 and g in place of the placeholders.
void TOnlineQueue::HandleQueueItemComplete(QueueItemKind kind, int newCount, const QString &groupName)
{
    try {
        if (kind == QueueItemKind::Marked) {
            if (TFoundMessages *found = m_hooks ? m_hooks->foundMessages : nullptr) {
                found->Load();
                found->ApplyDownloaded();
            }
            // Freeing the kind's running slot lets RunNext start the next item of this kind on a
            // later tick.
            FinishRunning(QueueItemKind::Marked);
        } else {
            FinishRunning(QueueItemKind::Headers);
            if (newCount > 0 && Settings().ShowPopup()) {
                QString text = LangString(QStringLiteral("Main"), QStringLiteral("NewHeadersMessage"),
                                          QStringLiteral("%%MESSAGECOUNT%% new headers for %%GROUPNAME%%"));
                text = ReplacePlaceholder(text, QStringLiteral("%%MESSAGECOUNT%%"), QString::number(newCount));
                text = ReplacePlaceholder(text, QStringLiteral("%%GROUPNAME%%"), groupName);
                Q_EMIT NewHeadersNotice(text, newCount, groupName);
            }
        }
    } catch (const std::exception &e) {
        // A completion handler runs as an event: nothing may escape it.
        LogException(QStringLiteral("Queue item complete"), e);
    }
    // Sent even when the handling above threw, after the item has left the queue.
    Q_EMIT ItemCompleted(kind, newCount, groupName);
    Q_EMIT RefreshRequest(-1);
}

void TOnlineQueue::StopOnlineOperations()
{
    // The queue is emptied first, so no tick starts new work while the accounts stop.
    Clear();
    if (!m_servers)
        return;
    for (int s = 0; s < m_servers->Count(); ++s) {
        // A failing account is logged and the remaining accounts are still stopped.
        try {
            m_servers->Items(s)->StopOnlineWork();
        } catch (const std::exception &e) {
            LogException(QStringLiteral("Stopping online work"), e);
        }
    }
}

void TOnlineQueue::StartTimer()
{
    m_timer.start();
}

void TOnlineQueue::StopTimer()
{
    m_timer.stop();
}

void TOnlineQueue::onTimer()
{
    // Off while its work runs (that work may wait for workers and run events).
    Tick();
    m_timer.start();
}

void TOnlineQueue::Tick()
{
    // Ticks count from 1: FirstTick belongs to tick 1 and the rebuild offer to tick 2.
    ++m_ticks;
    try {
        if (m_ticks == 2 && DM() && DM()->IndexTablesCreated) {
            // The flag is reset so the offer is made once.
            DM()->IndexTablesCreated = false;
            Q_EMIT RebuildOffer();
        }
        if (Settings().AutoHeaders()) {
            const QDateTime now = QDateTime::currentDateTime();
            // The delay is in minutes. Example: 15 queues every group's headers once 900 seconds
            // have passed since m_lastAuto.
            if (m_lastAuto.secsTo(now) >= qint64(Settings().AutoHeadersDelay()) * 60) {
                m_lastAuto = now;
                QueueAllHeaders();
            }
        }
        RunNext();
    } catch (const std::exception &e) {
        LogException(QStringLiteral("Online timer"), e);
    }
    // Sent after the first tick's work and outside the try, so it goes out even when that work
    // threw.
    if (m_ticks == 1)
        Q_EMIT FirstTick();
}

void TOnlineQueue::InstallHooks(TOnlineHooks &hooks)
{
    m_hooks = &hooks;
    QPointer<TOnlineQueue> self(this);
    // The hook holds only a QPointer and posts a queued call, so even a completion reported from
    // within StartItem is handled after it returns. The pointer is checked again when the call
    // runs.
    hooks.queueItemComplete = [self](QueueItemKind kind, int count, const QString &name) {
        if (!self)
            return;
        QMetaObject::invokeMethod(
            self.data(),
            [self, kind, count, name] {
                if (self)
                    self->HandleQueueItemComplete(kind, count, name);
            },
            Qt::QueuedConnection);
    };
}

} // namespace vantor
