// What the message window needs from the store: a copy of a message that
// stays valid whatever happens to the list it came from.
#include "app/commands.h"

#include "app/viewed_message.h"
#include "model/news_message.h"
#include "model/newsgroups.h"
#include "model/servers.h"
#include "store/database.h"

namespace vantor {

TViewedMessage TCommands::ViewedCopy(const TNewsMessage &message, const TNewsgroup *group) const
{
    TViewedMessage v;
    v.id = message.ID();
    v.messageId = message.MessageID();
    v.references = QString::fromUtf8(message.ReferencesBytes());
    v.partNumber = message.PartNumber();
    v.downloaded = message.Downloaded();
    if (v.downloaded)
        v.article = message.Article();
    // Without an article the list's own fields tell sender and subject.
    if (!v.article.Downloaded())
        v.article.SetHeaderFieldBytes(message.SubjectBytes(), message.FromBytes());
    if (!group && m_refs.servers) {
        // My Threads and the found messages hold copies of rows of any group.
        Query q(QStringLiteral("newsmessages"), QStringLiteral("select GroupID from newsmessages where ID = :ID"));
        q.Bind(QStringLiteral(":ID"), v.id);
        if (q.Next())
            group = m_refs.servers->FindGroupByID(q.AsInteger(0));
    }
    if (group) {
        v.groupId = group->ID();
        v.serverId = group->ServerID();
    }
    return v;
}

TNewsgroup *TCommands::ViewedGroup(const TViewedMessage &viewed) const
{
    if (viewed.groupId < 0 || !m_refs.servers)
        return nullptr;
    TNewsgroup *group = m_refs.servers->FindGroupByID(viewed.groupId);
    return group && group->ServerID() == viewed.serverId ? group : nullptr;
}

} // namespace vantor
