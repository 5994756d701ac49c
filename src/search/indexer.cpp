/*
 * Writes message words into the search index, which lives on two connections: a documents table
 * that maps a server, group and message to a document ID, and a wordlist table of document, word
 * and count rows. IndexDocument splits the text, finds or creates the document row, removes its
 * stored words, and parks the new words in m_pending. Nothing reaches the wordlist until
 * CommitBatch calls flush, which writes every pending document's rows at once in word order.
 * BeginBatch must open both transactions before any document is added, and a lone IndexDocument
 * call opens and commits its own batch.
 */
#include "search/indexer.h"

#include "store/database.h"

#include <sqlite3.h>

#include <algorithm>
#include <numeric>
#include <vector>

namespace vantor {

namespace {

// Handed to BulkInsert together with the three values per row, so each insert statement carries up
// to this many wordlist rows.
constexpr int kRowsPerInsert = 64;

sqlite3_stmt *prepare(sqlite3 *db, const char *sql)
{
    sqlite3_stmt *stmt = nullptr;
    // The error text is read before finalize, which accepts a null statement. The persistent flag
    // suits statements that stay prepared for the indexer's whole life.
    if (sqlite3_prepare_v3(db, sql, -1, SQLITE_PREPARE_PERSISTENT, &stmt, nullptr) != SQLITE_OK) {
        const QString error = QString::fromUtf8(sqlite3_errmsg(db));
        sqlite3_finalize(stmt);
        throw StoreError(QStringLiteral("Search index: ") + error);
    }
    return stmt;
}

void check(sqlite3 *db, int rc, int expected)
{
    // Used after exec and step calls; the message is the connection's latest error, so it has to
    // be read before any other call on that connection.
    if (rc != expected)
        throw StoreError(QStringLiteral("Search index: ") + QString::fromUtf8(sqlite3_errmsg(db)));
}

void exec(sqlite3 *db, const char *sql)
{
    check(db, sqlite3_exec(db, sql, nullptr, nullptr, nullptr), SQLITE_OK);
}

} // namespace

// Each statement is prepared on the connection of the table it touches, so the word delete and the
// bulk insert run on the wordlist connection and the find and insert on the documents connection.
TIndexer::TIndexer()
{
    m_documentsDb = Store::Handle(QStringLiteral("documents"));
    m_wordsDb = Store::Handle(QStringLiteral("wordlist"));
    // The word index is large and written all over: a bigger page cache for
    // this thread's connection saves re-reading its pages.
    sqlite3_exec(m_wordsDb, "PRAGMA cache_size = -65536", nullptr, nullptr, nullptr);
    m_find = prepare(m_documentsDb,
                     "select ID from documents where ServerID = ?1 and GroupID = ?2 and MessageID = ?3");
    m_insertDocument = prepare(m_documentsDb, "insert into documents(ServerID, GroupID, MessageID) values(?1, ?2, ?3)");
    m_deleteWords = prepare(m_wordsDb, "delete from wordlist where Document = ?1 collate nocase");
    m_insertWords = std::make_unique<BulkInsert>(QStringLiteral("wordlist"),
                                                 "insert into wordlist(Document, Word, WordCount) values ", 3,
                                                 kRowsPerInsert);
}

TIndexer::~TIndexer()
{
    // An open batch is rolled back before its statements are finalized; m_insertWords goes
    // afterwards, with the unique_ptr.
    RollbackBatch();
    sqlite3_finalize(m_find);
    sqlite3_finalize(m_insertDocument);
    sqlite3_finalize(m_deleteWords);
}

void TIndexer::BeginBatch()
{
    if (m_inBatch)
        return;
    // IMMEDIATE takes the write lock at once. The documents transaction opens first, and if the
    // wordlist one cannot open it is rolled back, so a failed call never leaves a half-open batch.
    exec(m_documentsDb, "BEGIN IMMEDIATE");
    try {
        exec(m_wordsDb, "BEGIN IMMEDIATE");
    } catch (...) {
        sqlite3_exec(m_documentsDb, "ROLLBACK", nullptr, nullptr, nullptr);
        throw;
    }
    m_pending.clear();
    m_inBatch = true;
    m_batchSize = 0;
}

void TIndexer::flush()
{
    // Each distinct word of the batch once, then the rows sorted by the
    // word's rank: integer compares instead of text compares.
    QHash<QByteArray, int> wordIds;
    // Pointers into the words held in m_pending; they stay valid because m_pending is cleared only
    // after Write has returned.
    std::vector<const QByteArray *> distinct;
    struct Row {
        int word;
        int count;
        qint64 document;
    };
    std::vector<Row> rows;
    for (auto it = m_pending.cbegin(); it != m_pending.cend(); ++it) {
        for (const auto &[word, count] : it.value()) {
            auto found = wordIds.constFind(word);
            if (found == wordIds.cend()) {
                // Each word's id is its first appearance, and rank then maps that id to its sorted
                // position. For example, with "zeta" seen first (id 0) and "alpha" second (id 1),
                // order becomes [1, 0], so rank[1] = 0 and rank[0] = 1.
                found = wordIds.insert(word, int(distinct.size()));
                distinct.push_back(&word); // the pending lists stay put until the end
            }
            rows.push_back({found.value(), count, it.key()});
        }
    }
    std::vector<int> order(distinct.size());
    std::iota(order.begin(), order.end(), 0);
    std::sort(order.begin(), order.end(), [&](int a, int b) { return *distinct[size_t(a)] < *distinct[size_t(b)]; });
    std::vector<int> rank(distinct.size());
    for (size_t i = 0; i < order.size(); ++i)
        rank[size_t(order[i])] = int(i);
    // Rows sort by word rank, then by document, so equal words are written next to each other in
    // ascending document order.
    std::sort(rows.begin(), rows.end(), [&](const Row &a, const Row &b) {
        const int ra = rank[size_t(a.word)], rb = rank[size_t(b.word)];
        return ra != rb ? ra < rb : a.document < b.document;
    });

    // Many rows a statement: each statement also updates the table's
    // sequence record, and that once per row was a good part of the cost.
    m_insertWords->Write(qsizetype(rows.size()), [&](sqlite3_stmt *stmt, int first, qsizetype i) {
        const Row &r = rows[size_t(i)];
        const QByteArray &word = *distinct[size_t(r.word)];
        sqlite3_bind_int64(stmt, first, r.document);
        // SQLITE_STATIC does not copy the bytes, which is possible only because the pending lists
        // outlive the whole Write call.
        sqlite3_bind_text(stmt, first + 1, word.constData(), int(word.size()), SQLITE_STATIC);
        sqlite3_bind_int(stmt, first + 2, r.count);
    });
    m_pending.clear();
}

void TIndexer::CommitBatch()
{
    if (!m_inBatch)
        return;
    try {
        // flush runs inside the try, so a failed insert rolls back both transactions and drops the
        // pending words.
        flush();
        // Documents first: a document row without its words is indexed again
        // and keeps its ID; words without their document row would be lost.
        exec(m_documentsDb, "COMMIT");
        m_inBatch = false;
        exec(m_wordsDb, "COMMIT");
    } catch (...) {
        m_inBatch = false;
        m_pending.clear();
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
    m_pending.clear();
    // Unlike the commit, the wordlist goes first here. Both results are ignored, since nothing
    // further can be done with a failed rollback.
    sqlite3_exec(m_wordsDb, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_exec(m_documentsDb, "ROLLBACK", nullptr, nullptr, nullptr);
}

qint64 TIndexer::IndexDocument(qint64 serverId, qint64 groupId, qint64 messageId, const QString &subject,
                               const QString &body)
{
    // Subject and body go into one table, so a word found in both gets the sum of its two counts.
    m_words.Clear();
    SplitWords(subject, true, m_words);
    SplitWords(body, true, m_words);
    QList<QPair<QByteArray, int>> words;
    words.reserve(m_words.Count());
    // The batch's commit puts every word in order.
    for (auto it = m_words.Entries().cbegin(); it != m_words.Entries().cend(); ++it)
        words.append({it.key().toUtf8(), it.value()});

    // Without an open batch this call opens one and commits it at the end, so a lone document is
    // written at once.
    const bool own = !m_inBatch;
    if (own)
        BeginBatch();
    qint64 document = -1;
    // The savepoint covers the find and the insert on the documents connection, so a failure
    // undoes this document's row without ending the batch's other documents.
    exec(m_documentsDb, "SAVEPOINT document");
    try {
        sqlite3_bind_int64(m_find, 1, serverId);
        sqlite3_bind_int64(m_find, 2, groupId);
        sqlite3_bind_int64(m_find, 3, messageId);
        int rc = sqlite3_step(m_find);
        if (rc == SQLITE_ROW)
            document = sqlite3_column_int64(m_find, 0);
        // The statement is reset before any throw, so it can be bound again on the next call.
        sqlite3_reset(m_find);
        if (rc != SQLITE_ROW && rc != SQLITE_DONE)
            check(m_documentsDb, rc, SQLITE_DONE);
        if (document < 0) {
            sqlite3_bind_int64(m_insertDocument, 1, serverId);
            sqlite3_bind_int64(m_insertDocument, 2, groupId);
            sqlite3_bind_int64(m_insertDocument, 3, messageId);
            rc = sqlite3_step(m_insertDocument);
            sqlite3_reset(m_insertDocument);
            check(m_documentsDb, rc, SQLITE_DONE);
            // The new row's ID, read on the same connection straight after the insert.
            document = sqlite3_last_insert_rowid(m_documentsDb);
        } else if (!m_pending.contains(document)) {
            // Its stored words go; words still pending in this batch are simply replaced.
            sqlite3_bind_int64(m_deleteWords, 1, document);
            rc = sqlite3_step(m_deleteWords);
            sqlite3_reset(m_deleteWords);
            check(m_wordsDb, rc, SQLITE_DONE);
        }
        exec(m_documentsDb, "RELEASE document");
    } catch (...) {
        sqlite3_exec(m_documentsDb, "ROLLBACK TO document; RELEASE document", nullptr, nullptr, nullptr);
        if (own)
            RollbackBatch();
        throw;
    }
    // QHash::insert replaces the list of a document already pending, which is how a second
    // indexing in the same batch overwrites the first.
    m_pending.insert(document, std::move(words));
    // This counts calls, not distinct documents, so indexing one message twice in a batch adds
    // two.
    ++m_batchSize;
    if (own)
        CommitBatch();
    return document;
}

} // namespace vantor
