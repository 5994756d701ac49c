// Restoring a backup archive that carries thousands of entries besides the
// backup's own files (1,000 to 8,000 small extra entries): the restore lists
// every entry, checks every name and takes only the backup's files, so its
// time grows with the entry count, not with its square.

#include "base/paths.h"
#include "maintenance/backup.h"
#include "store/data_module.h"
#include "store/database.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <zip.h>

#include <map>
#include <memory>
#include <stdexcept>

using namespace vantor;

namespace {

// A backup of a small store, made once, and archives with extra entries.
class Archives {
public:
    // Builds a small store once, with 20 rows in servers and a settings file, then backs it up;
    // every archive from withExtras starts as a copy of that backup. Any failure throws
    // std::runtime_error, which leaves the function-local static in archives() unbuilt.
    Archives()
    {
        if (!m_dir.isValid())
            throw std::runtime_error("no temporary folder");
        // The data root is set before the TDM below is made, so the store it opens lives inside
        // the temporary folder.
        SetDataRoot(m_dir.path() + QStringLiteral("/data"));
        {
            TDM dm;
            // All 20 inserts share one transaction, and Reset after each Exec lets the same
            // prepared statement be bound again.
            Transaction tx(QStringLiteral("servers"));
            Query q(QStringLiteral("servers"), QStringLiteral("insert into servers (NNTP) values (:H)"));
            for (int i = 0; i < 20; ++i) {
                q.Bind(QStringLiteral(":H"), QStringLiteral("news%1.example.com").arg(i));
                q.Exec();
                q.Reset();
            }
            tx.Commit();
            QFile settings(CreateHomeDir() + QStringLiteral("settings.ini"));
            if (!settings.open(QIODevice::WriteOnly) || settings.write("[Settings]\nShowTip=0\n") < 0)
                throw std::runtime_error("cannot write the settings");
            settings.close();
            if (!PerformBackup(backup(), true))
                throw std::runtime_error("backup failed");
        }
    }

    QString backup() const { return m_dir.path() + QStringLiteral("/backup.zip"); }

    // The backup's entries and `extra` small files more.
    QString withExtras(int extra)
    {
        // Archives are cached by extra count, so each size is built once per process even if the
        // benchmark body runs again for the same argument.
        const auto found = m_made.find(extra);
        if (found != m_made.end())
            return found->second;
        const QString path = m_dir.path() + QStringLiteral("/extra-%1.zip").arg(extra);
        // The copy keeps backup.zip as it is, and every size gets its own file.
        QFile::copy(backup(), path);
        int code = 0;
        zip_t *za = zip_open(QFile::encodeName(path).constData(), 0, &code);
        if (!za)
            throw std::runtime_error("cannot open the archive");
        // Static because zip_source_buffer with a last argument of 0 neither copies nor frees the
        // data, and libzip reads it only at zip_close. sizeof text - 1 leaves out the terminating
        // NUL.
        static const char text[] = "a note that no backup carries\n";
        for (int i = 0; i < extra; ++i) {
            zip_source_t *src = zip_source_buffer(za, text, sizeof text - 1, 0);
            // Zero-padded to five digits, so i = 42 gives note-00042.txt; the names must differ,
            // since zip_file_add fails on a duplicate name without ZIP_FL_OVERWRITE.
            const QByteArray name = QStringLiteral("note-%1.txt").arg(i, 5, 10, QLatin1Char('0')).toUtf8();
            if (!src || zip_file_add(za, name.constData(), src, ZIP_FL_ENC_UTF_8) < 0)
                throw std::runtime_error("cannot add an entry");
        }
        // libzip writes the added entries only here, so this step can still fail after every add
        // succeeded.
        if (zip_close(za) != 0)
            throw std::runtime_error("cannot write the archive");
        m_made.emplace(extra, path);
        return path;
    }

private:
    QTemporaryDir m_dir;
    std::map<int, QString> m_made;
};

Archives &archives()
{
    static Archives a;
    return a;
}

void BM_RestoreWithExtraEntries(benchmark::State &state)
{
    const QString archive = archives().withExtras(int(state.range(0)));
    TDM dm;
    for (auto _ : state) {
        // Store::Close runs inside the timed loop, so its cost is part of each measured restore.
        Store::Close();
        int restored = 0;
        // Any result other than Restored, or a count other than 11 restored files, marks the run
        // as failed.
        if (PerformRestore(archive, {}, &restored) != RestoreResult::Restored || restored != 11)
            state.SkipWithError("the restore failed");
    }
    // The complexity fit uses the extra count alone, while the entries counter adds 12 to it.
    state.SetComplexityN(state.range(0));
    state.counters["entries"] = double(state.range(0) + 12);
}
// Each argument doubles the last, so from 1,000 to 8,000 a linear restore takes about 8 times as
// long and a quadratic one about 64 times.
BENCHMARK(BM_RestoreWithExtraEntries)
    ->Arg(1000)
    ->Arg(2000)
    ->Arg(4000)
    ->Arg(8000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
