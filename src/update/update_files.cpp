/*
 * Paths, server address and version bookkeeping for the newsreader's update check. UpdateServer
 * and UpdateUrl turn the stored address into request URLs. FetchVersionFile downloads the server's
 * version file beside the program, and CompareVersions and FilesToUpdate read it against the local
 * record to list the archives to fetch. Both version files are read again from disk on each call,
 * and FilesToUpdate stays empty until FetchVersionFile has written vantor.ini.
 */
#include "update/update_files.h"

#include "base/ini_file.h"
#include "base/lang.h"
#include "base/log.h"
#include "base/paths.h"
#include "store/registry.h"
#include "store/settings.h"
#include "update/http_fetch.h"

#include <QFile>
#include <QHash>
#include <QMutexLocker>

namespace vantor {

namespace {


// Reads [Version] of the component as a whole number after trimming. A missing key, an empty value
// or a non-number such as "2a" gives 1, the same default as ComponentVersion, so a component
// absent on both sides is never newer.
int versionOf(const IniDocument &doc, const QString &component)
{
    bool ok = false;
    const int v = doc.value(QStringLiteral("Version"), component).value_or(QString()).trimmed().toInt(&ok);
    return ok ? v : 1;
}

} // namespace

QString FileVersion()
{
    return QStringLiteral(VANTOR_VERSION);
}

// A function-local static, so the list is built once on first use; its order is the order of
// FilesToUpdate's result.
const QStringList &UpdateComponents()
{
    static const QStringList components = {QStringLiteral("Main"), QStringLiteral("DB"), QStringLiteral("SSL"),
                                           QStringLiteral("Help"), QStringLiteral("Misc")};
    return components;
}

QString UpdateMessage(const QString &key)
{
    static const QHash<QString, QString> defaults = {
        {QStringLiteral("RunningVersionMessage"), QStringLiteral("Running version: %%VERSION%%")},
        {QStringLiteral("ConnectingMessage"), QStringLiteral("Connecting to the update server - please wait...")},
        {QStringLiteral("UnableToDownloadMessage"), QStringLiteral("Unable to download the version information")},
        {QStringLiteral("DownloadingUpdateMessage"), QStringLiteral("Downloading update...")},
        {QStringLiteral("TotalFilesMessage"), QStringLiteral("%%FILECOUNT%% files to download in total")},
        {QStringLiteral("UnableToDownloadUpdateMessage"), QStringLiteral("Unable to download the update")},
        {QStringLiteral("FailedToGetFilesMessage"), QStringLiteral("The update failed to download all the required files.")},
        {QStringLiteral("NothingToUpdateMessage"), QStringLiteral("Nothing to update.")},
        {QStringLiteral("GetUpdatesMessage"), QStringLiteral("There are updates available - download them now?")},
        {QStringLiteral("UnpackingMessage"), QStringLiteral("Unpacking downloaded files - please wait...")},
    };
    // A key not in the table passes an empty default to LangString.
    return LangString(QStringLiteral("Update"), key, defaults.value(key));
}

QString UpdateServer()
{
    const QString stored = Settings().UpdateServer().trimmed();
    // A stored value made only of blanks counts as unset, because it is trimmed before the test.
    return stored.isEmpty() ? QStringLiteral(VANTOR_UPDATE_URL) : stored;
}

void SetUpdateServer(const QString &address)
{
    // Trimmed before storing as well, so what UpdateServer reads back matches what was set.
    Settings().SetUpdateServer(address.trimmed());
}

QUrl UpdateUrl(const QString &name)
{
    QString base = UpdateServer();
    // A bare host name gains the http scheme; a value that already carries a scheme is kept as it
    // is.
    if (!base.contains(QStringLiteral("://")))
        base = QStringLiteral("http://") + base;
    // Trailing slashes are dropped so the join below puts exactly one '/' before "update": a base
    // path "/mirror//" ends as "/mirror/update/<name>".
    while (base.endsWith(u'/'))
        base.chop(1);
    QUrl url(base, QUrl::StrictMode);
    // DecodedMode takes the name as literal text, so a '%', '?' or '#' in it is percent-encoded
    // into the path instead of starting an escape, query or fragment.
    url.setPath(url.path() + QStringLiteral("/update/") + name, QUrl::DecodedMode);
    return url;
}

QString LocalVersionFile()
{
    return ProgramDir() + QStringLiteral("vantor2.ini");
}

QString ServerVersionFile()
{
    return ProgramDir() + QStringLiteral("vantor.ini");
}

QString InstallScriptFile()
{
    return ProgramDir() + QStringLiteral("kestrel.ini");
}

QString UpdateFolder()
{
    return ProgramDir() + QStringLiteral("update/");
}

QList<ComponentVersion> CompareVersions()
{
    const IniDocument local = LoadIniFile(LocalVersionFile());
    const IniDocument server = LoadIniFile(ServerVersionFile());
    QList<ComponentVersion> out;
    for (const QString &c : UpdateComponents())
        out.append({c, versionOf(local, c), versionOf(server, c),
                    server.value(QStringLiteral("Files"), c).value_or(QString()).trimmed()});
    return out;
}

QStringList FilesToUpdate()
{
    QStringList files;
    if (!QFile::exists(ServerVersionFile()))
        return files;
    // Example: local Main 3 and server Main 4 add Main's Files value; an equal or lower server
    // version adds nothing.
    for (const ComponentVersion &c : CompareVersions())
        if (c.newer())
            files << c.file;
    return files;
}

bool IsAcceptableArchiveName(const QString &name)
{
    // A leading dot already refuses "." and "..", and hidden names as well; "main.zip" passes,
    // while "a/b.zip", "..\x.zip" and any name with a control character fail.
    if (name.isEmpty() || name == u"." || name == u".." || name.startsWith(u'.'))
        return false;
    for (const QChar ch : name)
        if (ch == u'/' || ch == u'\\' || ch.unicode() < 0x20)
            return false;
    return true;
}

bool FetchVersionFile(QString *error)
{
    const QString path = ServerVersionFile();
    // Removed up front so a stale copy from an earlier check can never pass for this one's result.
    QFile::remove(path);
    HttpFetch fetch;
    QString why;
    if (!fetch.Get(UpdateUrl(QStringLiteral("update.ini")), path, &why)) {
        QFile::remove(path);
        WriteLog(QStringLiteral("Version information not downloaded: ") + why);
        if (error)
            *error = why;
        return false;
    }
    // Saved again through the INI layer's line breaks, whatever the server
    // sent (CR LF, LF or a lone CR).
    QFile file(path);
    QByteArray text;
    if (file.open(QIODevice::ReadOnly))
        text = file.readAll();
    file.close();
    // CR LF is replaced before lone CR, so "a\r\nb\rc" becomes "a\nb\nc" and no line break is
    // doubled.
    text.replace("\r\n", "\n").replace('\r', '\n');
    QFile rewrite(path);
    // A short write counts as failure and the partial file is removed, so callers only ever find a
    // complete vantor.ini.
    if (!rewrite.open(QIODevice::WriteOnly | QIODevice::Truncate) || rewrite.write(text) != text.size()) {
        rewrite.close();
        QFile::remove(path);
        if (error)
            *error = QStringLiteral("cannot write ") + path;
        return false;
    }
    return true;
}

} // namespace vantor
