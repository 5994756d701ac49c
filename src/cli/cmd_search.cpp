// Quick search, the find scan and the index rebuild: each command is the
// search index's own operation; results go to Found Messages.
#include "cli/cli.h"
#include "model/found_messages.h"
#include "model/newsgroups.h"
#include "model/servers.h"
#include "search/index_threads.h"
#include "search/message_search.h"

#include <algorithm>

namespace vantor::cli {
namespace {

// Found Messages as the folder shows them: ID, group, display subject.
void printFound(Context &ctx, TServers &servers, TFoundMessages &found)
{
    // Loaded after the search call has filled the folder, so the listing shows what that call left
    // in it.
    found.Load();
    QList<TNewsMessage *> messages = found.Messages();
    // Sorted by ID so the output order never depends on the folder's own order: IDs 7, 3, 5 print
    // as 3, 5, 7.
    std::sort(messages.begin(), messages.end(), [](const TNewsMessage *a, const TNewsMessage *b) {
        return a->ID() < b->ID();
    });
    for (TNewsMessage *m : std::as_const(messages)) {
        // A group ID that matches no group still prints the message, with an empty group column
        // between the tabs.
        const TNewsgroup *group = servers.FindGroupByID(found.GroupIDOf(m->ID()));
        ctx.out << m->ID() << '\t' << (group ? group->GroupName() : QString()) << '\t' << m->DisplaySubject() << '\n';
    }
}

int search(Context &ctx, Args &args)
{
    // All remaining arguments join with single spaces, so `search foo bar` and `search "foo bar"`
    // give the same phrase.
    const QString phrase = args.rest().join(u' ');
    args.finish();
    // A phrase of blanks alone counts as missing.
    if (phrase.trimmed().isEmpty())
        throw UsageError(QStringLiteral("a search phrase is needed"));
    EnsureStore();
    TServers servers;
    TFoundMessages found;
    const TQuickSearchResult result = QuickSearch(phrase, &servers, &found);
    // No hits is not a failure: the note goes to stderr, the folder is still printed and the exit
    // code stays kOk.
    if (!result.AnyHits)
        ctx.err << "no indexed message holds these words\n";
    printFound(ctx, servers, found);
    return kOk;
}

int find(Context &ctx, Args &args)
{
    TFindOptions options;
    // Bodies is off and Subjects on unless the flags say otherwise.
    options.Bodies = args.flag(QStringLiteral("body"));
    options.Subjects = !args.flag(QStringLiteral("no-subject"));
    options.Regex = args.flag(QStringLiteral("regex"));
    const auto host = args.option(QStringLiteral("server"));
    const auto groupName = args.option(QStringLiteral("group"));
    options.Text = args.take(QStringLiteral("TEXT"));
    args.finish();
    // A group is looked up among one account's newsgroups, so --group without --server is rejected
    // before the store is opened.
    if (groupName && !host)
        throw UsageError(QStringLiteral("--group needs --server"));
    EnsureStore();
    TServers servers;
    if (host) {
        options.Server = servers.Find(*host);
        if (!options.Server)
            throw CommandError(QStringLiteral("no account for the server ") + *host);
        // With --server the scope becomes Account, and Group once a group is found too; with
        // neither option TFindOptions keeps its own default scope.
        options.Scope = FindScope::Account;
        if (groupName) {
            options.Group = options.Server->Newsgroups()->Find(*groupName);
            if (!options.Group)
                throw CommandError(QStringLiteral("not subscribed to %1 on %2").arg(*groupName, *host));
            options.Scope = FindScope::Group;
        }
    }
    TFoundMessages found;
    // Progress goes to stderr only on a terminal; the carriage return redraws one line, e.g.
    // "\r12/40", and a newline ends it once done equals total.
    const TFindResult result = FindMessages(options, servers, [&ctx](int done, int total) {
        if (ctx.interactive) {
            ctx.err << '\r' << done << '/' << total;
            if (done == total)
                ctx.err << '\n';
            ctx.err.flush();
        }
    }, &found);
    // A non-empty ErrorText fails the command and nothing is printed.
    if (!result.ErrorText.isEmpty())
        throw CommandError(result.ErrorText);
    printFound(ctx, servers, found);
    return kOk;
}

int reindex(Context &ctx, Args &args)
{
    args.finish();
    EnsureStore();
    QString error;
    // Failure comes back through the error string; the count is printed only when it stays empty.
    const qint64 count = RebuildIndex(&error);
    if (!error.isEmpty())
        throw CommandError(error);
    ctx.out << count << '\n';
    return kOk;
}

// The calls run while this file's statics are initialized; RegisterCommand always returns true, so
// the chain registers all three in order.
const bool registered =
    RegisterCommand({QStringLiteral("search")}, QStringLiteral("PHRASE"), search)
    && RegisterCommand({QStringLiteral("find")},
                       QStringLiteral("TEXT [--body] [--no-subject] [--regex] [--server HOST] [--group GROUP]"), find)
    && RegisterCommand({QStringLiteral("reindex")}, QString(), reindex);

} // namespace
} // namespace vantor::cli
