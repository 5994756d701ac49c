// Opening the message editor: new messages, follow-ups, re-edits and the
// quick reply.
#include "app/commands.h"

#include "app/edit_message_logic.h"
#include "app/session.h"
#include "content/reply_rules.h"
#include "model/folders.h"
#include "model/found_messages.h"
#include "model/my_threads.h"
#include "model/news_message.h"
#include "model/newsgroups.h"
#include "model/servers.h"

namespace vantor {

namespace {

// Reply target worked out before an editor exists; when followupRule is set, newsgroups goes
// through FollowupGroups with the article's header text before the editor receives it.
struct TPreselection {
    const TServer *server = nullptr;
    QString newsgroups;
    bool followupRule = false;
};

// The account and group an index (My Threads, Found Messages) recorded for
// the message; the group only among that account's groups.
template <typename Index>
TPreselection recorded(const TServers &servers, const Index *index, qint64 messageId)
{
    // A null index leaves no account, no groups and no follow-up rule, so the editor opens with
    // nothing preselected.
    TPreselection p;
    if (!index)
        return p;
    p.server = servers.FindByID(index->ServerIDOf(messageId));
    const TNewsgroup *group = servers.FindGroupByID(index->GroupIDOf(messageId));
    // The group counts only when it belongs to the recorded account; otherwise the account alone
    // is preselected, the group field stays empty and FollowupGroups is not applied.
    if (p.server && group && group->ServerID() == p.server->ID()) {
        p.newsgroups = group->GroupName();
        p.followupRule = true;
    }
    return p;
}

} // namespace

// A given group wins over the server argument: the account then comes from the group's ServerID,
// and the server argument is ignored.
std::unique_ptr<TEditMessageLogic> TCommands::NewMessageEditor(const TServer *server, const TNewsgroup *group) const
{
    const TServers &servers = need(m_refs.servers, "servers");
    auto editor = std::make_unique<TEditMessageLogic>(m_refs);
    // SetServers runs before SelectServer, the same order every editor built here uses.
    editor->SetServers();
    if (group) {
        editor->SelectServer(servers.FindByID(group->ServerID()));
        editor->SetNewsgroups(group->GroupName());
    } else {
        editor->SelectServer(server);
    }
    return editor;
}

namespace {

// Preselection of a follow-up; a quick reply names the group itself
// rather than the article's Newsgroups line.
TPreselection replyPreselection(const TCoreRefs &refs, TNewsMessage &article, const TReplySource &source,
                                bool quick)
{
    // Dereferenced without a check; both callers run need on m_refs.servers first.
    const TServers &servers = *refs.servers;
    TPreselection p;
    switch (source.kind) {
    case TReplySource::Kind::None:
        break;
    // A bare account preselects only the server, with no groups and no follow-up rule.
    case TReplySource::Kind::Account:
        p.server = source.server;
        break;
    case TReplySource::Kind::ViewerAccount:
        p.server = source.server;
        // The groups come from the Newsgroups line of the article's displayed header block.
        p.newsgroups = NewsgroupsLine(article.Article().DisplayHeaderBlock());
        p.followupRule = true;
        break;
    case TReplySource::Kind::Newsgroup:
        // A Newsgroup source with a null group falls through with nothing preselected.
        if (source.group) {
            p.server = servers.FindByID(source.group->ServerID());
            // A quick reply proposes only the current group's name; a full follow-up proposes
            // every group on the article's Newsgroups line.
            p.newsgroups =
                quick ? source.group->GroupName() : NewsgroupsLine(article.Article().DisplayHeaderBlock());
            p.followupRule = true;
        }
        break;
    case TReplySource::Kind::MyThreads:
        p = recorded(servers, refs.myThreads, article.ID());
        break;
    case TReplySource::Kind::FoundMessages:
        p = recorded(servers, refs.found, article.ID());
        break;
    }
    // Reached for a viewer account, a present group, or an index entry whose group matched its
    // account; the other cases keep newsgroups as they set it.
    if (p.followupRule)
        p.newsgroups = FollowupGroups(article.Article().HeaderText(), p.newsgroups);
    return p;
}

std::unique_ptr<TEditMessageLogic> replyEditor(const TCoreRefs &refs, TNewsMessage &article,
                                               const TReplySource &source, bool quick)
{
    // An article whose body is not downloaded gets no editor, and QuickReply then reports false.
    if (!article.Downloaded())
        return nullptr;
    const TPreselection p = replyPreselection(refs, article, source, quick);
    auto editor = std::make_unique<TEditMessageLogic>(refs);
    editor->SetServers();
    editor->SelectServer(p.server);
    editor->SetNewsgroups(p.newsgroups);
    // The reply target is set last, after the account and groups are chosen.
    editor->SetReplyTo(article);
    return editor;
}

} // namespace

std::unique_ptr<TEditMessageLogic> TCommands::ReplyEditor(TNewsMessage &article, const TReplySource &source) const
{
    // The check matters because replyPreselection reads refs.servers without one.
    need(m_refs.servers, "servers");
    return replyEditor(m_refs, article, source, false);
}

std::unique_ptr<TEditMessageLogic> TCommands::ReEditEditor(const TFolder &folder, qint64 messageId) const
{
    const TServers &servers = need(m_refs.servers, "servers");
    const QString &name = folder.FolderName();
    // Only the Drafts and Outbox folders, compared case-insensitively, can be re-edited; any other
    // folder gives nullptr.
    if (name.compare(QStringLiteral("Drafts"), Qt::CaseInsensitive) != 0
        && name.compare(QStringLiteral("Outbox"), Qt::CaseInsensitive) != 0)
        return nullptr;
    const TLocalMessage *message = folder.FindMessage(messageId);
    if (!message)
        return nullptr;
    auto editor = std::make_unique<TEditMessageLogic>(m_refs);
    editor->SetServers();
    // The message stores a host name, so the account is the first whose NNTP host equals it; with
    // no match, SelectServer is never called.
    const QString host = message->Server();
    for (int i = 0; i < servers.Count(); ++i) {
        if (servers.Items(i)->NNTP() == host) {
            editor->SelectServer(servers.Items(i));
            break;
        }
    }
    editor->SetNewsgroups(message->Newsgroups());
    // The folder name is passed on so the editor knows which folder the message came from.
    editor->LoadForReEdit(*message, name);
    return editor;
}

bool TCommands::QuickReply(TNewsMessage &article, const TReplySource &source, const QString &text,
                           const TEditorAsk &ask, std::function<void(const TSendOutcome &)> finished) const
{
    need(m_refs.servers, "servers");
    // quick is true, so the group name, not the article's Newsgroups line, is proposed.
    std::unique_ptr<TEditMessageLogic> editor = replyEditor(m_refs, article, source, true);
    if (!editor)
        return false;
    // The caller's text goes at the top of the prepared reply.
    editor->InsertAtTop(text);
    // Any result other than Sending returns false, and the unique_ptr then destroys the editor.
    if (editor->SendNow(ask) != EditorStore::Sending)
        return false;
    // Nobody sees this editor: it lives until its send has ended (or the
    // session that runs the send goes).
    TEditMessageLogic *running = editor.release();
    if (m_refs.session)
        running->setParent(m_refs.session);
    // With running as the context object, the connection ends when the editor is deleted.
    QObject::connect(running, &TEditMessageLogic::SendFinished, running,
                     [running, finished = std::move(finished)](const TSendOutcome &outcome) {
                         if (finished)
                             finished(outcome);
                         // deleteLater rather than delete, because this runs inside the editor's
                         // own signal.
                         running->deleteLater();
                     });
    return true;
}

} // namespace vantor
