#include "filters/filter_pass.h"

#include "base/filter_lock.h"
#include "base/log.h"
#include "filters/message_text.h"
#include "filters/thread_sync.h"
#include "model/blocked_senders.h"
#include "model/model_texts.h"
#include "model/newsgroups.h"
#include "model/online_hooks.h"
#include "model/servers.h"
#include "model/watch_lists.h"
#include "nntp/get_headers.h"
#include "nntp/online_operations.h"
#include "store/database.h"
#include "store/settings.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <utility>

namespace vantor {

namespace {

TNewsgroup *findGroup(TServers &servers, qint64 serverId, qint64 groupId)
{
    if (TServer *server = servers.FindByID(serverId)) {
        if (TNewsgroups *groups = server->Newsgroups())
            return groups->FindByID(groupId);
        return nullptr;
    }
    return servers.FindGroupByID(groupId);
}

TFilterRequest groupRequest(TFilterRequest::Kind kind, const TNewsgroup &group)
{
    TFilterRequest r;
    r.kind = kind;
    r.serverId = group.ServerID();
    r.groupId = group.ID();
    return r;
}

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
    if (!request.group)
        return 0;
    try {
        request.group->ResetCounts();
        return request.group->UnreadCount() - request.group->UnreadBeforeDownload();
    } catch (const std::exception &e) {
        // The queue item must complete all the same.
        LogException(QStringLiteral("Filter pass"), e);
        return 0;
    }
}

} // namespace

TFilterPassHandlers &FilterPassHandlers()
{
    static TFilterPassHandlers handlers;
    return handlers;
}

void PostFilterRequest(const TFilterRequest &request)
{
    QCoreApplication *app = QCoreApplication::instance();
    if (!app)
        return;
    QMetaObject::invokeMethod(app, [request] { DispatchFilterRequest(request); }, Qt::QueuedConnection);
}

void DispatchFilterRequest(const TFilterRequest &request)
{
    // Runs as an event handler: nothing may escape it.
    try {
        TOnlineHooks &hooks = OnlineHooks();
        TFilterPassHandlers &handlers = FilterPassHandlers();
        switch (request.kind) {
        case TFilterRequest::Panel:
            if (hooks.panelText) {
                hooks.panelText(0, request.text);
                hooks.panelText(2, request.text2);
            }
            break;
        case TFilterRequest::GroupReload:
            if (handlers.groupReload)
                handlers.groupReload(request.serverId, request.groupId);
            break;
        case TFilterRequest::MarkedDownload:
            if (handlers.markedDownloadRequest)
                handlers.markedDownloadRequest(request.serverId, request.groupId);
            break;
        case TFilterRequest::GroupFiltered:
            if (handlers.groupFiltered)
                handlers.groupFiltered(request.groupId);
            break;
        case TFilterRequest::QueueItemComplete:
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
    const std::array<QString, 3> p = r.Patterns();
    from = TTextMatcher(p[0], r.FromRegex);
    subject = TTextMatcher(p[1], r.SubjectRegex);
    message = TTextMatcher(p[2], r.MessageRegex);
}

TMessageTexts::TMessageTexts() : m_options(TDisplayOptions::FromSettings()) {}

QString TMessageTexts::BodyText(TNewsMessage *message)
{
    // A header without its article has no text to read.
    if (!message->Downloaded())
        return QString();
    const auto it = m_bodies.constFind(message->ID());
    if (it != m_bodies.cend())
        return it.value();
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
            list.ApplyToThread(first, MessageAction::MarkForDeletion);
            deleted = true;
            return;
        }
        if (r.ActionIgnore)
            list.ApplyToThread(first, MessageAction::Ignore);
        if (r.ActionMarkRead) {
            for (TNewsMessage *member : thread)
                member->SetRead(true);
        }
        if (r.ActionDownload) {
            list.ApplyToThread(first, MessageAction::MarkForDownload);
            downloadRequested = true;
        }
        if (r.ActionMarkDownload)
            list.ApplyToThread(first, MessageAction::MarkForDownload);
        if (r.ActionWatch)
            list.ApplyToThread(first, MessageAction::Watch);
        if (r.ActionHighlight) {
            for (TNewsMessage *member : thread) {
                member->SetCustomHighlight(true);
                member->SetCustomColour(r.HighlightColour);
            }
        }
        return;
    }
}

TRunFiltersResult RunFilters(TBaseNewsMessages &list, const QList<TFilterRecord> &filters, qint64 serverId,
                             qint64 groupId)
{
    TRunFiltersResult result;
    TMessageTexts texts;
    for (const TFilterRecord &record : filters) {
        if (!record.AppliesTo(serverId, groupId))
            continue;
        // Compiled once per pass: the patterns do not change while it runs.
        const TCompiledFilter filter(record);
        bool deleted = false;
        bool download = false;
        const QList<TNewsMessage *> roots = list.RootList();
        for (TNewsMessage *root : roots) {
            const QList<TNewsMessage *> thread = root->ThreadMembers();
            ApplyFilterToThread(filter, list, thread, texts, deleted, download);
        }
        result.deleted = result.deleted || deleted;
        result.downloadRequested = result.downloadRequested || download;
    }
    return result;
}

QList<TFilterRecord> CurrentFilterRecords()
{
    if (TFilters *filters = Filters())
        return filters->PriorityRecords();
    QList<TFilterRecord> records;
    Query q(QStringLiteral("filters"), QStringLiteral("select * from filters order by Priority, ID"));
    while (q.Next())
        records.append(TFilterRecord::FromRow(q));
    return records;
}

void ApplyFilters(TNewsgroup &group, const QList<TFilterRecord> &filters, const TFilterRequestSink &sink)
{
    bool any = false;
    for (const TFilterRecord &r : filters)
        any = any || r.AppliesTo(group.ServerID(), group.ID());
    if (!any)
        return;
    group.LoadMessages();
    const TRunFiltersResult result = RunFilters(*group.Messages(), filters, group.ServerID(), group.ID());
    if (result.deleted)
        sink(groupRequest(TFilterRequest::GroupReload, group));
    if (result.downloadRequested)
        sink(groupRequest(TFilterRequest::MarkedDownload, group));
}

// ---------------------------------------------------------------------------
// The pass

TFilterPass::TFilterPass(TNewsgroup &group, TFilterPassInput input, TFilterRequestSink sink)
    : m_group(group), m_input(std::move(input)), m_sink(std::move(sink))
{
}

void TFilterPass::Run()
{
    QMutexLocker lock(&FilterLock());
    const TFilterRequestSink hold = [this](const TFilterRequest &r) { request(r); };
    try {
        const QList<TFilterRecord> filters = CurrentFilterRecords();
        if (!filters.isEmpty()) {
            m_sink(panelRequest(GroupsTexts().FilteringMessage));
            ApplyFilters(m_group, filters, hold);
            m_sink(panelRequest(QString()));
        }
        blockedSenders();
        watchedThreads();
        ignoredThreads();
        if (Settings().MTAutoSync()) {
            m_sink(panelRequest(GroupsTexts().SyncMessage));
            m_group.LoadMessages();
            SyncMyThreads(m_group, hold);
            if (Settings().PurgeHeaders())
                m_group.Unload();
            m_sink(panelRequest(QString()));
        }
    } catch (const std::exception &e) {
        // The queue item must still complete; the fault goes to the log.
        LogException(QStringLiteral("Filter pass"), e);
    }
    if (!m_input.ErrorText.isEmpty())
        AddError(m_input.ErrorText);
    try {
        if (Settings().PurgeHeaders())
            m_group.Unload();
        m_group.ResetCounts();
    } catch (const std::exception &e) {
        LogException(QStringLiteral("Filter pass"), e);
    }
    // The pass is done with the message list: what the user-interface thread
    // does to it from here on no longer frees records under the pass's feet.
    try {
        const QList<TFilterRequest> held = std::exchange(m_held, {});
        for (const TFilterRequest &r : held)
            m_sink(r);
        m_sink(groupRequest(TFilterRequest::GroupFiltered, m_group));
    } catch (const std::exception &e) {
        LogException(QStringLiteral("Filter pass"), e);
    }
    TFilterRequest done = groupRequest(TFilterRequest::QueueItemComplete, m_group);
    done.group = &m_group;
    done.groupName = m_group.DisplayName();
    m_sink(done);
}

void TFilterPass::request(const TFilterRequest &r)
{
    // Status texts touch no message and go at once.
    if (r.kind == TFilterRequest::Panel)
        m_sink(r);
    else
        m_held.append(r);
}

void TFilterPass::blockedSenders()
{
    QList<qint64> &ids = m_input.NewIDs;
    QStringList &senders = m_input.NewSenders;
    if (senders.isEmpty())
        return;
    const TBlockedSenders blocked;
    if (blocked.Count() == 0)
        return;
    TNewsMessages *list = m_group.Messages();
    for (qsizetype i = std::min(ids.size(), senders.size()) - 1; i >= 0; --i) {
        if (!blocked.IsBlocked(senders.at(i)))
            continue;
        list->DeleteMessage(ids.at(i));
        ids.removeAt(i);
        senders.removeAt(i);
    }
}

void TFilterPass::watchedThreads()
{
    TWatchedMessages watched(m_group.ID());
    if (watched.Count() == 0)
        return;
    for (qint64 id : std::as_const(m_input.NewIDs))
        watched.AddByID(id);
    watched.Rethread();

    TNewsMessages *list = m_group.Messages();
    QHash<qint64, TNewsMessage *> loaded;
    for (TNewsMessage *m : list->Messages())
        loaded.insert(m->ID(), m);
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
            if (!m->Watched()) {
                watched.Apply(m, MessageAction::Watch);
                // The group's own record is what the windows show.
                if (record) {
                    record->SetWatched(true);
                    record->SetIgnored(false);
                }
            }
            if (!m->Downloaded()) {
                if (record)
                    list->MarkForDownload(record);
                else if (!markedIds.contains(m->ID()))
                    list->MarkForDownload(m);
                markedIds.insert(m->ID());
                marked = true;
            }
        }
    }
    if (marked)
        request(groupRequest(TFilterRequest::MarkedDownload, m_group));
}

void TFilterPass::ignoredThreads()
{
    TIgnoredMessages ignored(m_group.ID());
    if (ignored.Count() == 0)
        return;
    for (qint64 id : std::as_const(m_input.NewIDs))
        ignored.AddByID(id);
    ignored.Rethread();

    TNewsMessages *list = m_group.Messages();
    const QList<TNewsMessage *> roots = ignored.RootList();
    for (TNewsMessage *root : roots) {
        if (!root->Ignored())
            continue;
        const QList<TNewsMessage *> members = root->ThreadMembers();
        for (TNewsMessage *m : members) {
            if (m->Ignored())
                continue;
            ignored.Apply(m, MessageAction::Ignore);
            list->DeleteMessage(m->ID());
        }
    }
}

// ---------------------------------------------------------------------------
// TFilterThread

TFilterThread::TFilterThread(TNewsgroup &group, TFilterPassInput input)
    : m_group(group), m_input(std::move(input))
{
}

void TFilterThread::Start(TNewsgroup &group, TFilterPassInput input)
{
    auto *thread = new TFilterThread(group, std::move(input));
    QObject::connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    thread->start();
}

void TFilterThread::run()
{
    std::function<void()> onFinished = std::move(m_input.OnFinished);
    m_input.OnFinished = nullptr;
    try {
        TFilterPass pass(m_group, std::move(m_input));
        pass.Run();
    } catch (const std::exception &e) {
        LogException(QStringLiteral("Filter thread"), e);
    }
    Store::CloseThreadConnections();
    // The last step belongs to the user-interface thread: the group stops
    // counting its header download as running only now.
    TNewsgroup *group = &m_group;
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [group, onFinished] {
            group->ClearHeaderDownload();
            if (onFinished) {
                try {
                    onFinished();
                } catch (const std::exception &e) {
                    LogException(QStringLiteral("Filter thread"), e);
                }
            }
        },
        Qt::QueuedConnection);
}

// ---------------------------------------------------------------------------
// Wiring

void StartFilterPassAfterDownload(TNewsgroup &group)
{
    TFilterPassInput input;
    if (const TGetHeaders *download = HeaderDownloadOf(group)) {
        input.NewIDs = download->NewIDs();
        input.NewSenders = download->NewSenders();
        input.ErrorText = download->ErrorText();
    }
    // The download stays with the group until the pass is done with its lists.
    TNewsgroup *g = &group;
    input.OnFinished = [g] { ReleaseHeaderDownload(*g); };
    TFilterThread::Start(group, std::move(input));
}

void InstallFilterHooks()
{
    TOnlineHooks &hooks = OnlineHooks();
    hooks.startFilterPass = StartFilterPassAfterDownload;
    hooks.syncGroupThreads = [](TNewsgroup &group) { SyncMyThreads(group); };
    hooks.runFilters = [](TNewsgroup &group) {
        const QList<TFilterRecord> filters = CurrentFilterRecords();
        const TRunFiltersResult r = RunFilters(*group.Messages(), filters, group.ServerID(), group.ID());
        if (r.deleted)
            PostFilterRequest(groupRequest(TFilterRequest::GroupReload, group));
        if (r.downloadRequested)
            PostFilterRequest(groupRequest(TFilterRequest::MarkedDownload, group));
    };
}

void InstallHeadlessFilterHandlers(TServers &servers, std::function<void(TNewsgroup &)> queueMarkedDownload)
{
    TFilterPassHandlers &h = FilterPassHandlers();
    h.groupReload = [&servers](qint64 serverId, qint64 groupId) {
        if (TNewsgroup *group = findGroup(servers, serverId, groupId)) {
            group->Messages()->DeleteMarked();
            // Rows went: a cached unread count no longer holds.
            group->ResetCounts();
            if (TOnlineHooks &hooks = OnlineHooks(); hooks.refreshGroup)
                hooks.refreshGroup(groupId);
        }
    };
    h.markedDownloadRequest = [&servers, queue = std::move(queueMarkedDownload)](qint64 serverId, qint64 groupId) {
        if (TNewsgroup *group = findGroup(servers, serverId, groupId); group && queue)
            queue(*group);
    };
    h.groupFiltered = [](qint64 groupId) {
        if (TOnlineHooks &hooks = OnlineHooks(); hooks.refreshGroup)
            hooks.refreshGroup(groupId);
    };
}

} // namespace vantor
