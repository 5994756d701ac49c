/*
 * Indexes messages for search on background threads. TIndexSelectedThread keeps a mutex-guarded
 * deque of pending items, filled from the work table when built or restarted and by Offer from any
 * thread. Its run loop takes one item at a time into an indexer batch, commits the batch, then
 * deletes the committed items' work rows. On stop it commits the open batch and writes offered
 * items that have no work row into the work table, so pending items survive to the next run.
 * TIndexThread instead empties the index tables and reindexes every group's messages; RebuildIndex
 * runs one and waits for it.
 */
#include "search/index_threads.h"

#include "base/log.h"
#include "base/thread_handover.h"
#include "content/article.h"
#include "model/content_options.h"
#include "model/message_text.h"
#include "model/newsgroups.h"
#include "model/servers.h"
#include "search/indexer.h"
#include "store/database.h"

#include <QElapsedTimer>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>

namespace vantor {

namespace {

// How long an idle loop waits before looking again; an Offer or stop request ends the wait sooner.
constexpr int kIdleSleepMs = 100;
constexpr int kBusySleepMs = 2;
// Work this long between two short rests while items are waiting.
constexpr int kWorkSliceMs = 20;
// A batch commits when the list runs dry, or at this size or age.
constexpr int kBatchDocuments = 1000;
constexpr int kBatchMs = 500;
// A rebuild commits and reopens its batch every 2000 documents, and commits once more at the end
// of each group.
constexpr int kRebuildBatch = 2000;

} // namespace

// ---------------------------------------------------------------------------
// TIndexSelectedThread

// The pending list and its lock. The lock is held only to add or take an
// item (or to wait for a change), never while indexing.
struct TIndexPending {
    // Standard primitives: the thread checker sees through them, where Qt's
    // wait condition unlocks and locks inside an unchecked library.
    std::mutex lock;
    // Notified on each Offer, on a stop request, when the loop goes idle and when saveRemaining
    // empties the list; WaitUntilIdle waits on it.
    std::condition_variable changed;
    std::deque<TIndexData> items;
    // Lets PendingCount and WaitUntilIdle count the taken item, which is no longer in items.
    bool busy = false; // an item taken and not yet done
};

TIndexSelectedThread::TIndexSelectedThread() : m_pending(std::make_unique<TIndexPending>())
{
    loadWork();
}

void TIndexSelectedThread::loadWork()
{
    // Rows are read into a local deque without the lock, so Offer is never held up by the query.
    std::deque<TIndexData> saved;
    try {
        Query q(QStringLiteral("work"), QStringLiteral("select * from work order by ID"));
        while (q.Next()) {
            TIndexData item;
            item.WorkID = q.AsInteger(QStringLiteral("ID"));
            item.GroupID = q.AsInteger(QStringLiteral("GroupID"));
            item.ServerID = q.AsInteger(QStringLiteral("ServerID"));
            item.MessageID = q.AsInteger(QStringLiteral("MessageID"));
            item.Subject = q.AsString(QStringLiteral("Subject"));
            item.Body = q.AsString(QStringLiteral("Body"));
            saved.push_back(std::move(item));
        }
    } catch (const std::exception &e) {
        // A read failure keeps the rows read so far, and the offers already in the list are still
        // kept below.
        LogException(QStringLiteral("Reading the indexing work"), e);
    }
    TIndexPending &p = *m_pending;
    std::unique_lock locker(p.lock);
    // Offers that came while the thread stood still wait behind the rows.
    for (TIndexData &item : p.items)
        saved.push_back(std::move(item));
    p.items = std::move(saved);
    p.busy = false;
}

void TIndexSelectedThread::Restart()
{
    if (isRunning())
        return;
    loadWork();
    // Cleared after the work is loaded and before start, so the new run loop does not end at once
    // on the previous stop request.
    m_stop.store(false);
    start(QThread::LowPriority);
}

void TIndexSelectedThread::Offer(qint64 serverId, qint64 groupId, qint64 messageId, const QString &subject,
                                 const QString &body)
{
    TIndexData item;
    item.ServerID = serverId;
    item.GroupID = groupId;
    item.MessageID = messageId;
    item.Subject = subject;
    item.Body = body;
    TIndexPending &p = *m_pending;
    std::unique_lock locker(p.lock);
    p.items.push_back(std::move(item));
    p.changed.notify_all();
}

int TIndexSelectedThread::PendingCount() const
{
    TIndexPending &p = *m_pending;
    std::unique_lock locker(p.lock);
    // Three items waiting while one is being indexed gives 4.
    return int(p.items.size()) + (p.busy ? 1 : 0);
}

TIndexSelectedThread::~TIndexSelectedThread()
{
    // When running, Stop lets run's own saveRemaining do the saving; otherwise it is done here, on
    // the destroying thread.
    if (isRunning())
        Stop();
    else
        saveRemaining(); // never started (or already saved): what is left still goes to work
}

void TIndexSelectedThread::Stop()
{
    if (!isRunning())
        return;
    RequestStop();
    wait();
    HandOverAcquire(this);
}

void TIndexSelectedThread::RequestStop()
{
    // Setting the flag before taking the lock, and notifying under it, means the loop either sees
    // the flag before it waits or is woken by this notify.
    m_stop.store(true);
    TIndexPending &p = *m_pending;
    std::unique_lock locker(p.lock);
    p.changed.notify_all();
}

bool TIndexSelectedThread::WaitUntilIdle(int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    TIndexPending &p = *m_pending;
    std::unique_lock locker(p.lock);
    // Also ends when the thread is no longer running, since nothing would then empty the list.
    while ((!p.items.empty() || p.busy) && isRunning()) {
        // Waits in slices of at most 200 ms so a thread that ends is noticed: with timeoutMs 500
        // and 450 ms gone the last wait is 50 ms, and at 500 it returns false. A negative timeout
        // never expires.
        const qint64 left = timeoutMs < 0 ? 200 : std::min<qint64>(200, timeoutMs - timer.elapsed());
        if (left <= 0)
            return false;
        p.changed.wait_for(locker, std::chrono::milliseconds(left));
    }
    return p.items.empty() && !p.busy;
}

void TIndexSelectedThread::run()
{
    const THandOverOnExit ended(this);
    TIndexPending &p = *m_pending;
    try {
        TIndexer indexer;
        const TDisplayOptions options = DisplayOptionsFromSettings();
        QList<qint64> doneWork; // work rows whose items are in the open batch
        QElapsedTimer batchTimer;
        QElapsedTimer slice;
        slice.start();

        // Commits the index batch first and deletes the work rows of its items only after that
        // succeeded, all in one work transaction.
        auto commit = [&] {
            try {
                indexer.CommitBatch();
            } catch (const std::exception &e) {
                // The batch's items are lost to the index, not to the program.
                indexer.RollbackBatch();
                LogException(QStringLiteral("Indexing"), e);
                return;
            }
            if (doneWork.isEmpty())
                return;
            try {
                Transaction t(QStringLiteral("work"));
                Query q(QStringLiteral("work"), QStringLiteral("delete from work where ID = :ID"));
                for (qint64 id : std::as_const(doneWork)) {
                    q.Bind(QStringLiteral(":ID"), id);
                    q.Exec();
                    q.Reset();
                }
                t.Commit();
            } catch (const std::exception &e) {
                // Left in work, they are indexed once more at the next start.
                LogException(QStringLiteral("Indexing work"), e);
            }
            doneWork.clear();
        };

        while (!m_stop.load()) {
            TIndexData item;
            bool have = false;
            {
                std::unique_lock locker(p.lock);
                if (!p.items.empty()) {
                    item = std::move(p.items.front());
                    p.items.pop_front();
                    // busy is set in the same locked step as the pop, so the item is always
                    // counted either as waiting or as in progress.
                    p.busy = true;
                    have = true;
                }
            }
            if (have) {
                if (!indexer.InBatch()) {
                    try {
                        indexer.BeginBatch();
                        batchTimer.start();
                    } catch (const std::exception &e) {
                        LogException(QStringLiteral("Indexing"), e); // each document alone, then
                    }
                }
                // One bad item must not stop the rest.
                try {
                    // An article offered without its text is read back from the
                    // table (a header alone has none to read).
                    const QString body =
                        item.Body.isEmpty() ? StoredBodyText(item.MessageID, options) : item.Body;
                    indexer.IndexDocument(item.ServerID, item.GroupID, item.MessageID, item.Subject, body);
                    // Offered items have WorkID -1 and no work row to delete.
                    if (item.WorkID >= 0)
                        doneWork.append(item.WorkID);
                    m_indexed.fetch_add(1);
                } catch (const std::exception &e) {
                    // A failed item is counted and dropped; its work row, if it has one, is not
                    // added to doneWork and so stays in the table.
                    m_failed.fetch_add(1);
                    LogException(QStringLiteral("Indexing message ") + QString::number(item.MessageID), e);
                }
            }
            bool empty = false;
            {
                std::unique_lock locker(p.lock);
                empty = p.items.empty();
            }
            // With kBatchDocuments 1000, the 1000th document commits the batch even while more
            // items wait; otherwise it commits when the list is empty or 500 ms after the batch
            // began.
            if (indexer.InBatch()
                && (empty || indexer.BatchSize() >= kBatchDocuments || batchTimer.elapsed() >= kBatchMs))
                commit();

            std::unique_lock locker(p.lock);
            // busy is cleared only when nothing waits and no batch is open, so WaitUntilIdle
            // returns only after the last items are committed.
            if (p.items.empty() && !indexer.InBatch()) {
                p.busy = false;
                p.changed.notify_all(); // idle: wake anyone waiting for that
                if (!m_stop.load())
                    p.changed.wait_for(locker, std::chrono::milliseconds(kIdleSleepMs));
                slice.restart();
            } else if (slice.elapsed() >= kWorkSliceMs) {
                // The lock is dropped before sleeping so Offer and PendingCount are not held up by
                // the rest.
                locker.unlock();
                QThread::msleep(kBusySleepMs);
                slice.restart();
            }
        }
        commit();
    } catch (const std::exception &e) {
        LogException(QStringLiteral("Indexing thread"), e);
    }
    // Reached after a thrown error too, so pending items are saved either way.
    saveRemaining();
    Store::CloseThreadConnections();
}

void TIndexSelectedThread::saveRemaining()
{
    TIndexPending &p = *m_pending;
    std::deque<TIndexData> left;
    {
        std::unique_lock locker(p.lock);
        // The swap empties the shared list under the lock; the database writes below run without
        // it.
        left.swap(p.items);
        p.busy = false;
        p.changed.notify_all();
    }
    bool any = false;
    for (const TIndexData &item : left)
        any = any || item.WorkID < 0;
    if (!any)
        return;
    // Shut-down waits for this: no reason to hold back any longer.
    if (QThread::currentThread() == this)
        setPriority(QThread::NormalPriority);
    try {
        Transaction t(QStringLiteral("work"));
        Query q(QStringLiteral("work"), QStringLiteral("insert into work(GroupID, ServerID, MessageID, Subject, Body) "
                                                       "values(:GroupID, :ServerID, :MessageID, :Subject, :Body)"));
        for (const TIndexData &item : left) {
            if (item.WorkID >= 0)
                continue; // its row is still there
            q.Bind(QStringLiteral(":GroupID"), item.GroupID);
            q.Bind(QStringLiteral(":ServerID"), item.ServerID);
            q.Bind(QStringLiteral(":MessageID"), item.MessageID);
            q.Bind(QStringLiteral(":Subject"), item.Subject);
            // Body may be empty; such an item, loaded again later, has its text read back from the
            // stored article when indexed.
            q.Bind(QStringLiteral(":Body"), item.Body);
            q.Exec();
            q.Reset();
        }
        t.Commit();
    } catch (const std::exception &e) {
        LogException(QStringLiteral("Saving the indexing work"), e);
    }
}

// ---------------------------------------------------------------------------
// TIndexThread

TIndexThread::TIndexThread() = default;

int TIndexThread::GroupCount()
{
    Query q(QStringLiteral("newsgroups"), QStringLiteral("select count(*) from newsgroups"));
    return int(q.Scalar());
}

void TIndexThread::run()
{
    const THandOverOnExit ended(this);
    try {
        rebuild();
    } catch (const std::exception &e) {
        // Batches committed before the fault stay in the index.
        m_error = ExceptionText(e);
        LogException(QStringLiteral("Index thread"), e);
    }
    Store::CloseThreadConnections();
}

void TIndexThread::rebuild()
{
    WriteLog(QStringLiteral("Index thread executing"));
    Q_EMIT LineAdded(QStringLiteral("Deleting old indexes"), false);
    WriteLog(QStringLiteral("Clearing documents table"));
    // All three tables are emptied before any indexing, so a rebuild that fails midway leaves a
    // partial index and an empty work table.
    Query(QStringLiteral("documents"), QStringLiteral("delete from documents")).Exec();
    WriteLog(QStringLiteral("Clearing wordlist table"));
    Query(QStringLiteral("wordlist"), QStringLiteral("delete from wordlist")).Exec();
    WriteLog(QStringLiteral("Clearing work table"));
    Query(QStringLiteral("work"), QStringLiteral("delete from work")).Exec();
    Q_EMIT LineCompleted();

    // This thread's own accounts and groups: nothing here is shared with the
    // user-interface thread.
    TServers servers;
    TIndexer indexer;
    const TDisplayOptions options = DisplayOptionsFromSettings();
    for (int s = 0; s < servers.Count() && !m_stop.load(); ++s) {
        TServer *server = servers.Items(s);
        WriteLog(QStringLiteral("Loading groups for server ") + server->DisplayName());
        TNewsgroups *groups = server->Newsgroups();
        for (int g = 0; groups && g < groups->Count() && !m_stop.load(); ++g) {
            TNewsgroup *group = groups->Items(g);
            WriteLog(QStringLiteral("Loading messages for group ") + group->DisplayName());
            group->LoadMessages();
            TNewsMessages *list = group->Messages();
            Q_EMIT LineAdded(group->DisplayName() + QStringLiteral(" (") + QString::number(list->Count())
                                 + QStringLiteral(" messages)"),
                             true);
            indexer.BeginBatch();
            for (TNewsMessage *m : list->Messages()) {
                WriteLog(QStringLiteral("Indexing message ") + QString::number(m->ID()));
                // Only downloaded messages have body text read back; the others are indexed by
                // subject alone.
                const QString body = m->Downloaded() ? StoredBodyText(m->ID(), options) : QString();
                indexer.IndexDocument(server->ID(), group->ID(), m->ID(), m->DisplaySubject(), body);
                m_indexed.fetch_add(1);
                // A group of 4500 messages commits at 2000 and 4000, and the last 500 at the end
                // of the group.
                if (indexer.BatchSize() >= kRebuildBatch) {
                    indexer.CommitBatch();
                    indexer.BeginBatch();
                }
                // A stop inside a group breaks out after the current message, and the partial
                // batch is still committed below.
                if (m_stop.load())
                    break;
            }
            indexer.CommitBatch();
            // Each group's message list is unloaded before the next group loads, so at most one
            // stays loaded.
            group->Unload();
            Q_EMIT GroupDone();
            Q_EMIT LineCompleted();
        }
    }
    m_cancelled = m_stop.load();
    WriteLog(m_cancelled ? QStringLiteral("Indexing cancelled") : QStringLiteral("Indexing complete"));
}

qint64 RebuildIndex(QString *errorText)
{
    WriteLog(QStringLiteral("Starting indexing"));
    TIndexThread thread;
    thread.start();
    thread.wait();
    HandOverAcquire(&thread);
    if (errorText)
        *errorText = thread.ErrorText();
    return thread.Indexed();
}

} // namespace vantor
