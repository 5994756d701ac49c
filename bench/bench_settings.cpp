// Reading settings as the windows do: a get that looks whether the file
// changed (one stat), a message-state font while painting (memory only), and
// a get on another object after each write (the file read again).

#include "base/paths.h"
#include "store/registry.h"
#include "store/settings.h"

#include <QTemporaryDir>
#include <benchmark/benchmark.h>

using namespace vantor;

namespace {

struct Fixture {
    QTemporaryDir dir;
    Fixture()
    {
        SetDataRoot(dir.path());
        // A file of ordinary size: every font group and list written out.
        for (const QString &group : TSettings::StateFontGroups() + TSettings::ViewFontGroups())
            Settings().SetFont(group, Settings().Font(group));
        Settings().SetDownloadHeaderCount(5000);
        Settings().MainToolbar().Reset();
        Settings().MainToolbar().Save();
    }
};

Fixture &fixture()
{
    static Fixture f;
    return f;
}

void BM_GetInteger(benchmark::State &state)
{
    fixture();
    int sum = 0;
    for (auto _ : state)
        sum += Settings().DownloadHeaderCount();
    benchmark::DoNotOptimize(sum);
}
BENCHMARK(BM_GetInteger);

// For comparison: a get that reads and parses the whole file, as every get
// did before the memory.
void BM_GetByReadingTheFile(benchmark::State &state)
{
    fixture();
    for (auto _ : state)
        benchmark::DoNotOptimize(
            LoadIniFile(TSettings::FilePath()).value(QStringLiteral("Settings"), QStringLiteral("DownloadHeaderCount")));
}
BENCHMARK(BM_GetByReadingTheFile);

void BM_GetFontGroup(benchmark::State &state)
{
    fixture();
    for (auto _ : state)
        benchmark::DoNotOptimize(Settings().Font(QStringLiteral("Body")));
}
BENCHMARK(BM_GetFontGroup);

void BM_PaintStateFont(benchmark::State &state)
{
    fixture();
    int i = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(Settings().StateFont(i++ & 7));
}
BENCHMARK(BM_PaintStateFont);

void BM_PaintCachedLogical(benchmark::State &state)
{
    fixture();
    for (auto _ : state)
        benchmark::DoNotOptimize(Settings().CachedLogical(SettingId::HighlightThread));
}
BENCHMARK(BM_PaintCachedLogical);

// A write, then a get on a second object on the same file: the whole road of
// a change made by another window or process.
void BM_WriteThenGetElsewhere(benchmark::State &state)
{
    fixture();
    TSettings other(TSettings::FilePath());
    int n = 0;
    for (auto _ : state) {
        Settings().SetCurrentTip(++n);
        benchmark::DoNotOptimize(other.CurrentTip());
    }
}
BENCHMARK(BM_WriteThenGetElsewhere);

} // namespace

BENCHMARK_MAIN();
