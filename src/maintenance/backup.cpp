/*
 * Writes a backup archive of the store and supplies the texts the backup and restore wizards show.
 * PerformBackup walks BackupTables() in order and collects, for each table, the home-folder files
 * named after it with a dot. The table's own ".adt" file is first copied by copyTable into a
 * temporary folder beside the home folder, while its other files are zipped from where they lie.
 * The marker with Version 1 goes into the same temporary folder, and TCompress writes the archive.
 * The temporary folder and everything in it are removed when PerformBackup returns.
 */
#include "maintenance/backup.h"

#include "maintenance/backup_files.h"

#include "base/ini_file.h"
#include "base/lang.h"
#include "base/log.h"
#include "base/paths.h"
#include "store/database.h"
#include "store/registry.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <sqlite3.h>

namespace vantor {

namespace {


// A consistent copy of one table file through the engine's online backup:
// one read snapshot covers the whole copy, rows still in the write-ahead log
// included, while other connections may go on writing.
bool copyTable(const QString &source, const QString &target, QString *error)
{
    // Both handles start null so closeBoth can run after a partial open; sqlite3_close_v2 ignores
    // a null handle.
    sqlite3 *from = nullptr;
    sqlite3 *to = nullptr;
    const auto closeBoth = [&] {
        sqlite3_close_v2(from);
        sqlite3_close_v2(to);
    };
    // The source is opened without SQLITE_OPEN_CREATE, so a vanished table file fails here instead
    // of being copied as an empty database; the target is created.
    if (sqlite3_open_v2(QFile::encodeName(source).constData(), &from, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK
        || sqlite3_open_v2(QFile::encodeName(target).constData(), &to,
                           SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK) {
        *error = QString::fromUtf8(sqlite3_errmsg(from && !to ? to : from));
        closeBoth();
        return false;
    }
    // Calls on the source wait up to 15 s for writers' locks before reporting busy.
    sqlite3_busy_timeout(from, 15000);
    sqlite3_backup *copy = sqlite3_backup_init(to, "main", from, "main");
    if (!copy) {
        *error = QString::fromUtf8(sqlite3_errmsg(to));
        closeBoth();
        return false;
    }
    int rc = SQLITE_OK;
    // Step -1 copies every page in one call. A busy or locked result is retried after 100 ms, at
    // most 150 times, so about 15 s more waiting before the last code is kept.
    for (int attempt = 0; attempt < 150; ++attempt) {
        rc = sqlite3_backup_step(copy, -1);
        if (rc != SQLITE_BUSY && rc != SQLITE_LOCKED)
            break;
        sqlite3_sleep(100);
    }
    // The backup object is released whatever the outcome, so the error text comes from rc through
    // sqlite3_errstr, not from a handle.
    sqlite3_backup_finish(copy);
    if (rc != SQLITE_DONE)
        *error = QString::fromUtf8(sqlite3_errstr(rc));
    closeBoth();
    return rc == SQLITE_DONE;
}

} // namespace

// Built once. PerformBackup walks it in this order, so it also fixes the archive order.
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

QString RestoreFailedMessage()
{
    return LangString(QStringLiteral("RestoreWizardStep3"), QStringLiteral("FailedMessage"),
                      QStringLiteral("The backup could not be restored"));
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
    // With the store closed, the home folder comes from CreateHomeDir. File names are appended to
    // home directly, so it must end with a separator.
    const QString home = Store::IsOpen() ? Store::HomeDir() : CreateHomeDir();
    // The table copies and the marker are made in a private folder beside
    // the tables (same disk, which has room for them), so no marker is ever
    // left in the home folder, whatever happens.
    QTemporaryDir work(home + QStringLiteral(".backup-XXXXXX"));
    // QTemporaryDir replaces XXXXXX with a unique name and deletes the folder when work goes out
    // of scope, on every return below.
    if (!work.isValid()) {
        WriteLog(QStringLiteral("Backup: cannot create a working folder in ") + home);
        return false;
    }
    const QString workDir = work.path() + u'/';

    QStringList files;
    // One listing serves every table. Hidden files are included, and name order keeps each table's
    // files sorted in the archive.
    const QStringList entries = QDir(home).entryList(QDir::Files | QDir::Hidden, QDir::Name);
    for (const QString &table : BackupTables()) {
        const QString prefix = table + u'.';
        for (const QString &entry : entries) {
            // The match ignores case and needs the dot: "Servers.adt" and "servers.idx" match
            // "servers", "servers.adt-wal" matches but is skipped as a companion.
            if (!entry.startsWith(prefix, Qt::CaseInsensitive) || IsEngineCompanion(entry))
                continue;
            // Only the table file itself goes through the online backup; other files of the table
            // are stored from the home folder.
            if (entry.compare(table + QStringLiteral(".adt"), Qt::CaseInsensitive) != 0) {
                files << home + entry;
                continue;
            }
            QString error;
            // The copy keeps the entry's own letter case, so the archive entry has the name found
            // on disk.
            if (!copyTable(home + entry, workDir + entry, &error)) {
                WriteLog(QStringLiteral("Backup: cannot copy ") + entry + QStringLiteral(": ") + error);
                // One failed copy ends the backup before any archive is written.
                return false;
            }
            files << workDir + entry;
        }
    }

    IniDocument marker;
    marker.setValue(BackupMarkerSection(), QStringLiteral("Version"), QStringLiteral("1"));
    if (!SaveIniFile(workDir + BackupMarkerName(), marker))
        return false;
    files << workDir + BackupMarkerName();
    // A missing settings file is skipped silently by Compress, since a plain item that is not a
    // file expands to nothing.
    if (includeSettings)
        files << home + SettingsFileName();

    TCompress zip(archivePath);
    zip.SetProgress(progress);
    if (!zip.Compress(files)) {
        WriteLog(QStringLiteral("Backup failed: ") + zip.ErrorText());
        return false;
    }
    // The archive holds the whole store, protected passwords and all.
    QFile::setPermissions(archivePath, QFile::ReadOwner | QFile::WriteOwner);
    if (stored)
        *stored = int(zip.Files().size());
    return true;
}

} // namespace vantor
