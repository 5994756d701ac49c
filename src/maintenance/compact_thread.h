#pragma once

#include <QString>
#include <QThread>
#include <atomic>

namespace vantor {

// Number of table files ("*.adt") in the home folder: the compacting dialog's
// progress maximum.
int CompactTableCount();

// Rewrites one table's file without its free pages and folds the log back in,
// so the file on disk shrinks. Runs on the calling thread's connection.
// Throws StoreError.
void CompactTable(const QString &table);

// Compacts every table file of the store, in listed order, on its own thread.
// While it runs nothing else may use the store (the dialog is modal and the
// background indexer has been stopped). It closes and reopens the store
// before and after the work, the second time with the table check. Signals
// are delivered queued to the dialog's thread.
class TCompactThread : public QThread {
    Q_OBJECT

public:
    explicit TCompactThread(QObject *parent = nullptr);
    ~TCompactThread() override;

    // Stops after the table being compacted; safe from any thread.
    void RequestStop() { m_stop = true; }
    bool StopRequested() const { return m_stop; }

    // Valid once the thread has finished.
    bool Cancelled() const { return m_cancelled; }
    int CompactedCount() const { return m_compacted; }
    // Empty unless a table could not be compacted (the work then ended there).
    QString ErrorText() const { return m_error; }

Q_SIGNALS:
    void ListCleared();
    // A new line at the top of the action list: "Compacting file " + name,
    // progress "Processing...".
    void TableStarted(const QString &action);
    // That line's progress becomes "Complete".
    void TableCompleted(const QString &action);
    void Stepped(int done);
    // "Compacting cancelled" or "Compacting complete".
    void StatusText(const QString &text);

protected:
    void run() override;

private:
    std::atomic<bool> m_stop{false};
    bool m_cancelled = false;
    int m_compacted = 0;
    QString m_error;
};

} // namespace vantor
