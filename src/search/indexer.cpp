#include "search/indexer.h"

#include "store/database.h"

#include <sqlite3.h>

namespace vantor {

namespace {

sqlite3_stmt *prepare(sqlite3 *db, const char *sql)
{
    sqlite3_stmt *stmt = nullptr;
    if (sqlite3_prepare_v3(db, sql, -1, SQLITE_PREPARE_PERSISTENT, &stmt, nullptr) != SQLITE_OK) {
        const QString error = QString::fromUtf8(sqlite3_errmsg(db));
        sqlite3_finalize(stmt);
        throw StoreError(QStringLiteral("Search index: ") + error);
    }
    return stmt;
}

void check(sqlite3 *db, int rc, int expected)
{
    if (rc != expected)
        throw StoreError(QStringLiteral("Search index: ") + QString::fromUtf8(sqlite3_errmsg(db)));
}

void exec(sqlite3 *db, const char *sql)
{
    check(db, sqlite3_exec(db, sql, nullptr, nullptr, nullptr), SQLITE_OK);
}

} // namespace

TIndexer::TIndexer()
{
    m_documentsDb = Store::Handle(QStringLiteral("documents"));
    m_wordsDb = Store::Handle(QStringLiteral("wordlist"));
    m_find = prepare(m_documentsDb,
                     "select ID from documents where ServerID = ?1 and GroupID = ?2 and MessageID = ?3");
    m_insertDocument = prepare(m_documentsDb, "insert into documents(ServerID, GroupID, MessageID) values(?1, ?2, ?3)");
    m_deleteWords = prepare(m_wordsDb, "delete from wordlist where Document = ?1 collate nocase");
    m_insertWord = prepare(m_wordsDb, "insert into wordlist(Document, Word, WordCount) values(?1, ?2, ?3)");
}

TIndexer::~TIndexer()
{
    RollbackBatch();
    sqlite3_finalize(m_find);
    sqlite3_finalize(m_insertDocument);
    sqlite3_finalize(m_deleteWords);
    sqlite3_finalize(m_insertWord);
}

void TIndexer::BeginBatch()
{
    if (m_inBatch)
        return;
    exec(m_documentsDb, "BEGIN IMMEDIATE");
    try {
        exec(m_wordsDb, "BEGIN IMMEDIATE");
    } catch (...) {
        sqlite3_exec(m_documentsDb, "ROLLBACK", nullptr, nullptr, nullptr);
        throw;
    }
    m_inBatch = true;
    m_batchSize = 0;
}

void TIndexer::CommitBatch()
{
    if (!m_inBatch)
        return;
    // Documents first: a document row without its words is indexed again and
    // keeps its ID; words without their document row would be lost.
    m_inBatch = false;
    try {
        exec(m_documentsDb, "COMMIT");
        exec(m_wordsDb, "COMMIT");
    } catch (...) {
        sqlite3_exec(m_documentsDb, "ROLLBACK", nullptr, nullptr, nullptr);
        sqlite3_exec(m_wordsDb, "ROLLBACK", nullptr, nullptr, nullptr);
        throw;
    }
}

void TIndexer::RollbackBatch()
{
    if (!m_inBatch)
        return;
    m_inBatch = false;
    sqlite3_exec(m_wordsDb, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_exec(m_documentsDb, "ROLLBACK", nullptr, nullptr, nullptr);
}

qint64 TIndexer::IndexDocument(qint64 serverId, qint64 groupId, qint64 messageId, const QString &subject,
                               const QString &body)
{
    m_words.Clear();
    SplitWords(subject, true, m_words);
    SplitWords(body, true, m_words);

    const bool own = !m_inBatch;
    if (own) {
        exec(m_documentsDb, "BEGIN IMMEDIATE");
        exec(m_wordsDb, "BEGIN IMMEDIATE");
    } else {
        exec(m_documentsDb, "SAVEPOINT document");
        exec(m_wordsDb, "SAVEPOINT document");
    }
    try {
        qint64 document = -1;
        sqlite3_bind_int64(m_find, 1, serverId);
        sqlite3_bind_int64(m_find, 2, groupId);
        sqlite3_bind_int64(m_find, 3, messageId);
        int rc = sqlite3_step(m_find);
        if (rc == SQLITE_ROW)
            document = sqlite3_column_int64(m_find, 0);
        sqlite3_reset(m_find);
        if (rc != SQLITE_ROW && rc != SQLITE_DONE)
            check(m_documentsDb, rc, SQLITE_DONE);
        const bool existed = document >= 0;
        if (!existed) {
            sqlite3_bind_int64(m_insertDocument, 1, serverId);
            sqlite3_bind_int64(m_insertDocument, 2, groupId);
            sqlite3_bind_int64(m_insertDocument, 3, messageId);
            rc = sqlite3_step(m_insertDocument);
            sqlite3_reset(m_insertDocument);
            check(m_documentsDb, rc, SQLITE_DONE);
            document = sqlite3_last_insert_rowid(m_documentsDb);
        } else {
            sqlite3_bind_int64(m_deleteWords, 1, document);
            rc = sqlite3_step(m_deleteWords);
            sqlite3_reset(m_deleteWords);
            check(m_wordsDb, rc, SQLITE_DONE);
        }
        const QList<QPair<QString, int>> words = m_words.Sorted();
        for (const auto &[word, count] : words) {
            const QByteArray utf8 = word.toUtf8();
            sqlite3_bind_int64(m_insertWord, 1, document);
            sqlite3_bind_text(m_insertWord, 2, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
            sqlite3_bind_int(m_insertWord, 3, count);
            rc = sqlite3_step(m_insertWord);
            sqlite3_reset(m_insertWord);
            check(m_wordsDb, rc, SQLITE_DONE);
        }
        if (own) {
            exec(m_documentsDb, "COMMIT");
            exec(m_wordsDb, "COMMIT");
        } else {
            exec(m_documentsDb, "RELEASE document");
            exec(m_wordsDb, "RELEASE document");
            ++m_batchSize;
        }
        return document;
    } catch (...) {
        if (own) {
            sqlite3_exec(m_wordsDb, "ROLLBACK", nullptr, nullptr, nullptr);
            sqlite3_exec(m_documentsDb, "ROLLBACK", nullptr, nullptr, nullptr);
        } else {
            sqlite3_exec(m_wordsDb, "ROLLBACK TO document; RELEASE document", nullptr, nullptr, nullptr);
            sqlite3_exec(m_documentsDb, "ROLLBACK TO document; RELEASE document", nullptr, nullptr, nullptr);
        }
        throw;
    }
}

} // namespace vantor
