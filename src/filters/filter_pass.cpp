/*
 * Runs the pass that follows a header download and carries its outcome back to the group.
 * TFilterThread runs a TFilterPass on its own thread, on a detached copy of the group's messages
 * and under FilterLock. In order, the pass applies the user's filters, blocked senders, watched
 * threads and ignored threads, and optionally synchronises My Threads; everything it decides comes
 * back in a TFilterPassResult. ApplyFilterPassResult then gives that result to the group's own
 * list on the user-interface thread and replays the stored requests, followed by the
 * group-filtered notice and the completion. Requests travel as TFilterRequest values through
 * sinks: DispatchingSink runs them at once, and PostingSink queues them to a context object's
 * thread.
 */
#include "filters/filter_pass.h"

#include "base/filter_lock.h"
#include "base/log.h"
#include "base/thread_handover.h"
#include "filters/thread_sync.h"
#include "model/content_options.h"
#include "model/internet_date.h"
#include "model/message_loader.h"
#include "model/blocked_senders.h"
#include "model/message_text.h"
#include "model/model_texts.h"
#include "model/my_threads.h"
#include "model/newsgroups.h"
#include "model/online_hooks.h"
#include "model/servers.h"
#include "model/watch_lists.h"
#include "store/database.h"
#include "store/settings.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <algorithm>
#include <utility>

namespace vantor {

namespace {

// A known server is searched only through its own newsgroups, and yields null when it has no
// collection. Only an unknown server ID falls back to a search by group ID across every server.
TNewsgroup *findGroup(TServers &servers, qint64 serverId, qint64 groupId)
{
    if (TServer *server = servers.FindByID(serverId)) {
        if (TNewsgroups *groups = server->Newsgroups())
            return groups->FindByID(groupId);
        return nullptr;
    }
    return servers.FindGroupByID(groupId);
}

// Addresses the request by the group's server and group IDs; the text fields stay empty.
TFilterRequest groupRequest(TFilterRequest::Kind kind, const TNewsgroup &group)
{
    TFilterRequest r;
    r.kind = kind;
    r.serverId = group.ServerID();
    r.groupId = group.ID();
    return r;
}

// An empty text clears its panel, which is how the pass ends each status message.
TFilterRequest panelRequest(const QString &text, const QString &text2 = QString())
{
    TFilterRequest r;
    r.kind = TFilterRequest::Panel;
    r.text = text;
    r.text2 = text2;
    return r;
}

// Counted as the completion is handled: the pass's filter deletions are done
// by then, so every run of the same pass reports the same number.
int newUnreadCount(const TFilterRequest &request)
{
    // Only the completion built by ApplyFilterPassResult carries a group; any other request counts
    // zero.
    if (!request.group)
        return 0;
    try {
        // Counts are reset first so that UnreadCount is worked out again after the deletions. For
        // example, 120 unread now against 100 before the download reports 20.
        request.group->ResetCounts();
        return request.group->UnreadCount() - request.group->UnreadBeforeDownload();
    } catch (const std::exception &e) {
        // The queue item must complete all the same.
        LogException(QStringLiteral("Filter pass"), e);
        return 0;
    }
}

} // namespace

TFilterRequestSink DispatchingSink(const TOnlineHooks &hooks)
{
    // hooks is captured by reference, so the sink must not outlive it.
    return [&hooks](const TFilterRequest &request) { DispatchFilterRequest(hooks, request); };
}

TFilterRequestSink PostingSink(const TOnlineHooks &hooks, QObject *context)
{
    return [&hooks, context](const TFilterRequest &request) {
        // The request is copied into the task so that it lasts until the task runs on context's
        // thread; hooks is still held by reference.
        PostTask(context, [&hooks, request] { DispatchFilterRequest(hooks, request); });
    };
}

void DispatchFilterRequest(const TOnlineHooks &hooks, const TFilterRequest &request)
{
    // Runs as an event handler: nothing may escape it.
    try {
        // Each case checks its hook first, so a hook left unset makes its request do nothing.
        switch (request.kind) {
        case TFilterRequest::Panel:
            if (hooks.panelText) {
                // Panel 0 gets text and panel 2 gets text2; panel 1 is left alone.
                hooks.panelText(0, request.text);
                hooks.panelText(2, request.text2);
            }
            break;
        case TFilterRequest::GroupReload:
            if (hooks.groupReload)
                hooks.groupReload(request.serverId, request.groupId);
            break;
        case TFilterRequest::MarkedDownload:
            if (hooks.markedDownloadRequest)
                hooks.markedDownloadRequest(request.serverId, request.groupId);
            break;
        case TFilterRequest::GroupFiltered:
            if (hooks.groupFiltered)
                hooks.groupFiltered(request.groupId);
            break;
        case TFilterRequest::QueueItemComplete:
            // The unread count is taken only here, when the request is handled, so deletions from
            // the requests dispatched before it already show.
            if (hooks.queueItemComplete)
                hooks.queueItemComplete(QueueItemKind::Headers, newUnreadCount(request), request.groupName);
            break;
        }
    } catch (const std::exception &e) {
        LogException(QStringLiteral("Filter request"), e);
    }
}

// ---------------------------------------------------------------------------
// Applying filters

TCompiledFilter::TCompiledFilter(const TFilterRecord &r) : record(r)
{
    // Patterns gives the from, subject and message patterns in that order, each paired with its
    // own regex flag.
    const std::array<QString, 3> p = r.Patterns();
    from = TTextMatcher(p[0], r.FromRegex);
    subject = TTextMatcher(p[1], r.SubjectRegex);
    message = TTextMatcher(p[2], r.MessageRegex);
}

TMessageTexts::TMessageTexts() : m_options(DisplayOptionsFromSettings()) {}

// Bodies are cached by message ID for the life of this object, so several filters testing one
// message read its body once. Messages that are not downloaded are not cached and give an empty
// string every time.
QString TMessageTexts::BodyText(TNewsMessage *message)
{
    // A header without its article has no text to read.
    if (!message->Downloaded())
        return QString();
    const auto it = m_bodies.constFind(message->ID());
    if (it != m_bodies.cend())
        return it.value();
    // Renders the stored text with the display options read from settings when this object was
    // built.
    const QString text = StoredBodyText(message->ID(), m_options);
    m_bodies.insert(message->ID(), text);
    return text;
}

void ApplyFilterToThread(const TCompiledFilter &filter, TBaseNewsMessages &list,
                         const QList<TNewsMessage *> &thread, TMessageTexts &texts, bool &deleted,
                         bool &downloadRequested)
{
    if (thread.isEmpty())
        return;
    const TFilterRecord &r = filter.record;
    TNewsMessage *first = thread.first();
    // The tests run in this order: from, subject, message, date. An empty matcher passes every
    // message, and the body is read only after the cheaper tests have passed.
    for (TNewsMessage *m : thread) {
        if (!filter.from.IsEmpty() && !filter.from.Matches(m->DisplayFrom()))
            continue;
        if (!filter.subject.IsEmpty() && !filter.subject.Matches(m->DisplaySubject()))
            continue;
        if (!filter.message.IsEmpty() && !filter.message.Matches(texts.BodyText(m)))
            continue;
        if (!r.InDateRange(m->Date()))
            continue;

        // Each action once per thread: every one of them covers the whole
        // thread, so the first matching message settles it.
        if (r.ActionDelete) {
            // Deletion is applied through the thread's first message and ends the filter for this
            // thread at once, so none of its other actions run on a thread marked for deletion.
            list.ApplyToThread(first, MessageAction::MarkForDeletion);
            deleted = true;
            return;
        }
        if (r.ActionIgnore)
            list.ApplyToThread(first, MessageAction::Ignore);
        // Mark-read walks each member itself instead of going through ApplyToThread.
        if (r.ActionMarkRead) {
            for (TNewsMessage *member : thread)
                list.SetRead(member, true);
        }
        // Download both marks the thread and raises downloadRequested. MarkDownload below only
        // marks it, so it leads to no download request.
        if (r.ActionDownload) {
            list.ApplyToThread(first, MessageAction::MarkForDownload);
            downloadRequested = true;
        }
        if (r.ActionMarkDownload)
            list.ApplyToThread(first, MessageAction::MarkForDownload);
        if (r.ActionWatch)
            list.ApplyToThread(first, MessageAction::Watch);
        // Sets the highlight and the filter's colour directly on each member of the thread.
        if (r.ActionHighlight) {
            for (TNewsMessage *member : thread) {
                member->SetCustomHighlight(true);
                member->SetCustomColour(r.HighlightColour);
            }
        }
        // Stops after the first match even when the filter sets no action, so later messages of
        // the thread are never tested.
        return;
    }
}

TRunFiltersResult RunFilters(TBaseNewsMessages &list, const QList<TFilterRecord> &filters, qint64 serverId,
                             qint64 groupId)
{
    TRunFiltersResult result;
    TMessageTexts texts;
    // Views over the list hear of the whole run at once.
    TMessageListBatch batch(list);
    // Filters run in the given order on one shared list, so each filter sees the marks and states
    // left by the ones before it.
    for (const TFilterRecord &record : filters) {
        if (!record.AppliesTo(serverId, groupId))
            continue;
        // Compiled once per pass: the patterns do not change while it runs.
        const TCompiledFilter filter(record);
        bool deleted = false;
        bool download = false;
        // A fresh copy of the roots is taken for each filter, and the loop iterates that copy.
        const QList<TNewsMessage *> roots = list.RootList();
        for (TNewsMessage *root : roots) {
            const QList<TNewsMessage *> thread = root->ThreadMembers();
            ApplyFilterToThread(filter, list, thread, texts, deleted, download);
        }
        // Flags are OR-ed across filters: one deleting filter is enough to request a reload.
        result.deleted = result.deleted || deleted;
        result.downloadRequested = result.downloadRequested || download;
    }
    return result;
}

QList<TFilterRecord> CurrentFilterRecords(const TFilters *filters)
{
    if (filters)
        return filters->PriorityRecords();
    QList<TFilterRecord> records;
    // Without a collection the table is read directly. Ordering by Priority and then ID keeps
    // filters of equal priority in a stable order.
    Query q(QStringLiteral("filters"), QStringLiteral("select * from filters order by Priority, ID"));
    while (q.Next())
        records.append(TFilterRecord::FromRow(q));
    return records;
}

// ---------------------------------------------------------------------------
// The pass

namespace {

// A snapshot of the fields a pass can change. sameState compares everything except id.
TMessageStateChange stateOf(const TNewsMessage &m)
{
    TMessageStateChange c;
    c.id = m.ID();
    c.read = m.Read();
    c.watched = m.Watched();
    c.ignored = m.Ignored();
    c.customHighlight = m.CustomHighlight();
    c.customColour = m.CustomColour();
    return c;
}

bool sameState(const TMessageStateChange &a, const TMessageStateChange &b)
{
    return a.read == b.read && a.watched == b.watched && a.ignored == b.ignored &&
           a.customHighlight == b.customHighlight && a.customColour == b.customColour;
}

// Like groupRequest, but built from the input's IDs, because the pass holds no TNewsgroup.
TFilterRequest inputRequest(TFilterRequest::Kind kind, const TFilterPassInput &input)
{
    TFilterRequest r;
    r.kind = kind;
    r.serverId = input.serverId;
    r.groupId = input.groupId;
    return r;
}

} // namespace

// m_list is built from m_input after the move, which works because m_input is declared before
// m_list. The copy is not loaded until loadedList is first called.
TFilterPass::TFilterPass(TFilterPassInput input, TFilterRequestSink sink)
    : m_input(std::move(input)), m_sink(std::move(sink)),
      m_list(TNewsMessages::Detached(m_input.groupId, m_input.threadBySubject, m_input.purgeDays))
{
    m_result.serverId = m_input.serverId;
    m_result.groupId = m_input.groupId;
    m_result.groupName = m_input.groupName;
}

TFilterPass::~TFilterPass() = default;

TNewsMessages &TFilterPass::loadedList()
{
    // Loads once, on first use. m_before records each message's state right after the load, so
    // that collect reports only the messages whose state differs.
    if (!m_loaded) {
        m_list->Load();
        m_loaded = true;
        // What the group's own list would have read from the rows: the
        // states to compare with at the end.
        m_before.reserve(m_list->Count());
        for (const TNewsMessage *m : m_list->Messages())
            m_before.insert(m->ID(), stateOf(*m));
    }
    return *m_list;
}

TFilterPassResult TFilterPass::Run()
{
    // The whole pass holds FilterLock; any other holder waits until Run returns.
    QMutexLocker lock(&FilterLock());
    // hold sends SyncMyThreads' requests through request(): panel texts go out at once and the
    // rest are kept for the result.
    const TFilterRequestSink hold = [this](const TFilterRequest &r) { request(r); };
    try {
        const QList<TFilterRecord> &filters = m_input.filters;
        if (!filters.isEmpty()) {
            m_sink(panelRequest(GroupsTexts().FilteringMessage));
            // The copy is loaded only when at least one filter covers this server and group.
            const bool any = std::any_of(filters.cbegin(), filters.cend(), [this](const TFilterRecord &r) {
                return r.AppliesTo(m_input.serverId, m_input.groupId);
            });
            if (any) {
                const TRunFiltersResult r = RunFilters(loadedList(), filters, m_input.serverId, m_input.groupId);
                // Reload and download requests are stored, not sent, so that the group's own list
                // takes over the result before they are handled.
                if (r.deleted)
                    request(inputRequest(TFilterRequest::GroupReload, m_input));
                if (r.downloadRequested)
                    request(inputRequest(TFilterRequest::MarkedDownload, m_input));
            }
            m_sink(panelRequest(QString()));
        }
        // Blocked senders come before watched and ignored threads. It removes the blocked IDs from
        // newIds, so the later steps never thread in deleted messages.
        blockedSenders();
        watchedThreads();
        ignoredThreads();
        if (Settings().MTAutoSync()) {
            m_sink(panelRequest(GroupsTexts().SyncMessage));
            // A list of our own: the process's My Threads list belongs to
            // the user-interface thread, which reloads it from the rows.
            TMyThreads my;
            SyncMyThreads(loadedList(), m_input.serverId, m_input.groupId, my, hold);
            // Set whenever the synchronisation ran, whether or not it changed anything.
            m_result.myThreadsChanged = true;
            m_sink(panelRequest(QString()));
        }
    } catch (const std::exception &e) {
        // The queue item must still complete; the fault goes to the log.
        LogException(QStringLiteral("Filter pass"), e);
    }
    collect();
    readAhead();
    // Carries the download's error text through to the user-interface thread, which logs it after
    // applying the result.
    m_result.errorText = m_input.download.errorText;
    return std::move(m_result);
}

// The shown list would read the new rows on the user-interface thread when
// the result arrives; a download can bring hundreds of thousands, so they
// are read here, after every change the pass made to the rows.
void TFilterPass::readAhead()
{
    // -1 means the group's list was not loaded, so there are no missing rows to read.
    if (m_input.readAheadAbove < 0)
        return;
    try {
        TLoadRequest request;
        request.groupId = m_input.groupId;
        request.above = m_input.readAheadAbove;
        // Age purging on this read follows the same purgeDays as the detached copy.
        request.purgeByAge = m_input.purgeDays > 0;
        request.purgeDays = m_input.purgeDays;
        request.now = NowAsDateTime();
        auto ahead = std::make_shared<TReadAheadRows>();
        ahead->above = m_input.readAheadAbove;
        // Reads the group's rows above the list's last loaded ID.
        ahead->rows = ReadGroupRows(request);
        // Set only on success. Otherwise readAhead stays null and ApplyFilterPassResult reloads
        // the group instead.
        m_result.readAhead = std::move(ahead);
    } catch (const std::exception &e) {
        // The list reads the rows itself then.
        LogException(QStringLiteral("Filter pass"), e);
    }
}

void TFilterPass::collect()
{
    // Purged IDs are appended to deleted as well, so purged is always a subset of deleted.
    m_result.purged = m_list->Purged();
    m_result.deleted.append(m_result.purged);
    // Only a loaded copy is offered for adoption.
    if (m_loaded)
        m_result.list = m_list;
    for (const TNewsMessage *m : m_list->Messages()) {
        const auto before = m_before.constFind(m->ID());
        const TMessageStateChange now = stateOf(*m);
        // A message missing from m_before counts as changed. When the copy was never loaded,
        // m_before is empty, so every message in Messages() is reported.
        if (before == m_before.cend() || !sameState(*before, now))
            m_result.changed.append(now);
    }
    // Pending deletions are held as text; toLongLong gives 0 for a text it cannot parse.
    for (const QString &text : m_list->PendingDeletion())
        m_result.markedForDeletion.append(text.toLongLong());
    for (int i = 0; i < m_list->MarkedCount(); ++i)
        m_result.markedForDownload.append(m_list->Marked(i)->ID());
}

// Panel requests go to the sink at once; all others wait in the result in the order they were
// made.
void TFilterPass::request(const TFilterRequest &r)
{
    // Status texts touch no message and go at once.
    if (r.kind == TFilterRequest::Panel)
        m_sink(r);
    else
        m_result.requests.append(r);
}

void TFilterPass::deleteMessage(qint64 id)
{
    // Removes the message from the copy and records its ID so that the group's own list forgets it
    // too.
    m_list->DeleteMessage(id);
    m_result.deleted.append(id);
}

void TFilterPass::blockedSenders()
{
    // newIds and newSenders are parallel lists: entry i of each describes the same message.
    const QList<qint64> &ids = m_input.download.newIds;
    const QStringList &senders = m_input.download.newSenders;
    if (senders.isEmpty())
        return;
    const TBlockedSenders blocked;
    if (blocked.Count() == 0)
        return;
    QList<qint64> keptIds;
    QStringList keptSenders;
    // Only the common length is walked. Entries past it are kept in neither list, so they drop out
    // of both.
    const qsizetype n = std::min(ids.size(), senders.size());
    for (qsizetype i = 0; i < n; ++i) {
        if (blocked.IsBlocked(senders.at(i))) {
            deleteMessage(ids.at(i));
        } else {
            keptIds.append(ids.at(i));
            keptSenders.append(senders.at(i));
        }
    }
    // The step after this one sees only the messages that were kept.
    m_input.download.newIds = std::move(keptIds);
    m_input.download.newSenders = std::move(keptSenders);
}

void TFilterPass::watchedThreads()
{
    TWatchedMessages watched(m_input.groupId);
    // With no watched thread in the group there is nothing to extend or download.
    if (watched.Count() == 0)
        return;
    // The new messages are added so that rethreading attaches them to the watched threads.
    for (qint64 id : std::as_const(m_input.download.newIds))
        watched.AddByID(id);
    watched.Rethread();

    TNewsMessages *list = m_list.get();
    // Maps IDs to records in the pass's copy, so changes made through the watched list reach the
    // copy too.
    const QHash<qint64, TNewsMessage *> loaded = list->IndexByID();
    // markedIds keeps the watched list's own message from being marked a second time for an ID
    // that is already marked.
    QSet<qint64> markedIds;
    for (int i = 0; i < list->MarkedCount(); ++i)
        markedIds.insert(list->Marked(i)->ID());

    bool marked = false;
    const QList<TNewsMessage *> roots = watched.RootList();
    for (TNewsMessage *root : roots) {
        if (!root->Watched())
            continue;
        const QList<TNewsMessage *> members = root->ThreadMembers();
        for (TNewsMessage *m : members) {
            TNewsMessage *record = loaded.value(m->ID());
            // A new member of a watched thread becomes watched. In the copy it is also un-ignored.
            if (!m->Watched()) {
                watched.Apply(m, MessageAction::Watch);
                if (record) {
                    record->SetWatched(true);
                    record->SetIgnored(false);
                } else {
                    // Not in the copy: the group's own list learns it by ID.
                    m_result.changed.append(stateOf(*m));
                }
            }
            if (!m->Downloaded()) {
                // A record in the copy is marked through the copy. Otherwise the watched list's
                // message is marked, but only when its ID is not already marked.
                if (record)
                    list->MarkForDownload(record);
                else if (!markedIds.contains(m->ID()))
                    list->MarkForDownload(m);
                markedIds.insert(m->ID());
                marked = true;
            }
        }
    }
    // One download request covers every message marked above.
    if (marked)
        request(inputRequest(TFilterRequest::MarkedDownload, m_input));
}

void TFilterPass::ignoredThreads()
{
    TIgnoredMessages ignored(m_input.groupId);
    // With no ignored thread in the group there is nothing to do.
    if (ignored.Count() == 0)
        return;
    for (qint64 id : std::as_const(m_input.download.newIds))
        ignored.AddByID(id);
    ignored.Rethread();

    const QList<TNewsMessage *> roots = ignored.RootList();
    for (TNewsMessage *root : roots) {
        if (!root->Ignored())
            continue;
        const QList<TNewsMessage *> members = root->ThreadMembers();
        for (TNewsMessage *m : members) {
            // Members already ignored are left as they are. Each new member of an ignored thread
            // is ignored and then deleted.
            if (m->Ignored())
                continue;
            ignored.Apply(m, MessageAction::Ignore);
            deleteMessage(m->ID());
        }
    }
}

void ApplyFilterPassResult(TNewsgroup &group, const TFilterPassResult &result, const TFilterRequestSink &sink)
{
    // The stages sit in separate try blocks, so a failure in one still lets the error, unload,
    // requests and completion follow.
    try {
        const TOnlineHooks &hooks = HooksOrNone(group.Hooks());
        TNewsMessages *list = group.Messages();
        TMessageListBatch batch(*list);
        // Rows an earlier pass left to join came before this pass read.
        list->FinishJoining();
        // Deleted records are forgotten before any adoption or state takeover.
        list->ForgetMessages(QSet<qint64>(result.deleted.cbegin(), result.deleted.cend()));
        RemoveFromFoundMessages(result.purged, hooks.foundMessages);
        const bool keepInMemory = !Settings().PurgeHeaders();
        // Adoption needs headers kept in memory, an unloaded own list, a copy from the pass, and
        // no marks or pending deletions in the own list.
        if (keepInMemory && !list->IsLoaded() && result.list && list->MarkedCount() == 0 &&
            list->PendingDeletion().isEmpty()) {
            // Nothing was stored since the pass read the rows: one header
            // download of a group runs at a time, and its pass follows it.
            list->Adopt(*result.list);
        } else if (list->IsLoaded()) {
            const QHash<qint64, TNewsMessage *> loaded = list->IndexByID();
            for (const TMessageStateChange &c : result.changed) {
                TNewsMessage *m = loaded.value(c.id);
                // Changes for messages the loaded list does not hold are skipped.
                if (!m)
                    continue;
                // Only the in-memory setters are used, because the rows were already written by
                // the pass.
                list->SetReadInMemory(m, c.read);
                m->SetWatched(c.watched);
                m->SetIgnored(c.ignored);
                m->SetCustomHighlightInMemory(c.customHighlight);
                m->SetCustomColourInMemory(c.customColour);
                list->NotifyChanged(m);
            }
            // The rows the download added join the list as they stand now:
            // read ahead by the pass, or read here when the list loaded rows
            // meanwhile.
            if (!result.readAhead || !list->JoinRows(*result.readAhead))
                group.LoadMessages();
        }
        // Marks are applied by ID in every branch, after the list has taken over or merged the
        // records.
        list->MarkIDsForDeletion(result.markedForDeletion);
        list->MarkIDsForDownload(result.markedForDownload);
        if (result.myThreadsChanged) {
            if (TMyThreads *my = hooks.myThreads)
                my->Load();
        }
    } catch (const std::exception &e) {
        LogException(QStringLiteral("Filter pass"), e);
    }
    // The download's error is reported even when an earlier stage failed.
    if (!result.errorText.isEmpty())
        AddError(result.errorText);
    try {
        // With header purging on, the group is unloaded after taking the result; its counts are
        // reset either way.
        if (Settings().PurgeHeaders())
            group.Unload();
        group.ResetCounts();
    } catch (const std::exception &e) {
        LogException(QStringLiteral("Filter pass"), e);
    }
    try {
        // Requests are replayed in the order the pass made them, then the group-filtered notice
        // follows.
        for (const TFilterRequest &r : result.requests)
            sink(r);
        sink(groupRequest(TFilterRequest::GroupFiltered, group));
    } catch (const std::exception &e) {
        LogException(QStringLiteral("Filter pass"), e);
    }
    // Sent last and outside every try block. It carries the group so that its unread count is
    // taken when it is handled.
    TFilterRequest done = groupRequest(TFilterRequest::QueueItemComplete, group);
    done.group = &group;
    done.groupName = group.DisplayName();
    sink(done);
}

// ---------------------------------------------------------------------------
// TFilterThread

TFilterThread::TFilterThread(TFilterPassInput input, QObject *context, TFilterRequestSink sink, DoneFn done)
    : m_input(std::move(input)), m_context(context), m_sink(std::move(sink)), m_done(std::move(done))
{
}

void TFilterThread::Start(TFilterPassInput input, QObject *context, TFilterRequestSink sink, DoneFn done)
{
    // The constructor is private, so Start is the only way to create a thread.
    auto *thread = new TFilterThread(std::move(input), context, std::move(sink), std::move(done));
    // The thread deletes itself once it has finished; the caller keeps no pointer to it.
    QObject::connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    thread->start();
}

void TFilterThread::run()
{
    // Prefilled with the IDs, name and error text, so done still gets an identifiable result when
    // the pass throws.
    TFilterPassResult result;
    result.serverId = m_input.serverId;
    result.groupId = m_input.groupId;
    result.groupName = m_input.groupName;
    result.errorText = m_input.download.errorText;
    try {
        // The input is moved into the pass, so m_input must not be read after this line.
        TFilterPass pass(std::move(m_input), m_sink);
        result = pass.Run();
    } catch (const std::exception &e) {
        LogException(QStringLiteral("Filter thread"), e);
    }
    // Closes this thread's store connections before the thread ends.
    Store::CloseThreadConnections();
    // The result may carry the pass's list, which must be freed on the
    // user-interface thread with the rest of the model.
    PostTask(m_context, [done = std::move(m_done), result = std::move(result)] {
        try {
            if (done)
                done(result);
        } catch (const std::exception &e) {
            LogException(QStringLiteral("Filter thread"), e);
        }
    });
}

// ---------------------------------------------------------------------------
// Wiring

TFilterPassInput MakeFilterPassInput(const TNewsgroup &group, const THeaderDownloadResult &download,
                                     const TFilters *filters)
{
    TFilterPassInput input;
    input.serverId = group.ServerID();
    input.groupId = group.ID();
    input.groupName = group.DisplayName();
    // Binaries groups are threaded by subject.
    input.threadBySubject = group.IsBinaries();
    // Only the OlderThanDays mode gives a purge age; 0 means no purge.
    input.purgeDays = group.DoPurge() == PurgeMode::OlderThanDays ? group.PurgeDays() : 0;
    input.download = download;
    // The pass gets its own copy of the filter records.
    input.filters = CurrentFilterRecords(filters);
    if (group.Messages()->IsLoaded()) {
        // The pass reads what the list lacks above its last row, and its
        // changes must find every row it read among the loaded records.
        group.Messages()->FinishJoining();
        input.readAheadAbove = group.Messages()->LastLoadedID();
    }
    return input;
}

void InstallFilterHooks(TOnlineHooks &hooks, QObject *context, const TFilters *filters)
{
    const TFilterRequestSink post = PostingSink(hooks, context);
    hooks.startFilterPass = [&hooks, context, filters, post](TNewsgroup &group, const THeaderDownloadResult &download) {
        TFilterThread::Start(MakeFilterPassInput(group, download, filters), context, post,
                             [&hooks, group = &group, alive = group.Alive()](const TFilterPassResult &result) {
                                 TNewsgroup *g = alive.expired() ? nullptr : group;
                                 if (!g) {
                                     // Unsubscribed meanwhile: the queue item still ends.
                                     if (hooks.queueItemComplete)
                                         hooks.queueItemComplete(QueueItemKind::Headers, 0, result.groupName);
                                     return;
                                 }
                                 g->ClearHeaderDownload();
                                 // done already runs on context's thread, so the requests are
                                 // dispatched at once rather than posted again.
                                 ApplyFilterPassResult(*g, result, DispatchingSink(hooks));
                             });
    };
    hooks.syncGroupThreads = [post](TNewsgroup &group) { SyncMyThreads(group, post); };
    // Runs on the calling thread, on the group's own loaded list; only the requests it produces
    // are posted.
    hooks.runFilters = [filters, post](TNewsgroup &group) {
        const QList<TFilterRecord> records = CurrentFilterRecords(filters);
        const TRunFiltersResult r = RunFilters(*group.Messages(), records, group.ServerID(), group.ID());
        if (r.deleted)
            post(groupRequest(TFilterRequest::GroupReload, group));
        if (r.downloadRequested)
            post(groupRequest(TFilterRequest::MarkedDownload, group));
    };
}

void InstallHeadlessFilterHandlers(TOnlineHooks &hooks, TServers &servers,
                                   std::function<void(TNewsgroup &)> queueMarkedDownload)
{
    hooks.groupReload = [&hooks, &servers](qint64 serverId, qint64 groupId) {
        if (TNewsgroup *group = findGroup(servers, serverId, groupId)) {
            // Deletes the messages the pass marked for deletion.
            group->Messages()->DeleteMarked();
            // Rows went: a cached unread count no longer holds.
            group->ResetCounts();
            if (hooks.refreshGroup)
                hooks.refreshGroup(groupId);
        }
    };
    hooks.markedDownloadRequest = [&servers, queue = std::move(queueMarkedDownload)](qint64 serverId, qint64 groupId) {
        // A missing group or an empty queue function makes the request do nothing.
        if (TNewsgroup *group = findGroup(servers, serverId, groupId); group && queue)
            queue(*group);
    };
    // The group-filtered notice only refreshes the group, when a refreshGroup hook is set.
    hooks.groupFiltered = [&hooks](qint64 groupId) {
        if (hooks.refreshGroup)
            hooks.refreshGroup(groupId);
    };
}

} // namespace vantor
