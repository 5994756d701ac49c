#pragma once

#include "model/message_list_listener.h"
#include "model/message_loader.h"
#include "model/news_message.h"
#include "model/threading.h"

#include <QHash>
#include <QList>
#include <QMutex>
#include <QObject>
#include <QSet>
#include <QStringList>
#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace vantor {

class TFoundMessages;
class TNewsgroup;
class TServer;
struct TOnlineHooks;

// The base of every message list: the records in load order, the thread
// roots, the messages marked for deletion (IDs as decimal texts) and the
// copies of the messages marked for download. The list owns its records and
// its marked copies.
class TBaseNewsMessages {
public:
    TBaseNewsMessages() = default;
    virtual ~TBaseNewsMessages();
    TBaseNewsMessages(const TBaseNewsMessages &) = delete;
    TBaseNewsMessages &operator=(const TBaseNewsMessages &) = delete;

    int Count() const { return int(m_messages.size()); }
    TNewsMessage *Items(int index) const { return m_messages.at(index); }
    const QList<TNewsMessage *> &Messages() const { return m_messages; }
    int RootCount() const { return int(m_roots.size()); }
    TNewsMessage *Roots(int index) const { return m_roots.at(index); }
    const QList<TNewsMessage *> &RootList() const { return m_roots; }
    int MarkedCount() const { return int(m_marked.size()); }
    TNewsMessage *Marked(int index) const { return m_marked.at(index); }
    const QStringList &PendingDeletion() const { return m_pendingDeletion; }
    qint64 LastLoadedID() const { return m_lastLoadedId; }
    bool IsLoaded() const { return !m_messages.isEmpty(); }
    // The group whose rows DeleteMessage removes (-1 for lists without one).
    qint64 GroupID() const { return m_groupId; }
    // The first loaded record with this ID, or null (a linear search).
    TNewsMessage *FindByID(qint64 id) const;
    TNewsMessage *FindByMessageID(QByteArrayView messageId) const;

    void CopyAll(QList<TNewsMessage *> &target) const { target = m_messages; }

    virtual void ClearMarked();
    virtual void Clear();
    virtual void Load() = 0;
    // One action (MessageAction) on one message.
    void Apply(TNewsMessage *message, int action);
    virtual void ApplyToThread(TNewsMessage *message, int action);
    virtual void MarkForDownload(TNewsMessage *message);
    virtual void UnmarkForDownload(TNewsMessage *message);
    virtual void MarkForDeletion(TNewsMessage *message);
    virtual void UnmarkForDeletion(TNewsMessage *message);
    virtual void DeleteMarked();
    virtual void DeleteMessage(qint64 id);
    // Sorts the threads as a view's header shows them (SortThreads), as a
    // layout change. The order is kept: later threading sorts the same way.
    void Sort(MessageColumn column, bool ascending);

    // Views over the list. A listener is not owned and removes itself before
    // it goes; one still listening when the list goes is told ListDestroyed.
    void AddListener(TMessageListListener *listener);
    void RemoveListener(TMessageListListener *listener);
    // State changes between the two reach the listeners as one notice (pairs
    // nest; the outermost EndChanges sends). TMessageListBatch pairs them.
    void BeginChanges();
    void EndChanges();
    // For callers that changed a record's state directly: tells the views.
    // readChanged: its read flag changed, so its ancestors' counts did too.
    void NotifyChanged(TNewsMessage *message, bool readChanged = false);
    // Every record's state changed (a whole group marked read).
    void NotifyAllChanged();
    // The read flag through the list, so that views and counts follow; the
    // first writes the row, the second only memory.
    void SetRead(TNewsMessage *message, bool value);
    void SetReadInMemory(TNewsMessage *message, bool value);
    // Every record read or unread in memory, counted once, one notice.
    void SetAllReadInMemory(bool value);

    // What another thread's copy of the list did, applied here by ID (memory
    // only where the rows were already written): records whose rows are gone
    // are freed; a message not loaded is marked by ID.
    void ForgetMessages(const QSet<qint64> &ids);
    void MarkIDsForDeletion(const QList<qint64> &ids);
    void MarkIDsForDownload(const QList<qint64> &ids);
    // The loaded records by ID (first of each).
    QHash<qint64, TNewsMessage *> IndexByID() const;

protected:
    // Rebuilds the threads with thread (which fills m_roots from
    // m_messages), sorts them as the last Sort did, and tells the listeners:
    // nodes that were not shown before come as inserted rows when every
    // shown node kept its place, else the whole change is a layout change.
    void rethread(const std::function<void()> &thread);
    // Takes the records out of the threads and the lists (telling the
    // listeners which rows go) and frees them.
    void removeRecords(const QSet<TNewsMessage *> &gone);
    // Puts threaded nodes in where they go (TReferenceThreads::Append):
    // as inserted rows, or as one layout change when they go to many places.
    void insertThreads(const std::vector<TThreadInsert> &inserts);
    // Puts roots (threaded, not shown yet) in as the list's only rows.
    void insertAllRoots(QList<TNewsMessage *> roots);
    // Brings in records that are read but not yet in the list (a join in
    // slices), before a change that must reach every record.
    virtual void settle() {}
    // The counts changed: told at the end of the current batch.
    void noteCountsChanged() { m_unreadChanged = m_unreadChanged || !m_listeners.isEmpty(); }
    // Whether a listener follows rows (not only the counts).
    bool hasListeners() const { return m_rowListeners > 0; }
    // The order of the last Sort, if any.
    const std::optional<ThreadSort> &sortOrder() const { return m_sort; }
    // Removes and frees every record whose ID is in ids (from the message
    // list, the root list and the Children lists), then deletes their rows of
    // this list's group in one transaction.
    void deleteMessages(const QSet<qint64> &ids);
    void freeMessages(const QSet<qint64> &ids);
    void freeAll();

    QList<TNewsMessage *> m_messages;
    QList<TNewsMessage *> m_roots;
    QList<TNewsMessage *> m_marked;
    QStringList m_pendingDeletion;
    qint64 m_lastLoadedId = -1;
    qint64 m_groupId = -1;
    // What reference threading learnt about m_messages, so that rows
    // loaded later thread in alone; dropped whenever records go.
    std::unique_ptr<TReferenceThreads> m_referenceThreads;

private:
    struct Shown {
        TNewsMessage *node;
        int depth;
    };
    template <typename F>
    void notify(F &&f)
    {
        // A copy: a listener may remove itself from a call.
        const QList<TMessageListListener *> listeners = m_listeners;
        for (TMessageListListener *l : listeners)
            f(l);
    }
    bool isShown(const TNewsMessage *m) const;
    void flushChanges();
    std::vector<Shown> shownNodes(bool mark) const;
    void rebuild(const std::vector<Shown> &shown);
    // Puts the nodes in under parent (null: the roots) from row first on,
    // between the two notices.
    void insertRows(TNewsMessage *parent, int first, const QList<TNewsMessage *> &nodes);
    void applySort();

    QList<TMessageListListener *> m_listeners;
    int m_rowListeners = 0;
    int m_batchDepth = 0;
    QList<TNewsMessage *> m_changed;
    QSet<TNewsMessage *> m_changedSet;
    bool m_allChanged = false;
    bool m_unreadChanged = false;
    std::optional<ThreadSort> m_sort;
};

// Pairs BeginChanges and EndChanges over a scope.
class TMessageListBatch {
public:
    explicit TMessageListBatch(TBaseNewsMessages &list) : m_list(list) { m_list.BeginChanges(); }
    ~TMessageListBatch() { m_list.EndChanges(); }
    TMessageListBatch(const TMessageListBatch &) = delete;
    TMessageListBatch &operator=(const TMessageListBatch &) = delete;

private:
    TBaseNewsMessages &m_list;
};

// Kinds of the online queue's items, as the completion notice names them.
enum class QueueItemKind { Headers = 0, Marked = 1 };

// A group's message list. The group's own list lives on the user-interface
// thread. A worker that needs the group's messages makes a detached copy of
// its own (no group, nothing shared) and reports what it changed by ID.
class TNewsMessages : public TBaseNewsMessages {
public:
    TNewsMessages(qint64 groupId, TNewsgroup *group);
    // A detached list of the group's rows for a worker: threaded by subject
    // for binaries groups, purged by age when purgeDays > 0 (the rows go,
    // the IDs wait in Purged() for the user-interface thread).
    static std::unique_ptr<TNewsMessages> Detached(qint64 groupId, bool threadBySubject, int purgeDays);
    const QList<qint64> &Purged() const { return m_purged; }
    // Takes over everything a detached list holds (records, roots, marks),
    // on the user-interface thread once the worker that filled it has ended.
    // Only into a list that is not loaded.
    void Adopt(TNewsMessages &detached);
    ~TNewsMessages() override;

    TNewsgroup *Group() const { return m_group; }
    // Also drops the rows still waiting to be joined.
    void Clear() override;

    // Reads the group's rows above the last loaded ID, purges by age (group
    // purge mode 2), threads the new rows in (the whole list is threaded
    // again after records went or a view threaded them) and spreads custom
    // highlights over their threads.
    void Load() override;
    // A view threads the list's records its own way: the next load
    // threads the whole list again instead of threading in the new rows.
    void ForgetThreading() { m_referenceThreads.reset(); }
    // Joins rows a worker read ahead (the same rows Load would read now),
    // so that the user-interface thread does not wait for the read. A big
    // read joins a slice at a time, one slice now and one at each later
    // turn of the event loop, so that the window keeps answering. False,
    // taking nothing, when the list loaded rows since the read began.
    bool JoinRows(TReadAheadRows &ahead);
    // Joins the slices JoinRows left for later at once (nothing when none
    // wait). Loads, purges and removals do this first themselves.
    void FinishJoining();
    bool Joining() const { return m_joining != nullptr; }
    // Rows joined per turn (at least one), instead of as many as fit the
    // time a turn may take.
    void SetJoinSliceRows(qsizetype rows)
    {
        m_joinSliceRows = std::max<qsizetype>(rows, 1);
        m_adaptJoinSlices = false;
    }
    // Purge by article number: every loaded message numbered below it that is
    // neither watched nor in My Threads goes (Found Messages too).
    void PurgeBelow(qint64 articleNumber);

    // The list side of a marked download: hands the copies still to fetch to
    // the download (through the online hooks) and keeps them as the
    // being-retrieved list until MarkedDownloadFinished.
    void StartMarkedDownload(std::unique_ptr<TServer> server, TNewsgroup *group);
    // The end handler of the marked download, on the user-interface thread.
    // work holds the copies the download was given (still owned by the
    // caller), each with Downloaded set when it was fetched.
    void MarkedDownloadFinished(const QList<TNewsMessage *> &work, const QString &errorText);
    // Asks a running marked download to stop, sets AbortDownload on every
    // record it holds and every loaded record, and waits (online hooks).
    void StopMarkedDownload();
    bool MarkedDownloadRunning() const { return m_markedDownloadRunning; }
    const QList<TNewsMessage *> &BeingRetrieved() const { return m_beingRetrieved; }

    // The filter pass over every thread and the My Threads synchronisation
    // of the group (through the online hooks).
    void RunFilters();
    void SyncGroupThreads();

    QMutex &Lock() { return m_lock; }

private:
    void loadLocked();
    void joinLocked(TLoadResult rows);
    // Joins the next slice of m_joining and asks for a later turn when more
    // wait; the lock is held.
    void joinSlice();
    void finishJoiningLocked();
    void settle() override;
    void spreadHighlights();
    // The group's hooks; none for a detached list.
    const TOnlineHooks &hooks() const;

    TNewsgroup *m_group;
    bool m_threadBySubject = false; // detached lists only
    int m_detachedPurgeDays = 0;
    QList<qint64> m_purged;
    QList<TNewsMessage *> m_beingRetrieved; // not owned: the download's copies
    bool m_markedDownloadRunning = false;
    // Rows read ahead that wait for their slice, and the object whose
    // lifetime bounds the later turns that join them.
    std::unique_ptr<TReadAheadRows> m_joining;
    std::unique_ptr<QObject> m_joinTurns;
    // The first slice; later ones are sized by the time the last one took.
    qsizetype m_joinSliceRows = 10000;
    bool m_adaptJoinSlices = true;
    QMutex m_lock;
};

// Message IDs of every MyThreads row (what the purges must keep).
QSet<qint64> MyThreadsMessageIDs();
// Drops the messages from Found Messages: the loaded records of found (when
// given) and every row of the table.
void RemoveFromFoundMessages(const QList<qint64> &ids, TFoundMessages *found);

} // namespace vantor
