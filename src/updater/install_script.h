#pragma once

#include <QString>
#include <QStringList>
#include <functional>

namespace vantor::kestrel {

// The install script kestrel.ini that the newsreader leaves in the program
// folder: the values of its four sections in file order (keys are ignored).
struct InstallScript {
    QStringList preDelete;
    QStringList copy;   // "source,destination", split at the first comma
    QStringList rename; // "old,new", split at the first comma
    QStringList postDelete;

    static InstallScript Load(const QString &path);
};

enum class InstallOutcome {
    NoScript, // "No updates to perform."
    Updated,
    Failed,   // "Update failed!"
};

// Status texts of the updater's window.
QString PreparingText();   // "Preparing to update Vantor 2..."
QString NoUpdatesText();   // "No updates to perform."
QString UpdatingText();    // "Updating main program files..."
QString FailedText();      // "Update failed!"

// Copies source over destination (replacing it in one step, so the old file
// stays whole when the copy fails). False when the source is missing or any
// step fails.
bool CopyReplacing(const QString &source, const QString &destination);

// Carries out kestrel.ini of the program folder: PreDelete; every Copy entry
// (all are tried); and only when every copy succeeded Rename, PostDelete and
// the version record (vantor.ini's component versions into vantor2.ini).
// status receives the texts the window shows.
InstallOutcome RunInstallScript(const QString &programDir, const std::function<void(const QString &)> &status = {});

// Writes Main, DB, SSL, Help and Misc of vantor.ini [Version] (missing = 1)
// into vantor2.ini [Version], keeping anything else that file holds.
bool RecordVersions(const QString &programDir);

} // namespace vantor::kestrel
