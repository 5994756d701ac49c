#pragma once

#include <QString>
#include <QStringList>

namespace vantor {

// The sections of an install script, in merge order.
const QStringList &InstallScriptSections();

// True when the path, as the updater will use it, names something strictly
// inside the program folder.
bool IsInsideProgramDir(const QString &path);

struct UnpackResult {
    bool ok = false;
    // Why the update failed (for the debug log); empty on success.
    QString detail;
};

// After the download: verifies each listed archive in the update folder
// against its signature, extracts it there, merges its update.ini into
// kestrel.ini (keys numbered per section, "%INSTALLDIR%" replaced by the
// program folder) and removes the archive and its update.ini. A missing
// archive or update.ini fails the update and the next archive is tried; a bad
// signature or a failed extraction fails it and stops. A script line whose
// path leaves the program folder fails the update. kestrel.ini exists
// afterwards only when everything succeeded. Status lines are the caller's
// (UnpackingMessage before, FailedToGetFilesMessage after a failure).
UnpackResult UnpackUpdate(const QStringList &files);

// The hand-over: sets IgnoreDefaultCheck in the machine-wide store and starts
// the updater from the program folder, detached. The caller then ends the
// program. False when the updater could not be started.
bool StartUpdater();

} // namespace vantor
