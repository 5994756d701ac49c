#pragma once

#include "maintenance/compress.h"

#include <QString>
#include <QStringList>
#include <functional>

namespace vantor {

// The tables a backup holds, in archive order. The found messages, the
// shortcuts and the search index are left out.
const QStringList &BackupTables();

// Language texts of the wizards' last pages (also used by the command line).
QString BackupSuccessMessage();   // "The backup has been completed"
QString BackupFailureMessage();   // "Unable to process the backup"
QString RestoredMessage();        // "The backup has been restored"
QString InvalidBackupMessage();   // "The file does not appear to be a valid Vantor backup"

// Writes the backup archive: every file of the backed-up tables in the home
// folder, the marker backup.ini and, when asked, settings.ini. A table file is
// not zipped as it lies: it is first copied through the engine's online
// backup into a temporary folder, a consistent copy that alone holds every
// committed row even while another thread writes to the table. The write-ahead
// log and shared-memory files are never stored. The marker is removed from
// the home folder afterwards in every case. An existing archive at the path
// is replaced only when the new one is complete.
// Returns false on any failure; *stored gets the number of files stored.
bool PerformBackup(const QString &archivePath, bool includeSettings,
                   const TCompress::ProgressCallback &progress = {}, int *stored = nullptr);

enum class RestoreResult { Restored, InvalidBackup, Failed };

// Restores an archive into the home folder. The store must be closed (the
// caller reopens it with the table check afterwards, whatever the result).
// The marker must hold a Version above 0, else nothing is touched. Every
// entry is extracted into a temporary folder first; only when all of them
// arrived are the home folder's files replaced, the old ones kept aside until
// every replacement succeeded and put back when one fails, so the store is
// either wholly old or wholly restored. *restored gets the number of files
// placed.
RestoreResult PerformRestore(const QString &archivePath, const TCompress::ProgressCallback &progress = {},
                             int *restored = nullptr);

// Closes the store and opens it again on the home folder with the table
// check of the data module (when one exists). Throws what the check throws.
void ReopenStore();

namespace maintenance_testing {
// Fault injection for tests: called before each file of a restore is put in
// place with its bare name; returning false makes that step fail.
void SetRestorePlaceHook(std::function<bool(const QString &fileName)> hook);
} // namespace maintenance_testing

} // namespace vantor
