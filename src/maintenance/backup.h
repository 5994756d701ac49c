#pragma once

#include "store/compress.h"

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
QString RestoreFailedMessage();   // "The backup could not be restored"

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

// Restores an archive into the home folder. The store must be closed; it is
// open again on return, whatever the result, with the data module's table
// check run when a data module exists.
//
// Only what a backup makes is taken: the table files of BackupTables() and
// settings.ini; every other entry is left in the archive with a log line.
// The archive is refused (InvalidBackup, nothing touched) when its marker
// does not hold a Version above 0, when any entry is a link or a folder, has
// a NUL byte or a folder in its name, or shares its name with another entry
// but for letter case, when a table entry does not start as a table file of
// its size or would grow by more than any compression of a table does, and
// when an extracted table file fails the engine's integrity check or lacks
// its table or columns. All of that is checked in a temporary folder.
//
// Then the home folder's files are swapped, the old ones kept aside until
// the reopened store has passed the table check; on any failure they are put
// back (Failed). A full device is Failed with a reason that says so.
// *reason gets why the archive was refused or the restore failed, for the
// user; *restored the number of files placed.
RestoreResult PerformRestore(const QString &archivePath, const TCompress::ProgressCallback &progress = {},
                             int *restored = nullptr, QString *reason = nullptr);

// Closes the store and opens it again on the home folder with the table
// check of the data module (when one exists). Throws what the check throws.
void ReopenStore();

namespace maintenance_testing {
// Fault injection for tests: called before each file of a restore is put in
// place with its bare name; returning false makes that step fail.
void SetRestorePlaceHook(std::function<bool(const QString &fileName)> hook);
// Replaces the free space a restore finds on the home folder's device.
void SetFreeSpaceHook(std::function<qint64()> hook);
} // namespace maintenance_testing

} // namespace vantor
