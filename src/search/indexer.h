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
    // replacing the words it had (all of them in one transaction). Returns
    // the document ID. Throws StoreError.
    qint64 IndexDocument(qint64 serverId, qint64 groupId, qint64 messageId, const QString &subject,
                         const QString &body);
    const TWordTable &Words() const { return m_words; }

private:
    sqlite3 *m_documentsDb = nullptr;
    sqlite3 *m_wordsDb = nullptr;
    sqlite3_stmt *m_find = nullptr;
    sqlite3_stmt *m_insertDocument = nullptr;
    sqlite3_stmt *m_deleteWords = nullptr;
    sqlite3_stmt *m_insertWord = nullptr;
    TWordTable m_words;
};

} // namespace vantor
