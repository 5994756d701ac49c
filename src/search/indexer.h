#pragma once

#include "search/index_words.h"

#include <QString>
#include <memory>

struct sqlite3;
struct sqlite3_stmt;

namespace vantor {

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
    // at all: in a transaction of their own, or inside an open batch in a
    // savepoint of their own (a failed document leaves the batch's others).
    // Returns the document ID. Throws StoreError.
    qint64 IndexDocument(qint64 serverId, qint64 groupId, qint64 messageId, const QString &subject,
                         const QString &body);
    const TWordTable &Words() const { return m_words; }

    // Bulk indexing commits many documents at once: what a batch committed
    // is whole after a crash, and the rest is indexed again later.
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
    sqlite3_stmt *m_insertWord = nullptr;
    TWordTable m_words;
    bool m_inBatch = false;
    int m_batchSize = 0;
};

} // namespace vantor
