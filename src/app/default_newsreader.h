#pragma once

#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>

namespace vantor {

// The desktop's association of news links with a program (freedesktop.org
// scheme handlers), read and written through xdg-mime. xdg-mime is run as a
// program with an argument list, never through a shell.
namespace DefaultNewsreader {

// The name of our desktop file, as installed and as xdg-mime knows it.
QString DesktopFileName();
// news, nntp and snews.
QStringList Schemes();
// The desktop file that opens links of the scheme now (the first one when
// several are listed); empty when there is none or xdg-mime cannot be run.
QString Handler(const QString &scheme);
// Where a desktop file of ours is: in the applications folder of
// $XDG_DATA_HOME or of one of $XDG_DATA_DIRS; empty when none.
QString InstalledDesktopFile();
// Writes a desktop file for the program at programPath into
// $XDG_DATA_HOME/applications, so that a program not installed (a build
// folder) can still be the handler. Refuses paths that a desktop file's Exec
// line cannot carry safely.
bool WriteUserDesktopFile(const QString &programPath, QString *error = nullptr);
// Makes our desktop file the handler of every scheme; writes the user
// desktop file first when none of ours is installed.
bool Register(const QString &programPath, QString *error = nullptr);

} // namespace DefaultNewsreader

enum class DefaultCheck : std::uint8_t {
    Disabled,       // CheckDefault is off: nothing read or written
    SkippedOnce,    // IgnoreDefaultCheck was set (and is now deleted)
    NoHandler,      // nothing handles news links: nothing registered
    AlreadyDefault,
    Declined,       // asked, not Yes: asked again at the next start
    Registered,
    Failed,         // Yes, but xdg-mime could not write
};

// The start-up check: when another program opens news links, asks the
// SetDefaultMessage question and, on Yes, registers programPath.
DefaultCheck CheckDefaultNewsreader(const std::function<bool(const QString &)> &ask, const QString &programPath);

} // namespace vantor
