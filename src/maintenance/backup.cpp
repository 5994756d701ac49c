#include "maintenance/backup.h"

#include "base/ini_file.h"
#include "base/lang.h"
#include "base/log.h"
#include "base/paths.h"
#include "store/data_module.h"
#include "store/database.h"
#include "store/registry.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QTemporaryDir>

#include <sqlite3.h>

namespace vantor {

namespace {

const QString kMarkerName = QStringLiteral("backup.ini");
const QString kMarkerSection = QStringLiteral("Vantor Backup");

QMutex g_hookLock;
std::function<bool(const QString &)> g_placeHook;

bool placeAllowed(const QString &name)
{
    QMutexLocker lock(&g_hookLock);
    return !g_placeHook || g_placeHook(name);
}

// The engine's companions of a table file: they belong to the file they sit
// beside and must never travel with a copy of it or survive its replacement.
bool isEngineCompanion(const QString &name)
{
    for (const char *suffix : {"-wal", "-shm", "-journal"})
        if (name.endsWith(QLatin1String(suffix), Qt::CaseInsensitive))
            return true;
    return false;
}

// A consistent copy of one table file through the engine's online backup:
// one read snapshot covers the whole copy, rows still in the write-ahead log
// included, while other connections may go on writing.
bool copyTable(const QString &source, const QString &target, QString *error)
{
    sqlite3 *from = nullptr;
    sqlite3 *to = nullptr;
    const auto closeBoth = [&] {
        sqlite3_close_v2(from);
        sqlite3_close_v2(to);
    };
    if (sqlite3_open_v2(QFile::encodeName(source).constData(), &from, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK
        || sqlite3_open_v2(QFile::encodeName(target).constData(), &to,
                           SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK) {
        *error = QString::fromUtf8(sqlite3_errmsg(from && !to ? to : from));
        closeBoth();
        return false;
    }
    sqlite3_busy_timeout(from, 15000);
    sqlite3_backup *copy = sqlite3_backup_init(to, "main", from, "main");
    if (!copy) {
        *error = QString::fromUtf8(sqlite3_errmsg(to));
        closeBoth();
        return false;
    }
    int rc = SQLITE_OK;
    for (int attempt = 0; attempt < 150; ++attempt) {
        rc = sqlite3_backup_step(copy, -1);
        if (rc != SQLITE_BUSY && rc != SQLITE_LOCKED)
            break;
        sqlite3_sleep(100);
    }
    sqlite3_backup_finish(copy);
    if (rc != SQLITE_DONE)
        *error = QString::fromUtf8(sqlite3_errstr(rc));
    closeBoth();
    return rc == SQLITE_DONE;
}

struct Moved {
    QString from;
    QString to;
};

} // namespace

const QStringList &BackupTables()
{
    static const QStringList tables = {
        QStringLiteral("servers"), QStringLiteral("newsgroups"), QStringLiteral("newsmessages"),
        QStringLiteral("MyThreads"), QStringLiteral("folders"), QStringLiteral("messages"),
        QStringLiteral("views"), QStringLiteral("filters"), QStringLiteral("identities"),
        QStringLiteral("blockedsenders")};
    return tables;
}

QString BackupSuccessMessage()
{
    return LangString(QStringLiteral("BackupWizardStep4"), QStringLiteral("SuccessMessage"),
                      QStringLiteral("The backup has been completed"));
}

QString BackupFailureMessage()
{
    return LangString(QStringLiteral("BackupWizardStep4"), QStringLiteral("FailureMessage"),
                      QStringLiteral("Unable to process the backup"));
}

QString RestoredMessage()
{
    return LangString(QStringLiteral("RestoreWizardStep3"), QStringLiteral("RestoredMessage"),
                      QStringLiteral("The backup has been restored"));
}

QString InvalidBackupMessage()
{
    return LangString(QStringLiteral("RestoreWizardStep3"), QStringLiteral("InvalidBackupMessage"),
                      QStringLiteral("The file does not appear to be a valid Vantor backup"));
}

bool PerformBackup(const QString &archivePath, bool includeSettings, const TCompress::ProgressCallback &progress,
                   int *stored)
{
    if (stored)
        *stored = 0;
    const QString home = Store::IsOpen() ? Store::HomeDir() : CreateHomeDir();
    // The table copies and the marker are made in a private folder beside
    // the tables (same disk, which has room for them), so no marker is ever
    // left in the home folder, whatever happens.
    QTemporaryDir work(home + QStringLiteral(".backup-XXXXXX"));
    if (!work.isValid()) {
        WriteLog(QStringLiteral("Backup: cannot create a working folder in ") + home);
        return false;
    }
    const QString workDir = work.path() + u'/';

    QStringList files;
    const QStringList entries = QDir(home).entryList(QDir::Files | QDir::Hidden, QDir::Name);
    for (const QString &table : BackupTables()) {
        const QString prefix = table + u'.';
        for (const QString &entry : entries) {
            if (!entry.startsWith(prefix, Qt::CaseInsensitive) || isEngineCompanion(entry))
                continue;
            if (entry.compare(table + QStringLiteral(".adt"), Qt::CaseInsensitive) != 0) {
                files << home + entry;
                continue;
            }
            QString error;
            if (!copyTable(home + entry, workDir + entry, &error)) {
                WriteLog(QStringLiteral("Backup: cannot copy ") + entry + QStringLiteral(": ") + error);
                return false;
            }
            files << workDir + entry;
        }
    }

    IniDocument marker;
    marker.setValue(kMarkerSection, QStringLiteral("Version"), QStringLiteral("1"));
    if (!SaveIniFile(workDir + kMarkerName, marker))
        return false;
    files << workDir + kMarkerName;
    if (includeSettings)
        files << home + QStringLiteral("settings.ini");

    TCompress zip(archivePath);
    zip.SetProgress(progress);
    if (!zip.Compress(files)) {
        WriteLog(QStringLiteral("Backup failed: ") + zip.ErrorText());
        return false;
    }
    if (stored)
        *stored = int(zip.Files().size());
    return true;
}

RestoreResult PerformRestore(const QString &archivePath, const TCompress::ProgressCallback &progress, int *restored)
{
    if (restored)
        *restored = 0;
    const QString home = CreateHomeDir();
    // A marker in the home folder only ever comes from an archive.
    struct MarkerRemover {
        QString path;
        ~MarkerRemover() { QFile::remove(path); }
    } markerRemover{home + kMarkerName};

    // Same disk as the home folder, so putting a file in place is a rename.
    QTemporaryDir work(home + QStringLiteral(".restore-XXXXXX"));
    if (!work.isValid()) {
        WriteLog(QStringLiteral("Restore: cannot create a working folder in ") + home);
        return RestoreResult::Failed;
    }
    const QString markerDir = work.path() + QStringLiteral("/marker/");
    const QString newDir = work.path() + QStringLiteral("/new/");
    const QString oldDir = work.path() + QStringLiteral("/old/");

    TCompress zip(archivePath);
    if (!zip.ExtractMarker(markerDir))
        return RestoreResult::InvalidBackup;
    const int version = LoadIniFile(markerDir + kMarkerName)
                            .value(kMarkerSection, QStringLiteral("Version"))
                            .value_or(QString())
                            .trimmed()
                            .toInt();
    if (version <= 0)
        return RestoreResult::InvalidBackup;

    zip.SetProgress(progress);
    if (!zip.ExtractAll(newDir)) {
        WriteLog(QStringLiteral("Restore failed: ") + zip.ErrorText());
        return RestoreResult::Failed;
    }

    // Names that differ only in letter case name one table to the engine;
    // the one extracted last is the one that counts.
    QStringList names;
    for (const QString &name : zip.Files()) {
        // A log file from an archive would be replayed into whatever table
        // file sits beside it; backups never carry one.
        if (name.compare(kMarkerName, Qt::CaseInsensitive) == 0 || isEngineCompanion(name))
            continue;
        names.erase(std::remove_if(names.begin(), names.end(),
                                   [&](const QString &n) { return n.compare(name, Qt::CaseInsensitive) == 0; }),
                    names.end());
        names << name;
    }

    if (!QDir().mkpath(oldDir))
        return RestoreResult::Failed;
    QList<Moved> aside;
    QStringList placed;
    bool ok = true;
    for (const QString &name : std::as_const(names)) {
        if (!placeAllowed(name)) {
            WriteLog(QStringLiteral("Restore: cannot put ") + name + QStringLiteral(" in place"));
            ok = false;
            break;
        }
        // The file it replaces, in whatever letter case, and that file's log
        // companions: a stale write-ahead log beside a restored table would
        // be replayed into it.
        const QStringList existing = QDir(home).entryList(QDir::Files | QDir::Hidden | QDir::System);
        for (const QString &e : existing) {
            const bool same = e.compare(name, Qt::CaseInsensitive) == 0
                || (isEngineCompanion(e) && e.section(u'-', 0, -2).compare(name, Qt::CaseInsensitive) == 0);
            if (!same)
                continue;
            if (!QFile::rename(home + e, oldDir + e)) {
                WriteLog(QStringLiteral("Restore: cannot move aside ") + home + e);
                ok = false;
                break;
            }
            aside.append({home + e, oldDir + e});
        }
        if (!ok)
            break;
        if (!QFile::rename(newDir + name, home + name)) {
            WriteLog(QStringLiteral("Restore: cannot put ") + name + QStringLiteral(" in place"));
            ok = false;
            break;
        }
        placed << home + name;
    }
    if (!ok) {
        for (auto it = placed.crbegin(); it != placed.crend(); ++it)
            QFile::remove(*it);
        bool allBack = true;
        for (auto it = aside.crbegin(); it != aside.crend(); ++it)
            if (!QFile::rename(it->to, it->from)) {
                WriteLog(QStringLiteral("Restore: cannot put back ") + it->from);
                allBack = false;
            }
        if (!allBack) {
            // The old files are all that is left of those tables: keep them.
            work.setAutoRemove(false);
            WriteLog(QStringLiteral("Restore: the old files stay in ") + oldDir);
        }
        return RestoreResult::Failed;
    }
    if (restored)
        *restored = int(placed.size());
    return RestoreResult::Restored;
}

void ReopenStore()
{
    Store::Close();
    Store::Open(CreateHomeDir());
    if (TDM *dm = DM())
        dm->CheckTables();
}

namespace maintenance_testing {
void SetRestorePlaceHook(std::function<bool(const QString &)> hook)
{
    QMutexLocker lock(&g_hookLock);
    g_placeHook = std::move(hook);
}
} // namespace maintenance_testing

} // namespace vantor
