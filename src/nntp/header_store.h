#pragma once

#include "nntp/overview.h"
#include "store/database.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QList>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

struct sqlite3;
struct sqlite3_stmt;

namespace vantor {

// A table file could not be written because the disk is full. The message
// names the file and says so.
class EDiskFull : public StoreError {
public:
    using StoreError::StoreError;
};
// After a write to the table failed on this thread's connection: the error
// to raise when the disk is full (naming the table's file), else none.
std::optional<EDiskFull> DiskFullError(const QString &table);

// Stores overview rows of one group in newsmessages, in transactions of a
// batch of rows (or a second's worth, whichever comes first). After each
// batch has committed, newsgroups.LastMessage moves to the last article
// number of the batch, so a crash loses at most the open batch and never
// leaves LastMessage ahead of the stored rows. Rows are written a few dozen
// to a statement. Lives on the worker thread that made it (it uses that
// thread's connection).
class THeaderStore {
public:
    explicit THeaderStore(qint64 groupId, int batchRows = 2000);
    ~THeaderStore(); // commits what is pending
    THeaderStore(const THeaderStore &) = delete;
    THeaderStore &operator=(const THeaderStore &) = delete;

    // Queues the row (DownloadMessageID = its article number, or -1) and
    // writes the queued rows when enough have come; commits the batch when it
    // is full. The row's texts point into owner (or into memory that stays
    // until the row is written), which is kept until then.
    void Insert(const TOverviewRow &row, const QByteArray &owner = QByteArray());
    // Writes what is queued, commits the open batch and moves LastMessage.
    // Throws StoreError.
    void Commit();

    // Called for every written row with its new ID, in the order of Insert.
    std::function<void(qint64 id, const TOverviewRow &row)> OnStored;
    // Called after each commit with the last stored article number (the
    // worker moves the group's LastMessage in memory with it).
    std::function<void(qint64 lastMessage)> OnCommitted;
    qint64 Stored() const { return m_stored; }

    // The article number a download of the group continues after. Rows and
    // LastMessage live in two table files, so a crash between a batch's
    // commit and the move of LastMessage leaves rows above LastMessage:
    // their highest number is then the one to continue after, so that no
    // article is stored twice.
    static qint64 ResumeAfter(qint64 groupId, qint64 lastMessage);

private:
    void begin();
    void writeQueued();
    void bindRow(sqlite3_stmt *stmt, int first, const TOverviewRow &row);
    struct Queued {
        TOverviewRow row;
        QByteArray owner;
    };

    qint64 m_groupId;
    int m_batchRows;
    std::unique_ptr<BulkInsert> m_insert;
    QList<Queued> m_queue;
    std::unique_ptr<Transaction> m_transaction;
    int m_inBatch = 0;
    qint64 m_batchLast = -1;
    qint64 m_stored = 0;
    QElapsedTimer m_batchTimer;
};

} // namespace vantor
