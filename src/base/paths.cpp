#include "base/paths.h"

#include "base/assertion.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QStandardPaths>

#include <pwd.h>
#include <unistd.h>

namespace vantor {

namespace {
QMutex g_pathsLock;
QString g_programDir;
QString g_dataRoot;

QString withSlash(QString dir)
{
    if (!dir.endsWith(u'/'))
        dir += u'/';
    return dir;
}

// The build folder and an unpacked program folder keep the resources beside
// the programs; installed under a prefix the programs are in bin/ and the
// resources in share/vantor2/.
QString resourcesBeside(const QString &exeDir)
{
    const QString marker = QStringLiteral("shortcuts.dat");
    if (QFileInfo::exists(exeDir + marker))
        return exeDir;
    const QString installed = withSlash(QDir::cleanPath(exeDir + QStringLiteral("../share/vantor2")));
    return QFileInfo::exists(installed + marker) ? installed : exeDir;
}
} // namespace

QString ProgramDir()
{
    {
        QMutexLocker lock(&g_pathsLock);
        if (!g_programDir.isEmpty())
            return g_programDir;
    }
    const QString exeDir = QCoreApplication::instance()
                               ? QCoreApplication::applicationDirPath()
                               : QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath().section(u'/', 0, -2);
    return resourcesBeside(withSlash(exeDir));
}

void SetProgramDir(const QString &dir)
{
    QMutexLocker lock(&g_pathsLock);
    g_programDir = dir.isEmpty() ? QString() : withSlash(QDir(dir).absolutePath());
}

QString DownloadDir()
{
    QString dir = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
    if (dir.isEmpty())
        dir = QDir::homePath();
    return withSlash(dir);
}

QString DataRoot()
{
    {
        QMutexLocker lock(&g_pathsLock);
        if (!g_dataRoot.isEmpty())
            return g_dataRoot;
    }
    const QString env = qEnvironmentVariable("VANTOR_DATA");
    if (!env.isEmpty())
        return withSlash(QDir(env).absolutePath());
    QString xdg = qEnvironmentVariable("XDG_DATA_HOME");
    if (xdg.isEmpty())
        xdg = QDir::homePath() + QStringLiteral("/.local/share");
    return withSlash(xdg + QStringLiteral("/vantor2"));
}

void SetDataRoot(const QString &dir)
{
    QMutexLocker lock(&g_pathsLock);
    g_dataRoot = dir.isEmpty() ? QString() : withSlash(QDir(dir).absolutePath());
}

QString LoginName()
{
    QString name;
    // The re-entrant form: any thread may ask (getpwuid's result is shared).
    passwd entry{};
    passwd *found = nullptr;
    char buffer[4096];
    if (getpwuid_r(geteuid(), &entry, buffer, sizeof buffer, &found) == 0 && found)
        name = QString::fromLocal8Bit(found->pw_name);
    if (name.trimmed().isEmpty())
        name = qEnvironmentVariable("USER");
    name = name.trimmed();
    // A login name never carries a path separator, but the folder must stay
    // inside the data root whatever the environment says.
    if (name.isEmpty() || name.contains(u'/') || name == u"." || name == u"..")
        name = QStringLiteral("default");
    return name;
}

bool CreatePrivateDir(const QString &dir)
{
    if (QFileInfo(dir).isDir())
        return true;
    const QString path = QDir::cleanPath(dir);
    QDir().mkpath(path.section(u'/', 0, -2));
    // A folder created at the same moment by another process is just as good.
    QDir().mkdir(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return QFileInfo(path).isDir();
}

QString CreateHomeDir()
{
    const QString home = DataRoot() + LoginName() + u'/';
    // The store holds mail addresses, private articles and the protected
    // passwords: other users of the machine have no business reading it.
    CreatePrivateDir(DataRoot());
    CreatePrivateDir(home);
    if (!QFileInfo(home).isDir())
        VANTOR_FAIL(QStringLiteral("CreateHomeDir failed to create the directory"));
    return home;
}

} // namespace vantor
