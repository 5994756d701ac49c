#pragma once

#include <QString>

namespace vantor {

// The program folder holds the read-only resources (lang.ini, shortcuts.dat,
// html/ ...): the executable's folder, or share/vantor2/ beside its bin/
// folder when installed under a prefix. Always ends with '/'.
QString ProgramDir();
void SetProgramDir(const QString &dir); // tests and the updater; empty restores the default

// The user's download folder (decoded attachments go there by default). Ends with '/'.
QString DownloadDir();

// The data root: --data, else $VANTOR_DATA, else $XDG_DATA_HOME/vantor2.
QString DataRoot();
void SetDataRoot(const QString &dir); // empty restores the default

// The login name the home folder is named after ("default" when blank).
QString LoginName();

// Returns the home folder (data root + login name, trailing '/') and creates it.
// The data root and the home folder, when created, are private to their
// owner (0700). Throws AssertionFailure "CreateHomeDir failed to create the
// directory".
QString CreateHomeDir();

// Creates the folder, when missing, readable by its owner only; missing
// parents are created as usual. True when the folder exists afterwards.
bool CreatePrivateDir(const QString &dir);

} // namespace vantor
