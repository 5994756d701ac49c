/*
 * Compacts the store's table files. CompactTable runs VACUUM on one table over the calling
 * thread's connection and then checkpoints it. TCompactThread::run lists the "*.adt" files,
 * compacts them one by one and emits a signal pair per table. It reopens the store before and
 * after the loop and keeps the first error text. Its destructor asks it to stop and waits for it.
 */
#include "maintenance/compact_thread.h"

#include "base/log.h"
#include "base/thread_handover.h"
#include "maintenance/backup.h"
#include "store/database.h"

#include <sqlite3.h>

namespace vantor {

// Uses the same listing as run, so Stepped reaches this number when every table is done.
int CompactTableCount()
{
    return int(Store::ListTableFiles(QStringLiteral("*.adt")).size());
}

void CompactTable(const QString &table)
{
    sqlite3 *db = Store::Handle(table);
    char *msg = nullptr;
    // The error text prefers the message from sqlite3_exec and falls back to the connection's. msg
    // is freed before the throw.
    if (sqlite3_exec(db, "VACUUM", nullptr, nullptr, &msg) != SQLITE_OK) {
        const QString text = QString::fromUtf8(msg ? msg : sqlite3_errmsg(db));
        sqlite3_free(msg);
        throw StoreError(QStringLiteral("Cannot compact table %1: %2").arg(table, text));
    }
    // The rewritten pages sit in the write-ahead log until a checkpoint
    // copies them back and cuts the file to its new size.
    Store::Checkpoint(table);
}

TCompactThread::TCompactThread(QObject *parent) : QThread(parent) {}

TCompactThread::~TCompactThread()
{
    // Set before wait, so a running thread stops after its current table and is finished before
    // the object goes.
    m_stop = true;
    wait();
    HandOverAcquire(this);
}

void TCompactThread::run()
{
    const THandOverOnExit ended(this);
    WriteLog(QStringLiteral("Compacting thread executing"));
    Q_EMIT ListCleared();
    try {
        // A fresh start, so no table is held open by an earlier statement.
        ReopenStore();
        const QStringList files = Store::ListTableFiles(QStringLiteral("*.adt"));
        for (const QString &file : files) {
            const QString action = QStringLiteral("Compacting file ") + file;
            Q_EMIT TableStarted(action);
            // Drops the four characters ".adt": "servers.adt" gives "servers".
            CompactTable(file.left(file.size() - 4));
            ++m_compacted;
            Q_EMIT Stepped(m_compacted);
            Q_EMIT TableCompleted(action);
            // Checked only after a table is complete, so a stop request never interrupts a VACUUM.
            if (m_stop)
                break;
        }
    } catch (const std::exception &e) {
        m_error = ExceptionText(e);
        LogException(QStringLiteral("Compacting failed - "), e);
    }
    // Runs even after a failure so the store is left open. Its error is kept only when no earlier
    // one was.
    try {
        ReopenStore();
    } catch (const std::exception &e) {
        if (m_error.isEmpty())
            m_error = ExceptionText(e);
        LogException(QStringLiteral("Reopening the database after compacting failed - "), e);
    }
    Store::CloseThreadConnections();
    // After an error no status is emitted and Cancelled stays false; the dialog reads ErrorText.
    if (!m_error.isEmpty())
        return;
    // A stop request that arrives after the last table still reports "Compacting cancelled".
    m_cancelled = m_stop;
    const QString text = m_cancelled ? QStringLiteral("Compacting cancelled") : QStringLiteral("Compacting complete");
    WriteLog(text);
    Q_EMIT StatusText(text);
}

} // namespace vantor
