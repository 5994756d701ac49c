/*
 * Looks up accounts, subscribed groups and stored messages, and turns each failure into error text
 * for the user instead of throwing. Group builds on Server. Message reads the message's group ID
 * from the store, finds that group across every server and loads the group's message list if
 * needed. A collection missing from the references is a caller fault: need throws an
 * AssertionFailure through needFailed.
 */
#include "app/commands.h"

#include "base/assertion.h"
#include "model/newsgroups.h"
#include "model/servers.h"
#include "store/database.h"

namespace vantor {

void TCommands::needFailed(const char *what)
{
    // A caller that made its own collections hands over the ones its
    // commands use; anything else is a fault of that caller.
    throw AssertionFailure(QStringLiteral("The command needs the %1").arg(QLatin1String(what)), __FILE__, __LINE__);
}

TResult<TServer *> TCommands::Server(const QString &host) const
{
    TServer *server = need(m_refs.servers, "servers").Find(host);
    if (!server)
        return TResult<TServer *>::Failed(QStringLiteral("no account for the server ") + host);
    return {server, {}};
}

TResult<TNewsgroup *> TCommands::Group(const QString &host, const QString &groupName) const
{
    const TResult<TServer *> server = Server(host);
    if (!server.ok())
        return TResult<TNewsgroup *>::Failed(server.error);
    // An empty group name skips the search, so it fails with "not subscribed to  on host".
    TNewsgroup *group = groupName.isEmpty() ? nullptr : server.value->Newsgroups()->Find(groupName);
    if (!group)
        return TResult<TNewsgroup *>::Failed(
            QStringLiteral("not subscribed to %1 on %2").arg(groupName, server.value->NNTP()));
    return {group, {}};
}

TResult<TMessageRef> TCommands::Message(qint64 id) const
{
    using R = TResult<TMessageRef>;
    Query q(QStringLiteral("newsmessages"), QStringLiteral("select GroupID from newsmessages where ID = :ID"));
    q.Bind(QStringLiteral(":ID"), id);
    if (!q.Next())
        return R::Failed(QStringLiteral("no message ") + QString::number(id));
    // A stored message whose group is not subscribed on any account fails here, even though its
    // row exists.
    TNewsgroup *group = need(m_refs.servers, "servers").FindGroupByID(q.AsInteger(0));
    if (!group)
        return R::Failed(QStringLiteral("message %1 belongs to no subscribed group").arg(id));
    // FindByID searches only the loaded list, so the list is loaded first.
    if (!group->Messages()->IsLoaded())
        group->LoadMessages();
    TNewsMessage *message = group->Messages()->FindByID(id);
    // A row can exist yet be missing from the loaded list; this reports the same text as a missing
    // row.
    if (!message)
        return R::Failed(QStringLiteral("no message ") + QString::number(id));
    return {TMessageRef{group, message}, {}};
}

} // namespace vantor
