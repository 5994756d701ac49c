// Accounts, subscriptions, threads and the thread actions, blocked senders
// and My Threads: each command is the command layer's own operation.
#include "cli/cli.h"
#include "cli/thread_listing.h"
#include "model/blocked_senders.h"
#include "model/my_threads.h"
#include "model/newsgroups.h"
#include "model/servers.h"

#include <QTextStream>
#include <cstdio>

namespace vantor::cli {
namespace {

// The return value -1 means the option was not given. Every lower bound used in this file is 0 or
// more, so -1 never stands for a real value. For example, "--port 70000" throws "--port must be
// between 1 and 65535".
int intOption(Args &args, const QString &name, qint64 low, qint64 high)
{
    const auto text = args.option(name);
    if (!text)
        return -1;
    // ToInt is given the option name with its dashes, for use in its error text.
    const qint64 v = ToInt(*text, QStringLiteral("--") + name);
    if (v < low || v > high)
        throw UsageError(QStringLiteral("--%1 must be between %2 and %3").arg(name).arg(low).arg(high));
    // The largest upper bound used in this file is 1000000, so the narrowing to int keeps the
    // value.
    return int(v);
}

// Reads one line from standard input and removes any trailing carriage returns and newlines. For
// example, "secret\r" from a CRLF pipe becomes "secret".
QString readPasswordLine()
{
    QTextStream in(stdin);
    QString line = in.readLine();
    while (line.endsWith(u'\r') || line.endsWith(u'\n'))
        line.chop(1);
    return line;
}

// --- accounts -------------------------------------------------------------

int accountAdd(Context &ctx, Args &args)
{
    // Every option is read before HOST is taken, and args.finish() runs only after that.
    TAccountChanges changes;
    changes.displayName = args.option(QStringLiteral("name"));
    changes.port = intOption(args, QStringLiteral("port"), 1, 65535);
    changes.secure = args.flag(QStringLiteral("ssl"));
    changes.timeout = intOption(args, QStringLiteral("timeout"), 1, 3600);
    changes.login = intOption(args, QStringLiteral("login"), 0, 2);
    changes.user = args.option(QStringLiteral("user"));
    const bool passwordStdin = args.flag(QStringLiteral("password-stdin"));
    const auto caFile = args.option(QStringLiteral("ca-file"));
    // The host is trimmed, so an argument made only of spaces is rejected as empty just below.
    changes.host = args.take(QStringLiteral("HOST")).trimmed();
    args.finish();
    if (changes.host.isEmpty())
        throw UsageError(QStringLiteral("the host name is empty"));
    // The certificate file is read before EnsureStore, so a bad --ca-file fails before the store
    // is touched.
    if (caFile)
        changes.certificatePem = Done(TCommands::ReadCertificateFile(*caFile));
    // Without --password-stdin, changes.password keeps its default value.
    if (passwordStdin)
        changes.password = readPasswordLine();
    EnsureStore();
    TServers servers;
    // The designated initializer sets only the servers member; the other members of the command
    // context keep their defaults.
    TCommands commands({.servers = &servers});
    // Prints the ID of the saved account.
    ctx.out << Done(commands.SaveAccount(changes))->ID() << '\n';
    return kOk;
}

int accountList(Context &ctx, Args &args)
{
    args.finish();
    EnsureStore();
    TServers servers;
    for (int i = 0; i < servers.Count(); ++i) {
        const TServer *s = servers.Items(i);
        // The columns are ID, host, display name, port, secure as 1 or 0, and login mode.
        ctx.out << s->ID() << '\t' << s->NNTP() << '\t' << s->DisplayName() << '\t' << s->NNTPPort() << '\t'
                << (s->Secure() ? 1 : 0) << '\t' << s->NNTPLogin() << '\n';
    }
    return kOk;
}

int accountRemove(Context &, Args &args)
{
    const QString host = args.take(QStringLiteral("HOST"));
    args.finish();
    EnsureStore();
    TServers servers;
    Done(TCommands({.servers = &servers}).RemoveAccount(host));
    return kOk;
}

// --- groups ---------------------------------------------------------------

int groupSubscribe(Context &, Args &args)
{
    const QString host = args.take(QStringLiteral("HOST"));
    // GROUP is trimmed and checked for emptiness here. The unsubscribe command passes its name
    // through unchanged.
    const QString name = args.take(QStringLiteral("GROUP")).trimmed();
    args.finish();
    if (name.isEmpty())
        throw UsageError(QStringLiteral("the group name is empty"));
    EnsureStore();
    TServers servers;
    TCommands commands({.servers = &servers});
    // The server is looked up by host first, and the subscription is made on the server that Done
    // returns.
    Done(commands.Subscribe(*Done(commands.Server(host)), name));
    return kOk;
}

int groupUnsubscribe(Context &, Args &args)
{
    const QString host = args.take(QStringLiteral("HOST"));
    const QString name = args.take(QStringLiteral("GROUP"));
    args.finish();
    EnsureStore();
    TServers servers;
    TCommands commands({.servers = &servers});
    Done(commands.Unsubscribe(*Done(commands.Server(host)), name));
    return kOk;
}

int groupList(Context &ctx, Args &args)
{
    const QString host = args.take(QStringLiteral("HOST"));
    args.finish();
    EnsureStore();
    TServers servers;
    // The newsgroup list comes from a server inside the local servers object, so it is used only
    // while servers exists.
    TNewsgroups *groups = Done(TCommands({.servers = &servers}).Server(host))->Newsgroups();
    for (int i = 0; i < groups->Count(); ++i) {
        TNewsgroup *g = groups->Items(i);
        // The columns are group ID, name, last message number and unread count.
        ctx.out << g->ID() << '\t' << g->GroupName() << '\t' << g->LastMessage() << '\t' << g->UnreadCount() << '\n';
    }
    return kOk;
}

int groupSet(Context &, Args &args)
{
    // Both options are read before the positionals. If --days is absent, days stays -1 and is
    // passed to SetPurge as -1; for example "--purge 1" alone passes (1, -1).
    const int purge = intOption(args, QStringLiteral("purge"), 0, 2);
    const int days = intOption(args, QStringLiteral("days"), 0, 1000000);
    const QString host = args.take(QStringLiteral("HOST"));
    const QString name = args.take(QStringLiteral("GROUP"));
    args.finish();
    // The -1 from intOption means --purge was missing. This check runs after finish, so errors
    // about unknown arguments come first.
    if (purge < 0)
        throw UsageError(QStringLiteral("--purge is needed"));
    EnsureStore();
    TServers servers;
    TCommands commands({.servers = &servers});
    commands.SetPurge(*Done(commands.Group(host, name)), purge, days);
    return kOk;
}

// --- threads --------------------------------------------------------------

int threads(Context &ctx, Args &args)
{
    const QString host = args.take(QStringLiteral("HOST"));
    const QString name = args.take(QStringLiteral("GROUP"));
    args.finish();
    EnsureStore();
    TServers servers;
    TNewsgroup *group = Done(TCommands({.servers = &servers}).Group(host, name));
    // The messages are loaded before Messages()->RootList() is read for printing.
    group->LoadMessages();
    PrintThreads(ctx, group->Messages()->RootList());
    return kOk;
}

// Every remaining argument must be an integer, named "message ID" in ToInt's errors. With none
// given, "missing ID" is thrown.
QList<qint64> messageIds(Args &args)
{
    QList<qint64> ids;
    for (const QString &text : args.rest())
        ids << ToInt(text, QStringLiteral("message ID"));
    if (ids.isEmpty())
        throw UsageError(QStringLiteral("missing ID"));
    return ids;
}

// One thread command on the thread of each given message, in turn.
using ThreadCommand = void (*)(TCommands &, const TMessageRef &);

// The IDs are parsed before finish and EnsureStore. Each ID is resolved to its message just before
// the command runs on it, one after another, with a single TCommands shared by all of them.
int threadCommand(Args &args, ThreadCommand command)
{
    const QList<qint64> ids = messageIds(args);
    args.finish();
    EnsureStore();
    TServers servers;
    TCommands commands({.servers = &servers});
    for (qint64 id : ids)
        command(commands, Done(commands.Message(id)));
    return kOk;
}

int watch(Context &, Args &args)
{
    // The captureless lambda converts to the plain function pointer type ThreadCommand.
    return threadCommand(args, [](TCommands &c, const TMessageRef &r) {
        // The command works on the message list of the message's own group, with a one-element
        // list holding that message.
        c.WatchThreads(*r.group->Messages(), {r.message});
    });
}
int ignore(Context &, Args &args)
{
    return threadCommand(args, [](TCommands &c, const TMessageRef &r) {
        c.IgnoreThreads(*r.group->Messages(), {r.message});
    });
}
int unwatch(Context &, Args &args)
{
    return threadCommand(args, [](TCommands &c, const TMessageRef &r) {
        c.ClearThreadStates(*r.group->Messages(), {r.message});
    });
}
int markRead(Context &, Args &args)
{
    // The second argument picks read (true) or unread (false) for the whole thread.
    return threadCommand(args, [](TCommands &c, const TMessageRef &r) { c.SetThreadsRead({r.message}, true); });
}
int markUnread(Context &, Args &args)
{
    return threadCommand(args, [](TCommands &c, const TMessageRef &r) { c.SetThreadsRead({r.message}, false); });
}

// --- blocked senders ------------------------------------------------------

int block(Context &, Args &args)
{
    const QString sender = args.take(QStringLiteral("SENDER"));
    args.finish();
    EnsureStore();
    TBlockedSenders blocked;
    // Only the blocked-senders member of the command context is set; the servers are not loaded.
    TCommands({.blocked = &blocked}).Block(sender);
    return kOk;
}

int unblock(Context &, Args &args)
{
    const QString sender = args.take(QStringLiteral("SENDER"));
    args.finish();
    EnsureStore();
    TBlockedSenders blocked;
    TCommands({.blocked = &blocked}).Unblock(sender);
    return kOk;
}

int blocked(Context &ctx, Args &args)
{
    args.finish();
    EnsureStore();
    TBlockedSenders blocked;
    // One sender per line.
    for (const QString &sender : TCommands({.blocked = &blocked}).BlockedSenders())
        ctx.out << sender << '\n';
    return kOk;
}

// --- My Threads -----------------------------------------------------------

int myThreadsAdd(Context &, Args &args)
{
    const qint64 id = ToInt(args.take(QStringLiteral("ID")), QStringLiteral("message ID"));
    args.finish();
    EnsureStore();
    TServers servers;
    TMyThreads myThreads;
    TCommands commands({.servers = &servers, .myThreads = &myThreads});
    // The message is resolved before My Threads is loaded, and the load comes before
    // AddToMyThreads.
    const TMessageRef message = Done(commands.Message(id));
    myThreads.Load();
    commands.AddToMyThreads(message);
    return kOk;
}

int myThreadsList(Context &ctx, Args &args)
{
    args.finish();
    EnsureStore();
    TMyThreads myThreads;
    // Load must run before RootList is read, or there is nothing to print.
    myThreads.Load();
    PrintThreads(ctx, myThreads.RootList());
    return kOk;
}

// The second argument is the usage text shown for each command path; an empty QString means the
// command takes no arguments.
const bool registered =
    RegisterCommand({QStringLiteral("account"), QStringLiteral("add")},
                    QStringLiteral("HOST [--name TEXT] [--port N] [--ssl] [--timeout S] [--login 0|1|2] [--user NAME] "
                                   "[--password-stdin] [--ca-file PEM]"),
                    accountAdd)
    && RegisterCommand({QStringLiteral("account"), QStringLiteral("list")}, QString(), accountList)
    && RegisterCommand({QStringLiteral("account"), QStringLiteral("remove")}, QStringLiteral("HOST"), accountRemove)
    && RegisterCommand({QStringLiteral("group"), QStringLiteral("subscribe")}, QStringLiteral("HOST GROUP"),
                       groupSubscribe)
    && RegisterCommand({QStringLiteral("group"), QStringLiteral("unsubscribe")}, QStringLiteral("HOST GROUP"),
                       groupUnsubscribe)
    && RegisterCommand({QStringLiteral("group"), QStringLiteral("list")}, QStringLiteral("HOST"), groupList)
    && RegisterCommand({QStringLiteral("group"), QStringLiteral("set")},
                       QStringLiteral("HOST GROUP --purge 0|1|2 [--days N]"), groupSet)
    && RegisterCommand({QStringLiteral("threads")}, QStringLiteral("HOST GROUP"), threads)
    && RegisterCommand({QStringLiteral("watch")}, QStringLiteral("ID..."), watch)
    && RegisterCommand({QStringLiteral("ignore")}, QStringLiteral("ID..."), ignore)
    && RegisterCommand({QStringLiteral("unwatch")}, QStringLiteral("ID..."), unwatch)
    && RegisterCommand({QStringLiteral("read")}, QStringLiteral("ID..."), markRead)
    && RegisterCommand({QStringLiteral("unread")}, QStringLiteral("ID..."), markUnread)
    && RegisterCommand({QStringLiteral("block")}, QStringLiteral("SENDER"), block)
    && RegisterCommand({QStringLiteral("unblock")}, QStringLiteral("SENDER"), unblock)
    && RegisterCommand({QStringLiteral("blocked")}, QString(), blocked)
    && RegisterCommand({QStringLiteral("mythreads"), QStringLiteral("add")}, QStringLiteral("ID"), myThreadsAdd)
    && RegisterCommand({QStringLiteral("mythreads"), QStringLiteral("list")}, QString(), myThreadsList);

} // namespace
} // namespace vantor::cli
