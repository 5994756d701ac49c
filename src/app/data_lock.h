#pragma once

#include <QLockFile>
#include <QString>
#include <memory>

namespace vantor {

// One writer per data root. The newsreader holds the data root's lock file
// (vantor2.lock) for its whole run, which also makes it the single instance;
// a vantor-cli command that writes holds it for the command's run. So two
// processes never write the same tables or settings at once.

// The application name a command-line process holds the lock under; the
// lock file records it. Any other holder counts as a newsreader.
inline constexpr const char *kCommandLineName = "vantor-cli";

enum class DataLockHolder { Nobody, Newsreader, Command };

struct DataLockOwner {
    DataLockHolder holder = DataLockHolder::Nobody;
    qint64 pid = 0;
};

// The lock file's path; creates the data root (private to its owner).
QString DataLockPath();
// Who holds the lock now, read from the lock file without taking it. A lock
// whose process has ended is held by nobody.
DataLockOwner CurrentDataLockOwner();
// Says who is using the data, for the user.
QString DataBusyText(const DataLockOwner &owner);
// How long a launch waits for a command that holds the lock: the seconds in
// VANTOR_LOCK_WAIT, else 30.
int DataLockWaitMs();

// Takes the lock for this process. While another command holds it, waits up
// to waitMs; a newsreader holds it for its whole run, so that is never
// waited for. Returns the held lock, or nullptr with *error saying who is
// using the data.
std::unique_ptr<QLockFile> LockDataRoot(int waitMs, QString *error);

} // namespace vantor
