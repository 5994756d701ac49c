// The main window's commands on accounts, groups, views and message states
// that the other command files do not cover.
#include "app/commands.h"

#include "app/session.h"
#include "filters/thread_sync.h"
#include "filters/views.h"
#include "model/found_messages.h"
#include "model/identities.h"
#include "model/my_threads.h"
#include "model/news_message.h"
#include "model/newsgroups.h"
#include "model/servers.h"
#include "nntp/online_queue.h"
#include "nntp/send_queued.h"

#include <QSet>
#include <algorithm>

namespace vantor {

namespace {

TNewsMessage *rootOf(TNewsMessage *m)
{
    while (m->Parent())
        m = m->Parent();
    return m;
}

// The message and every reply below it, depth first.
QList<TNewsMessage *> subThread(TNewsMessage *message)
{
    // Uses an explicit stack. Children are pushed in reverse so that the first child is popped
    // first, giving pre-order. For example, A with children B and C, where B has child D, gives A,
    // B, D, C.
    QList<TNewsMessage *> out;
    QList<TNewsMessage *> pending{message};
    while (!pending.isEmpty()) {
        TNewsMessage *m = pending.takeLast();
        out << m;
        QList<TNewsMessage *> children = m->Children();
        std::reverse(children.begin(), children.end());
        pending << children;
    }
    return out;
}

// A linear search by ID that returns null when no view matches.
TView *viewWithId(TViews &views, qint64 id)
{
    for (int i = 0; i < views.Count(); ++i) {
        if (views.Items(i)->ID() == id)
            return views.Items(i);
    }
    return nullptr;
}

} // namespace

// The group counts as busy while its header download runs, or while any queue item names it,
// whether that item is running or waiting.
bool TCommands::GroupHasOnlineWork(const TNewsgroup &group) const
{
    if (group.HeaderDownloadRunning())
        return true;
    const TOnlineQueue &queue = need(m_refs.session, "session").Queue();
    for (int i = 0; i < queue.Count(); ++i) {
        if (queue.Items(i)->Newsgroup == &group)
            return true;
    }
    return false;
}

bool TCommands::ServerHasOnlineWork(const TServer &server) const
{
    if (server.GroupListDownloadRunning())
        return true;
    const TNewsgroups *groups = server.Newsgroups();
    for (int g = 0; groups && g < groups->Count(); ++g) {
        // Any busy group makes the whole account busy. A null group list counts as none.
        if (GroupHasOnlineWork(*groups->Items(g)))
            return true;
    }
    return false;
}

void TCommands::RenameServer(TServer &server, const QString &name)
{
    // Blank names and names equal to the current one leave the account untouched.
    const QString trimmed = name.trimmed();
    if (!trimmed.isEmpty() && trimmed != server.DisplayName())
        server.SetDisplayName(trimmed);
}

void TCommands::RenameGroup(TNewsgroup &group, const QString &name)
{
    const QString trimmed = name.trimmed();
    if (!trimmed.isEmpty() && trimmed != group.DisplayName())
        group.SetDisplayName(trimmed);
}

void TCommands::ResetGroup(TNewsgroup &group)
{
    group.SetLastMessage(-1);
}

// Marks the records through the group, then asks every loaded list that shows them, the message
// list and each view, to redraw everything.
void TCommands::MarkGroupRead(TNewsgroup &group, bool read)
{
    group.MarkAll(read);
    // The records changed under the lists that show them.
    if (group.Messages()->IsLoaded())
        group.Messages()->NotifyAllChanged();
    TViews &views = GroupViews(group);
    for (int v = 0; v < views.Count(); ++v) {
        if (views.Items(v)->IsLoaded())
            views.Items(v)->NotifyAllChanged();
    }
}

// A null server means every account. Otherwise only the matching one is caught up.
void TCommands::CatchUp(TServer *server)
{
    TServers &servers = need(m_refs.servers, "servers");
    for (int s = 0; s < servers.Count(); ++s) {
        TServer *each = servers.Items(s);
        if (server && each != server)
            continue;
        TNewsgroups *groups = each->Newsgroups();
        for (int g = 0; groups && g < groups->Count(); ++g)
            MarkGroupRead(*groups->Items(g), true);
    }
}

void TCommands::QueueServerHeaders(TServer &server)
{
    need(m_refs.session, "session").Queue().QueueServerHeaders(server);
}

TView *TCommands::AddDefaultView(TNewsgroup &group)
{
    TViews &views = GroupViews(group);
    // Reload rebuilds the views, so the pointer AddView returned is not kept. The new view is
    // found again by its ID, and the result may be null.
    const qint64 id = views.AddView()->ID();
    views.Reload();
    return viewWithId(views, id);
}

// An unchanged or blank name returns the same view. Otherwise the reloaded view is returned by ID,
// and the caller must stop using the old reference.
TView *TCommands::RenameView(TView &view, const QString &name)
{
    const QString trimmed = name.trimmed();
    if (trimmed.isEmpty() || trimmed == view.Name())
        return &view;
    view.SetName(trimmed);
    const qint64 id = view.ID();
    TViews &views = GroupViews(*view.Group());
    // Sorted by name again.
    views.Reload();
    return viewWithId(views, id);
}

void TCommands::RemoveView(TView &view)
{
    TViews &views = GroupViews(*view.Group());
    // After Reload the passed view must not be used.
    views.DeleteView(&view);
    views.Reload();
}

void TCommands::ToggleDeletionMarks(TBaseNewsMessages &list, const QList<TNewsMessage *> &selected)
{
    // Each selected message flips its own deletion mark, unlike the thread commands.
    for (TNewsMessage *m : selected) {
        if (!m)
            continue;
        if (m->MarkedForDeletion())
            list.UnmarkForDeletion(m);
        else
            list.MarkForDeletion(m);
        list.NotifyChanged(m);
    }
}

// Highlights the message and all replies below it; nullopt turns the highlight off. When it is
// turned off the stored colour stays, and copies in the other lists take both values from the
// original.
void TCommands::HighlightSubThread(TBaseNewsMessages &list, TNewsMessage &message, std::optional<qint32> colour)
{
    const QList<TNewsMessage *> members = subThread(&message);
    // Begin and end bracket the per-message notifications into one batch of changes for the list.
    list.BeginChanges();
    for (TNewsMessage *m : members) {
        m->SetCustomHighlight(colour.has_value());
        if (colour)
            m->SetCustomColour(*colour);
        list.NotifyChanged(m);
    }
    list.EndChanges();
    // The other lists hold copies of the same rows.
    for (TBaseNewsMessages *other : {static_cast<TBaseNewsMessages *>(m_refs.myThreads),
                                     static_cast<TBaseNewsMessages *>(m_refs.found)}) {
        if (!other || other == &list)
            continue;
        for (const TNewsMessage *m : members) {
            TNewsMessage *copy = other->FindByID(m->ID());
            if (!copy || copy == m)
                continue;
            copy->SetCustomHighlightInMemory(m->CustomHighlight());
            copy->SetCustomColourInMemory(m->CustomColour());
            other->NotifyChanged(copy);
        }
    }
}

void TCommands::RemoveFoundThreads(const QList<TNewsMessage *> &selected)
{
    TFoundMessages &found = need(m_refs.found, "found messages");
    // IDs first: each removal frees its record.
    QList<qint64> ids;
    QSet<TNewsMessage *> roots;
    // All IDs are collected before the first Remove, so a record freed by an earlier removal is
    // never read. Each thread is collected once, even when several of its messages are selected.
    for (TNewsMessage *m : selected) {
        if (!m)
            continue;
        TNewsMessage *root = rootOf(m);
        if (roots.contains(root))
            continue;
        roots.insert(root);
        root->ForEachThreadMember([&ids](TNewsMessage *member) { ids << member->ID(); });
    }
    for (qint64 id : std::as_const(ids))
        found.Remove(found.ContainsID(id));
}

void TCommands::EmptyFound()
{
    need(m_refs.found, "found messages").ClearAll();
}

void TCommands::StartSyncMyThreads()
{
    SyncAllThreads(need(m_refs.servers, "servers"));
}

// Takes the text inside the last angle brackets, so "Name <x@y>" gives "x@y". Failing that, it
// takes the first word containing '@' with parentheses and quotes removed, so "x@y (Name)" gives
// "x@y". Otherwise it returns an empty string.
QString TCommands::SenderAddress(const QString &from)
{
    const qsizetype open = from.lastIndexOf(u'<');
    const qsizetype close = open >= 0 ? from.indexOf(u'>', open) : -1;
    // When there is no '<', both indexes are -1 and this test fails. When a '<' has no '>' after
    // it, close is -1 and the text falls through to the word scan.
    if (close > open)
        return from.mid(open + 1, close - open - 1).trimmed();
    for (const QString &word : from.split(u' ', Qt::SkipEmptyParts)) {
        if (word.contains(u'@')) {
            QString address = word;
            address.remove(u'(').remove(u')').remove(u'"');
            return address.trimmed();
        }
    }
    return {};
}

// Both sides are reduced by SenderAddress and compared without case. An empty sender, or an
// identity address that reduces to nothing, never matches.
bool TCommands::IsOwnArticle(const TNewsMessage &message) const
{
    const QString sender = SenderAddress(message.From());
    if (sender.isEmpty())
        return false;
    const TIdentities &identities = need(m_refs.identities, "identities");
    for (int i = 0; i < identities.Count(); ++i) {
        const QString own = SenderAddress(identities.Items(i)->EMail());
        if (!own.isEmpty() && own.compare(sender, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

bool TCommands::StartSendQueued()
{
    TSession &session = need(m_refs.session, "session");
    // Returns true only when Start reports a run, that is, when it returns non-null. No completion
    // callback is given here.
    return session.SendQueued().Start(need(m_refs.folders, "folders")) != nullptr;
}

} // namespace vantor
