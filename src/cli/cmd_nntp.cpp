// Online commands of the news server: newsgroup list, header download,
// marking and downloading articles. Each runs the core operation under the
// event loop and waits for its worker, the completion steps, the filter pass
// and everything they start.
#include "cli/cli.h"
#include "app/session.h"
#include "base/log.h"
#include "model/news_message.h"
#include "model/news_messages.h"
#include "model/newsgroups.h"
#include "model/online_hooks.h"
#include "model/servers.h"
#include "nntp/online_operations.h"
#include "nntp/online_queue.h"
#include "nntp/online_worker.h"
#include "store/database.h"
#include "store/registry.h"

#include <QRegularExpression>
#include <QSet>

namespace vantor::cli {
namespace {

TServer *requireServer(TServers &servers, const QString &host)
{
    TServer *server = servers.Find(host);
    if (!server)
        throw CommandError(QStringLiteral("no account for the server ") + host);
    return server;
}

TNewsgroup *requireGroup(TServer *server, const QString &name)
{
    TNewsgroup *group = name.isEmpty() ? nullptr : server->Newsgroups()->Find(name);
    if (!group)
        throw CommandError(QStringLiteral("not subscribed to %1 on %2").arg(name, server->NNTP()));
    return group;
}

// Error texts the operations left for the error log, to standard error.
// True when there was any.
bool reportErrors(Context &ctx)
{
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
    TServer *server = requireServer(session.Servers(), host);
    QStringList shown;
    QObject context;
    QObject::connect(&session, &TSession::ErrorShown, &context, [&shown](const QString &text) { shown << text; });
    if (ctx.interactive) {
        QObject::connect(&session.Events(), &TOnlineEvents::GroupListProgress, &context,
                         [&ctx](qint64, int count, const QString &) {
                             ctx.err << "\r" << count << " groups";
                             ctx.err.flush();
                         });
    }
    server->StartGroupListDownload(reset);
    session.RunUntilIdle();
    if (ctx.interactive)
        ctx.err << '\n';
    ctx.out << server->GetGroupList().size() << '\n';
    if (!shown.isEmpty())
        throw CommandError(shown.join(u'\n'));
    return kOk;
}

int groupsList(Context &ctx, Args &args)
{
    const QString host = args.take(QStringLiteral("HOST"));
    const std::optional<QString> pattern = args.takeOptional();
    args.finish();
    EnsureStore();
    TServers servers;
    TServer *server = requireServer(servers, host);
    // The wildcard masks of the subscribe dialog: "*", "?", [sets], any case.
    QRegularExpression mask;
    if (pattern) {
        // Group names hold no "/", so the path-style conversion matches whole names.
        mask = QRegularExpression(QRegularExpression::wildcardToRegularExpression(*pattern),
                                  QRegularExpression::CaseInsensitiveOption);
    }
    for (const QString &name : server->GetGroupList()) {
        if (!pattern || mask.match(name).hasMatch())
            ctx.out << name << '\n';
    }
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
    QObject::connect(&session, &TSession::OperationFinished, &session,
                     [&ctx](QueueItemKind kind, int newCount, const QString &group) {
                         if (kind == QueueItemKind::Headers)
                             ctx.out << group << '\t' << newCount << '\n';
                     });
    if (all) {
        session.Queue().QueueAllHeaders();
    } else {
        TNewsgroup *group = requireGroup(requireServer(session.Servers(), host), groupName);
        session.Queue().QueueHeaders(*group);
    }
    session.RunUntilIdle();
    session.DrainIndexer();
    ctx.out.flush();
    return reportErrors(ctx) ? kFailed : kOk;
}

// --- marks ----------------------------------------------------------------
//
// Marks live in the group's message list for one run of the newsreader. A
// command line run ends after each command, so the marks it sets wait in the
// home folder ("cli-marks.ini", one key per group ID) for the next download.

QString marksPath()
{
    return Store::HomeDir() + QStringLiteral("cli-marks.ini");
}

const QString kMarksSection = QStringLiteral("Marks");

QSet<qint64> storedMarks(qint64 groupId)
{
    const IniDocument doc = LoadIniFile(marksPath());
    QSet<qint64> ids;
    const QString text = doc.value(kMarksSection, QString::number(groupId)).value_or(QString());
    for (const QString &part : text.split(u' ', Qt::SkipEmptyParts)) {
        bool ok = false;
        const qint64 id = part.toLongLong(&ok);
        if (ok)
            ids.insert(id);
    }
    return ids;
}

void storeMarks(qint64 groupId, const QSet<qint64> &ids)
{
    IniDocument doc = LoadIniFile(marksPath());
    QList<qint64> sorted(ids.begin(), ids.end());
    std::sort(sorted.begin(), sorted.end());
    QStringList parts;
    for (qint64 id : sorted)
        parts << QString::number(id);
    if (parts.isEmpty())
        doc.removeKey(kMarksSection, QString::number(groupId));
    else
        doc.setValue(kMarksSection, QString::number(groupId), parts.join(u' '));
    if (!SaveIniFile(marksPath(), doc))
        throw CommandError(QStringLiteral("cannot write ") + marksPath());
}

// Loads the group and puts the waiting marks back on its list.
void restoreMarks(TNewsgroup &group)
{
    const QSet<qint64> ids = storedMarks(group.ID());
    if (ids.isEmpty())
        return;
    group.LoadMessages();
    TNewsMessages *list = group.Messages();
    for (TNewsMessage *m : list->Messages()) {
        if (ids.contains(m->ID()) && !m->MarkedForDownload())
            list->Apply(m, MessageAction::MarkForDownload);
    }
}

int markCommand(Context &, Args &args, bool mark)
{
    const QString host = args.take(QStringLiteral("HOST"));
    const QString groupName = args.take(QStringLiteral("GROUP"));
    QList<qint64> ids;
    for (const QString &text : args.rest())
        ids << ToInt(text, QStringLiteral("ID"));
    if (ids.isEmpty())
        throw UsageError(QStringLiteral("missing ID"));
    EnsureStore();
    TServers servers;
    TNewsgroup *group = requireGroup(requireServer(servers, host), groupName);
    group->LoadMessages();
    TNewsMessages *list = group->Messages();
    QSet<qint64> waiting = storedMarks(group->ID());
    for (qint64 id : ids) {
        TNewsMessage *m = list->FindByID(id);
        if (!m)
            throw CommandError(QStringLiteral("no message %1 in %2").arg(id).arg(groupName));
        if (mark) {
            // A downloaded message is not marked, as in the message list.
            if (!m->Downloaded())
                waiting.insert(id);
        } else {
            waiting.remove(id);
        }
    }
    storeMarks(group->ID(), waiting);
    return kOk;
}

int markIds(Context &ctx, Args &args)
{
    return markCommand(ctx, args, true);
}

int unmarkIds(Context &ctx, Args &args)
{
    return markCommand(ctx, args, false);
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
    QList<TNewsgroup *> groups;
    if (all) {
        for (int s = 0; s < session.Servers().Count(); ++s) {
            TNewsgroups *list = session.Servers().Items(s)->Newsgroups();
            for (int g = 0; list && g < list->Count(); ++g)
                groups << list->Items(g);
        }
    } else {
        groups << requireGroup(requireServer(session.Servers(), host), groupName);
    }
    for (TNewsgroup *group : groups) {
        restoreMarks(*group);
        if (group->Messages()->MarkedCount() > 0)
            session.Queue().QueueMarkedDownload(*group);
    }
    session.RunUntilIdle();
    int downloaded = 0;
    int failed = 0;
    for (TNewsgroup *group : groups) {
        if (storedMarks(group->ID()).isEmpty())
            continue;
        const TMarkedResult r = session.Operations().LastMarkedResult(*group->Messages());
        downloaded += r.downloaded;
        failed += r.failed;
        // Every mark has been dealt with: downloaded, or dropped on failure.
        storeMarks(group->ID(), {});
    }
    session.DrainIndexer();
    ctx.out << downloaded << '\t' << failed << '\n';
    ctx.out.flush();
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
