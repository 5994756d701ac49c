#pragma once

#include <QAtomicInteger>
#include <QString>
#include <QThread>
#include <atomic>
#include <memory>

namespace vantor {

// One message waiting for the background indexer. WorkID is its row in the
// work table when it came from there (the row goes once it is indexed).
struct TIndexData {
    qint64 GroupID = 0;
    qint64 MessageID = 0;
    qint64 ServerID = 0;
    QString Subject;
    QString Body;
    qint64 WorkID = -1;
};

struct TIndexPending;

// The background indexer: takes pending items one at a time, below normal
// priority, resting briefly between turns so that it never crowds out the
// user interface. The session owns one from start-up to shut-down, except
// while a rebuild or compacting runs.
class TIndexSelectedThread : public QThread {
    Q_OBJECT
public:
    // Makes the pending list and fills it from the work table (rows that a
    // stop left behind), on the creating thread.
    TIndexSelectedThread();
    // Stops the thread if it runs; what is still pending goes to the work
    // table.
    ~TIndexSelectedThread() override;

    // Hands a message to the pending list. Any thread.
    void Offer(qint64 serverId, qint64 groupId, qint64 messageId, const QString &subject, const QString &body);
    // Items waiting, and whether one is being indexed right now.
    int PendingCount() const;

    // Asks the thread to stop and waits; items still pending are written to
    // the work table for the next start.
    void Stop();
    // Only asks; QThread::finished follows once the open batch is committed
    // and the rest saved.
    void RequestStop();
    // Starts a stopped indexer again (a rebuild or compacting ran meanwhile):
    // the rows its stop left in the work table come first, then whatever was
    // offered while it stood still. Nothing when it runs.
    void Restart();
    // Waits until nothing is pending or being indexed (false on time-out).
    bool WaitUntilIdle(int timeoutMs = -1);
    qint64 Indexed() const { return m_indexed.load(); }
    qint64 Failed() const { return m_failed.load(); }

protected:
    void run() override;

private:
    void loadWork();
    void saveRemaining();
    std::unique_ptr<TIndexPending> m_pending;
    std::atomic<bool> m_stop{false};
    std::atomic<qint64> m_indexed{0};
    std::atomic<qint64> m_failed{0};
};

// The full rebuild: empties the index and the work table, then indexes every
// message of every group of every account. Reads its own copies of the
// accounts and groups. The background indexer must be stopped first.
class TIndexThread : public QThread {
    Q_OBJECT
public:
    TIndexThread();
    void RequestStop() { m_stop.store(true); }
    bool Cancelled() const { return m_cancelled; }
    qint64 Indexed() const { return m_indexed.load(); }
    // A database fault that ended the rebuild early (empty when none).
    const QString &ErrorText() const { return m_error; }
    // The number of subscribed groups over all accounts (the progress maximum).
    static int GroupCount();

Q_SIGNALS:
    // A line of the progress list: at the end, or (groups) at the top, with
    // the progress text "Processing...".
    void LineAdded(const QString &action, bool atTop);
    // The line last added is done ("Complete").
    void LineCompleted();
    // One group indexed (the progress bar steps).
    void GroupDone();

protected:
    void run() override;

private:
    void rebuild();
    std::atomic<bool> m_stop{false};
    std::atomic<qint64> m_indexed{0};
    bool m_cancelled = false;
    QString m_error;
};

// Runs a rebuild on its own thread and waits for it (the command line's
// "reindex"); a background indexer must be stopped around it. Returns the
// number of messages indexed; an error text goes to errorText.
qint64 RebuildIndex(QString *errorText = nullptr);

} // namespace vantor
