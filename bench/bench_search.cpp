// The search index: indexing 100,000 documents (a subject and a 30-line
// body each, words drawn from a vocabulary of 20,000 with a long tail), a
// two-word quick search over that index into Found Messages, and the same
// index rows written by SQLite alone.

#include "base/log.h"
#include "base/paths.h"
#include "model/found_messages.h"
#include "search/index_words.h"
#include "search/indexer.h"
#include "search/message_search.h"
#include "store/data_module.h"
#include "store/database.h"

#include <QCoreApplication>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <cmath>
#include <memory>
#include <sqlite3.h>
#include <vector>

using namespace vantor;

namespace {

constexpr int kDocuments = 100000;
constexpr int kVocabulary = 20000;

// The length is 3 to 10 letters, since bounded(8) returns 0 to 7. Words are random, so the
// vocabulary can hold the same word twice.
QString makeWord(QRandomGenerator &gen)
{
    static const char letters[] = "abcdefghijklmnopqrstuvwxyz";
    QString w;
    const int length = 3 + int(gen.bounded(8));
    for (int i = 0; i < length; ++i)
        w += QLatin1Char(letters[gen.bounded(26)]);
    return w;
}

// The fixed seed 7 makes every run build the same corpus. The words are drawn first and the
// documents after from the same generator, so changing either order changes every document.
struct Corpus {
    QStringList words;
    QList<QString> subjects;
    QList<QString> bodies;
    QRandomGenerator gen{7};

    // Words by rank; low ranks are common (Zipf-like).
    const QString &pick()
    {
        const double u = gen.generateDouble();
        // u in [0, 1) makes pow(20000, u) log-uniform, so a rank's chance falls roughly as 1/rank:
        // u = 0 gives rank 0, u = 0.5 gives int(141.4) - 1 = 140. The min and max keep the rank
        // within 0 to 19,999.
        const int rank = std::min(kVocabulary - 1, int(std::pow(double(kVocabulary), u)) - 1);
        return words.at(std::max(0, rank));
    }
    QString line(int count)
    {
        QStringList parts;
        for (int i = 0; i < count; ++i)
            parts << pick();
        return parts.join(u' ');
    }
    Corpus()
    {
        for (int i = 0; i < kVocabulary; ++i)
            words << makeWord(gen);
        for (int d = 0; d < kDocuments; ++d) {
            subjects << line(6);
            QStringList body;
            for (int l = 0; l < 30; ++l)
                body << (l % 10 == 9 ? QStringLiteral("> ") : QString()) + line(10) + QStringLiteral(".");
            bodies << body.join(QStringLiteral("\r\n"));
        }
    }
};

// VANTOR_BENCH_DATA names a folder that keeps the index between runs, so
// the searches can be measured again without indexing anew
// (--benchmark_filter=QuickSearch).
struct Store {
    QTemporaryDir dir;
    std::unique_ptr<TDM> dm;
    Store()
    {
        const QString kept = qEnvironmentVariable("VANTOR_BENCH_DATA");
        SetDataRoot(kept.isEmpty() ? dir.path() : kept);
        // The home folder is created before TDM opens the store under the new data root.
        CreateHomeDir();
        dm = std::make_unique<TDM>();
    }
};

Corpus &corpus()
{
    static Corpus c;
    return c;
}

Store &store()
{
    static Store s;
    return s;
}

// Set by BM_IndexDocuments, so the search in the same process can skip counting the documents.
bool g_indexed = false;

void BM_IndexDocuments(benchmark::State &state)
{
    Corpus &c = corpus();
    store();
    for (auto _ : state) {
        // Both tables are emptied each iteration, so every iteration indexes from nothing.
        Query(QStringLiteral("documents"), QStringLiteral("delete from documents")).Exec();
        Query(QStringLiteral("wordlist"), QStringLiteral("delete from wordlist")).Exec();
        // In batches, as the background indexer and the rebuild do.
        TIndexer indexer;
        indexer.BeginBatch();
        for (int d = 0; d < kDocuments; ++d) {
            // Passes the same 1, 1 and d + 1 that BM_WordRowsOnly writes as ServerID, GroupID and
            // MessageID; d + 1 runs from 1 to 100,000, the IDs the search later inserts into
            // newsmessages.
            indexer.IndexDocument(1, 1, d + 1, c.subjects.at(d), c.bodies.at(d));
            // A commit every 2,000 documents; 100,000 divides evenly, so the last CommitBatch
            // after the loop may commit an empty batch.
            if (indexer.BatchSize() >= 2000) {
                indexer.CommitBatch();
                indexer.BeginBatch();
            }
        }
        indexer.CommitBatch();
    }
    g_indexed = true;
    state.SetItemsProcessed(state.iterations() * kDocuments);
    state.counters["documents_per_second"] =
        benchmark::Counter(double(state.iterations() * kDocuments), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_IndexDocuments)->Unit(benchmark::kSecond)->Iterations(1);

// Lets the search run against an index kept in VANTOR_BENCH_DATA by an earlier run; a partial
// index, with any count other than 100,000, is not accepted.
bool indexComplete()
{
    Query q(QStringLiteral("documents"), QStringLiteral("select count(*) from documents"));
    return q.Next() && q.AsInteger(0) == kDocuments;
}

void BM_QuickSearchTwoWords(benchmark::State &state)
{
    store();
    if (!g_indexed && !indexComplete()) {
        state.SkipWithError("needs the index of BM_IndexDocuments");
        return;
    }
    // Two words of middle rank: a few thousand documents each.
    Corpus &c = corpus();
    // The argument is a rank: 3 picks words 3 and 4, which are common, and 300 picks words 300 and
    // 301, which are rarer.
    const QString phrase = c.words.at(int(state.range(0))) + u' ' + c.words.at(int(state.range(0)) + 1);
    // Messages for the hits to point at.
    static bool rows = false;
    if (!rows) {
        // Emptied first so that a kept data folder does not already hold these IDs.
        Query(QStringLiteral("newsmessages"), QStringLiteral("delete from newsmessages")).Exec();
        Transaction t(QStringLiteral("newsmessages"));
        Query q(QStringLiteral("newsmessages"), QStringLiteral("insert into newsmessages(ID, GroupID) values(:ID, 1)"));
        for (int d = 1; d <= kDocuments; ++d) {
            q.Bind(QStringLiteral(":ID"), d);
            q.Exec();
            q.Reset();
        }
        t.Commit();
        rows = true;
    }
    TFoundMessages found;
    qint64 hits = 0;
    for (auto _ : state)
        hits = QuickSearch(phrase, nullptr, &found).Messages.size();
    state.counters["hits"] = double(hits);
}
BENCHMARK(BM_QuickSearchTwoWords)->Arg(3)->Arg(30)->Arg(300)->Unit(benchmark::kMillisecond);

// Only SQLite: the rows the indexer writes for the same documents, split
// beforehand (outside the timing), written straight into documents and
// wordlist in the same batches, words in order, 64 rows a statement. What
// indexing cannot go below with this table layout.
void BM_WordRowsOnly(benchmark::State &state)
{
    Corpus &c = corpus();
    store();
    constexpr int kBatch = 2000;
    constexpr int kPerStatement = 64;
    // Qualified with vantor:: because the local struct Store hides the store class inside this
    // namespace.
    sqlite3 *documentsDb = vantor::Store::Handle(QStringLiteral("documents"));
    sqlite3 *wordsDb = vantor::Store::Handle(QStringLiteral("wordlist"));
    // One statement with 64 value groups, 192 parameters in all.
    QByteArray many = "insert into wordlist(Document, Word, WordCount) values(?, ?, ?)";
    for (int i = 1; i < kPerStatement; ++i)
        many += ", (?, ?, ?)";
    sqlite3_stmt *insertWords = nullptr, *insertWord = nullptr, *insertDocument = nullptr;
    sqlite3_prepare_v2(wordsDb, many.constData(), -1, &insertWords, nullptr);
    sqlite3_prepare_v2(wordsDb, "insert into wordlist(Document, Word, WordCount) values(?, ?, ?)", -1, &insertWord,
                       nullptr);
    sqlite3_prepare_v2(documentsDb, "insert into documents(ServerID, GroupID, MessageID) values(1, 1, ?)", -1,
                       &insertDocument, nullptr);
    struct Row {
        QByteArray word;
        int document; // within the batch
        int count;
    };
    qint64 rowsWritten = 0;
    for (auto _ : state) {
        state.PauseTiming();
        Query(QStringLiteral("documents"), QStringLiteral("delete from documents")).Exec();
        Query(QStringLiteral("wordlist"), QStringLiteral("delete from wordlist")).Exec();
        state.ResumeTiming();
        // Batches of 2,000 documents, as in BM_IndexDocuments; the min bounds the last batch by
        // kDocuments.
        for (int first = 0; first < kDocuments; first += kBatch) {
            state.PauseTiming();
            std::vector<Row> rows;
            TWordTable table;
            for (int d = first; d < std::min(first + kBatch, kDocuments); ++d) {
                table.Clear();
                SplitWords(c.subjects.at(d), true, table);
                SplitWords(c.bodies.at(d), true, table);
                for (auto it = table.Entries().cbegin(); it != table.Entries().cend(); ++it)
                    rows.push_back({it.key().toUtf8(), d - first, it.value()});
            }
            // Rows are sorted by word, then by document, so each statement writes them in word
            // order.
            std::sort(rows.begin(), rows.end(), [](const Row &a, const Row &b) {
                return a.word != b.word ? a.word < b.word : a.document < b.document;
            });
            rowsWritten += qint64(rows.size());
            state.ResumeTiming();

            sqlite3_exec(documentsDb, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
            sqlite3_exec(wordsDb, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
            std::vector<qint64> ids;
            for (int d = first; d < std::min(first + kBatch, kDocuments); ++d) {
                sqlite3_bind_int64(insertDocument, 1, d + 1);
                sqlite3_step(insertDocument);
                sqlite3_reset(insertDocument);
                ids.push_back(sqlite3_last_insert_rowid(documentsDb));
            }
            // Slot k fills parameters 3k+1 to 3k+3: slot 2 uses 7, 8 and 9. SQLITE_STATIC is used
            // because rows outlives every step that reads the text.
            auto bind = [&](sqlite3_stmt *stmt, int slot, const Row &r) {
                sqlite3_bind_int64(stmt, 3 * slot + 1, ids[size_t(r.document)]);
                sqlite3_bind_text(stmt, 3 * slot + 2, r.word.constData(), int(r.word.size()), SQLITE_STATIC);
                sqlite3_bind_int(stmt, 3 * slot + 3, r.count);
            };
            size_t next = 0;
            // Full statements of 64 rows first, then the rest one row at a time: 130 rows give two
            // statements and two single inserts.
            for (; next + kPerStatement <= rows.size(); next += kPerStatement) {
                for (int slot = 0; slot < kPerStatement; ++slot)
                    bind(insertWords, slot, rows[next + size_t(slot)]);
                if (sqlite3_step(insertWords) != SQLITE_DONE)
                    state.SkipWithError("insert failed");
                sqlite3_reset(insertWords);
            }
            for (; next < rows.size(); ++next) {
                bind(insertWord, 0, rows[next]);
                sqlite3_step(insertWord);
                sqlite3_reset(insertWord);
            }
            // The two databases commit one after the other, each batch in its own pair of
            // transactions.
            sqlite3_exec(documentsDb, "COMMIT", nullptr, nullptr, nullptr);
            sqlite3_exec(wordsDb, "COMMIT", nullptr, nullptr, nullptr);
        }
    }
    sqlite3_finalize(insertWords);
    sqlite3_finalize(insertWord);
    sqlite3_finalize(insertDocument);
    // Rows from every batch of every iteration, divided by the documents written, give the average
    // number of word rows a document adds.
    state.counters["rows_per_document"] = double(rowsWritten) / double(state.iterations() * kDocuments);
    state.counters["documents_per_second"] =
        benchmark::Counter(double(state.iterations() * kDocuments), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_WordRowsOnly)->Unit(benchmark::kSecond)->Iterations(1);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    SetTraceEnabled(false);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
