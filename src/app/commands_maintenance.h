#pragma once

#include "app/commands.h"
#include "update/update_files.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

namespace vantor {

class TCompactThread;
class TDownloadThread;
class TIndexThread;

// Backup, restore, compacting and the update: operations on the store and on
// the program itself, which need none of the collections. Each runs to its
// end under the event loop of the calling (user-interface) thread, so a
// worker's queued signals arrive as they would in a window.

using TPercentCallback = std::function<void(int percent)>;

// The number of files stored; error: the backup failure text.
TResult<int> BackupData(const QString &archivePath, bool withSettings, const TPercentCallback &progress);
// Closes the store first (no table may be open while its file is replaced);
// the store reopens with its table check whatever happens. The number of
// files restored; error: the failure text with its reason.
TResult<int> RestoreData(const QString &archivePath, const TPercentCallback &progress);
// The number of tables compacted; tableStarted gets each table's action text.
TResult<int> CompactData(const std::function<void(const QString &)> &tableStarted);
// Fetches the server's version file and compares; error: the update
// dialog's "unable to download" text.
TResult<QList<ComponentVersion>> CheckForUpdates();
// Downloads and unpacks the files and starts the updater.
QString InstallUpdate(const QStringList &files, const std::function<void(const QString &)> &statusLine,
                      const std::function<void(qint64, qint64)> &transferProgress,
                      const std::function<void()> &unpacking);

// The same work for a window that shows it as it goes: the worker is made,
// handed to connect (for the window's connections, before anything can be
// signalled) and started. The caller owns it and waits for it before
// freeing it.
std::unique_ptr<TCompactThread> StartCompacting(const std::function<void(TCompactThread &)> &connect);
std::unique_ptr<TIndexThread> StartIndexRebuild(const std::function<void(TIndexThread &)> &connect);
std::unique_ptr<TDownloadThread> StartUpdateDownload(const QStringList &files,
                                                     const std::function<void(TDownloadThread &)> &connect);
// Waits for a rebuild to end and takes over what it wrote (its results may
// then be read on the calling thread).
void JoinIndexRebuild(TIndexThread &thread);

} // namespace vantor
