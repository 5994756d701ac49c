#pragma once

#include "model/news_messages.h"

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>
#include <QTimer>
#include <functional>
#include <memory>

namespace vantor {

class TNewsgroup;
class TOnlineOperations;
class TServer;
class TServers;
struct TOnlineHooks;

// One queued online operation of a group.
struct TQueueItem {
    QString Title;
    QString Hint;
    QueueItemKind Kind = QueueItemKind::Headers;
    TNewsgroup *Newsgroup = nullptr; // not owned
    bool Running = false;
    // Expires with the group: a waiting item of a group that was deleted
    // meanwhile is dropped instead of started.
    std::weak_ptr<const void> Alive;
};

// The online queue: header downloads and marked downloads wait here and are
// started by the online timer, at most one of each kind at a time, the two
// kinds side by side. Items are never merged. Lives on the user-interface
// thread; workers reach it only through queued calls.
class TOnlineQueue : public QObject {
    Q_OBJECT
public:
    // What a change notification says happened.
    enum Change { ItemAdded = 0, ItemRemoved = 1, Cleared = 2, ItemStarted = 3 };

    // servers: the accounts whose groups the timer's automatic download and
    // the "all" commands cover (may be null).
    explicit TOnlineQueue(TServers *servers = nullptr, QObject *parent = nullptr);
    ~TOnlineQueue() override;
    // The queue is made before the accounts at start-up and outlives them at
    // finish-up.
    void SetServers(TServers *servers) { m_servers = servers; }

    TQueueItem *Add(const QString &title, const QString &hint, QueueItemKind kind, TNewsgroup *group);
    void Remove(TQueueItem *item);
    void Clear();
    // Removes the first running item of the kind (there is at most one).
    void FinishRunning(QueueItemKind kind);
    // Starts the first waiting item of each kind that has none running.
    void RunNext();
    void StartItem(TQueueItem *item);

    int Count() const { return int(m_items.size()); }
    TQueueItem *Items(int index) const { return m_items.at(index); }
    int CountOf(QueueItemKind kind) const;
    int RunningCountOf(QueueItemKind kind) const;
    bool IsEmpty() const { return m_items.isEmpty(); }

    // The commands that fill the queue.
    void QueueHeaders(TNewsgroup &group);         // "Get new headers"
    void QueueAllHeaders();                       // every group of every account
    void QueueServerHeaders(TServer &server);     // every group of one account
    void QueueMarkedDownload(TNewsgroup &group);  // "Download marked messages", one group
    void QueueAllMarkedDownloads();               // every group holding marks
    // A worker's request to download the group's marked messages.
    void QueueDownloadRequest(TNewsgroup &group);

    // The user-interface thread's handling of a finished item: a marked
    // download refreshes Found Messages; a header download reports its new
    // headers. Then the item leaves the queue.
    void HandleQueueItemComplete(QueueItemKind kind, int newCount, const QString &groupName);
    // "Stop online operations": empties the queue and stops every account's
    // online work, waiting for it (the user interface keeps running).
    void StopOnlineOperations();

    // The online timer (500 ms; off while its work runs).
    void StartTimer();
    void StopTimer();
    bool TimerActive() const { return m_timer.isActive(); }
    // One tick's work: the rebuild offer on the second tick, the automatic
    // header download when due, RunNext.
    void Tick();
    int Ticks() const { return m_ticks; }
    // When the automatic header download last ran (start-up counts as one).
    QDateTime LastAutoHeaders() const { return m_lastAuto; }
    void SetLastAutoHeaders(const QDateTime &when) { m_lastAuto = when; }

    // Routes the completion notices of hooks to this queue (queued, so an
    // item that completes at once is handled after the call that started
    // it); Found Messages of the hooks is refreshed after a marked download.
    // The hooks must outlive the queue.
    void InstallHooks(TOnlineHooks &hooks);
    // The running workers, to tell an item that failed to start from one
    // that runs (null: none run).
    void SetOperations(const TOnlineOperations *operations) { m_operations = operations; }

Q_SIGNALS:
    void Changed(int change);
    // A header item ended with new unread messages and popups are on: the
    // notice text ("%%MESSAGECOUNT%% new headers for %%GROUPNAME%%").
    void NewHeadersNotice(const QString &text, int count, const QString &groupName);
    // Any item ended (after the queue has dropped it).
    void ItemCompleted(vantor::QueueItemKind kind, int newCount, const QString &groupName);
    // The index tables were made anew at start: offer a rebuild (second tick).
    void RebuildOffer();
    // The first tick (first-run and tip handling of the windows).
    void FirstTick();
    // A group's list or the folder tree should be repainted (group -1: the tree).
    void RefreshRequest(qint64 groupId);

private:
    void notify(Change change);
    void failedToStart(TQueueItem *item);
    void onTimer();
    QList<TNewsgroup *> allGroups() const;

    TServers *m_servers;
    const TOnlineHooks *m_hooks = nullptr;
    const TOnlineOperations *m_operations = nullptr;
    QList<TQueueItem *> m_items;
    QTimer m_timer;
    int m_ticks = 0;
    QDateTime m_lastAuto;
};

} // namespace vantor
