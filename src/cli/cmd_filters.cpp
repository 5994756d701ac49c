// Filters, views and My Threads synchronisation: each command is the
// command layer's own operation.
#include "base/datetime.h"
#include "cli/cli.h"
#include "cli/thread_listing.h"
#include "app/session.h"
#include "filters/filters.h"
#include "filters/views.h"
#include "model/newsgroups.h"
#include "model/servers.h"

#include <QDate>
#include <QDateTime>

namespace vantor::cli {
namespace {

// Returns fallback when the option is absent; a given date becomes midnight, local time, of that
// day before ToDateTimeValue converts it.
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
    // dateRange says whether fromDate and toDate apply; both dates default to the current moment
    // even when the range is off.
    bool dateRange = false;
    double fromDate = 0.0, toDate = 0.0;

    // Removes every shared option from args, so the command's own parsing afterwards sees only
    // what is left.
    static PatternOptions Take(Args &args)
    {
        PatternOptions p;
        p.from = args.option(QStringLiteral("from")).value_or(QString());
        p.subject = args.option(QStringLiteral("subject")).value_or(QString());
        p.message = args.option(QStringLiteral("message")).value_or(QString());
        p.fromRegex = args.flag(QStringLiteral("from-regex"));
        p.subjectRegex = args.flag(QStringLiteral("subject-regex"));
        p.messageRegex = args.flag(QStringLiteral("message-regex"));
        // now is read once, so two omitted dates are equal and pass the order check.
        const double now = ToDateTimeValue(QDateTime::currentDateTime());
        p.fromDate = dateOption(args, QStringLiteral("date-from"), now);
        p.toDate = dateOption(args, QStringLiteral("date-to"), now);
        p.dateRange = args.flag(QStringLiteral("date-range"));
        // The order check runs only with --date-range; without it, reversed dates are stored as
        // given.
        if (p.dateRange && p.fromDate > p.toDate)
            throw UsageError(QStringLiteral("The 'to' date cannot be less than the 'from' date"));
        // This runs after the date checks, so when both are wrong the date message is the one
        // shown.
        for (const QString *line : {&p.from, &p.subject, &p.message}) {
            if (line->contains(u'\n') || line->contains(u'\r'))
                throw UsageError(QStringLiteral("a pattern is one line"));
        }
        return p;
    }
    // The three patterns are stored as one string; the list commands print the three parts that
    // SplitQueryString gives back.
    QString QueryString() const { return JoinQueryString(from, subject, message); }
    // Filter and view records keep the patterns in fields of the same names.
    template <typename Record> void FillInto(Record &r) const
    {
        r.QueryString = QueryString();
        r.FromRegex = fromRegex;
        r.SubjectRegex = subjectRegex;
        r.MessageRegex = messageRegex;
        r.DateRange = dateRange;
        r.FromDate = fromDate;
        r.ToDate = toDate;
    }
};

// Joins the set actions in a fixed order with commas, so delete plus watch gives "delete,watch";
// with none set it gives "-", so the column is never empty.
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
    // The shared options and every flag are consumed before NAME is taken, so NAME may stand
    // anywhere among them.
    const PatternOptions p = PatternOptions::Take(args);
    const auto priorityText = args.option(QStringLiteral("priority"));
    const auto colourText = args.option(QStringLiteral("colour"));
    const auto host = args.option(QStringLiteral("server"));
    const auto groupName = args.option(QStringLiteral("group"));
    TFilterRecord r;
    // Each action is its own flag; any combination is stored, including none.
    r.ActionDelete = args.flag(QStringLiteral("delete"));
    r.ActionIgnore = args.flag(QStringLiteral("ignore"));
    r.ActionMarkRead = args.flag(QStringLiteral("mark-read"));
    r.ActionDownload = args.flag(QStringLiteral("download"));
    r.ActionMarkDownload = args.flag(QStringLiteral("mark-download"));
    r.ActionWatch = args.flag(QStringLiteral("watch"));
    r.ActionHighlight = args.flag(QStringLiteral("highlight"));
    r.Name = args.take(QStringLiteral("NAME"));
    args.finish();
    if (r.Name.trimmed().isEmpty())
        throw UsageError(QStringLiteral("The filter must have a name"));
    // Without --priority the record keeps its default priority; a given value must lie in 1 to
    // 9999.
    if (priorityText) {
        const qint64 v = ToInt(*priorityText, QStringLiteral("--priority"));
        if (v < 1 || v > 9999)
            throw UsageError(QStringLiteral("--priority must be between 1 and 9999"));
        r.Priority = int(v);
    }
    // Without --colour the highlight is 65280, which ColourToHex renders as "00FF00".
    r.HighlightColour = colourText ? int(ToInt(*colourText, QStringLiteral("--colour"))) : 65280;
    // --group alone is refused, because the group is looked up under the server's host.
    if (groupName && !host)
        throw UsageError(QStringLiteral("--group needs --server"));
    p.FillInto(r);

    EnsureStore();
    TServers servers;
    TCommands lookup({.servers = &servers});
    // An unknown host or group ends the command with CommandError before any filter is added;
    // without --server, both server and group are null.
    const TServer *server = host ? Done(lookup.Server(*host)) : nullptr;
    const TNewsgroup *group = groupName ? Done(lookup.Group(*host, *groupName)) : nullptr;
    TFilters filters;
    // The new filter's ID is the only line printed.
    ctx.out << TCommands({.filters = &filters}).AddFilter(r, server, group)->ID() << '\n';
    return kOk;
}

int filterList(Context &ctx, Args &args)
{
    args.finish();
    EnsureStore();
    TFilters filters;
    // One TAB-separated row per filter, for indexes 0 to Count()-1 through ByName: ID, name,
    // priority, scope, server ID, group ID, actions, then the three pattern parts.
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
    // A failing removal, such as one for an unknown name, comes back as an error text, which Done
    // raises as CommandError, so the exit status is 1.
    Done(TCommands({.filters = &filters}).RemoveFilter(name));
    return kOk;
}

// --- views ----------------------------------------------------------------

int viewAdd(Context &ctx, Args &args)
{
    const PatternOptions p = PatternOptions::Take(args);
    TViewRecord r;
    // Views are full-thread unless --plain is given; the four other flags default to off.
    r.FullThread = !args.flag(QStringLiteral("plain"));
    r.UnreadOnly = args.flag(QStringLiteral("unread"));
    r.WatchedOnly = args.flag(QStringLiteral("watched"));
    r.DownloadedOnly = args.flag(QStringLiteral("downloaded"));
    r.BinaryOnly = args.flag(QStringLiteral("binary"));
    // HOST, GROUP and NAME are taken in that order from the positional arguments left after the
    // flags.
    const QString host = args.take(QStringLiteral("HOST"));
    const QString groupName = args.take(QStringLiteral("GROUP"));
    r.Name = args.take(QStringLiteral("NAME"));
    args.finish();
    if (r.Name.trimmed().isEmpty())
        throw UsageError(QStringLiteral("The view must have a name"));
    p.FillInto(r);
    EnsureStore();
    TServers servers;
    TCommands commands({.servers = &servers});
    // The group lookup is the argument, so it runs and may throw before AddView is called; the new
    // view's ID is printed.
    ctx.out << commands.AddView(*Done(commands.Group(host, groupName)), r)->ID() << '\n';
    return kOk;
}

int viewList(Context &ctx, Args &args)
{
    const QString host = args.take(QStringLiteral("HOST"));
    const QString groupName = args.take(QStringLiteral("GROUP"));
    args.finish();
    EnsureStore();
    TServers servers;
    // One row per view of the group: ID, name, 1 for full thread or 0 for plain, then the three
    // pattern parts.
    const TViews &views = GroupViews(*Done(TCommands({.servers = &servers}).Group(host, groupName)));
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
    TCommands commands({.servers = &servers});
    // A failing lookup of either the group or the view ends with CommandError; otherwise the built
    // view's root list goes to PrintThreads.
    const TView *view = Done(commands.BuildView(*Done(commands.Group(host, groupName)), name));
    PrintThreads(ctx, view->RootList());
    return kOk;
}

// --- My Threads -----------------------------------------------------------

int myThreadsSync(Context &ctx, Args &args)
{
    args.finish();
    EnsureStore();
    // This command builds a whole session, where the others build only the servers or filters they
    // need; the sync's result is printed as one line.
    TSession session;
    ctx.out << session.Commands().SyncMyThreads() << '\n';
    return kOk;
}

// The registrations form one && chain, so if one returns false, those after it are skipped.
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
