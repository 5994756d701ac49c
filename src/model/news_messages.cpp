/*
 * Keeps a newsgroup's messages in memory. It owns the records loaded from the newsmessages table
 * and threads them into roots. Marks for download are held as owned copies read back from the
 * table, and marks for deletion as decimal ID texts. Changes reach listeners through nested
 * batches. TNewsMessages loads rows above the last loaded ID under a mutex, possibly joining a big
 * read in slices across event-loop turns, then purges, threads and spreads highlights. Marked
 * downloads leave through the online hooks: StartMarkedDownload moves the marked copies to the
 * being-retrieved list, and MarkedDownloadFinished applies what was fetched.
 */
#include "model/news_messages.h"

#include "base/assertion.h"
#include "base/lang.h"
#include "base/log.h"
#include "model/found_messages.h"
#include "model/internet_date.h"
#include "model/message_loader.h"
#include "model/model_texts.h"
#include "model/my_threads.h"
#include "model/newsgroups.h"
#include "model/online_hooks.h"
#include "model/servers.h"
#include "model/sync.h"
#include "model/threading.h"
#include "store/database.h"

#include <QElapsedTimer>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <optional>

namespace vantor {

namespace {
// Serves both as the transaction key and as the table the SQL texts below name.
const QString kMessagesTable = QStringLiteral("newsmessages");

// Deletes rows by ID in one transaction; with a group ID only that group's.
void deleteRows(std::optional<qint64> groupId, const QList<qint64> &ids)
{
    // An empty list opens no transaction at all.
    if (ids.isEmpty())
        return;
    Transaction t(kMessagesTable);
    // One prepared statement is rebound per ID. With a group ID, a row that has the ID but belongs
    // to another group is left alone.
    Query q(kMessagesTable, groupId ? QStringLiteral("delete from newsmessages where GroupID = :GroupID and ID = :ID")
                                    : QStringLiteral("delete from newsmessages where ID = :ID"));
    // The group is bound once, outside the loop; only :ID changes from row to row.
    if (groupId)
        q.Bind(QStringLiteral(":GroupID"), *groupId);
    for (qint64 id : ids) {
        q.Bind(QStringLiteral(":ID"), id);
        q.Exec();
        q.Reset();
    }
    t.Commit();
}
} // namespace

// Reads every MyThreads row whatever its group; duplicate message IDs collapse in the set.
QSet<qint64> MyThreadsMessageIDs()
{
    QSet<qint64> ids;
    Query q(QStringLiteral("MyThreads"), QStringLiteral("select MessageID from MyThreads"));
    while (q.Next())
        ids.insert(q.AsInteger(0));
    return ids;
}

void RemoveFromFoundMessages(const QList<qint64> &ids, TFoundMessages *found)
{
    if (ids.isEmpty())
        return;
    // With found null only the table rows go; the in-memory Found Messages list is not touched.
    if (found) {
        for (qint64 id : ids)
            found->Remove(found->ContainsID(id));
    }
    // All the table deletions share one transaction, however many IDs there are.
    Transaction t(QStringLiteral("FoundMessages"));
    Query q(QStringLiteral("FoundMessages"), QStringLiteral("delete from FoundMessages where MessageID = :MessageID"));
    for (qint64 id : ids) {
        q.Bind(QStringLiteral(":MessageID"), id);
        q.Exec();
        q.Reset();
    }
    t.Commit();
}

// ---------------------------------------------------------------------------
// TBaseNewsMessages

TBaseNewsMessages::~TBaseNewsMessages()
{
    // The listeners are taken out before they are told, so nothing freed afterwards is reported to
    // a view that is going away.
    const QList<TMessageListListener *> listeners = std::exchange(m_listeners, {});
    for (TMessageListListener *l : listeners)
        l->ListDestroyed();
    freeAll();
}

// The reference-threading index is dropped before the records it refers to are freed. Listeners
// and pending notices are not touched here.
void TBaseNewsMessages::freeAll()
{
    m_referenceThreads.reset();
    qDeleteAll(m_messages);
    m_messages.clear();
    m_roots.clear();
    qDeleteAll(m_marked);
    m_marked.clear();
}

// Scans in load order and returns the first match; with thousands of records, prefer IndexByID for
// repeated lookups.
TNewsMessage *TBaseNewsMessages::FindByID(qint64 id) const
{
    for (TNewsMessage *m : m_messages) {
        if (m->ID() == id)
            return m;
    }
    return nullptr;
}

TNewsMessage *TBaseNewsMessages::FindByMessageID(QByteArrayView messageId) const
{
    for (TNewsMessage *m : m_messages) {
        if (m->MessageIDBytes() == messageId)
            return m;
    }
    return nullptr;
}

void TBaseNewsMessages::ClearMarked()
{
    qDeleteAll(m_marked);
    m_marked.clear();
}

void TBaseNewsMessages::Clear()
{
    // The number of shown rows is taken before anything is freed. With 3 roots, listeners get
    // RowsAboutToBeRemoved(null, 0, 2) and then RowsRemoved with the same range.
    const int shown = int(m_roots.size());
    TMessageListBatch batch(*this);
    if (shown > 0 && hasListeners())
        notify([shown](TMessageListListener *l) { l->RowsAboutToBeRemoved(nullptr, 0, shown - 1); });
    // Pending change notices are dropped so that the batch end does not report records that are
    // about to be freed.
    m_changed.clear();
    m_changedSet.clear();
    // This must be checked before the records are freed: the counts move only if some record was
    // unread.
    const bool unread =
        std::any_of(m_messages.cbegin(), m_messages.cend(), [](const TNewsMessage *m) { return !m->Read(); });
    m_referenceThreads.reset();
    qDeleteAll(m_messages);
    m_messages.clear();
    m_roots.clear();
    // Resetting to -1 makes the next load read every row of the group again.
    m_lastLoadedId = -1;
    if (shown > 0 && hasListeners())
        notify([shown](TMessageListListener *l) { l->RowsRemoved(nullptr, 0, shown - 1); });
    if (unread)
        noteCountsChanged();
}

void TBaseNewsMessages::Apply(TNewsMessage *message, int action)
{
    // A null message or an unknown action returns without sending any notice.
    if (!message)
        return;
    bool countsChanged = false;
    switch (action) {
    case MessageAction::MarkForDownload:
        // A message that is already downloaded is never marked.
        if (!message->Downloaded())
            MarkForDownload(message);
        break;
    case MessageAction::UnmarkForDownload:
        UnmarkForDownload(message);
        break;
    case MessageAction::Ignore:
        message->SetIgnored(true);
        message->SetWatched(false);
        message->SetWatch();
        countsChanged = true;
        break;
    case MessageAction::Watch:
        message->SetWatched(true);
        message->SetIgnored(false);
        message->SetWatch();
        countsChanged = true;
        break;
    case MessageAction::MarkForDeletion:
        MarkForDeletion(message);
        break;
    case MessageAction::UnmarkForDeletion:
        UnmarkForDeletion(message);
        break;
    case MessageAction::ClearWatch:
        message->SetWatched(false);
        message->SetIgnored(false);
        message->SetWatch();
        countsChanged = true;
        break;
    default:
        return;
    }
    // Watching and ignoring move the group's count of unread watched messages.
    if (countsChanged)
        noteCountsChanged();
    // Sent even when MarkForDownload already notified; the batch collapses the two.
    NotifyChanged(message);
}

void TBaseNewsMessages::ApplyToThread(TNewsMessage *message, int action)
{
    if (!message)
        return;
    // A copy: an action must not trip over a cache it changes.
    const QList<TNewsMessage *> members = message->ThreadMembers();
    // The batch turns the changes of all the thread members into one notice.
    TMessageListBatch batch(*this);
    for (TNewsMessage *m : members)
        Apply(m, action);
}

void TBaseNewsMessages::MarkForDownload(TNewsMessage *message)
{
    if (!message || message->MarkedForDownload())
        return;
    // A fresh copy is read from the table. If the row is gone, nothing is marked and the flag
    // stays clear.
    std::unique_ptr<TNewsMessage> copy = TNewsMessage::ReadFromTable(message->ID());
    if (!copy)
        return;
    message->SetMarkedForDownload(true);
    copy->SetMarkedForDownload(true);
    // From here m_marked owns the copy; ClearMarked, freeAll or UnmarkForDownload frees it.
    m_marked.append(copy.release());
    NotifyChanged(message);
}

void TBaseNewsMessages::UnmarkForDownload(TNewsMessage *message)
{
    if (!message)
        return;
    const qint64 id = message->ID();
    // Only the first copy with a matching ID is removed.
    for (qsizetype i = 0; i < m_marked.size(); ++i) {
        if (m_marked[i]->ID() != id)
            continue;
        TNewsMessage *copy = m_marked.takeAt(i);
        if (copy == message)
            message = nullptr; // the copy itself was passed: nothing is left to flag
        delete copy;
        break;
    }
    // Runs even when no copy was found, so a flag set without a copy is still cleared and
    // reported.
    if (message) {
        message->SetMarkedForDownload(false);
        NotifyChanged(message);
    }
}

void TBaseNewsMessages::MarkForDeletion(TNewsMessage *message)
{
    if (!message)
        return;
    message->SetMarkedForDeletion(true);
    // The ID text is appended unchecked; MarkIDsForDeletion is the path that skips IDs already
    // pending.
    m_pendingDeletion.append(QString::number(message->ID()));
    NotifyChanged(message);
}

void TBaseNewsMessages::UnmarkForDeletion(TNewsMessage *message)
{
    if (!message)
        return;
    const qsizetype i = m_pendingDeletion.indexOf(QString::number(message->ID()));
    // When the ID is not pending, the message's flag is left as it is and no notice goes out.
    if (i < 0)
        return;
    m_pendingDeletion.removeAt(i);
    message->SetMarkedForDeletion(false);
    NotifyChanged(message);
}

void TBaseNewsMessages::DeleteMarked()
{
    QSet<qint64> ids;
    // Texts that do not parse as integers are skipped, and the set collapses repeats.
    for (const QString &text : std::as_const(m_pendingDeletion)) {
        bool ok = false;
        const qint64 id = text.toLongLong(&ok);
        if (ok)
            ids.insert(id);
    }
    deleteMessages(ids);
    // Cleared only after the records and rows are gone.
    m_pendingDeletion.clear();
}

void TBaseNewsMessages::DeleteMessage(qint64 id)
{
    deleteMessages(QSet<qint64>{id});
}

void TBaseNewsMessages::deleteMessages(const QSet<qint64> &ids)
{
    if (ids.isEmpty())
        return;
    freeMessages(ids);
    // The records are freed first, then the rows. m_groupId always converts to an engaged
    // optional, so only rows of this group, including -1, are deleted.
    deleteRows(m_groupId, QList<qint64>(ids.begin(), ids.end()));
}

void TBaseNewsMessages::ForgetMessages(const QSet<qint64> &ids)
{
    // Memory only: another list has already deleted the rows.
    if (!ids.isEmpty())
        freeMessages(ids);
}

void TBaseNewsMessages::freeMessages(const QSet<qint64> &ids)
{
    // Joins rows still waiting in slices first; otherwise their records would escape the search
    // below and be joined afterwards.
    settle();
    QSet<TNewsMessage *> gone;
    for (TNewsMessage *m : std::as_const(m_messages)) {
        if (ids.contains(m->ID()))
            gone.insert(m);
    }
    removeRecords(gone);
}

void TBaseNewsMessages::MarkIDsForDeletion(const QList<qint64> &ids)
{
    if (ids.isEmpty())
        return; // the index of a big list costs a noticeable pause
    TMessageListBatch batch(*this);
    // The index and the pending set are built once, so each ID costs one hash lookup instead of a
    // scan.
    const QHash<qint64, TNewsMessage *> loaded = IndexByID();
    QSet<QString> pending(m_pendingDeletion.cbegin(), m_pendingDeletion.cend());
    for (qint64 id : ids) {
        TNewsMessage *m = loaded.value(id);
        if (m && m->MarkedForDeletion())
            continue;
        const QString text = QString::number(id);
        if (pending.contains(text))
            continue;
        pending.insert(text);
        // A loaded record gets its flag and a notice. An unloaded ID waits as text until
        // joinLocked sets the flag on its row.
        if (m)
            MarkForDeletion(m);
        else
            m_pendingDeletion.append(text);
    }
}

void TBaseNewsMessages::MarkIDsForDownload(const QList<qint64> &ids)
{
    if (ids.isEmpty())
        return; // the index of a big list costs a noticeable pause
    TMessageListBatch batch(*this);
    const QHash<qint64, TNewsMessage *> loaded = IndexByID();
    QSet<qint64> marked;
    for (const TNewsMessage *copy : std::as_const(m_marked))
        marked.insert(copy->ID());
    for (qint64 id : ids) {
        // A loaded record always goes through MarkForDownload and skips the checks below.
        if (TNewsMessage *m = loaded.value(id)) {
            if (!m->Downloaded())
                MarkForDownload(m);
            continue;
        }
        if (marked.contains(id))
            continue;
        // An unloaded ID is read from the table. It is skipped when its row is missing or already
        // downloaded; adding it to marked stops repeats within ids.
        std::unique_ptr<TNewsMessage> copy = TNewsMessage::ReadFromTable(id);
        if (!copy || copy->Downloaded())
            continue;
        copy->SetMarkedForDownload(true);
        m_marked.append(copy.release());
        marked.insert(id);
    }
}

QHash<qint64, TNewsMessage *> TBaseNewsMessages::IndexByID() const
{
    QHash<qint64, TNewsMessage *> index;
    index.reserve(m_messages.size());
    // insert replaces an earlier entry, so when two records share an ID the later one in load
    // order is kept.
    for (TNewsMessage *m : m_messages)
        index.insert(m->ID(), m);
    return index;
}

// ---------------------------------------------------------------------------
// TNewsMessages

TNewsMessages::TNewsMessages(qint64 groupId, TNewsgroup *group) : m_group(group)
{
    // The base class member cannot be set in the initialiser list, so it is assigned here.
    m_groupId = groupId;
}

std::unique_ptr<TNewsMessages> TNewsMessages::Detached(qint64 groupId, bool threadBySubject, int purgeDays)
{
    // With no group, hooks() yields none, and threading and purging follow the two fields set
    // below.
    auto list = std::make_unique<TNewsMessages>(groupId, nullptr);
    list->m_threadBySubject = threadBySubject;
    list->m_detachedPurgeDays = purgeDays;
    return list;
}

void TNewsMessages::Adopt(TNewsMessages &detached)
{
    // Throws if anything is already loaded or marked here, so nothing held here is overwritten.
    if (IsLoaded() || !m_pendingDeletion.isEmpty() || !m_marked.isEmpty())
        throw AssertionFailure(QStringLiteral("Adopt into a list in use"), __FILE__, __LINE__);
    m_messages = std::exchange(detached.m_messages, {});
    m_referenceThreads = std::move(detached.m_referenceThreads);
    // The roots go in through insertAllRoots so that listeners receive them as inserted rows.
    insertAllRoots(std::exchange(detached.m_roots, {}));
    m_marked = std::exchange(detached.m_marked, {});
    m_pendingDeletion = std::exchange(detached.m_pendingDeletion, {});
    // The detached list is left empty and ready to load from scratch. Its Purged() IDs stay with
    // it.
    m_lastLoadedId = std::exchange(detached.m_lastLoadedId, -1);
}

TNewsMessages::~TNewsMessages()
{
    // Wait for a load running on another thread before freeing what it fills.
    QMutexLocker locker(&m_lock);
    Clear();
    ClearMarked();
}

// The lock is held for the whole read and join; the batch makes it one notice.
void TNewsMessages::Load()
{
    QMutexLocker locker(&m_lock);
    TMessageListBatch batch(*this);
    loadLocked();
}

void TNewsMessages::Clear()
{
    // Pending slices are dropped before the records go. A turn already queued then finds m_joining
    // null and does nothing.
    m_joining.reset();
    TBaseNewsMessages::Clear();
}

void TNewsMessages::loadLocked()
{
    // Rows read ahead come first: the read below starts after them.
    finishJoiningLocked();
    TLoadRequest request;
    request.groupId = m_groupId;
    // Only rows with IDs above the last loaded one are read. Both kinds of marked IDs go along
    // with the request.
    request.above = m_lastLoadedId;
    for (const TNewsMessage *m : std::as_const(m_marked))
        request.marked.insert(m->ID());
    for (const TNewsMessage *m : std::as_const(m_beingRetrieved))
        request.marked.insert(m->ID());
    // A group list purges by age only in purge mode 2; a detached list does so when its days are
    // positive.
    request.purgeByAge = m_group ? m_group->DoPurge() == 2 : m_detachedPurgeDays > 0;
    request.purgeDays = m_group ? m_group->PurgeDays() : m_detachedPurgeDays;
    request.now = NowAsDateTime();
    joinLocked(ReadGroupRows(request));
}

namespace {
// What joining one slice of rows may take. A view over the list paints after
// it, which at a few hundred thousand rows takes about as long again.
constexpr double kJoinBudgetMs = 15.0;
// Bounds on the adapted slice size, whatever the timing gives.
constexpr qsizetype kMinJoinSliceRows = 1000;
constexpr qsizetype kMaxJoinSliceRows = 100000;
} // namespace

bool TNewsMessages::JoinRows(TReadAheadRows &ahead)
{
    QMutexLocker locker(&m_lock);
    finishJoiningLocked();
    // If the list loaded rows after the read began, the read would overlap them. False is returned
    // and ahead.rows is left untouched.
    if (ahead.above != m_lastLoadedId)
        return false;
    m_joining = std::make_unique<TReadAheadRows>();
    // ahead is left holding an empty result; the rows now belong to the list.
    m_joining->rows = std::exchange(ahead.rows, TLoadResult());
    // The index grows once for all the slices.
    if (m_referenceThreads)
        m_referenceThreads->Reserve(m_messages.size() + m_joining->rows.kept.size());
    // The first slice is joined now; joinSlice queues the rest.
    joinSlice();
    return true;
}

void TNewsMessages::FinishJoining()
{
    QMutexLocker locker(&m_lock);
    finishJoiningLocked();
}

void TNewsMessages::settle()
{
    FinishJoining();
}

void TNewsMessages::finishJoiningLocked()
{
    if (!m_joining)
        return;
    TMessageListBatch batch(*this);
    // Loops until joinSlice resets m_joining, all inside one batch. Turns still queued then find
    // nothing to do.
    while (m_joining)
        joinSlice();
}

void TNewsMessages::joinSlice()
{
    TLoadResult &rest = m_joining->rows;
    TLoadResult slice;
    // All purged IDs go with the first slice.
    slice.purged = std::exchange(rest.purged, {});
    if (rest.kept.size() <= m_joinSliceRows) {
        slice.kept = std::exchange(rest.kept, {});
        // A partial slice takes the ID of its own last row, so m_lastLoadedId never passes rows
        // not yet joined. For example, 25000 rows with slices of 10000 take the ID of row 10000
        // and leave 15000.
        slice.lastId = rest.lastId;
    } else {
        slice.kept = rest.kept.first(m_joinSliceRows);
        rest.kept.remove(0, m_joinSliceRows);
        slice.lastId = slice.kept.last()->ID();
    }
    const bool more = !rest.kept.isEmpty();
    // Reset before joining so that Joining() is already false while the last slice is joined.
    if (!more)
        m_joining.reset();
    QElapsedTimer took;
    took.start();

    TMessageListBatch batch(*this);
    // Marks for download made since the rows were read: by ID, as the
    // records were not in the list yet.
    if (!m_marked.isEmpty() || !m_beingRetrieved.isEmpty()) {
        QSet<qint64> marked;
        for (const TNewsMessage *m : std::as_const(m_marked))
            marked.insert(m->ID());
        for (const TNewsMessage *m : std::as_const(m_beingRetrieved))
            marked.insert(m->ID());
        for (TNewsMessage *m : std::as_const(slice.kept)) {
            if (marked.contains(m->ID()))
                m->SetMarkedForDownload(true);
        }
    }
    const qsizetype rows = slice.kept.size();
    joinLocked(std::move(slice));
    if (more) {
        // The next slice is sized from this one to take about the budget:
        // the cost per row grows with the list and with how many threads
        // the new rows reply to.
        if (m_adaptJoinSlices) {
            // A floor of 0.5 ms prevents division by zero and runaway sizes. 10000 rows in 30 ms
            // give 5000, and in 5 ms give 30000. At 0.1 ms the floor gives 300000, which is
            // clamped to 100000.
            const double ms = std::max(double(took.nsecsElapsed()) / 1e6, 0.5);
            m_joinSliceRows =
                std::clamp(qsizetype(double(rows) * kJoinBudgetMs / ms), kMinJoinSliceRows, kMaxJoinSliceRows);
        }
        // This is the context object of the later turns: Qt drops a queued single-shot call whose
        // context is destroyed, and it is destroyed with the list.
        if (!m_joinTurns)
            m_joinTurns = std::make_unique<QObject>();
        QTimer::singleShot(0, m_joinTurns.get(), [this] {
            // A turn runs outside any lock, so it takes one. It rechecks m_joining because
            // FinishJoining or Clear may have used up the rest.
            QMutexLocker locker(&m_lock);
            if (m_joining)
                joinSlice();
        });
    }
}

void TNewsMessages::joinLocked(TLoadResult rows)
{
    // New rows change the counts, whether or not a view shows the rows.
    if (!rows.kept.isEmpty())
        noteCountsChanged();
    // Rows marked for deletion by ID before they were loaded show the mark.
    if (!m_pendingDeletion.isEmpty()) {
        const QSet<QString> deleting(m_pendingDeletion.cbegin(), m_pendingDeletion.cend());
        for (TNewsMessage *m : std::as_const(rows.kept)) {
            if (deleting.contains(QString::number(m->ID())))
                m->SetMarkedForDeletion(true);
        }
    }
    // The record count before the new rows, used to tell whether the reference index still covers
    // exactly the old records.
    const qsizetype threaded = m_messages.size();
    if (m_messages.isEmpty())
        m_messages = std::move(rows.kept);
    else
        m_messages.append(rows.kept);
    // The ID only grows. An empty result cannot move it back.
    if (rows.lastId > m_lastLoadedId)
        m_lastLoadedId = rows.lastId;
    if (!rows.purged.isEmpty()) {
        // Found Messages belongs to the user-interface thread: a detached
        // list leaves it to the caller.
        if (m_group)
            RemoveFromFoundMessages(rows.purged, hooks().foundMessages);
        else
            m_purged.append(rows.purged);
        deleteRows(std::nullopt, rows.purged);
    }

    const bool bySubject = m_group ? m_group->IsBinaries() : m_threadBySubject;
    // Threading by subject has no incremental path: the index is dropped and the whole list is
    // threaded again.
    if (bySubject) {
        m_referenceThreads.reset();
        rethread([this] { ThreadBySubject(m_messages, m_roots); });
    } else if (m_referenceThreads && m_referenceThreads->Count() == threaded) {
        insertThreads(m_referenceThreads->Append(m_messages, m_roots, sortOrder()));
    } else {
        m_referenceThreads = std::make_unique<TReferenceThreads>();
        rethread([this] { m_referenceThreads->ThreadAll(m_messages, m_roots); });
    }
    // Runs over the whole list after every join, not only the new rows.
    spreadHighlights();
}

void TNewsMessages::spreadHighlights()
{
    QList<TNewsMessage *> highlighted;
    for (TNewsMessage *m : std::as_const(m_messages)) {
        if (m->CustomHighlight())
            highlighted.append(m);
    }
    if (highlighted.isEmpty())
        return;
    Transaction t(kMessagesTable);
    for (TNewsMessage *m : std::as_const(highlighted)) {
        // The colour is read only when its turn comes, so an earlier record can overwrite it.
        // Suppose m1 (colour A) and m2 (colour B) share a thread: m1 spreads A over m2, and m2
        // then spreads A. The first highlighted record in load order decides.
        const qint32 colour = m->CustomColour();
        m->ForEachThreadMember([this, colour](TNewsMessage *member) {
            if (member->CustomHighlight() && member->CustomColour() == colour)
                return;
            member->SetCustomHighlight(true);
            member->SetCustomColour(colour);
            NotifyChanged(member);
        });
    }
    t.Commit();
}

void TNewsMessages::PurgeBelow(qint64 articleNumber)
{
    // Rows still waiting in slices are joined first so that they are also considered for purging.
    FinishJoining();
    QList<qint64> collected;
    std::optional<QSet<qint64>> myThreads;
    for (qsizetype i = m_messages.size() - 1; i >= 0; --i) {
        const TNewsMessage *m = m_messages[i];
        if (m->ArticleNumber() >= articleNumber || m->Watched())
            continue;
        // MyThreads is read lazily, only once a candidate appears, and then only once.
        if (!myThreads)
            myThreads = MyThreadsMessageIDs();
        if (myThreads->contains(m->ID()))
            continue;
        collected.append(m->ID());
    }
    if (collected.isEmpty())
        return;
    // Found Messages is cleared before the records are freed and the rows deleted.
    RemoveFromFoundMessages(collected, hooks().foundMessages);
    deleteMessages(QSet<qint64>(collected.begin(), collected.end()));
}

void TNewsMessages::StartMarkedDownload(std::unique_ptr<TServer> server, TNewsgroup *group)
{
    const TOnlineHooks &hooks = this->hooks();
    if (hooks.panelText) {
        hooks.panelText(0, ReplacePlaceholder(NewsMessagesTexts().DownloadingMessage, QStringLiteral("%%GROUPNAME%%"),
                                              group ? group->DisplayName() : QString()));
    }
    QList<TNewsMessage *> work;
    // A copy of the list is iterated, because UnmarkForDownload removes entries from m_marked.
    const QList<TNewsMessage *> copies = m_marked;
    for (TNewsMessage *copy : copies) {
        if (!copy->Downloaded()) {
            work.append(copy);
            continue;
        }
        // A copy that is already downloaded is unmarked through its loaded record when there is
        // one; otherwise the copy itself is freed.
        if (TNewsMessage *loaded = FindByID(copy->ID()))
            UnmarkForDownload(loaded);
        else
            UnmarkForDownload(copy);
    }
    // The remaining copies move to being-retrieved. From here the download holds them, and
    // m_marked no longer frees them.
    m_beingRetrieved = m_marked;
    m_marked.clear();
    if (!hooks.startMarkedDownload) {
        // No online layer: nothing can be fetched; give the work straight back.
        MarkedDownloadFinished(work, QString());
        // Without a download hook, the work comes straight back and the copies are freed here.
        qDeleteAll(work);
        return;
    }
    m_markedDownloadRunning = true;
    hooks.startMarkedDownload(*this, work, std::move(server));
}

void TNewsMessages::MarkedDownloadFinished(const QList<TNewsMessage *> &work, const QString &errorText)
{
    m_beingRetrieved.clear();
    {
        TMessageListBatch batch(*this);
        // The index is built once, so each copy costs one hash lookup.
        QHash<qint64, TNewsMessage *> loaded;
        loaded.reserve(m_messages.size());
        for (TNewsMessage *m : std::as_const(m_messages))
            loaded.insert(m->ID(), m);
        for (TNewsMessage *copy : work) {
            TNewsMessage *record = loaded.value(copy->ID());
            if (record) {
                if (copy->Downloaded()) {
                    record->SetDownloaded(true);
                    record->SetAttachmentsKnown(false);
                    NotifyChanged(record);
                    Sync().Add(QString::number(copy->ID()));
                } else {
                    // m_marked is already empty, so this only clears the record's flag and reports
                    // it.
                    UnmarkForDownload(record);
                }
            } else if (copy->Downloaded()) {
                // A fetched message that is not loaded still goes to synchronisation by ID.
                TraceOut(QStringLiteral("Sync: ") + QString::number(copy->ID()) + u' ' + copy->DisplaySubject());
                Sync().Add(QString::number(copy->ID()));
            } else {
                copy->SetMarkedForDownload(false);
            }
        }
    }
    if (TMyThreads *my = hooks().myThreads) {
        for (TNewsMessage *copy : work) {
            if (copy->Downloaded())
                my->SetDownloaded(my->ContainsID(copy->ID()));
        }
    }
    if (!errorText.isEmpty())
        AddError(errorText);
    // Cleared before the completion and refresh hooks run, so they see no download running.
    m_markedDownloadRunning = false;
    const TOnlineHooks &hooks = this->hooks();
    if (hooks.queueItemComplete)
        hooks.queueItemComplete(QueueItemKind::Marked, 0, m_group ? m_group->DisplayName() : QString());
    if (hooks.refreshGroup)
        hooks.refreshGroup(m_groupId);
}

const TOnlineHooks &TNewsMessages::hooks() const
{
    // A detached list passes null and gets the empty hooks.
    return HooksOrNone(m_group ? m_group->Hooks() : nullptr);
}

void TNewsMessages::RunFilters()
{
    // Runs only for a list with a group.
    if (const TOnlineHooks &hooks = this->hooks(); hooks.runFilters && m_group)
        hooks.runFilters(*m_group);
}

void TNewsMessages::SyncGroupThreads()
{
    if (const TOnlineHooks &hooks = this->hooks(); hooks.syncGroupThreads && m_group)
        hooks.syncGroupThreads(*m_group);
}

void TNewsMessages::StopMarkedDownload()
{
    // With no download running, no flag is set and no hook is called.
    if (!m_markedDownloadRunning)
        return;
    for (TNewsMessage *m : std::as_const(m_beingRetrieved))
        m->SetAbortDownload(true);
    // Every loaded record is flagged too, not only the copies being fetched.
    for (TNewsMessage *m : std::as_const(m_messages))
        m->SetAbortDownload(true);
    if (const TOnlineHooks &hooks = this->hooks(); hooks.stopMarkedDownload)
        hooks.stopMarkedDownload(*this);
}

} // namespace vantor
