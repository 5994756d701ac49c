// Online commands of the news server: newsgroup list, header download,
// marking and downloading articles. Each runs the core operation under the
// event loop and waits for its worker, the completion steps, the filter pass
// and everything they start.
#include "cli/cli.h"
#include "app/session.h"
#include "base/log.h"
#include "model/newsgroups.h"
#include "model/servers.h"
#include "nntp/online_queue.h"
#include "nntp/online_worker.h"

namespace vantor::cli {
namespace {

// Error texts the operations left for the error log, to standard error.
// True when there was any.
bool reportErrors(Context &ctx)
{
    // Each TakePendingError call removes one error; the loop runs until it returns an empty
    // optional. The result lets callers return kFailed after printing, even though their normal
    // output was already written.
    bool any = false;
    while (std::optional<QString> e = TakePendingError()) {
        ctx.err << *e << '\n';
        any = true;
    }
    ctx.err.flush();
    return any;
}

// --- newsgroup list -------------------------------------------------------

int groupsFetch(Context &ctx, Args &args)
{
    const QString host = args.take(QStringLiteral("HOST"));
    const bool reset = args.flag(QStringLiteral("reset"));
    args.finish();
    EnsureStore();
    TSession session;
    TServer *server = Done(session.Commands().Server(host));
    QStringList shown;
    // This object is the context of the connections below. When it goes out of scope at the end of
    // the function, Qt drops them, so the lambdas never run after the locals they capture are
    // gone.
    QObject context;
    // Errors the session would show are collected instead of printed. After the run they are
    // joined by newlines and thrown as one CommandError.
    QObject::connect(&session, &TSession::ErrorShown, &context, [&shown](const QString &text) { shown << text; });
    if (ctx.interactive) {
        QObject::connect(&session.Events(), &TOnlineEvents::GroupListProgress, &context,
                         [&ctx](qint64, int count, const QString &) {
                             // The count overwrites itself on one line, for example "\r1200
                             // groups".
                             ctx.err << "\r" << count << " groups";
                             ctx.err.flush();
                         });
    }
    // The download is started, and RunUntilIdle returns only when the session has nothing left to
    // do.
    server->StartGroupListDownload(reset);
    session.RunUntilIdle();
    if (ctx.interactive)
        ctx.err << '\n';
    // The group count is printed even when errors were collected; the error is thrown after it.
    ctx.out << server->GetGroupList().size() << '\n';
    if (!shown.isEmpty())
        throw CommandError(shown.join(u'\n'));
    return kOk;
}

int groupsList(Context &ctx, Args &args)
{
    const QString host = args.take(QStringLiteral("HOST"));
    // PATTERN is optional; when it is absent, GroupList gets an empty optional.
    const std::optional<QString> pattern = args.takeOptional();
    args.finish();
    EnsureStore();
    TServers servers;
    TCommands commands({.servers = &servers});
    for (const QString &name : commands.GroupList(*Done(commands.Server(host)), pattern))
        ctx.out << name << '\n';
    return kOk;
}

// --- header download ------------------------------------------------------

int headers(Context &ctx, Args &args)
{
    const bool all = args.flag(QStringLiteral("all"));
    QString host, groupName;
    if (!all) {
        host = args.take(QStringLiteral("HOST"));
        groupName = args.take(QStringLiteral("GROUP"));
    }
    args.finish();
    EnsureStore();
    TSession session;
    // Only finished header downloads are printed, one line per group: group name, a tab, and the
    // count of new headers.
    QObject::connect(&session, &TSession::OperationFinished, &session,
                     [&ctx](QueueItemKind kind, int newCount, const QString &group) {
                         if (kind == QueueItemKind::Headers)
                             ctx.out << group << '\t' << newCount << '\n';
                     });
    // --all queues headers for every group; otherwise HOST and GROUP pick a single group.
    if (all)
        session.Commands().QueueAllHeaders();
    else
        session.Commands().QueueHeaders(*Done(session.Commands().Group(host, groupName)));
    session.RunUntilIdle();
    // DrainIndexer runs after the session is idle, and output is flushed before the errors are
    // printed, so the results and the error lines are not mixed on the terminal.
    session.DrainIndexer();
    ctx.out.flush();
    return reportErrors(ctx) ? kFailed : kOk;
}

// --- marks ----------------------------------------------------------------

int markCommand(Args &args, bool mark)
{
    const QString host = args.take(QStringLiteral("HOST"));
    const QString groupName = args.take(QStringLiteral("GROUP"));
    QList<qint64> ids;
    // Every argument after HOST and GROUP is parsed as an ID; at least one is required.
    for (const QString &text : args.rest())
        ids << ToInt(text, QStringLiteral("ID"));
    if (ids.isEmpty())
        throw UsageError(QStringLiteral("missing ID"));
    EnsureStore();
    TServers servers;
    TCommands commands({.servers = &servers});
    // The run ends before any download: the marks wait for the next one.
    Done(commands.SetDownloadMarks(*Done(commands.Group(host, groupName)), ids, mark, true));
    return kOk;
}

int markIds(Context &, Args &args)
{
    return markCommand(args, true);
}

int unmarkIds(Context &, Args &args)
{
    return markCommand(args, false);
}

// --- marked download ------------------------------------------------------

int download(Context &ctx, Args &args)
{
    const bool all = args.flag(QStringLiteral("all"));
    QString host, groupName;
    if (!all) {
        host = args.take(QStringLiteral("HOST"));
        groupName = args.take(QStringLiteral("GROUP"));
    }
    args.finish();
    EnsureStore();
    TSession session;
    TCommands &commands = session.Commands();
    // The group list is either every group or the single named one, resolved through Done.
    const QList<TNewsgroup *> groups =
        all ? commands.AllGroups() : QList<TNewsgroup *>{Done(commands.Group(host, groupName))};
    // The totals are read as soon as DownloadMarked returns and printed as downloaded, a tab, and
    // failed.
    const TMarkedTotals totals = commands.DownloadMarked(groups, true);
    ctx.out << totals.downloaded << '\t' << totals.failed << '\n';
    ctx.out.flush();
    // Any pending error printed here turns the exit code into kFailed.
    return reportErrors(ctx) ? kFailed : kOk;
}

const bool registered =
    RegisterCommand({QStringLiteral("groups"), QStringLiteral("fetch")}, QStringLiteral("HOST [--reset]"), groupsFetch)
    && RegisterCommand({QStringLiteral("groups"), QStringLiteral("list")}, QStringLiteral("HOST [PATTERN]"), groupsList)
    && RegisterCommand({QStringLiteral("headers")}, QStringLiteral("HOST GROUP | --all"), headers)
    && RegisterCommand({QStringLiteral("mark")}, QStringLiteral("HOST GROUP ID..."), markIds)
    && RegisterCommand({QStringLiteral("unmark")}, QStringLiteral("HOST GROUP ID..."), unmarkIds)
    && RegisterCommand({QStringLiteral("download")}, QStringLiteral("HOST GROUP | --all"), download);

} // namespace
} // namespace vantor::cli
