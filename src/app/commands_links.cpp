// News links: a link from another program finds or, after asking, adds the
// account and the group, and leads to a stored article.
#include "app/commands.h"

#include "app/news_url.h"
#include "base/lang.h"
#include "base/log.h"
#include "model/newsgroups.h"
#include "model/servers.h"
#include "store/database.h"
#include "store/registry.h"

namespace vantor {

namespace {

// The host as the user would type it: the port only when it is not the
// scheme's own.
QString shownServer(const TNewsURL &link)
{
    const int usual = link.secure ? 563 : 119;
    return link.port == usual ? link.host : link.host + u':' + QString::number(link.port);
}

QString questionText(const TNewsURL &link, bool addsAccount, bool subscribes)
{
    const QString section = QStringLiteral("Main");
    QString text;
    if (addsAccount && subscribes)
        text = LangString(section, QStringLiteral("NewsLinkAccountGroupMessage"),
                          QStringLiteral("The news link adds the account %%SERVER%% and subscribes to %%GROUP%%.  "
                                         "Shall I go ahead ?"));
    else if (addsAccount)
        text = LangString(section, QStringLiteral("NewsLinkAccountMessage"),
                          QStringLiteral("The news link adds the account %%SERVER%%.  Shall I go ahead ?"));
    else
        text = LangString(section, QStringLiteral("NewsLinkGroupMessage"),
                          QStringLiteral("The news link subscribes to %%GROUP%% on %%SERVER%%.  Shall I go ahead ?"));
    text = ReplacePlaceholder(text, QStringLiteral("%%SERVER%%"), shownServer(link));
    return ReplacePlaceholder(text, QStringLiteral("%%GROUP%%"), link.group);
}

// The stored article with this Message-ID in a subscribed group, of the
// account when one is named.
std::optional<qint64> storedArticle(const TServers &servers, const QString &messageId, const TServer *server)
{
    Query q(QStringLiteral("newsmessages"),
            QStringLiteral("select ID, GroupID from newsmessages where MessageID = :MessageID order by ID"));
    q.Bind(QStringLiteral(":MessageID"), messageId);
    while (q.Next()) {
        const TNewsgroup *group = servers.FindGroupByID(q.AsInteger(1));
        if (group && (!server || group->ServerID() == server->ID()))
            return q.AsInteger(0);
    }
    return std::nullopt;
}

} // namespace

TResult<TNewsLinkOutcome> TCommands::OpenNewsLink(const TNewsURL &link, const TNewsLinkAsk &ask)
{
    using R = TResult<TNewsLinkOutcome>;
    if (!link.valid)
        return R::Failed(QStringLiteral("not a valid news link: ") + link.error);
    // Checked again here: a caller may have built the record itself.
    if ((!link.host.isEmpty() && !IsValidNewsHost(link.host)) ||
        (!link.group.isEmpty() && !IsValidGroupName(link.group)) ||
        (!link.messageId.isEmpty() && !IsValidMessageId(link.messageId)))
        return R::Failed(QStringLiteral("not a valid news link: bad host, group name or message ID"));
    TServers &servers = need(m_refs.servers, "servers");
    TNewsLinkOutcome out;
    if (!link.messageId.isEmpty()) {
        // An article can only be shown from the store: its link adds nothing
        // (a new account would not hold it), it is looked for on the named
        // account when there is one, else on every account.
        out.server = link.host.isEmpty() ? nullptr : servers.Find(link.host);
        if (const std::optional<qint64> id = storedArticle(servers, link.messageId, out.server)) {
            const TResult<TMessageRef> message = Message(*id);
            if (message.ok()) {
                out.message = message.value;
                out.group = message.value.group;
            }
        }
        return {out, {}};
    }
    if (link.host.isEmpty())
        return R::Failed(QStringLiteral("not a valid news link: no host"));
    out.server = servers.Find(link.host);
    out.group = out.server && !link.group.isEmpty() ? out.server->Newsgroups()->Find(link.group) : nullptr;
    const bool addsAccount = out.server == nullptr;
    const bool subscribes = !link.group.isEmpty() && out.group == nullptr;
    if (addsAccount || subscribes) {
        TNewsLinkQuestion question{link.host, link.port, link.secure, link.group, addsAccount, subscribes,
                                   questionText(link, addsAccount, subscribes)};
        TraceOut(QStringLiteral("News link asks : ") + question.text);
        if (!ask || !ask(question)) {
            out.declined = true;
            return {out, {}};
        }
    }
    if (addsAccount) {
        TAccountChanges account;
        account.host = link.host;
        account.secure = link.secure;
        account.port = link.port;
        const TResult<TServer *> added = SaveAccount(account);
        if (!added.ok())
            return R::Failed(added.error);
        out.server = added.value;
        out.addedAccount = true;
    }
    if (subscribes) {
        const TResult<TNewsgroup *> group = Subscribe(*out.server, link.group);
        if (!group.ok())
            return R::Failed(group.error);
        out.group = group.value;
        out.subscribed = true;
    }
    return {out, {}};
}

std::optional<TResult<TNewsLinkOutcome>> TCommands::TakePassedNewsLink(const TNewsLinkAsk &ask)
{
    const std::optional<QString> url = TakePassedURL();
    if (!url)
        return std::nullopt;
    return OpenNewsLink(ParseNewsURL(*url), ask);
}

} // namespace vantor
