// backup, restore, compact and update: maintenance of the store and of the
// program itself.
#include "app/commands_maintenance.h"
#include "base/lang.h"
#include "cli/cli.h"
#include "maintenance/backup.h"

namespace vantor::cli {
namespace {

// When the run is not interactive this returns an empty callback, so no percentage is written. The
// lambda holds ctx by reference and may only be called while ctx still exists.
TPercentCallback percentReporter(Context &ctx)
{
    if (!ctx.interactive)
        return {};
    return [&ctx](int percent) {
        // The carriage return sends the cursor back to the start of the line, so "42%" is
        // overwritten by "43%". At 100 a newline ends the line, so the next message starts on a
        // line of its own.
        ctx.err << '\r' << percent << '%';
        if (percent >= 100)
            ctx.err << '\n';
        ctx.err.flush();
    };
}

int backup(Context &ctx, Args &args)
{
    // The option is read before the positional FILE is taken, and args.finish() comes only after
    // every option and positional has been taken.
    const bool withSettings = args.flag(QStringLiteral("settings"));
    const QString file = args.take(QStringLiteral("FILE"));
    args.finish();
    EnsureStore();
    // The result goes to standard output and the success text goes to standard error, so standard
    // output holds only data.
    ctx.out << Done(BackupData(file, withSettings, percentReporter(ctx))) << '\n';
    ctx.err << BackupSuccessMessage() << '\n';
    return kOk;
}

int restore(Context &ctx, Args &args)
{
    const QString file = args.take(QStringLiteral("FILE"));
    args.finish();
    EnsureStore();
    ctx.out << Done(RestoreData(file, percentReporter(ctx))) << '\n';
    ctx.err << RestoredMessage() << '\n';
    return kOk;
}

int compact(Context &ctx, Args &args)
{
    args.finish();
    EnsureStore();
    // This stays an empty std::function in non-interactive runs, so CompactData gets no per-table
    // callback to print with.
    std::function<void(const QString &)> tableStarted;
    if (ctx.interactive) {
        tableStarted = [&ctx](const QString &action) {
            ctx.err << action << '\n';
            ctx.err.flush();
        };
    }
    ctx.out << Done(CompactData(tableStarted)) << '\n';
    return kOk;
}

// The check of the update dialog, with its texts.
void checkForUpdates(Context &ctx)
{
    // The running version replaces the %%VERSION%% placeholder. Status texts go to standard error
    // and are flushed before the check, so they appear while the server is contacted.
    ctx.err << ReplacePlaceholder(UpdateMessage(QStringLiteral("RunningVersionMessage")), QStringLiteral("%%VERSION%%"),
                                  FileVersion())
            << '\n'
            << UpdateMessage(QStringLiteral("ConnectingMessage")) << '\n';
    ctx.err.flush();
    // Each component gives one tab-separated line on standard output: name, local version, server
    // version.
    for (const ComponentVersion &c : Done(CheckForUpdates()))
        ctx.out << c.name << '\t' << c.local << '\t' << c.server << '\n';
    ctx.out.flush();
}

int updateCheck(Context &ctx, Args &args)
{
    args.finish();
    EnsureStore();
    checkForUpdates(ctx);
    // The list of files is asked for only after checkForUpdates has run.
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
    // In interactive runs the transfer is shown on one line that is rewritten, for example "1024 /
    // 4096".
    std::function<void(qint64, qint64)> transfer;
    if (ctx.interactive) {
        transfer = [&ctx](qint64 received, qint64 total) {
            ctx.err << '\r' << received << " / " << total;
            ctx.err.flush();
        };
    }
    // Three callbacks are passed: one for status lines, one for transfer progress (empty when not
    // interactive) and one for the start of unpacking.
    Done(InstallUpdate(
        files,
        [&ctx](const QString &line) {
            ctx.err << line << '\n';
            ctx.err.flush();
        },
        transfer,
        [&ctx] {
            // This ends the "received / total" line left by the transfer callback before the
            // unpacking text is written.
            if (ctx.interactive)
                ctx.err << '\n';
            ctx.err << UpdateMessage(QStringLiteral("UnpackingMessage")) << '\n';
        }));
    return kOk;
}

// The && chain runs the registrations in order during static initialization. If one returns false,
// the registrations after it are skipped by short-circuit evaluation.
const bool registered =
    RegisterCommand({QStringLiteral("backup")}, QStringLiteral("FILE [--settings]"), backup)
    && RegisterCommand({QStringLiteral("restore")}, QStringLiteral("FILE"), restore)
    && RegisterCommand({QStringLiteral("compact")}, QString(), compact)
    && RegisterCommand({QStringLiteral("update"), QStringLiteral("check")}, QString(), updateCheck)
    && RegisterCommand({QStringLiteral("update"), QStringLiteral("install")}, QString(), updateInstall);

} // namespace
} // namespace vantor::cli
