#pragma once

#include "search/index_words.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <memory>

struct sqlite3;
struct sqlite3_stmt;

namespace vantor {

class BulkInsert;

// Writes documents into the word index. One indexer per thread: it keeps
// prepared statements on that thread's connections.
class TIndexer {
public:
    TIndexer();
    ~TIndexer();
    TIndexer(const TIndexer &) = delete;
    TIndexer &operator=(const TIndexer &) = delete;

    // Splits the subject and body into words and stores them for the message,
    // replacing the words it had. A document's words change together or not
    // at all: alone in a transaction of their own, or with the open batch's
    // other documents in the batch's transaction. A document that fails
    // leaves the batch's others. Returns the document ID. Throws StoreError.
    qint64 IndexDocument(qint64 serverId, qint64 groupId, qint64 messageId, const QString &subject,
                         const QString &body);
    const TWordTable &Words() const { return m_words; }

    // Bulk indexing commits many documents at once: what a batch committed
    // is whole after a crash, and the rest is indexed again later. The
    // batch's words are written at the commit in word order, which keeps the
    // writes to the word index together instead of scattered over it.
    void BeginBatch();
    void CommitBatch(); // nothing when no batch is open
    void RollbackBatch();
    bool InBatch() const { return m_inBatch; }
    int BatchSize() const { return m_batchSize; }

private:
    sqlite3 *m_documentsDb = nullptr;
    sqlite3 *m_wordsDb = nullptr;
    sqlite3_stmt *m_find = nullptr;
    sqlite3_stmt *m_insertDocument = nullptr;
    sqlite3_stmt *m_deleteWords = nullptr;
    std::unique_ptr<BulkInsert> m_insertWords;
    void flush();

    TWordTable m_words;
    // The open batch's words by document, written at the commit.
    QHash<qint64, QList<QPair<QByteArray, int>>> m_pending;
    bool m_inBatch = false;
    int m_batchSize = 0;
};

} // namespace vantor
