// Thread states, deleting threads, blocked senders and My Threads.
#include "app/commands.h"

#include "model/blocked_senders.h"
#include "model/found_messages.h"
#include "model/my_threads.h"
#include "model/news_message.h"
#include "model/newsgroups.h"

#include <QSet>

namespace vantor {

namespace {

// Follows Parent links until it reaches a message that has none. The message passed in must not be
// null, because it is dereferenced at once.
TNewsMessage *threadRoot(TNewsMessage *m)
{
    while (m->Parent())
        m = m->Parent();
    return m;
}

// The roots of the selected messages' threads, each once, in selection order.
QList<TNewsMessage *> selectedRoots(const QList<TNewsMessage *> &selected)
{
    QList<TNewsMessage *> roots;
    // Two selected replies in the same thread give one root. The seen set filters out repeats,
    // while roots keeps the order in which each root was first reached.
    QSet<TNewsMessage *> seen;
    for (TNewsMessage *m : selected) {
        // Null entries in the selection are skipped here, and they are skipped again in
        // applyToThreads.
        if (!m)
            continue;
        TNewsMessage *root = threadRoot(m);
        if (!seen.contains(root)) {
            seen.insert(root);
            roots << root;
        }
    }
    return roots;
}

// My Threads and Found Messages hold their own copies of a group's records:
// a state change made in one list shows in the others too.
void mirrorState(const TCoreRefs &refs, const TBaseNewsMessages &list, const QList<TNewsMessage *> &members)
{
    // The braced list needs one element type, hence the casts to the base class. Either list may
    // be null. The list that was just changed is skipped, because its own records already carry
    // the new state.
    for (TBaseNewsMessages *other : {static_cast<TBaseNewsMessages *>(refs.myThreads),
                                     static_cast<TBaseNewsMessages *>(refs.found)}) {
        if (!other || other == &list)
            continue;
        for (const TNewsMessage *m : members) {
            TNewsMessage *copy = other->FindByID(m->ID());
            // A record that the other list shares with this one already has the state. Only a
            // separate copy with the same ID takes it over, through the InMemory setter for read
            // and the plain setters for watched and ignored.
            if (!copy || copy == m)
                continue;
            copy->SetReadInMemory(m->Read());
            copy->SetWatched(m->Watched());
            copy->SetIgnored(m->Ignored());
        }
    }
}

// For each distinct root, the first selected message in that thread chooses the action. For
// example, with two watched replies of one thread selected, a toggle yields a single ClearWatch
// rather than a ClearWatch followed by a Watch. Every root comes from a non-null selected message,
// so the inner loop always finds one.
void applyToThreads(const TCoreRefs &refs, TBaseNewsMessages &list, const QList<TNewsMessage *> &selected,
                    const std::function<int(const TNewsMessage &)> &actionFor)
{
    for (TNewsMessage *root : selectedRoots(selected)) {
        // The selected message decides for its thread, before any change.
        int action = -2;
        for (TNewsMessage *m : selected) {
            if (m && threadRoot(m) == root) {
                action = actionFor(*m);
                break;
            }
        }
        // Each thread's action is applied and mirrored before the next thread is decided.
        list.ApplyToThread(root, action);
        // The whole thread is mirrored, not only the selected messages, because ApplyToThread acts
        // on every member.
        mirrorState(refs, list, root->ThreadMembers());
    }
}

} // namespace

void TCommands::WatchThreads(TBaseNewsMessages &list, const QList<TNewsMessage *> &selected)
{
    applyToThreads(m_refs, list, selected, [](const TNewsMessage &) { return MessageAction::Watch; });
}

void TCommands::IgnoreThreads(TBaseNewsMessages &list, const QList<TNewsMessage *> &selected)
{
    applyToThreads(m_refs, list, selected, [](const TNewsMessage &) { return MessageAction::Ignore; });
}

void TCommands::ClearThreadStates(TBaseNewsMessages &list, const QList<TNewsMessage *> &selected)
{
    applyToThreads(m_refs, list, selected, [](const TNewsMessage &) { return MessageAction::ClearWatch; });
}

void TCommands::ToggleWatchThreads(TBaseNewsMessages &list, const QList<TNewsMessage *> &selected)
{
    applyToThreads(m_refs, list, selected, [](const TNewsMessage &m) {
        return m.Watched() ? MessageAction::ClearWatch : MessageAction::Watch;
    });
}

void TCommands::ToggleIgnoreThreads(TBaseNewsMessages &list, const QList<TNewsMessage *> &selected)
{
    // Un-ignoring uses ClearWatch, the same action that ClearThreadStates uses, so it also drops
    // any watch on the thread.
    applyToThreads(m_refs, list, selected, [](const TNewsMessage &m) {
        return m.Ignored() ? MessageAction::ClearWatch : MessageAction::Ignore;
    });
}

void TCommands::ToggleThreadMarks(TBaseNewsMessages &list, const QList<TNewsMessage *> &selected)
{
    applyToThreads(m_refs, list, selected, [](const TNewsMessage &m) {
        // The mark or unmark for a thread follows the download mark of the first selected message
        // in that thread.
        return m.MarkedForDownload() ? MessageAction::UnmarkForDownload : MessageAction::MarkForDownload;
    });
}

// Works on the records directly, with no list. Each member of every selected thread gets SetRead.
// Copies with the same ID in My Threads and Found Messages get the in-memory setter, and a record
// shared with those lists is left alone.
void TCommands::SetThreadsRead(const QList<TNewsMessage *> &selected, bool read)
{
    for (TNewsMessage *root : selectedRoots(selected)) {
        root->ForEachThreadMember([read](TNewsMessage *member) { member->SetRead(read); });
        for (TBaseNewsMessages *other : {static_cast<TBaseNewsMessages *>(m_refs.myThreads),
                                         static_cast<TBaseNewsMessages *>(m_refs.found)}) {
            if (!other)
                continue;
            root->ForEachThreadMember([other, read](TNewsMessage *member) {
                if (TNewsMessage *copy = other->FindByID(member->ID()); copy && copy != member)
                    copy->SetReadInMemory(read);
            });
        }
    }
}

// Every member of each selected thread is deleted, each ID once. Root IDs are kept separately so
// that My Threads can drop whole threads.
void TCommands::DeleteThreads(TBaseNewsMessages &list, const QList<TNewsMessage *> &selected)
{
    // IDs first: deleting frees the records, and two selected messages may
    // share a thread.
    QList<qint64> ids;
    QSet<qint64> seen;
    QList<qint64> rootIds;
    for (TNewsMessage *root : selectedRoots(selected)) {
        rootIds << root->ID();
        root->ForEachThreadMember([&](TNewsMessage *m) {
            if (!seen.contains(m->ID())) {
                seen.insert(m->ID());
                ids << m->ID();
            }
        });
    }
    // When the deletion comes from another list, My Threads drops each thread whose root it holds.
    // ContainsID returns that list's own record, or null when the root is not there.
    if (m_refs.myThreads && m_refs.myThreads != &list) {
        QList<TNewsMessage *> kept;
        for (qint64 id : std::as_const(rootIds)) {
            if (TNewsMessage *record = m_refs.myThreads->ContainsID(id))
                kept << record;
        }
        m_refs.myThreads->RemoveThreads(kept);
    }
    // One by one rather than through the list's deletion marks, which may
    // hold older marks the user did not ask to delete now.
    for (qint64 id : std::as_const(ids)) {
        // A message that still carries a deletion mark loses it before it is deleted by ID. An ID
        // that FindByID no longer finds still goes to DeleteMessage.
        if (TNewsMessage *m = list.FindByID(id); m && m->MarkedForDeletion())
            list.UnmarkForDeletion(m);
        list.DeleteMessage(id);
    }
}

void TCommands::BlockSender(const TNewsMessage &message)
{
    // Blocks the From text exactly as stored, not the address that SenderAddress would extract
    // from it.
    Block(message.From());
}

void TCommands::Block(const QString &sender)
{
    need(m_refs.blocked, "blocked senders").Block(sender);
}

void TCommands::Unblock(const QString &sender)
{
    need(m_refs.blocked, "blocked senders").Unblock(sender);
}

QStringList TCommands::BlockedSenders() const
{
    return need(m_refs.blocked, "blocked senders").List();
}

void TCommands::AddToMyThreads(const TMessageRef &ref)
{
    // Whatever message was chosen, My Threads is handed its thread's root, together with the
    // group's server ID and group ID. ref.message and ref.group are dereferenced without a check.
    need(m_refs.myThreads, "My Threads")
        .AddThread(threadRoot(ref.message), ref.group->ServerID(), ref.group->ID());
}

} // namespace vantor
