// yEnc encode and decode of a 100 MB file, file to file, measured against a
// plain block copy of the same file in the same run. Each coder reports
// MB_per_s (megabytes of the original file per second of wall time) and
// vs_copy (its speed as a fraction of the copy's), both from the best
// iteration; cpu_MB_per_s and cpu_vs_copy are the same over the process's
// processor time, which a busy shared machine disturbs far less.

#include "content/yenc_decoder.h"
#include "content/yenc_encoder.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <chrono>
#include <ctime>
#include <memory>

using namespace vantor;

namespace {

constexpr qint64 kFileSize = 100 * 1024 * 1024;

struct Files {
    QTemporaryDir dir;
    QString source;
    QString encoded;
    double copySeconds = 0;    // best wall time of a plain copy
    double copyCpuSeconds = 0; // best processor time of a plain copy

    Files()
    {
        source = dir.path() + QStringLiteral("/source.bin");
        encoded = dir.path() + QStringLiteral("/source.yenc");
        QFile f(source);
        if (!f.open(QIODevice::WriteOnly))
            throw std::runtime_error("cannot write the sample file");
        QRandomGenerator gen(42);
        QByteArray block(1 << 20, Qt::Uninitialized);
        for (qint64 done = 0; done < kFileSize; done += block.size()) {
            gen.fillRange(reinterpret_cast<quint32 *>(block.data()), block.size() / 4);
            f.write(block);
        }
    }
};

Files &Sample()
{
    static Files files;
    return files;
}

void PlainCopy(const QString &from, const QString &to)
{
    QFile in(from);
    QFile out(to);
    if (!in.open(QIODevice::ReadOnly) || !out.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw std::runtime_error("copy failed");
    std::unique_ptr<char[]> buffer(new char[TyDecoder::kBlockSize]);
    for (;;) {
        const qint64 n = in.read(buffer.get(), TyDecoder::kBlockSize);
        if (n <= 0)
            break;
        out.write(buffer.get(), n);
    }
}

double ProcessCpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

template <typename F>
void Measure(benchmark::State &state, F &&body, bool isCopy)
{
    Files &files = Sample();
    double best = 1e30;
    double bestCpu = 1e30;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const double cpuStart = ProcessCpuSeconds();
        body(files);
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.SetIterationTime(seconds);
        best = std::min(best, seconds);
        bestCpu = std::min(bestCpu, ProcessCpuSeconds() - cpuStart);
    }
    state.SetBytesProcessed(state.iterations() * kFileSize);
    if (isCopy) {
        files.copySeconds = best;
        files.copyCpuSeconds = bestCpu;
    } else if (files.copySeconds > 0) {
        state.counters["vs_copy"] = files.copySeconds / best;
        state.counters["cpu_vs_copy"] = files.copyCpuSeconds / bestCpu;
    }
    state.counters["MB_per_s"] = double(kFileSize) / (1024.0 * 1024.0) / best;
    state.counters["cpu_MB_per_s"] = double(kFileSize) / (1024.0 * 1024.0) / bestCpu;
}

void BM_PlainCopy(benchmark::State &state)
{
    Measure(state, [](Files &f) { PlainCopy(f.source, f.dir.path() + QStringLiteral("/copy.bin")); }, true);
}

void BM_YencEncode(benchmark::State &state)
{
    Measure(
        state,
        [](Files &f) {
            TyEncoder enc;
            enc.InputFilename = f.source;
            enc.OutputFilename = f.encoded;
            enc.SetActive(true);
        },
        false);
}

void BM_YencDecode(benchmark::State &state)
{
    Files &files = Sample();
    if (!QFile::exists(files.encoded)) {
        TyEncoder enc;
        enc.InputFilename = files.source;
        enc.OutputFilename = files.encoded;
        enc.SetActive(true);
    }
    QDir(files.dir.path()).mkdir(QStringLiteral("out"));
    Measure(
        state,
        [](Files &f) {
            QFile::remove(f.dir.path() + QStringLiteral("/out/source.bin"));
            TyDecoder dec;
            dec.SetOutputPath(f.dir.path() + QStringLiteral("/out"));
            dec.InputFileList = {f.encoded};
            dec.SetActive(true);
            if (dec.FileCorrupt())
                throw std::runtime_error("decoded file is corrupt");
        },
        false);
}

} // namespace

BENCHMARK(BM_PlainCopy)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_YencEncode)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_YencDecode)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK_MAIN();
