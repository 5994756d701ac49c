/*
 * Runs the store's maintenance jobs (backup, restore, compaction, update check and update install)
 * and starts or joins the worker threads for compaction, index rebuild and update download. The
 * blocking jobs run their worker under a local event loop through runToEnd, so signals connected
 * on the thread object reach the caller's callbacks on this thread. The Start functions let the
 * caller connect signals before the thread starts and then hand over the running thread.
 * Compaction closes this thread's store connections first, restore closes the store, and
 * JoinIndexRebuild waits for the rebuild before calling HandOverAcquire.
 */
#include "app/commands_maintenance.h"

#include "maintenance/backup.h"
#include "base/thread_handover.h"
#include "maintenance/compact_thread.h"
#include "search/index_threads.h"
#include "store/database.h"
#include "update/download_thread.h"
#include "update/update_install.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QFileInfo>

namespace vantor {

namespace {

// Runs a worker thread to its end under the event loop, so its queued
// signals reach this thread as they would reach a window.
void runToEnd(QThread &thread)
{
    QEventLoop loop;
    // Connected before start, so a thread that ends at once still stops the loop.
    QObject::connect(&thread, &QThread::finished, &loop, &QEventLoop::quit);
    thread.start();
    loop.exec();
    // Delivers queued signals still waiting after the loop has quit.
    QCoreApplication::processEvents();
}

} // namespace

TResult<int> BackupData(const QString &archivePath, bool withSettings, const TPercentCallback &progress)
{
    int stored = 0;
    // The archive path is made absolute before it is passed on; stored receives the count reported
    // on success.
    if (!PerformBackup(QFileInfo(archivePath).absoluteFilePath(), withSettings, progress, &stored))
        return TResult<int>::Failed(BackupFailureMessage());
    return {stored, {}};
}

TResult<int> RestoreData(const QString &archivePath, const TPercentCallback &progress)
{
    // The store is closed before the restore starts.
    Store::Close();
    int restored = 0;
    QString reason;
    const RestoreResult result = PerformRestore(QFileInfo(archivePath).absoluteFilePath(), progress, &restored, &reason);
    // An invalid archive and a failed restore get different message prefixes, each followed by the
    // reason PerformRestore gave.
    if (result == RestoreResult::InvalidBackup)
        return TResult<int>::Failed(InvalidBackupMessage() + QStringLiteral(": ") + reason);
    if (result == RestoreResult::Failed)
        return TResult<int>::Failed(RestoreFailedMessage() + QStringLiteral(": ") + reason);
    return {restored, {}};
}

TResult<int> CompactData(const std::function<void(const QString &)> &tableStarted)
{
    Store::CloseThreadConnections();
    TCompactThread thread;
    // The thread object lives on this thread, so tableStarted runs here while runToEnd's loop
    // spins.
    if (tableStarted)
        QObject::connect(&thread, &TCompactThread::TableStarted, &thread, tableStarted);
    runToEnd(thread);
    // A non-empty error text means failure, even though the thread ran to its end.
    if (!thread.ErrorText().isEmpty())
        return TResult<int>::Failed(thread.ErrorText());
    return {thread.CompactedCount(), {}};
}

TResult<QList<ComponentVersion>> CheckForUpdates()
{
    if (!FetchVersionFile())
        return TResult<QList<ComponentVersion>>::Failed(UpdateMessage(QStringLiteral("UnableToDownloadMessage")));
    return {CompareVersions(), {}};
}

QString InstallUpdate(const QStringList &files, const std::function<void(const QString &)> &statusLine,
                      const std::function<void(qint64, qint64)> &transferProgress,
                      const std::function<void()> &unpacking)
{
    {
        // The inner scope destroys the download thread before unpacking begins.
        TDownloadThread thread(files);
        if (statusLine)
            QObject::connect(&thread, &TDownloadThread::StatusLine, &thread, statusLine);
        if (transferProgress)
            QObject::connect(&thread, &TDownloadThread::TransferProgress, &thread, transferProgress);
        runToEnd(thread);
    }
    if (unpacking)
        unpacking();
    // Also after a failed download: whatever is missing fails the unpacking,
    // which then leaves no install script behind.
    if (!UnpackUpdate(files).ok)
        return UpdateMessage(QStringLiteral("FailedToGetFilesMessage"));
    if (!StartUpdater())
        return QStringLiteral("Unable to start the updater");
    return {};
}

std::unique_ptr<TCompactThread> StartCompacting(const std::function<void(TCompactThread &)> &connect)
{
    // The worker reopens the store: this thread must hold no table open.
    Store::CloseThreadConnections();
    auto thread = std::make_unique<TCompactThread>();
    // connect runs before start so no early signal is missed; it must be callable, since it is not
    // checked.
    connect(*thread);
    thread->start();
    return thread;
}

std::unique_ptr<TIndexThread> StartIndexRebuild(const std::function<void(TIndexThread &)> &connect)
{
    auto thread = std::make_unique<TIndexThread>();
    connect(*thread);
    thread->start();
    return thread;
}

std::unique_ptr<TDownloadThread> StartUpdateDownload(const QStringList &files,
                                                     const std::function<void(TDownloadThread &)> &connect)
{
    auto thread = std::make_unique<TDownloadThread>(files);
    connect(*thread);
    thread->start();
    return thread;
}

void JoinIndexRebuild(TIndexThread &thread)
{
    // The thread is waited for to its end before HandOverAcquire is called with it.
    thread.wait();
    HandOverAcquire(&thread);
}

} // namespace vantor
