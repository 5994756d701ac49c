#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>

namespace vantor {

// The program's version text, from the build's project version.
QString FileVersion();

// The five components the program is updated in, in decision order.
const QStringList &UpdateComponents();

// Texts of the update dialog (language section "Update"), by key:
// "RunningVersionMessage", "ConnectingMessage", "UnableToDownloadMessage",
// "DownloadingUpdateMessage", "TotalFilesMessage",
// "UnableToDownloadUpdateMessage", "FailedToGetFilesMessage",
// "NothingToUpdateMessage", "GetUpdatesMessage", "UnpackingMessage".
QString UpdateMessage(const QString &key);

// The update server's address: the UpdateServer value of settings.ini
// (section Settings), else the build's default. A bare host name means plain
// HTTP on it; a value with a scheme may carry a port and a path prefix.
QString UpdateServer();
void SetUpdateServer(const QString &address); // throws SettingsError
// "<server>/update/<name>", the name percent-encoded.
QUrl UpdateUrl(const QString &name);

// Files beside the program.
QString LocalVersionFile();   // vantor2.ini, the local version record
QString ServerVersionFile();  // vantor.ini, the server's version file as fetched
QString InstallScriptFile();  // kestrel.ini
QString UpdateFolder();       // update/, with its trailing '/'

struct ComponentVersion {
    QString name;
    int local = 1;   // vantor2.ini [Version], missing = 1
    int server = 1;  // vantor.ini [Version], missing = 1
    QString file;    // vantor.ini [Files], missing = empty
    bool newer() const { return local < server; }
};

// Each component with its local and server version; only meaningful when
// the server's version file is there.
QList<ComponentVersion> CompareVersions();
// The archives to fetch: the Files value of each component whose local
// version is lower, in component order. Empty without vantor.ini.
QStringList FilesToUpdate();

// An archive name the server may give: a bare file name, nothing that could
// reach outside the update folder or change the request's path.
bool IsAcceptableArchiveName(const QString &name);

// Check steps: deletes vantor.ini, fetches "/update/update.ini" from the
// update server into it (60 s time-out) and normalises its line breaks. On
// any failure vantor.ini is removed again and false returned, with the
// reason in *error for the debug log. Runs a local event loop; call it on a
// thread without other network work.
bool FetchVersionFile(QString *error = nullptr);

} // namespace vantor
