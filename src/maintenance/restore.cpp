// Restore: everything about an archive is checked in a temporary folder
// before a single file of the store is touched, and the old files stay aside
// until the reopened store has passed its check.
#include "maintenance/backup.h"

#include "base/ini_file.h"
#include "base/log.h"
#include "base/paths.h"
#include "maintenance/backup_files.h"
#include "store/data_module.h"
#include "store/database.h"
#include "store/registry.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMutex>
#include <QStorageInfo>
#include <QTemporaryDir>

#include <sqlite3.h>

namespace vantor {

namespace {

// Deflate, what the backup writes, cannot shrink anything by more than about
// 1,032 to one, so no table file of a backup grows by more than that; the
// methods that can (bzip2, xz) are what an archive made to fill a disk uses.
constexpr qint64 kMaxGrowth = 1100;
// Room kept free beside the restored files for the engine's logs.
constexpr qint64 kSpareBytes = 4 * 1024 * 1024;
// A settings file or a marker of this size is not one.
constexpr qint64 kMaxTextFileSize = 16 * 1024 * 1024;
constexpr int kTableHeaderSize = 100;

QMutex g_hookLock;
std::function<bool(const QString &)> g_placeHook;
std::function<qint64()> g_freeSpaceHook;

bool placeAllowed(const QString &name)
{
    QMutexLocker lock(&g_hookLock);
    return !g_placeHook || g_placeHook(name);
}

qint64 freeSpace(const QString &dir)
{
    {
        QMutexLocker lock(&g_hookLock);
        if (g_freeSpaceHook)
            return g_freeSpaceHook();
    }
    return QStorageInfo(dir).bytesAvailable();
}

using Entry = TCompress::Entry;

struct Outcome {
    RestoreResult result = RestoreResult::Restored;
    QString reason;
};

Outcome invalid(const QString &reason)
{
    return {RestoreResult::InvalidBackup, reason};
}

Outcome failed(const QString &reason)
{
    return {RestoreResult::Failed, reason};
}

QString quotedName(const Entry &e)
{
    return u'"' + e.name + u'"';
}

// The table a backup file holds, by its name ("servers.adt"); nullptr for
// every other name.
const TableDef *backedUpTable(const QString &fileName)
{
    if (!fileName.endsWith(QStringLiteral(".adt"), Qt::CaseInsensitive))
        return nullptr;
    const QString table = fileName.chopped(4);
    for (const QString &t : BackupTables())
        if (t.compare(table, Qt::CaseInsensitive) == 0)
            return FindTableDef(t);
    return nullptr;
}

bool isSettingsFile(const QString &name)
{
    return name.compare(SettingsFileName(), Qt::CaseInsensitive) == 0;
}

// The name a taken file gets in the home folder: the one the program looks
// for, whatever letter case the archive used.
QString targetName(const QString &entryName)
{
    if (const TableDef *def = backedUpTable(entryName))
        return def->name + QStringLiteral(".adt");
    return SettingsFileName();
}

bool isMarker(const QString &name)
{
    return name.compare(BackupMarkerName(), Qt::CaseInsensitive) == 0;
}

// Names and kinds of every entry, whether taken or not: an archive that
// carries a link, a hidden cut in a name or a folder part was not written by
// a backup, and names that differ only in letter case would name one file.
std::optional<Outcome> checkEntries(const QList<Entry> &entries)
{
    QHash<QString, const Entry *> byName;
    byName.reserve(entries.size());
    for (const Entry &e : entries) {
        if (e.nulInName)
            return invalid(QStringLiteral("the entry %1 has a NUL byte in its name").arg(quotedName(e)));
        if (e.special)
            return invalid(QStringLiteral("the entry %1 is a link or a folder, not a file").arg(quotedName(e)));
        if (e.name.isEmpty() || BareEntryName(e.name) != e.name)
            return invalid(QStringLiteral("the entry %1 has a folder in its name").arg(quotedName(e)));
        const QString key = e.name.toLower();
        if (const Entry *other = byName.value(key))
            return invalid(QStringLiteral("the entries %1 and %2 name the same file").arg(quotedName(*other), quotedName(e)));
        byName.insert(key, &e);
    }
    return std::nullopt;
}

quint32 bigEndian(const QByteArray &data, int at, int bytes)
{
    quint32 v = 0;
    for (int i = 0; i < bytes; ++i)
        v = (v << 8) | quint8(data.at(at + i));
    return v;
}

// A table file starts with the engine's header, which gives its page size
// and, when current, its page count: an entry whose size disagrees is not a
// table file, whatever it holds further on. Read before anything is extracted.
std::optional<Outcome> checkTableStart(TCompress &zip, const Entry &e)
{
    const QByteArray head = zip.ReadStart(e, kTableHeaderSize);
    if (head.size() < kTableHeaderSize || !head.startsWith(QByteArray("SQLite format 3", 16)))
        return invalid(QStringLiteral("%1 is not a table file").arg(quotedName(e)));
    qint64 pageSize = bigEndian(head, 16, 2);
    if (pageSize == 1)
        pageSize = 65536;
    const bool powerOfTwo = pageSize >= 512 && pageSize <= 65536 && (pageSize & (pageSize - 1)) == 0;
    // The page count is current when the "valid for" number matches the
    // change counter.
    const qint64 pages = bigEndian(head, 92, 4) == bigEndian(head, 24, 4) ? bigEndian(head, 28, 4) : 0;
    if (!powerOfTwo || e.size % pageSize != 0 || (pages > 0 && e.size != pages * pageSize))
        return invalid(QStringLiteral("%1 is not a table file of %2 bytes").arg(quotedName(e)).arg(e.size));
    return std::nullopt;
}

// Sizes, before anything is extracted: growth no compression of a table
// reaches, text files of absurd size, and more than the device holds.
std::optional<Outcome> checkSizes(TCompress &zip, const QList<Entry> &taken, const QString &home)
{
    qint64 total = 0;
    for (const Entry &e : taken) {
        if (e.size > e.packedSize * kMaxGrowth)
            return invalid(QStringLiteral("the entry %1 would grow from %2 to %3 bytes, far more than a table file does")
                               .arg(quotedName(e))
                               .arg(e.packedSize)
                               .arg(e.size));
        if (backedUpTable(e.name)) {
            if (auto refused = checkTableStart(zip, e))
                return refused;
        } else if (e.size > kMaxTextFileSize) {
            return invalid(QStringLiteral("the entry %1 is far too large for a settings file").arg(quotedName(e)));
        }
        total += e.size;
    }
    const qint64 available = freeSpace(home);
    if (total + kSpareBytes > available)
        return failed(QStringLiteral("no space left on the device: the backup needs %1 bytes in %2, %3 bytes are free")
                          .arg(total + kSpareBytes)
                          .arg(home)
                          .arg(available));
    return std::nullopt;
}

// The engine's own check of an extracted table file on a private connection.
std::optional<Outcome> checkTableFile(const QString &path, const TableDef &def)
{
    sqlite3 *db = nullptr;
    const int rc = sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READWRITE, nullptr);
    QString problem = rc == SQLITE_OK ? TableFileProblem(db, def, true) : QString::fromUtf8(sqlite3_errstr(rc));
    sqlite3_close_v2(db);
    if (problem.isEmpty())
        return std::nullopt;
    return invalid(QFileInfo(path).fileName() + QStringLiteral(" cannot be restored: ") + problem);
}

struct Moved {
    QString from;
    QString to;
};

// The swap of the home folder's files against the checked new ones, with
// what it takes to undo it.
class Swap {
public:
    Swap(QString home, QString newDir, QString oldDir)
        : m_home(std::move(home)), m_newDir(std::move(newDir)), m_oldDir(std::move(oldDir))
    {
        // One listing of the home folder, by lower-case name: an archive's
        // file replaces its namesake in whatever letter case, with the
        // namesake's engine logs (a stale log beside a restored table would
        // be replayed into it).
        const QStringList existing = QDir(m_home).entryList(QDir::Files | QDir::Hidden | QDir::System);
        for (const QString &e : existing) {
            const QString owner = IsEngineCompanion(e) ? e.section(u'-', 0, -2) : e;
            m_present[owner.toLower()] << e;
        }
    }

    // Puts the extracted file `extracted` in place as `name`.
    std::optional<Outcome> place(const QString &extracted, const QString &name)
    {
        if (!placeAllowed(name))
            return failed(QStringLiteral("cannot put ") + name + QStringLiteral(" in place"));
        for (const QString &e : m_present.value(name.toLower())) {
            if (!QFile::rename(m_home + e, m_oldDir + e))
                return failed(QStringLiteral("cannot move aside ") + m_home + e);
            m_aside.append({m_home + e, m_oldDir + e});
        }
        // The store is private to its user, whatever the archive says.
        QFile::setPermissions(m_newDir + extracted, QFile::ReadOwner | QFile::WriteOwner);
        if (!QFile::rename(m_newDir + extracted, m_home + name))
            return failed(QStringLiteral("cannot put ") + name + QStringLiteral(" in place"));
        m_placed << m_home + name;
        return std::nullopt;
    }

    int placedCount() const { return int(m_placed.size()); }

    // Puts the old files back; false when one of them could not be.
    bool undo()
    {
        for (auto it = m_placed.crbegin(); it != m_placed.crend(); ++it) {
            QFile::remove(*it);
            // The engine may have made logs beside the restored file.
            for (const char *suffix : {"-wal", "-shm", "-journal"})
                QFile::remove(*it + QLatin1String(suffix));
        }
        bool allBack = true;
        for (auto it = m_aside.crbegin(); it != m_aside.crend(); ++it)
            if (!QFile::rename(it->to, it->from)) {
                WriteLog(QStringLiteral("Restore: cannot put back ") + it->from);
                allBack = false;
            }
        m_placed.clear();
        m_aside.clear();
        return allBack;
    }

private:
    QString m_home;
    QString m_newDir;
    QString m_oldDir;
    QHash<QString, QStringList> m_present;
    QList<Moved> m_aside;
    QStringList m_placed;
};

// The restored tables as the reopened store sees them.
std::optional<Outcome> checkReopenedStore(const QList<const TableDef *> &tables)
{
    try {
        ReopenStore();
        for (const TableDef *def : tables) {
            const QString problem = TableFileProblem(Store::Handle(def->name), *def, false);
            if (!problem.isEmpty())
                return failed(def->name + QStringLiteral(".adt: ") + problem);
        }
    } catch (const std::exception &e) {
        return failed(QStringLiteral("the restored store failed the table check: ") + QString::fromUtf8(e.what()));
    }
    return std::nullopt;
}

void reopenAfterAll()
{
    try {
        ReopenStore();
    } catch (const std::exception &e) {
        LogException(QStringLiteral("Restore: reopening the store - "), e);
    }
}

Outcome restore(const QString &archivePath, const TCompress::ProgressCallback &progress, int *restored)
{
    const QString home = CreateHomeDir();
    // Same disk as the home folder, so putting a file in place is a rename.
    QTemporaryDir work(home + QStringLiteral(".restore-XXXXXX"));
    if (!work.isValid())
        return failed(QStringLiteral("cannot create a working folder in ") + home);
    const QString markerDir = work.path() + QStringLiteral("/marker/");
    const QString newDir = work.path() + QStringLiteral("/new/");
    const QString oldDir = work.path() + QStringLiteral("/old/");

    TCompress zip(archivePath);
    QList<Entry> entries;
    if (!zip.ListEntries(&entries))
        return invalid(QStringLiteral("it cannot be read as a zip archive (") + zip.ErrorText() + u')');
    if (auto refused = checkEntries(entries))
        return *refused;

    QList<Entry> marker;
    QList<Entry> taken;
    QList<const TableDef *> tables;
    for (const Entry &e : entries) {
        if (isMarker(e.name)) {
            marker << e;
        } else if (const TableDef *def = backedUpTable(e.name)) {
            taken << e;
            tables << def;
        } else if (isSettingsFile(e.name)) {
            taken << e;
        } else {
            WriteLog(QStringLiteral("Restore: ignoring the entry \"") + e.name + QStringLiteral("\", not part of a backup"));
        }
    }
    if (marker.isEmpty())
        return invalid(QStringLiteral("it holds no ") + BackupMarkerName());
    if (marker.first().size > kMaxTextFileSize || marker.first().size > marker.first().packedSize * kMaxGrowth)
        return invalid(QStringLiteral("its ") + BackupMarkerName() + QStringLiteral(" is far too large"));
    if (!zip.ExtractEntries(marker, markerDir))
        return invalid(QStringLiteral("its ") + BackupMarkerName() + QStringLiteral(" cannot be read (") + zip.ErrorText() + u')');
    const int version = LoadIniFile(markerDir + marker.first().name)
                            .value(BackupMarkerSection(), QStringLiteral("Version"))
                            .value_or(QString())
                            .trimmed()
                            .toInt();
    if (version <= 0)
        return invalid(QStringLiteral("its ") + BackupMarkerName() + QStringLiteral(" holds no Version above 0"));
    if (taken.isEmpty())
        return invalid(QStringLiteral("it holds no table file"));

    if (auto refused = checkSizes(zip, taken, home))
        return *refused;
    zip.SetProgress(progress);
    if (!zip.ExtractEntries(taken, newDir)) {
        if (zip.DiskFull())
            return failed(zip.ErrorText().section(u':', 0, 0) + QStringLiteral(": no space left on the device (") + home + u')');
        return invalid(QStringLiteral("it cannot be extracted (") + zip.ErrorText() + u')');
    }
    for (const Entry &e : std::as_const(taken))
        if (const TableDef *def = backedUpTable(e.name))
            if (auto refused = checkTableFile(newDir + e.name, *def))
                return *refused;

    if (!QDir().mkpath(oldDir))
        return failed(QStringLiteral("cannot create ") + oldDir);
    Swap swap(home, newDir, oldDir);
    std::optional<Outcome> problem;
    for (const Entry &e : std::as_const(taken))
        if ((problem = swap.place(e.name, targetName(e.name))))
            break;
    if (!problem)
        problem = checkReopenedStore(tables);
    if (!problem) {
        if (restored)
            *restored = swap.placedCount();
        return {};
    }
    Store::Close();
    if (!swap.undo()) {
        // The old files are all that is left of those tables: keep them.
        work.setAutoRemove(false);
        problem->reason += QStringLiteral("; the old files are kept in ") + oldDir;
    }
    return *problem;
}

} // namespace

RestoreResult PerformRestore(const QString &archivePath, const TCompress::ProgressCallback &progress, int *restored,
                             QString *reason)
{
    if (restored)
        *restored = 0;
    Outcome outcome;
    try {
        outcome = restore(archivePath, progress, restored);
    } catch (const std::exception &e) {
        outcome = failed(QString::fromUtf8(e.what()));
    }
    // A marker in the home folder only ever comes from an archive.
    QFile::remove(CreateHomeDir() + BackupMarkerName());
    if (outcome.result != RestoreResult::Restored)
        WriteLog(QStringLiteral("Restore refused: ") + outcome.reason);
    if (reason)
        *reason = outcome.reason;
    if (outcome.result != RestoreResult::Restored || !Store::IsOpen())
        reopenAfterAll();
    return outcome.result;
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

void SetFreeSpaceHook(std::function<qint64()> hook)
{
    QMutexLocker lock(&g_hookLock);
    g_freeSpaceHook = std::move(hook);
}
} // namespace maintenance_testing

} // namespace vantor
