#include "app/data_lock.h"

#include "base/paths.h"

#include <QDateTime>
#include <QDeadlineTimer>
#include <QFileInfo>
#include <QSysInfo>

#include <cerrno>
#include <signal.h>

namespace vantor {

namespace {

// Polled, not waited for in one call: the holder may change from a command
// to a newsreader meanwhile, and a newsreader is not waited for.
constexpr int kPollMs = 100;
// A lock file is written in one call right after it is made. One still
// without its contents after this long belongs to a process that ended
// between the two.
constexpr qint64 kUnwrittenLockSecs = 10;

std::unique_ptr<QLockFile> newLock()
{
    auto lock = std::make_unique<QLockFile>(DataLockPath());
    // Never stale by age: a newsreader holds it for days. A lock whose
    // process has ended is stale at once.
    lock->setStaleLockTime(0);
    return lock;
}

} // namespace

QString DataLockPath()
{
    CreatePrivateDir(DataRoot());
    return DataRoot() + QStringLiteral("vantor2.lock");
}

DataLockOwner CurrentDataLockOwner()
{
    // Read, never taken: a probe that held the lock even for a moment would
    // pass for a newsreader to a command starting at that moment.
    const QString path = DataLockPath();
    if (!QFileInfo::exists(path))
        return {};
    QLockFile probe(path);
    qint64 pid = 0;
    QString host;
    QString application;
    if (!probe.getLockInfo(&pid, &host, &application)) {
        const QDateTime written = QFileInfo(path).lastModified();
        if (written.isValid() && written.secsTo(QDateTime::currentDateTime()) > kUnwrittenLockSecs)
            return {};
        return {DataLockHolder::Command, 0}; // being written this moment: ask again soon
    }
    if (pid > 0 && host == QSysInfo::machineHostName() && ::kill(pid_t(pid), 0) != 0 && errno == ESRCH)
        return {}; // left by a process that has ended
    return {application == QLatin1String(kCommandLineName) ? DataLockHolder::Command : DataLockHolder::Newsreader, pid};
}

QString DataBusyText(const DataLockOwner &owner)
{
    const QString root = DataRoot();
    if (owner.holder == DataLockHolder::Command)
        return QStringLiteral("Another vantor-cli command (process %1) is using the data in %2; try again when it has finished")
            .arg(owner.pid)
            .arg(root);
    return QStringLiteral("The newsreader (process %1) is using the data in %2; close it first").arg(owner.pid).arg(root);
}

int DataLockWaitMs()
{
    bool ok = false;
    const int seconds = qEnvironmentVariableIntValue("VANTOR_LOCK_WAIT", &ok);
    return ok && seconds >= 0 ? seconds * 1000 : 30000;
}

std::unique_ptr<QLockFile> LockDataRoot(int waitMs, QString *error)
{
    std::unique_ptr<QLockFile> lock = newLock();
    const QDeadlineTimer deadline(waitMs);
    bool removedLeftOver = false;
    for (;;) {
        if (lock->tryLock(0))
            return lock;
        const DataLockOwner owner = CurrentDataLockOwner();
        if (owner.holder == DataLockHolder::Nobody && lock->error() != QLockFile::LockFailedError) {
            *error = QStringLiteral("Cannot create the lock file ") + DataLockPath();
            return nullptr;
        }
        // Left without contents by a process that ended while making it: the
        // lock file itself cannot tell it is stale, so it is removed here.
        if (owner.holder == DataLockHolder::Nobody && !removedLeftOver && lock->removeStaleLockFile()) {
            removedLeftOver = true;
            continue;
        }
        if (owner.holder == DataLockHolder::Newsreader || deadline.hasExpired()) {
            *error = DataBusyText(owner);
            return nullptr;
        }
        if (lock->tryLock(int(std::min<qint64>(kPollMs, deadline.remainingTime()))))
            return lock;
    }
}

} // namespace vantor
