// Quick search, the find scan and the index rebuild: each command is the
// command layer's own operation; results go to Found Messages.
#include "cli/cli.h"
#include "model/found_messages.h"
#include "model/servers.h"

namespace vantor::cli {
namespace {

// Found Messages as the folder lists them: ID, group, display subject.
void printFound(Context &ctx, const QList<TFoundRow> &rows)
{
    for (const TFoundRow &row : rows)
        ctx.out << row.id << '\t' << row.groupName << '\t' << row.subject << '\n';
}

int search(Context &ctx, Args &args)
{
    const QString phrase = args.rest().join(u' ');
    args.finish();
    if (phrase.trimmed().isEmpty())
        throw UsageError(QStringLiteral("a search phrase is needed"));
    EnsureStore();
    TServers servers;
    TFoundMessages found;
    bool anyHits = false;
    const QList<TFoundRow> rows =
        Done(TCommands({.servers = &servers, .found = &found}).QuickSearch(phrase, &anyHits));
    if (!anyHits)
        ctx.err << "no indexed message holds these words\n";
    printFound(ctx, rows);
    return kOk;
}

int find(Context &ctx, Args &args)
{
    TCommands::TFindRequest request;
    request.bodies = args.flag(QStringLiteral("body"));
    request.subjects = !args.flag(QStringLiteral("no-subject"));
    request.regex = args.flag(QStringLiteral("regex"));
    request.host = args.option(QStringLiteral("server"));
    request.groupName = args.option(QStringLiteral("group"));
    request.text = args.take(QStringLiteral("TEXT"));
    args.finish();
    if (request.groupName && !request.host)
        throw UsageError(QStringLiteral("--group needs --server"));
    EnsureStore();
    TServers servers;
    TFoundMessages found;
    const QList<TFoundRow> rows =
        Done(TCommands({.servers = &servers, .found = &found}).Find(request, [&ctx](int done, int total) {
            if (ctx.interactive) {
                ctx.err << '\r' << done << '/' << total;
                if (done == total)
                    ctx.err << '\n';
                ctx.err.flush();
            }
        }));
    printFound(ctx, rows);
    return kOk;
}

int reindex(Context &ctx, Args &args)
{
    args.finish();
    EnsureStore();
    ctx.out << Done(TCommands::Reindex()) << '\n';
    return kOk;
}

const bool registered =
    RegisterCommand({QStringLiteral("search")}, QStringLiteral("PHRASE"), search)
    && RegisterCommand({QStringLiteral("find")},
                       QStringLiteral("TEXT [--body] [--no-subject] [--regex] [--server HOST] [--group GROUP]"), find)
    && RegisterCommand({QStringLiteral("reindex")}, QString(), reindex);

} // namespace
} // namespace vantor::cli
