// A filter pass with 20 filters (wildcard patterns and regular expressions on
// sender and subject, none matching often) over a group of 100,000 stored
// headers in threads of five.

#include "base/log.h"
#include "base/paths.h"
#include "filters/filter_pass.h"
#include "filters/filters.h"
#include "model/newsgroups.h"
#include "model/servers.h"
#include "store/data_module.h"
#include "store/database.h"
#include "store/settings.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <memory>

using namespace vantor;

namespace {

// With five headers to a thread, 100,000 rows make 20,000 threads.
constexpr int kHeaders = 100000;

// Builds one data store with a filled group and 20 filters. The temporary folder is the first
// member, so it is constructed before the data module and servers and destroyed after them.
struct Fixture {
    QTemporaryDir dir;
    std::unique_ptr<TDM> dm;
    std::unique_ptr<TServers> servers;
    TNewsgroup *group = nullptr;

    Fixture()
    {
        // The data root points at the temporary folder before the home folder and the data module
        // are created.
        SetDataRoot(dir.path());
        CreateHomeDir();
        dm = std::make_unique<TDM>();
        Settings().SetMTAutoSync(false);
        servers = std::make_unique<TServers>();
        group = servers->Add(QStringLiteral("news.example.com"))->Newsgroups()->Add(QStringLiteral("comp.bench"));
        group->SetDoPurge(0);
        // One transaction covers all 100,000 inserts and is committed at the end of the loop.
        Transaction t(QStringLiteral("newsmessages"));
        // One prepared statement is bound and run again for every row. Date is fixed text in the
        // SQL, and Read, Downloaded and Watch are always zero.
        Query q(QStringLiteral("newsmessages"),
                QStringLiteral("insert into newsmessages(GroupID, ServerID, MessageID, Subject, Date, \"From\", "
                               "\"References\", Read, Downloaded, Watch) values(:G, :N, :M, :S, "
                               "'Mon, 01 Jan 2024 10:00:00 +0000', :F, :R, 0, 0, 0)"));
        q.Bind(QStringLiteral(":G"), group->ID());
        for (int i = 0; i < kHeaders; ++i) {
            const int thread = i / 5;
            const QString id = QStringLiteral("<%1@bench.example>").arg(i);
            q.Bind(QStringLiteral(":N"), i + 1);
            q.Bind(QStringLiteral(":M"), id);
            q.Bind(QStringLiteral(":S"), (i % 5 ? QStringLiteral("Re: ") : QString())
                                             + QStringLiteral("Discussion number %1 about topic %2").arg(thread).arg(i % 97));
            // Senders repeat every 1,000 rows.
            q.Bind(QStringLiteral(":F"), QStringLiteral("Poster %1 <poster%1@example.org>").arg(i % 1000));
            q.Bind(QStringLiteral(":R"), i % 5 ? QStringLiteral("<%1@bench.example>").arg(i - 1) : QString());
            q.Exec();
            q.Reset();
        }
        t.Commit();

        TFilters filters;
        // Each entry holds a sender pattern, a subject pattern and a flag, where "1" means both
        // patterns are regular expressions and "0" means wildcards. An empty pattern leaves that
        // field out.
        const char *patterns[][3] = {
            {"spammer*@*", "", "0"},       {"", "make money", "0"},          {"", "*free*offer*", "0"},
            {"", "[0-9][0-9][0-9]-cash", "0"}, {"nobody?here", "", "0"},     {"", "viagra", "0"},
            {"", "win ?? prize", "0"},     {"", "topic 1000", "0"},          {"bot[!a-z]", "", "0"},
            {"", "unsubscribe", "0"},      {"^Spam", "", "1"},               {"", "\\bcasino\\b", "1"},
            {"", "(?i)lottery|jackpot", "1"}, {"", "^Re: Re: Re:", "1"},     {"[0-9]{6}@", "", "1"},
            {"", "number \\d+ about topic 999$", "1"}, {"", "crypto.*moon", "1"}, {"example\\.com>$", "", "1"},
            {"", "[A-Z]{10}", "1"},        {"", "(buy|sell) now", "1"},
        };
        int n = 0;
        for (const auto &p : patterns) {
            // Names and priorities both count up from 1, in table order.
            TFilter *f = filters.Add(QStringLiteral("filter %1").arg(++n));
            f->SetQueryString(JoinQueryString(QString::fromLatin1(p[0]), QString::fromLatin1(p[1]), QString()));
            const bool regex = p[2][0] == '1';
            f->SetFromRegex(regex);
            f->SetSubjectRegex(regex);
            f->SetActionMarkRead(true);
            f->SetPriority(n);
        }
    }
};

Fixture &fixture()
{
    // The function-local static is built on first use and then shared by both benchmarks. Its
    // setup runs before the timed loop of whichever benchmark calls it first.
    static Fixture f;
    return f;
}

void BM_FilterPass(benchmark::State &state)
{
    Fixture &f = fixture();
    for (auto _ : state) {
        // A pass as after a header download: load the group, run every filter.
        f.group->Unload();
        // The empty callback ignores any filter request the pass raises.
        TFilterPass pass(MakeFilterPassInput(*f.group, THeaderDownloadResult()), [](const TFilterRequest &) {});
        benchmark::DoNotOptimize(pass.Run());
    }
    state.counters["headers"] = kHeaders;
}
// Each pass takes seconds, so the count is fixed at three iterations instead of letting the
// library choose.
BENCHMARK(BM_FilterPass)->Unit(benchmark::kSecond)->Iterations(3);

void BM_RunFiltersLoaded(benchmark::State &state)
{
    Fixture &f = fixture();
    // Messages are loaded once before the loop, so only RunFilters over the loaded list is timed.
    f.group->LoadMessages();
    const QList<TFilterRecord> filters = CurrentFilterRecords();
    for (auto _ : state)
        benchmark::DoNotOptimize(RunFilters(*f.group->Messages(), filters, f.group->ServerID(), f.group->ID()));
    state.counters["filters"] = double(filters.size());
}
BENCHMARK(BM_RunFiltersLoaded)->Unit(benchmark::kSecond)->Iterations(3);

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
