#pragma once

#include "app/commands.h"
#include "model/news_messages.h"
#include "model/online_hooks.h"
#include "nntp/online_worker.h"

#include <QDeadlineTimer>
#include <QObject>
#include <QString>
#include <memory>

class QTimer;

namespace vantor {

class TBlockedSenders;
class TFilters;
class TFolders;
class TFoundMessages;
class TIdentities;
class TIndexSelectedThread;
class TMyThreads;
class TNewsgroup;
class TOnlineOperations;
class TOnlineQueue;
class TSendQueuedRuns;
class TServers;
class TShortcuts;

// The core of one running program, made once by the newsreader and by
// vantor-cli alike. It owns the collections, the online queue, the online
// operations and the hooks that tie them to the model and the filter pass,
// the workers' events and the background indexer, in the order of the
// start-up sequence, and frees them in the order of the finish-up sequence.
// Nothing of it is process-wide: two sessions never see each other's work.
// Lives on the user-interface thread; the data module must exist before it
// is made and outlive it.
//
// Whatever the windows show of the online work arrives through its signals,
// on the user-interface thread.
class TSession : public QObject {
    Q_OBJECT
public:
    explicit TSession(QObject *parent = nullptr);
    // Runs FinishUp when it has not run.
    ~TSession() override;
    TSession(const TSession &) = delete;
    TSession &operator=(const TSession &) = delete;

    TServers &Servers() { return *m_servers; }
    TFolders &Folders() { return *m_folders; }
    TIdentities &Identities() { return *m_identities; }
    TShortcuts &Shortcuts() { return *m_shortcuts; }
    TMyThreads &MyThreads() { return *m_myThreads; }
    TFoundMessages &FoundMessages() { return *m_found; }
    TBlockedSenders &BlockedSenders() { return *m_blocked; }
    TFilters &Filters() { return *m_filters; }
    TOnlineQueue &Queue() { return *m_queue; }
    // Every command a window or vantor-cli performs, over these collections.
    TCommands &Commands() { return *m_commands; }
    TOnlineOperations &Operations() { return *m_operations; }
    TSendQueuedRuns &SendQueued() { return *m_sendQueued; }
    // Where the online workers report (the windows' progress and lists).
    TOnlineEvents &Events() { return *m_events; }
    // Null once the finish-up has stopped it.
    TIndexSelectedThread *Indexer() { return m_indexer.get(); }

    // True when the queue is empty and no online worker or filter pass runs.
    bool Idle() const;
    // Runs the online timer until Idle() holds after every pending event has
    // been handled, or until timeoutMs has passed (-1: no limit). False on
    // time-out. For headless runs; the windows keep the timer running.
    bool RunUntilIdle(int timeoutMs = -1);
    // Waits until the background indexer has indexed everything offered.
    void DrainIndexer();

    // "Stop online operations": empties the queue and asks every running
    // download to stop, and returns at once. OnlineStopped follows once
    // nothing runs any more (the filter passes after stopped header
    // downloads included).
    void StopOnlineOperations();

    // The finish-up sequence of the core: timer off, a running filter pass
    // waited for, online work stopped, the indexer stopped, the collections
    // freed in order. Waits at most deadlineMs in all and logs what did not
    // stop in time.
    void FinishUp(int deadlineMs = 30000);
    bool Finished() const { return m_finished; }

Q_SIGNALS:
    // Status bar texts (panel 0 or 2).
    void StatusText(int panel, const QString &text);
    void Progress(const vantor::TWMProgressMessage &message);
    void QueueChanged(int change);
    void OperationFinished(vantor::QueueItemKind kind, int newCount, const QString &groupName);
    void NewHeadersNotice(const QString &text, int count, const QString &groupName);
    // A group's list (or, for -1, the folder tree) should be shown again.
    void GroupChanged(qint64 groupId);
    // A message box's text from an operation (a newsgroup-list download).
    void ErrorShown(const QString &text);
    // Everything StopOnlineOperations asked to stop has ended.
    void OnlineStopped();

private:
    void startUp();
    void wireOnlineWork();
    // Runs the event loop until Idle() has held over a few checks or the
    // deadline passed; false on time-out.
    bool waitIdle(const QDeadlineTimer &deadline);
    void logStillRunning() const;

    // Declared first: everything below names it until it is freed.
    TOnlineHooks m_hooks;
    std::unique_ptr<TOnlineEvents> m_events;
    std::unique_ptr<TIndexSelectedThread> m_indexer;
    std::unique_ptr<TOnlineOperations> m_operations;
    std::unique_ptr<TSendQueuedRuns> m_sendQueued;
    std::unique_ptr<TOnlineQueue> m_queue;
    std::unique_ptr<TServers> m_servers;
    std::unique_ptr<TFolders> m_folders;
    std::unique_ptr<TIdentities> m_identities;
    std::unique_ptr<TShortcuts> m_shortcuts;
    std::unique_ptr<TMyThreads> m_myThreads;
    std::unique_ptr<TFoundMessages> m_found;
    std::unique_ptr<TBlockedSenders> m_blocked;
    std::unique_ptr<TFilters> m_filters;
    std::unique_ptr<TCommands> m_commands;
    bool m_finished = false;
    QTimer *m_stopWatch = nullptr;
};

} // namespace vantor
