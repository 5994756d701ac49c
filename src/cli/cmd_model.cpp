// Accounts, subscriptions, threads and the thread actions, blocked senders
// and My Threads: each command is the model's own operation.
#include "cli/cli.h"
#include "cli/thread_listing.h"
#include "model/account_certificates.h"
#include "model/blocked_senders.h"
#include "model/my_threads.h"
#include "model/newsgroups.h"
#include "model/servers.h"
#include "store/database.h"

#include <QFile>
#include <QTextStream>
#include <cstdio>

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

int intOption(Args &args, const QString &name, qint64 low, qint64 high)
{
    const auto text = args.option(name);
    if (!text)
        return -1;
    const qint64 v = ToInt(*text, QStringLiteral("--") + name);
    if (v < low || v > high)
        throw UsageError(QStringLiteral("--%1 must be between %2 and %3").arg(name).arg(low).arg(high));
    return int(v);
}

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
    const auto name = args.option(QStringLiteral("name"));
    const int port = intOption(args, QStringLiteral("port"), 1, 65535);
    const bool ssl = args.flag(QStringLiteral("ssl"));
    const int timeout = intOption(args, QStringLiteral("timeout"), 1, 3600);
    const int login = intOption(args, QStringLiteral("login"), 0, 2);
    const auto user = args.option(QStringLiteral("user"));
    const bool passwordStdin = args.flag(QStringLiteral("password-stdin"));
    const auto caFile = args.option(QStringLiteral("ca-file"));
    const QString host = args.take(QStringLiteral("HOST")).trimmed();
    args.finish();
    if (host.isEmpty())
        throw UsageError(QStringLiteral("the host name is empty"));
    QByteArray pem;
    if (caFile) {
        QFile f(*caFile);
        if (!f.open(QIODevice::ReadOnly))
            throw CommandError(QStringLiteral("cannot read ") + *caFile);
        pem = f.readAll();
        if (!LooksLikePemCertificate(pem))
            throw CommandError(*caFile + QStringLiteral(" holds no PEM certificate"));
    }
    const QString password = passwordStdin ? readPasswordLine() : QString();
    EnsureStore();

    TServers servers;
    const bool existed = servers.Find(host) != nullptr;
    TServer *server = servers.Add(host);
    if (name)
        server->SetDisplayName(*name);
    if (ssl) {
        server->SetSecure(true);
        if (!existed && port < 0)
            server->SetNNTPPort(563);
    }
    if (port > 0)
        server->SetNNTPPort(port);
    if (timeout > 0)
        server->SetNNTPTimeout(timeout);
    if (login >= 0)
        server->SetNNTPLogin(login);
    if (user)
        server->SetNNTPUsername(*user);
    if (passwordStdin)
        server->SetNNTPPassword(password);
    if (caFile && !SetAccountCertificate(server->ID(), pem))
        throw CommandError(QStringLiteral("cannot store the certificate for ") + host);
    ctx.out << server->ID() << '\n';
    return kOk;
}

int accountList(Context &ctx, Args &args)
{
    args.finish();
    EnsureStore();
    TServers servers;
    for (int i = 0; i < servers.Count(); ++i) {
        const TServer *s = servers.Items(i);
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
    if (!servers.Delete(requireServer(servers, host)))
        throw CommandError(QStringLiteral("the account %1 could not be deleted").arg(host));
    return kOk;
}

// --- groups ---------------------------------------------------------------

int groupSubscribe(Context &, Args &args)
{
    const QString host = args.take(QStringLiteral("HOST"));
    const QString name = args.take(QStringLiteral("GROUP")).trimmed();
    args.finish();
    if (name.isEmpty())
        throw UsageError(QStringLiteral("the group name is empty"));
    EnsureStore();
    TServers servers;
    requireServer(servers, host)->Newsgroups()->Add(name);
    return kOk;
}

int groupUnsubscribe(Context &, Args &args)
{
    const QString host = args.take(QStringLiteral("HOST"));
    const QString name = args.take(QStringLiteral("GROUP"));
    args.finish();
    EnsureStore();
    TServers servers;
    TServer *server = requireServer(servers, host);
    requireGroup(server, name);
    server->Newsgroups()->Delete(name);
    return kOk;
}

int groupList(Context &ctx, Args &args)
{
    const QString host = args.take(QStringLiteral("HOST"));
    args.finish();
    EnsureStore();
    TServers servers;
    TNewsgroups *groups = requireServer(servers, host)->Newsgroups();
    for (int i = 0; i < groups->Count(); ++i) {
        TNewsgroup *g = groups->Items(i);
        ctx.out << g->ID() << '\t' << g->GroupName() << '\t' << g->LastMessage() << '\t' << g->UnreadCount() << '\n';
    }
    return kOk;
}

int groupSet(Context &, Args &args)
{
    const int purge = intOption(args, QStringLiteral("purge"), 0, 2);
    const int days = intOption(args, QStringLiteral("days"), 0, 1000000);
    const QString host = args.take(QStringLiteral("HOST"));
    const QString name = args.take(QStringLiteral("GROUP"));
    args.finish();
    if (purge < 0)
        throw UsageError(QStringLiteral("--purge is needed"));
    EnsureStore();
    TServers servers;
    TNewsgroup *group = requireGroup(requireServer(servers, host), name);
    group->SetDoPurge(purge);
    if (days >= 0)
        group->SetPurgeDays(days);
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
    TNewsgroup *group = requireGroup(requireServer(servers, host), name);
    group->LoadMessages();
    PrintThreads(ctx, group->Messages()->RootList());
    return kOk;
}

// The loaded group records of stored messages, by ID.
class MessageFinder {
public:
    TNewsMessage *find(qint64 id)
    {
        Query q(QStringLiteral("newsmessages"), QStringLiteral("select GroupID from newsmessages where ID = :ID"));
        q.Bind(QStringLiteral(":ID"), id);
        if (!q.Next())
            throw CommandError(QStringLiteral("no message ") + QString::number(id));
        TNewsgroup *group = servers.FindGroupByID(q.AsInteger(0));
        if (!group)
            throw CommandError(QStringLiteral("message %1 belongs to no subscribed group").arg(id));
        if (!group->Messages()->IsLoaded())
            group->LoadMessages();
        TNewsMessage *m = group->Messages()->FindByID(id);
        if (!m)
            throw CommandError(QStringLiteral("no message ") + QString::number(id));
        lastGroup = group;
        return m;
    }
    TServers servers;
    TNewsgroup *lastGroup = nullptr;
};

TNewsMessage *threadRoot(TNewsMessage *m)
{
    while (m->Parent())
        m = m->Parent();
    return m;
}

QList<qint64> messageIds(Args &args)
{
    QList<qint64> ids;
    for (const QString &text : args.rest())
        ids << ToInt(text, QStringLiteral("message ID"));
    if (ids.isEmpty())
        throw UsageError(QStringLiteral("missing ID"));
    return ids;
}

int threadAction(Args &args, int action)
{
    const QList<qint64> ids = messageIds(args);
    args.finish();
    EnsureStore();
    MessageFinder finder;
    for (qint64 id : ids) {
        TNewsMessage *m = finder.find(id);
        finder.lastGroup->Messages()->ApplyToThread(threadRoot(m), action);
    }
    return kOk;
}

int readAction(Args &args, bool read)
{
    const QList<qint64> ids = messageIds(args);
    args.finish();
    EnsureStore();
    MessageFinder finder;
    for (qint64 id : ids) {
        TNewsMessage *m = finder.find(id);
        threadRoot(m)->ForEachThreadMember([read](TNewsMessage *member) { member->SetRead(read); });
    }
    return kOk;
}

int watch(Context &, Args &args) { return threadAction(args, MessageAction::Watch); }
int ignore(Context &, Args &args) { return threadAction(args, MessageAction::Ignore); }
int unwatch(Context &, Args &args) { return threadAction(args, MessageAction::ClearWatch); }
int markRead(Context &, Args &args) { return readAction(args, true); }
int markUnread(Context &, Args &args) { return readAction(args, false); }

// --- blocked senders ------------------------------------------------------

int block(Context &, Args &args)
{
    const QString sender = args.take(QStringLiteral("SENDER"));
    args.finish();
    EnsureStore();
    TBlockedSenders().Block(sender);
    return kOk;
}

int unblock(Context &, Args &args)
{
    const QString sender = args.take(QStringLiteral("SENDER"));
    args.finish();
    EnsureStore();
    TBlockedSenders().Unblock(sender);
    return kOk;
}

int blocked(Context &ctx, Args &args)
{
    args.finish();
    EnsureStore();
    for (const QString &sender : TBlockedSenders().List())
        ctx.out << sender << '\n';
    return kOk;
}

// --- My Threads -----------------------------------------------------------

int myThreadsAdd(Context &, Args &args)
{
    const qint64 id = ToInt(args.take(QStringLiteral("ID")), QStringLiteral("message ID"));
    args.finish();
    EnsureStore();
    MessageFinder finder;
    TNewsMessage *m = finder.find(id);
    TMyThreads myThreads;
    myThreads.Load();
    myThreads.AddThread(threadRoot(m), finder.lastGroup->ServerID(), finder.lastGroup->ID());
    return kOk;
}

int myThreadsList(Context &ctx, Args &args)
{
    args.finish();
    EnsureStore();
    TMyThreads myThreads;
    myThreads.Load();
    PrintThreads(ctx, myThreads.RootList());
    return kOk;
}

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
