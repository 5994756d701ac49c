// The search index: indexing 100,000 documents (a subject and a 30-line
// body each, words drawn from a vocabulary of 20,000 with a long tail) and a
// two-word quick search over that index into Found Messages.

#include "base/log.h"
#include "base/paths.h"
#include "model/found_messages.h"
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

using namespace vantor;

namespace {

constexpr int kDocuments = 100000;
constexpr int kVocabulary = 20000;

QString makeWord(QRandomGenerator &gen)
{
    static const char letters[] = "abcdefghijklmnopqrstuvwxyz";
    QString w;
    const int length = 3 + int(gen.bounded(8));
    for (int i = 0; i < length; ++i)
        w += QLatin1Char(letters[gen.bounded(26)]);
    return w;
}

struct Corpus {
    QStringList words;
    QList<QString> subjects;
    QList<QString> bodies;
    QRandomGenerator gen{7};

    // Words by rank; low ranks are common (Zipf-like).
    const QString &pick()
    {
        const double u = gen.generateDouble();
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

bool g_indexed = false;

void BM_IndexDocuments(benchmark::State &state)
{
    Corpus &c = corpus();
    store();
    for (auto _ : state) {
        Query(QStringLiteral("documents"), QStringLiteral("delete from documents")).Exec();
        Query(QStringLiteral("wordlist"), QStringLiteral("delete from wordlist")).Exec();
        // In batches, as the background indexer and the rebuild do.
        TIndexer indexer;
        indexer.BeginBatch();
        for (int d = 0; d < kDocuments; ++d) {
            indexer.IndexDocument(1, 1, d + 1, c.subjects.at(d), c.bodies.at(d));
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
    const QString phrase = c.words.at(int(state.range(0))) + u' ' + c.words.at(int(state.range(0)) + 1);
    // Messages for the hits to point at.
    static bool rows = false;
    if (!rows) {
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
    SetFoundMessages(&found);
    qint64 hits = 0;
    for (auto _ : state)
        hits = QuickSearch(phrase).Messages.size();
    SetFoundMessages(nullptr);
    state.counters["hits"] = double(hits);
}
BENCHMARK(BM_QuickSearchTwoWords)->Arg(3)->Arg(30)->Arg(300)->Unit(benchmark::kMillisecond);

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
