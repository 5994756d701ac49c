// Filters, views and My Threads synchronisation: each command is the
// collection's own operation.
#include "base/datetime.h"
#include "cli/cli.h"
#include "cli/thread_listing.h"
#include "app/session.h"
#include "filters/filters.h"
#include "filters/thread_sync.h"
#include "filters/views.h"
#include "model/newsgroups.h"
#include "model/servers.h"
#include "store/database.h"

#include <QDate>
#include <QDateTime>

namespace vantor::cli {
namespace {

TServer *findServer(TServers &servers, const QString &host)
{
    TServer *server = servers.Find(host);
    if (!server)
        throw CommandError(QStringLiteral("no account for the server ") + host);
    return server;
}

TNewsgroup *findGroup(TServer *server, const QString &name)
{
    TNewsgroup *group = name.isEmpty() ? nullptr : server->Newsgroups()->Find(name);
    if (!group)
        throw CommandError(QStringLiteral("not subscribed to %1 on %2").arg(name, server->NNTP()));
    return group;
}

double dateOption(Args &args, const QString &name, double fallback)
{
    const auto text = args.option(name);
    if (!text)
        return fallback;
    const QDate date = QDate::fromString(*text, Qt::ISODate);
    if (!date.isValid())
        throw UsageError(QStringLiteral("--%1 needs a date as YYYY-MM-DD").arg(name));
    return ToDateTimeValue(QDateTime(date, QTime(0, 0)));
}

// The options a filter and a view share: the three patterns, their kinds and
// the date range.
struct PatternOptions {
    QString from, subject, message;
    bool fromRegex = false, subjectRegex = false, messageRegex = false;
    bool dateRange = false;
    double fromDate = 0.0, toDate = 0.0;

    static PatternOptions Take(Args &args)
    {
        PatternOptions p;
        p.from = args.option(QStringLiteral("from")).value_or(QString());
        p.subject = args.option(QStringLiteral("subject")).value_or(QString());
        p.message = args.option(QStringLiteral("message")).value_or(QString());
        p.fromRegex = args.flag(QStringLiteral("from-regex"));
        p.subjectRegex = args.flag(QStringLiteral("subject-regex"));
        p.messageRegex = args.flag(QStringLiteral("message-regex"));
        const double now = ToDateTimeValue(QDateTime::currentDateTime());
        p.fromDate = dateOption(args, QStringLiteral("date-from"), now);
        p.toDate = dateOption(args, QStringLiteral("date-to"), now);
        p.dateRange = args.flag(QStringLiteral("date-range"));
        if (p.dateRange && p.fromDate > p.toDate)
            throw UsageError(QStringLiteral("The 'to' date cannot be less than the 'from' date"));
        for (const QString *line : {&p.from, &p.subject, &p.message}) {
            if (line->contains(u'\n') || line->contains(u'\r'))
                throw UsageError(QStringLiteral("a pattern is one line"));
        }
        return p;
    }
    QString QueryString() const { return JoinQueryString(from, subject, message); }
};

QString actionsText(const TFilter &f)
{
    QStringList a;
    if (f.ActionDelete())
        a << QStringLiteral("delete");
    if (f.ActionIgnore())
        a << QStringLiteral("ignore");
    if (f.ActionMarkRead())
        a << QStringLiteral("mark-read");
    if (f.ActionDownload())
        a << QStringLiteral("download");
    if (f.ActionMarkDownload())
        a << QStringLiteral("mark-download");
    if (f.ActionWatch())
        a << QStringLiteral("watch");
    if (f.ActionHighlight())
        a << QStringLiteral("highlight");
    return a.isEmpty() ? QStringLiteral("-") : a.join(u',');
}

// --- filters --------------------------------------------------------------

int filterAdd(Context &ctx, Args &args)
{
    const PatternOptions p = PatternOptions::Take(args);
    const auto priorityText = args.option(QStringLiteral("priority"));
    const auto colourText = args.option(QStringLiteral("colour"));
    const auto host = args.option(QStringLiteral("server"));
    const auto groupName = args.option(QStringLiteral("group"));
    const bool del = args.flag(QStringLiteral("delete"));
    const bool ignore = args.flag(QStringLiteral("ignore"));
    const bool markRead = args.flag(QStringLiteral("mark-read"));
    const bool download = args.flag(QStringLiteral("download"));
    const bool markDownload = args.flag(QStringLiteral("mark-download"));
    const bool watch = args.flag(QStringLiteral("watch"));
    const bool highlight = args.flag(QStringLiteral("highlight"));
    const QString name = args.take(QStringLiteral("NAME"));
    args.finish();
    if (name.trimmed().isEmpty())
        throw UsageError(QStringLiteral("The filter must have a name"));
    int priority = 1;
    if (priorityText) {
        const qint64 v = ToInt(*priorityText, QStringLiteral("--priority"));
        if (v < 1 || v > 9999)
            throw UsageError(QStringLiteral("--priority must be between 1 and 9999"));
        priority = int(v);
    }
    const int colour = colourText ? int(ToInt(*colourText, QStringLiteral("--colour"))) : 65280;
    if (groupName && !host)
        throw UsageError(QStringLiteral("--group needs --server"));

    EnsureStore();
    TServers servers;
    int scope = FilterScope::All;
    qint64 serverId = -1;
    qint64 groupId = -1;
    if (host) {
        TServer *server = findServer(servers, *host);
        serverId = server->ID();
        scope = FilterScope::Account;
        if (groupName) {
            groupId = findGroup(server, *groupName)->ID();
            scope = FilterScope::Group;
        }
    }

    TFilters filters;
    TFilter *f = filters.Add(name);
    f->SetQueryString(p.QueryString());
    f->SetFromRegex(p.fromRegex);
    f->SetSubjectRegex(p.subjectRegex);
    f->SetMessageRegex(p.messageRegex);
    f->SetDateRange(p.dateRange);
    f->SetFromDate(p.fromDate);
    f->SetToDate(p.toDate);
    f->SetPriority(priority);
    f->SetActionDelete(del);
    f->SetActionIgnore(ignore);
    f->SetActionMarkRead(markRead);
    f->SetActionDownload(download);
    f->SetActionMarkDownload(markDownload);
    f->SetActionWatch(watch);
    f->SetActionHighlight(highlight);
    f->SetHighlightColour(colour);
    f->SetScope(scope);
    f->SetServerID(serverId);
    f->SetGroupID(groupId);
    filters.ReloadPriority();
    ctx.out << f->ID() << '\n';
    return kOk;
}

int filterList(Context &ctx, Args &args)
{
    args.finish();
    EnsureStore();
    TFilters filters;
    for (int i = 0; i < filters.Count(); ++i) {
        const TFilter *f = filters.ByName(i);
        const auto p = SplitQueryString(f->QueryString());
        ctx.out << f->ID() << '\t' << f->Name() << '\t' << f->Priority() << '\t' << f->Scope() << '\t'
                << f->ServerID() << '\t' << f->GroupID() << '\t' << actionsText(*f) << '\t' << p[0] << '\t' << p[1]
                << '\t' << p[2] << '\n';
    }
    return kOk;
}

int filterRemove(Context &, Args &args)
{
    const QString name = args.take(QStringLiteral("NAME"));
    args.finish();
    EnsureStore();
    TFilters filters;
    TFilter *f = filters.FindByName(name);
    if (!f)
        throw CommandError(QStringLiteral("no filter named ") + name);
    filters.Remove(f);
    return kOk;
}

// --- views ----------------------------------------------------------------


int viewAdd(Context &ctx, Args &args)
{
    const PatternOptions p = PatternOptions::Take(args);
    const bool plain = args.flag(QStringLiteral("plain"));
    const bool unread = args.flag(QStringLiteral("unread"));
    const bool watched = args.flag(QStringLiteral("watched"));
    const bool downloaded = args.flag(QStringLiteral("downloaded"));
    const bool binary = args.flag(QStringLiteral("binary"));
    const QString host = args.take(QStringLiteral("HOST"));
    const QString groupName = args.take(QStringLiteral("GROUP"));
    const QString name = args.take(QStringLiteral("NAME"));
    args.finish();
    if (name.trimmed().isEmpty())
        throw UsageError(QStringLiteral("The view must have a name"));
    EnsureStore();
    TServers servers;
    TNewsgroup *group = findGroup(findServer(servers, host), groupName);
    TViews views(group);
    TView *v = views.AddView();
    v->SetName(name);
    v->SetQueryString(p.QueryString());
    v->SetFullThread(!plain);
    v->SetFromRegex(p.fromRegex);
    v->SetSubjectRegex(p.subjectRegex);
    v->SetMessageRegex(p.messageRegex);
    v->SetDateRange(p.dateRange);
    v->SetFromDate(p.fromDate);
    v->SetToDate(p.toDate);
    v->SetBinaryOnly(binary);
    v->SetUnreadOnly(unread);
    v->SetWatchedOnly(watched);
    v->SetDownloadedOnly(downloaded);
    ctx.out << v->ID() << '\n';
    return kOk;
}

int viewList(Context &ctx, Args &args)
{
    const QString host = args.take(QStringLiteral("HOST"));
    const QString groupName = args.take(QStringLiteral("GROUP"));
    args.finish();
    EnsureStore();
    TServers servers;
    TNewsgroup *group = findGroup(findServer(servers, host), groupName);
    TViews views(group);
    for (int i = 0; i < views.Count(); ++i) {
        const TView *v = views.Items(i);
        const auto p = SplitQueryString(v->QueryString());
        ctx.out << v->ID() << '\t' << v->Name() << '\t' << (v->FullThread() ? 1 : 0) << '\t' << p[0] << '\t' << p[1]
                << '\t' << p[2] << '\n';
    }
    return kOk;
}

int viewShow(Context &ctx, Args &args)
{
    const QString host = args.take(QStringLiteral("HOST"));
    const QString groupName = args.take(QStringLiteral("GROUP"));
    const QString name = args.take(QStringLiteral("NAME"));
    args.finish();
    EnsureStore();
    TServers servers;
    TNewsgroup *group = findGroup(findServer(servers, host), groupName);
    TViews views(group);
    TView *v = views.FindByName(name);
    if (!v)
        throw CommandError(QStringLiteral("no view named %1 in %2").arg(name, groupName));
    v->Load();
    PrintThreads(ctx, v->RootList());
    return kOk;
}

// --- My Threads -----------------------------------------------------------

int myThreadsSync(Context &ctx, Args &args)
{
    args.finish();
    const qint64 before = [] {
        EnsureStore();
        return Query(QStringLiteral("MyThreads"), QStringLiteral("select count(*) from MyThreads")).Scalar();
    }();
    EnsureStore();
    TSession session;
    SyncAllThreads(session.Servers());
    // The marked downloads the synchronisation asked for run before the end.
    session.RunUntilIdle();
    const qint64 after = Query(QStringLiteral("MyThreads"), QStringLiteral("select count(*) from MyThreads")).Scalar();
    ctx.out << (after - before) << '\n';
    return kOk;
}

const bool registered =
    RegisterCommand({QStringLiteral("filter"), QStringLiteral("add")},
                    QStringLiteral("NAME [--from P] [--subject P] [--message P] [--from-regex] [--subject-regex] "
                                   "[--message-regex] [--date-range --date-from YYYY-MM-DD --date-to YYYY-MM-DD] "
                                   "[--priority N] [--delete] [--ignore] [--mark-read] [--download] [--mark-download] "
                                   "[--watch] [--highlight] [--colour N] [--server HOST [--group GROUP]]"),
                    filterAdd)
    && RegisterCommand({QStringLiteral("filter"), QStringLiteral("list")}, QString(), filterList)
    && RegisterCommand({QStringLiteral("filter"), QStringLiteral("remove")}, QStringLiteral("NAME"), filterRemove)
    && RegisterCommand({QStringLiteral("view"), QStringLiteral("add")},
                       QStringLiteral("HOST GROUP NAME [--from P] [--subject P] [--message P] [--from-regex] "
                                      "[--subject-regex] [--message-regex] [--date-range --date-from YYYY-MM-DD "
                                      "--date-to YYYY-MM-DD] [--plain] [--unread] [--watched] [--downloaded] "
                                      "[--binary]"),
                       viewAdd)
    && RegisterCommand({QStringLiteral("view"), QStringLiteral("list")}, QStringLiteral("HOST GROUP"), viewList)
    && RegisterCommand({QStringLiteral("view"), QStringLiteral("show")}, QStringLiteral("HOST GROUP NAME"), viewShow)
    && RegisterCommand({QStringLiteral("mythreads"), QStringLiteral("sync")}, QString(), myThreadsSync);

} // namespace
} // namespace vantor::cli
