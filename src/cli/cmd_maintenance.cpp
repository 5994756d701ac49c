// backup, restore, compact and update: maintenance of the store and of the
// program itself.
#include "base/lang.h"
#include "cli/cli.h"
#include "maintenance/backup.h"
#include "maintenance/compact_thread.h"
#include "store/database.h"
#include "update/download_thread.h"
#include "update/update_files.h"
#include "update/update_install.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QFileInfo>

namespace vantor::cli {
namespace {

TCompress::ProgressCallback percentReporter(Context &ctx)
{
    if (!ctx.interactive)
        return {};
    return [&ctx](int percent) {
        ctx.err << '\r' << percent << '%';
        if (percent >= 100)
            ctx.err << '\n';
        ctx.err.flush();
    };
}

// Runs a worker thread to its end under the event loop, so its queued
// signals reach this thread as they would reach a window.
void runToEnd(QThread &thread)
{
    QEventLoop loop;
    QObject::connect(&thread, &QThread::finished, &loop, &QEventLoop::quit);
    thread.start();
    loop.exec();
    QCoreApplication::processEvents();
}

int backup(Context &ctx, Args &args)
{
    const bool withSettings = args.flag(QStringLiteral("settings"));
    const QString file = args.take(QStringLiteral("FILE"));
    args.finish();
    EnsureStore();
    int stored = 0;
    if (!PerformBackup(QFileInfo(file).absoluteFilePath(), withSettings, percentReporter(ctx), &stored))
        throw CommandError(BackupFailureMessage());
    ctx.out << stored << '\n';
    ctx.err << BackupSuccessMessage() << '\n';
    return kOk;
}

int restore(Context &ctx, Args &args)
{
    const QString file = args.take(QStringLiteral("FILE"));
    args.finish();
    EnsureStore();
    // No table may be open while its file is replaced; the restore reopens
    // the store with its table check, whatever happens.
    Store::Close();
    int restored = 0;
    QString reason;
    const RestoreResult result =
        PerformRestore(QFileInfo(file).absoluteFilePath(), percentReporter(ctx), &restored, &reason);
    if (result == RestoreResult::InvalidBackup)
        throw CommandError(InvalidBackupMessage() + QStringLiteral(": ") + reason);
    if (result == RestoreResult::Failed)
        throw CommandError(RestoreFailedMessage() + QStringLiteral(": ") + reason);
    ctx.out << restored << '\n';
    ctx.err << RestoredMessage() << '\n';
    return kOk;
}

int compact(Context &ctx, Args &args)
{
    args.finish();
    EnsureStore();
    Store::CloseThreadConnections();
    TCompactThread thread;
    if (ctx.interactive)
        QObject::connect(&thread, &TCompactThread::TableStarted, &thread, [&ctx](const QString &action) {
            ctx.err << action << '\n';
            ctx.err.flush();
        });
    runToEnd(thread);
    if (!thread.ErrorText().isEmpty())
        throw CommandError(thread.ErrorText());
    ctx.out << thread.CompactedCount() << '\n';
    return kOk;
}

// The check of the update dialog: fetch the server's version file and
// compare. Throws the dialog's message when the server cannot be reached.
void checkForUpdates(Context &ctx)
{
    ctx.err << ReplacePlaceholder(UpdateMessage(QStringLiteral("RunningVersionMessage")), QStringLiteral("%%VERSION%%"),
                                  FileVersion())
            << '\n'
            << UpdateMessage(QStringLiteral("ConnectingMessage")) << '\n';
    ctx.err.flush();
    if (!FetchVersionFile())
        throw CommandError(UpdateMessage(QStringLiteral("UnableToDownloadMessage")));
    for (const ComponentVersion &c : CompareVersions())
        ctx.out << c.name << '\t' << c.local << '\t' << c.server << '\n';
    ctx.out.flush();
}

int updateCheck(Context &ctx, Args &args)
{
    args.finish();
    EnsureStore();
    checkForUpdates(ctx);
    if (FilesToUpdate().isEmpty())
        ctx.err << UpdateMessage(QStringLiteral("NothingToUpdateMessage")) << '\n';
    return kOk;
}

int updateInstall(Context &ctx, Args &args)
{
    args.finish();
    EnsureStore();
    checkForUpdates(ctx);
    const QStringList files = FilesToUpdate();
    if (files.isEmpty()) {
        ctx.err << UpdateMessage(QStringLiteral("NothingToUpdateMessage")) << '\n';
        return kOk;
    }
    TDownloadThread thread(files);
    QObject::connect(&thread, &TDownloadThread::StatusLine, &thread, [&ctx](const QString &line) {
        ctx.err << line << '\n';
        ctx.err.flush();
    });
    if (ctx.interactive)
        QObject::connect(&thread, &TDownloadThread::TransferProgress, &thread, [&ctx](qint64 received, qint64 total) {
            ctx.err << '\r' << received << " / " << total;
            ctx.err.flush();
        });
    runToEnd(thread);
    if (ctx.interactive)
        ctx.err << '\n';
    ctx.err << UpdateMessage(QStringLiteral("UnpackingMessage")) << '\n';
    // Also after a failed download: whatever is missing fails the unpacking,
    // which then leaves no install script behind.
    const UnpackResult unpacked = UnpackUpdate(files);
    if (!unpacked.ok)
        throw CommandError(UpdateMessage(QStringLiteral("FailedToGetFilesMessage")));
    if (!StartUpdater())
        throw CommandError(QStringLiteral("Unable to start the updater"));
    return kOk;
}

const bool registered =
    RegisterCommand({QStringLiteral("backup")}, QStringLiteral("FILE [--settings]"), backup)
    && RegisterCommand({QStringLiteral("restore")}, QStringLiteral("FILE"), restore)
    && RegisterCommand({QStringLiteral("compact")}, QString(), compact)
    && RegisterCommand({QStringLiteral("update"), QStringLiteral("check")}, QString(), updateCheck)
    && RegisterCommand({QStringLiteral("update"), QStringLiteral("install")}, QString(), updateInstall);

} // namespace
} // namespace vantor::cli
