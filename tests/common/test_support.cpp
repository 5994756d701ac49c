/*
 * Shared helpers for tests: a temporary data root and program folder for one test, a runner for
 * the command-line program as a child process, path and file helpers that throw on failure, lookup
 * of test-peer settings, and an event-pumping wait. TempRoot sets the program's paths through
 * SetDataRoot and SetProgramDir in its constructor and clears them in its destructor, so its
 * lifetime brackets a test's use of them.
 */
#include "test_support.h"

#include "base/lang.h"
#include "base/paths.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QThread>
#include <QTimer>
#include <stdexcept>
#include <sys/stat.h>

namespace vantor::test {

// Creates program/ and points the data root at data/ inside the temporary folder, then resets the
// language file once the paths have changed.
TempRoot::TempRoot()
{
    if (!m_dir.isValid())
        throw std::runtime_error("cannot create a temporary folder");
    QDir().mkpath(programDir());
    SetDataRoot(root() + QStringLiteral("data"));
    SetProgramDir(programDir());
    ResetLanguageFile();
}

TempRoot::~TempRoot()
{
    // Both paths are cleared with empty strings here, before m_dir's destructor removes the
    // folder.
    SetDataRoot(QString());
    SetProgramDir(QString());
    ResetLanguageFile();
}

QString TempRoot::home() const
{
    return CreateHomeDir();
}

void TempRoot::installResource(const QString &name) const
{
    writeProgramFile(name, ReadFile(SourcePath(QStringLiteral("resources/") + name)));
}

void TempRoot::writeProgramFile(const QString &name, const QByteArray &data) const
{
    const QString path = programDir() + name;
    // section(u'/', 0, -2) drops the file name, so "a/b/c.txt" creates program/a/b before the
    // write.
    QDir().mkpath(path.section(u'/', 0, -2));
    WriteFile(path, data);
}

QString CliProgram()
{
    return QCoreApplication::applicationDirPath() + QStringLiteral("/vantor-cli");
}

CliRun RunCli(const QString &dataRoot, const QStringList &args, const QByteArray &input, const QStringList &environment)
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const QString &assignment : environment)
        env.insert(assignment.section(u'=', 0, 0), assignment.section(u'=', 1));
    p.setProcessEnvironment(env);
    p.start(CliProgram(), QStringList{QStringLiteral("--data"), dataRoot} + args);
    p.write(input);
    p.closeWriteChannel();
    // After 120 seconds the process is killed and reaped; it then did not exit normally, so code
    // comes back as -1.
    if (!p.waitForFinished(120000)) {
        p.kill();
        p.waitForFinished();
    }
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, QString::fromUtf8(p.readAllStandardOutput()),
            QString::fromUtf8(p.readAllStandardError())};
}

QStringList Strings(std::initializer_list<const char *> items)
{
    QStringList out;
    for (const char *item : items)
        out << QString::fromUtf8(item);
    return out;
}

QString SourcePath(const QString &relative)
{
    return qEnvironmentVariable("VANTOR_SOURCE_DIR", QStringLiteral(VANTOR_SOURCE_DIR_DEFAULT)) + u'/' + relative;
}

QString TestDataPath(const QString &name)
{
    return qEnvironmentVariable("VANTOR_TEST_DATA", SourcePath(QStringLiteral("tests/data"))) + u'/' + name;
}

int FileMode(const QString &path)
{
    struct stat st;
    // Masks to the permission bits plus setuid, setgid and sticky, so a 0700 folder gives 0700
    // (448).
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return -1;
    return int(st.st_mode & 07777);
}

QByteArray ReadFile(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        throw std::runtime_error("cannot read " + path.toStdString());
    return f.readAll();
}

void WriteFile(const QString &path, const QByteArray &data)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(data) != data.size())
        throw std::runtime_error("cannot write " + path.toStdString());
}

// A non-empty environment value wins, and an empty one falls through to the file. In the file the
// first line whose trimmed key before '=' matches wins. A missing file gives an empty string.
QString PeerSetting(const char *name)
{
    const QString env = qEnvironmentVariable(name);
    if (!env.isEmpty())
        return env;
    QString dir = qEnvironmentVariable("VANTOR_PEERS_DIR");
    if (dir.isEmpty())
        dir = QStringLiteral("/var/lib/vantor-test");
    QFile file(dir + QStringLiteral("/peers.env"));
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    const QByteArray key = QByteArray(name);
    for (const QByteArray &line : file.readAll().split('\n')) {
        const qsizetype eq = line.indexOf('=');
        if (eq > 0 && line.left(eq).trimmed() == key)
            return QString::fromUtf8(line.mid(eq + 1)).trimmed();
    }
    return QString();
}

// The condition is checked before any wait, so one that already holds returns at once. Each
// processEvents call returns after at least one event, and the repeating timer supplies one every
// intervalMs. Without an event dispatcher the loop only yields until the deadline.
bool WaitUntil(const std::function<bool()> &condition, int timeoutMs, int intervalMs)
{
    const QDeadlineTimer deadline(timeoutMs);
    // The timer wakes the wait for a condition that changes without an event
    // of this thread (a worker's flag, another process's file).
    QTimer tick;
    tick.start(intervalMs);
    QAbstractEventDispatcher *dispatcher = QThread::currentThread()->eventDispatcher();
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        if (dispatcher)
            dispatcher->processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
        else
            QThread::yieldCurrentThread();
    }
    return true;
}

} // namespace vantor::test
