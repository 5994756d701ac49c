// Identities, posting, the Outbox and cancelling: each command is the
// command layer's own operation.
#include "base/log.h"
#include "cli/cli.h"
#include "model/folders.h"
#include "model/identities.h"
#include "model/servers.h"

#include <optional>

namespace vantor::cli {
namespace {

// --- identities -------------------------------------------------------------

// Options come out before positional arguments, so they may stand anywhere.
TIdentityChanges identityOptions(Args &args)
{
    TIdentityChanges c;
    c.name = args.option(QStringLiteral("name"));
    c.displayName = args.option(QStringLiteral("display"));
    c.email = args.option(QStringLiteral("email"));
    c.signature = args.option(QStringLiteral("signature"));
    c.signatureFile = args.option(QStringLiteral("signature-file"));
    c.makeDefault = args.flag(QStringLiteral("default"));
    if (c.signature && c.signatureFile)
        throw UsageError(QStringLiteral("--signature and --signature-file exclude each other"));
    return c;
}

int identityAdd(Context &ctx, Args &args)
{
    const TIdentityChanges changes = identityOptions(args);
    const QString name = args.take(QStringLiteral("NAME"));
    args.finish();
    EnsureStore();
    TIdentities identities;
    ctx.out << TCommands({.identities = &identities}).AddIdentity(name, changes)->ID() << '\n';
    return kOk;
}

int identityList(Context &ctx, Args &args)
{
    args.finish();
    EnsureStore();
    const TIdentities identities;
    for (int i = 0; i < identities.Count(); ++i) {
        const TIdentity *id = identities.Items(i);
        ctx.out << id->ID() << '\t' << id->Name() << '\t' << id->DisplayName() << '\t' << id->EMail() << '\t'
                << (id->DefaultID() ? 1 : 0) << '\n';
    }
    return kOk;
}

int identitySet(Context &, Args &args)
{
    const TIdentityChanges changes = identityOptions(args);
    const QString idText = args.take(QStringLiteral("ID"));
    args.finish();
    EnsureStore();
    TIdentities identities;
    Done(TCommands({.identities = &identities}).ChangeIdentity(ToInt(idText, QStringLiteral("ID")), changes));
    return kOk;
}

// Errors that went to the error log (e-mail copies, messages without an
// account) are shown to the person at the terminal.
void printPendingErrors(Context &ctx)
{
    while (std::optional<QString> error = TakePendingError())
        ctx.err << *error << '\n';
    ctx.err.flush();
}

// --- posting and the Outbox --------------------------------------------------

int post(Context &ctx, Args &args)
{
    const QString host = args.take(QStringLiteral("HOST"));
    const QString path = args.take(QStringLiteral("FILE"));
    args.finish();
    EnsureStore();
    const TMessageFile file = Done(TCommands::ReadMessageFile(path));
    TServers servers;
    TFolders folders;
    TCommands commands({.servers = &servers, .folders = &folders});
    const TServer *server = Done(commands.Server(host));
    const TResult<qint64> sent = commands.PostNow(*server, file);
    printPendingErrors(ctx);
    ctx.out << Done(sent) << '\n';
    return kOk;
}

int outboxAdd(Context &ctx, Args &args)
{
    const QString host = args.take(QStringLiteral("HOST"));
    const QString path = args.take(QStringLiteral("FILE"));
    args.finish();
    EnsureStore();
    const TMessageFile file = Done(TCommands::ReadMessageFile(path));
    TServers servers;
    TFolders folders;
    TCommands commands({.servers = &servers, .folders = &folders});
    ctx.out << Done(commands.AddToOutbox(*Done(commands.Server(host)), file)) << '\n';
    return kOk;
}

int outboxList(Context &ctx, Args &args)
{
    args.finish();
    EnsureStore();
    TFolders folders;
    const TFolder *outbox = Done(TCommands({.folders = &folders}).Outbox());
    for (int i = 0; i < outbox->MessageCount(); ++i) {
        const TLocalMessage *message = outbox->Messages(i);
        ctx.out << message->ID() << '\t' << message->Server() << '\t' << message->Subject() << '\n';
    }
    return kOk;
}

int outboxSend(Context &ctx, Args &args)
{
    args.finish();
    EnsureStore();
    TFolders folders;
    TCommands commands({.folders = &folders});
    Done(commands.Outbox());
    const TOutboxRun run = commands.SendOutbox();
    printPendingErrors(ctx);
    ctx.out << run.posted << '\t' << run.left << '\n';
    return run.left == 0 && !run.errors ? kOk : kFailed;
}

int cancel(Context &, Args &args)
{
    const auto reason = args.option(QStringLiteral("reason"));
    const QString idText = args.take(QStringLiteral("ID"));
    args.finish();
    if (!reason)
        throw UsageError(QStringLiteral("--reason is needed"));
    EnsureStore();
    const qint64 id = ToInt(idText, QStringLiteral("ID"));
    TServers servers;
    Done(TCommands({.servers = &servers}).Cancel(id, *reason));
    return kOk;
}

const bool registered =
    RegisterCommand({QStringLiteral("identity"), QStringLiteral("add")},
                    QStringLiteral("NAME [--display TEXT] [--email ADDR] [--signature TEXT | --signature-file PATH] "
                                   "[--default]"),
                    identityAdd)
    && RegisterCommand({QStringLiteral("identity"), QStringLiteral("list")}, QString(), identityList)
    && RegisterCommand({QStringLiteral("identity"), QStringLiteral("set")},
                       QStringLiteral("ID [--name TEXT] [--display TEXT] [--email ADDR] [--signature TEXT | "
                                      "--signature-file PATH] [--default]"),
                       identitySet)
    && RegisterCommand({QStringLiteral("post")}, QStringLiteral("HOST FILE"), post)
    && RegisterCommand({QStringLiteral("outbox"), QStringLiteral("add")}, QStringLiteral("HOST FILE"), outboxAdd)
    && RegisterCommand({QStringLiteral("outbox"), QStringLiteral("list")}, QString(), outboxList)
    && RegisterCommand({QStringLiteral("outbox"), QStringLiteral("send")}, QString(), outboxSend)
    && RegisterCommand({QStringLiteral("cancel")}, QStringLiteral("ID --reason TEXT"), cancel);

} // namespace
} // namespace vantor::cli
