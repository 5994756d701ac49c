/*
 * Checks and sets which desktop file opens news, nntp and snews links by running xdg-mime as a
 * child process. When no desktop file of ours is found in the XDG data folders, it writes one into
 * the user's applications folder. CheckDefaultNewsreader drives the start-up path: it reads
 * settings, asks Handler for the news scheme, asks the user through a callback, then calls
 * Register. Register writes the desktop file if needed before running xdg-mime default. Every
 * xdg-mime call goes through runXdgMime, which returns nullopt on any failure, so callers treat
 * that as no answer.
 */
#include "app/default_newsreader.h"

#include "base/lang.h"
#include "base/log.h"
#include "store/registry.h"
#include "store/settings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSaveFile>
#include <QStandardPaths>

namespace vantor {

namespace {

// Each xdg-mime run may block the calling thread for up to this long before it is killed.
constexpr int kXdgMimeTimeoutMs = 15000;

QString mimeTypeOf(const QString &scheme)
{
    // For example, news gives x-scheme-handler/news, the MIME type that xdg-mime keys scheme
    // handlers by.
    return QStringLiteral("x-scheme-handler/") + scheme;
}

// Runs xdg-mime with these arguments; nullopt when it is missing, does not
// end in time or fails.
std::optional<QByteArray> runXdgMime(const QStringList &args)
{
    // The program is looked up on PATH first, so a missing program is logged by name instead of
    // showing up as a timeout below.
    const QString program = QStandardPaths::findExecutable(QStringLiteral("xdg-mime"));
    if (program.isEmpty()) {
        WriteLog(QStringLiteral("xdg-mime is not installed; the default newsreader cannot be checked"));
        return std::nullopt;
    }
    QProcess process;
    // Separate channels keep stderr out of the output that callers parse; stderr is read only for
    // the failure log.
    process.setProcessChannelMode(QProcess::SeparateChannels);
    process.start(program, args);
    // A process that never started also lands here, because waitForFinished returns false when
    // nothing ran.
    if (!process.waitForFinished(kXdgMimeTimeoutMs)) {
        process.kill();
        // After the kill, the process gets up to a second to end, so the call returns within about
        // sixteen seconds in all.
        process.waitForFinished(1000);
        WriteLog(QStringLiteral("xdg-mime did not answer: ") + args.join(u' '));
        return std::nullopt;
    }
    // A crash and a nonzero exit code both count as failure.
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        WriteLog(QStringLiteral("xdg-mime failed (%1): %2")
                     .arg(process.exitCode())
                     .arg(QString::fromLocal8Bit(process.readAllStandardError()).trimmed()));
        return std::nullopt;
    }
    return process.readAllStandardOutput();
}

QString dataHome()
{
    const QString env = qEnvironmentVariable("XDG_DATA_HOME");
    // Follows the XDG base directory default when the variable is unset or empty.
    return env.isEmpty() ? QDir::homePath() + QStringLiteral("/.local/share") : env;
}

QStringList dataDirs()
{
    QString env = qEnvironmentVariable("XDG_DATA_DIRS");
    // The XDG default list is used when the variable is unset or empty; empty entries from doubled
    // or trailing colons are skipped.
    if (env.isEmpty())
        env = QStringLiteral("/usr/local/share:/usr/share");
    return env.split(u':', Qt::SkipEmptyParts);
}

// A desktop file's Exec line quotes its arguments, and inside quotes (and in
// the file's own escapes) these characters change meaning; a path holding one
// is refused rather than escaped twice over.
bool safeForExec(const QString &path)
{
    // Only absolute paths pass, so the Exec line does not depend on the launcher's working folder.
    if (path.isEmpty() || !QFileInfo(path).isAbsolute())
        return false;
    // Control characters, DEL, quotes, backslash, backtick, $ and % are refused; % would start a
    // field code such as %u. For example, /opt/a$b is refused.
    for (const QChar c : path)
        if (c.unicode() < 0x20 || c == u'"' || c == u'\\' || c == u'`' || c == u'$' || c == u'%' || c == u'\x7f')
            return false;
    return true;
}

// The Exec line's program. Plain paths go unquoted: xdg-mime checks that a
// handler's program exists by the Exec line's first word, quotes included,
// and would pass over a quoted one.
QString execProgram(const QString &path)
{
    // Any character outside letters, digits and / . _ - + leads to quoting: "/home/me/my app" is
    // quoted because of the space, while /usr/bin/x is not.
    for (const QChar c : path)
        if (!c.isLetterOrNumber() && c != u'/' && c != u'.' && c != u'_' && c != u'-' && c != u'+')
            return u'"' + path + u'"';
    return path;
}

} // namespace

namespace DefaultNewsreader {

QString DesktopFileName()
{
    return QStringLiteral("com.brackwell.Vantor2.desktop");
}

QStringList Schemes()
{
    return {QStringLiteral("news"), QStringLiteral("nntp"), QStringLiteral("snews")};
}

QString Handler(const QString &scheme)
{
    // The query prints the default handler's desktop file name, or nothing; an empty result passes
    // through as empty.
    const std::optional<QByteArray> out =
        runXdgMime({QStringLiteral("query"), QStringLiteral("default"), mimeTypeOf(scheme)});
    if (!out)
        return {};
    // mimeapps.list may list several, the first is the one links go to.
    return QString::fromUtf8(*out).trimmed().section(u';', 0, 0).trimmed();
}

QString InstalledDesktopFile()
{
    // The user's data home is searched before the system folders, and the first existing file
    // wins.
    QStringList dirs{dataHome()};
    dirs += dataDirs();
    for (const QString &dir : std::as_const(dirs)) {
        const QString path = dir + QStringLiteral("/applications/") + DesktopFileName();
        if (QFileInfo(path).isFile())
            return path;
    }
    return {};
}

bool WriteUserDesktopFile(const QString &programPath, QString *error)
{
    // The error pointer is optional; the lambda fills it only when one was given.
    auto fail = [error](const QString &text) {
        if (error)
            *error = text;
        return false;
    };
    if (!safeForExec(programPath))
        return fail(QStringLiteral("the program path cannot be written into a desktop file: ") + programPath);
    const QString folder = dataHome() + QStringLiteral("/applications");
    if (!QDir().mkpath(folder))
        return fail(QStringLiteral("cannot create ") + folder);
    QStringList mimeTypes;
    for (const QString &scheme : Schemes())
        mimeTypes << mimeTypeOf(scheme);
    // %u is the field code for the link being opened, and NoDisplay keeps the entry out of menus.
    // MimeType comes out as x-scheme-handler/news;x-scheme-handler/nntp;x-scheme-handler/snews;
    // with the trailing semicolon.
    const QString text = QStringLiteral("[Desktop Entry]\n"
                                        "Type=Application\n"
                                        "Name=Vantor 2\n"
                                        "Comment=Read and write Usenet news\n"
                                        "Exec=%1 %u\n"
                                        "Icon=com.brackwell.Vantor2\n"
                                        "Terminal=false\n"
                                        "NoDisplay=true\n"
                                        "Categories=Network;News;\n"
                                        "MimeType=%2;\n")
                             .arg(execProgram(programPath), mimeTypes.join(u';'));
    // QSaveFile replaces the target only on commit, so a failed write leaves any earlier desktop
    // file whole.
    QSaveFile file(folder + u'/' + DesktopFileName());
    if (!file.open(QIODevice::WriteOnly) || file.write(text.toUtf8()) < 0 || !file.commit())
        return fail(QStringLiteral("cannot write ") + file.fileName());
    return true;
}

bool Register(const QString &programPath, QString *error)
{
    // The user file is written only when no desktop file of ours exists in any data folder; when
    // one is found, programPath goes unused.
    if (InstalledDesktopFile().isEmpty() && !WriteUserDesktopFile(programPath, error))
        return false;
    // One call sets every scheme: default, the desktop file name, then each MIME type.
    QStringList args{QStringLiteral("default"), DesktopFileName()};
    for (const QString &scheme : Schemes())
        args << mimeTypeOf(scheme);
    if (!runXdgMime(args)) {
        if (error)
            *error = QStringLiteral("xdg-mime could not record the default newsreader");
        return false;
    }
    return true;
}

} // namespace DefaultNewsreader

DefaultCheck CheckDefaultNewsreader(const std::function<bool(const QString &)> &ask, const QString &programPath)
{
    // When the check is disabled, TakeIgnoreDefaultCheck is never called, so a pending one-time
    // skip is kept.
    if (!Settings().CheckDefault())
        return DefaultCheck::Disabled;
    if (TakeIgnoreDefaultCheck())
        return DefaultCheck::SkippedOnce;
    // Only the news scheme's handler decides the outcome, but a Yes registers all three schemes.
    const QString handler = DefaultNewsreader::Handler(QStringLiteral("news"));
    if (handler.isEmpty())
        return DefaultCheck::NoHandler;
    if (handler == DefaultNewsreader::DesktopFileName())
        return DefaultCheck::AlreadyDefault;
    const QString question =
        LangString(QStringLiteral("Main"), QStringLiteral("SetDefaultMessage"),
                   QStringLiteral("Vantor is not currently the default newsreader.  Shall I make it the default ?"));
    // A missing callback counts as a decline, so nothing is registered without a question.
    if (!ask || !ask(question))
        return DefaultCheck::Declined;
    QString error;
    if (!DefaultNewsreader::Register(programPath, &error)) {
        // The reason is only logged; the caller sees just Failed.
        WriteLog(error);
        return DefaultCheck::Failed;
    }
    return DefaultCheck::Registered;
}

} // namespace vantor
