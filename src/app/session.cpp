/*
 * Builds the newsreader's core in a fixed order, routes its online workers' signals and hooks to
 * the session's own signals, and tears it all down again under one deadline. startUp creates the
 * event object, the indexer, the operations, the send runs, the queue, the servers and the model
 * collections, and hands their raw pointers to TCommands through TCoreRefs; it starts the indexer
 * thread last. Idle inspects the queue, the workers and every group's downloads. waitIdle,
 * RunUntilIdle and StopOnlineOperations poll it. FinishUp runs once and frees everything in an
 * order that respects who points at whom.
 */
#include "app/session.h"

#include "base/filter_lock.h"
#include "base/log.h"
#include "base/thread_handover.h"
#include "filters/filter_pass.h"
#include "filters/filters.h"
#include "model/blocked_senders.h"
#include "model/folders.h"
#include "model/found_messages.h"
#include "model/identities.h"
#include "model/my_threads.h"
#include "model/newsgroups.h"
#include "model/servers.h"
#include "model/shortcuts.h"
#include "nntp/get_headers.h"
#include "nntp/online_operations.h"
#include "nntp/online_queue.h"
#include "nntp/send_queued.h"
#include "search/index_threads.h"

#include <QDeadlineTimer>
#include <QEventLoop>
#include <QTimer>

namespace vantor {

namespace {

// Runs one step of the finish-up sequence: a failure is logged and the
// sequence goes on with the next step.
template <typename F>
void guarded(const char *what, F &&step)
{
    // A step that throws a std::exception is logged and swallowed, so the finish-up sequence still
    // reaches its later steps.
    try {
        step();
    } catch (const std::exception &e) {
        LogException(QString::fromLatin1(what), e);
    }
}

} // namespace

TSession::TSession(QObject *parent) : QObject(parent)
{
    startUp();
}

TSession::~TSession()
{
    // A session destroyed without an explicit FinishUp still tears down, with FinishUp's default
    // deadline.
    if (!m_finished)
        FinishUp();
}

void TSession::startUp()
{
    WriteLog(QStringLiteral("Vantor start-up sequence starting"));
    // The event object comes first because the operations and the send runs take its pointer.
    m_events = std::make_unique<TOnlineEvents>();
    // Made now so that the workers can offer to it from the start; its
    // thread starts last.
    m_indexer = std::make_unique<TIndexSelectedThread>();
    TIndexSelectedThread *indexer = m_indexer.get();
    // The offer callback holds the indexer's raw pointer, so the indexer is made before the
    // operations and freed after them in FinishUp.
    m_operations = std::make_unique<TOnlineOperations>(
        m_events.get(), [indexer](qint64 serverId, qint64 groupId, qint64 messageId, const QString &subject,
                                  const QString &body) { indexer->Offer(serverId, groupId, messageId, subject, body); });
    m_sendQueued = std::make_unique<TSendQueuedRuns>(m_events.get());
    m_queue = std::make_unique<TOnlineQueue>();
    m_queue->SetOperations(m_operations.get());
    m_servers = std::make_unique<TServers>();
    // The servers keep a pointer to the hook table; its myThreads and foundMessages entries are
    // only filled in below, after these objects exist.
    m_servers->SetHooks(&m_hooks);
    m_queue->SetServers(m_servers.get());
    m_folders = std::make_unique<TFolders>();
    m_identities = std::make_unique<TIdentities>();
    m_shortcuts = std::make_unique<TShortcuts>();
    m_myThreads = std::make_unique<TMyThreads>();
    m_hooks.myThreads = m_myThreads.get();
    m_found = std::make_unique<TFoundMessages>();
    m_hooks.foundMessages = m_found.get();
    m_blocked = std::make_unique<TBlockedSenders>();
    m_filters = std::make_unique<TFilters>();
    m_myThreads->Load();
    // TCommands gets raw pointers to the collections and the session, so FinishUp frees it before
    // any of them.
    m_commands = std::make_unique<TCommands>(TCoreRefs{m_servers.get(), m_folders.get(), m_identities.get(),
                                                       m_blocked.get(), m_myThreads.get(), m_found.get(), m_filters.get(),
                                                       this});
    wireOnlineWork();
    // The thread starts only after all wiring is done, at low priority.
    m_indexer->start(QThread::LowPriority);
    WriteLog(QStringLiteral("Vantor start-up sequence ending"));
}

void TSession::wireOnlineWork()
{
    TOnlineEvents &events = *m_events;
    // One panel message becomes two StatusText signals, for panels 0 and 2.
    connect(&events, &TOnlineEvents::PanelMessage, this, [this](const TWMPanelMessage &m) {
        Q_EMIT StatusText(0, m.panel0);
        Q_EMIT StatusText(2, m.panel2);
    });
    connect(&events, &TOnlineEvents::Panel2Message, this, [this](const QString &text) { Q_EMIT StatusText(2, text); });
    connect(&events, &TOnlineEvents::ProgressMessage, this, &TSession::Progress);
    // The refresh's second argument is dropped; only the group ID goes on.
    connect(&events, &TOnlineEvents::Refresh, this, [this](qint64 groupId, int) { Q_EMIT GroupChanged(groupId); });
    connect(m_queue.get(), &TOnlineQueue::Changed, this, &TSession::QueueChanged);
    connect(m_queue.get(), &TOnlineQueue::ItemCompleted, this, &TSession::OperationFinished);
    connect(m_queue.get(), &TOnlineQueue::NewHeadersNotice, this, &TSession::NewHeadersNotice);
    connect(m_queue.get(), &TOnlineQueue::RefreshRequest, this, &TSession::GroupChanged);

    m_operations->Install(m_hooks);
    InstallFilterHooks(m_hooks, this, m_filters.get());
    m_queue->InstallHooks(m_hooks);
    TOnlineQueue *queue = m_queue.get();
    InstallHeadlessFilterHandlers(m_hooks, *m_servers,
                                  [queue](TNewsgroup &group) { queue->QueueDownloadRequest(group); });
    TOnlineHooks &hooks = m_hooks;
    // These three are assigned after the installers above ran, so they replace whatever those set
    // in the same fields.
    hooks.panelText = [this](int panel, const QString &text) { Q_EMIT StatusText(panel, text); };
    hooks.refreshGroup = [this](qint64 groupId) { Q_EMIT GroupChanged(groupId); };
    hooks.showError = [this](const QString &text) { Q_EMIT ErrorShown(text); };
}

bool TSession::Idle() const
{
    // Before the parts exist, or once FinishUp has freed them, nothing can be running.
    if (!m_queue || !m_servers)
        return true;
    if (!m_queue->IsEmpty() || m_operations->Running() > 0 || m_sendQueued->Running() > 0)
        return false;
    // Besides the workers, every server's group-list download and every group's header and
    // marked-article downloads count as work.
    for (int s = 0; s < m_servers->Count(); ++s) {
        const TServer *server = m_servers->Items(s);
        if (server->GroupListDownloadRunning())
            return false;
        const TNewsgroups *groups = server->Newsgroups();
        for (int g = 0; groups && g < groups->Count(); ++g) {
            const TNewsgroup *group = groups->Items(g);
            if (group->HeaderDownloadRunning() || group->Messages()->MarkedDownloadRunning())
                return false;
        }
    }
    return true;
}

bool TSession::waitIdle(const QDeadlineTimer &deadline)
{
    // Requests and completions travel as events: the work is only done when
    // it stays idle over a few checks, each after the pending events ran.
    QEventLoop loop;
    // One idle check could fall between a request and its completion event. Three quiet 20 ms
    // ticks in a row are required, e.g. idle, idle, busy resets the count to 0.
    QTimer check;
    check.setInterval(20);
    int quiet = 0;
    bool timedOut = false;
    connect(&check, &QTimer::timeout, &loop, [&] {
        quiet = Idle() ? quiet + 1 : 0;
        if (quiet >= 3) {
            loop.quit();
        } else if (deadline.hasExpired()) {
            timedOut = true;
            loop.quit();
        }
    });
    check.start();
    loop.exec();
    return !timedOut;
}

bool TSession::RunUntilIdle(int timeoutMs)
{
    // The queue's timer runs only for the length of this wait.
    m_queue->StartTimer();
    // A negative timeout, such as -1, waits with no deadline.
    const bool done = waitIdle(timeoutMs < 0 ? QDeadlineTimer(QDeadlineTimer::Forever) : QDeadlineTimer(timeoutMs));
    m_queue->StopTimer();
    return done;
}

void TSession::StopOnlineOperations()
{
    m_queue->StopOnlineOperations();
    m_sendQueued->Stop();
    // The watch is created once and restarted by each call. It stops itself and emits
    // OnlineStopped on the first idle tick, a single check unlike waitIdle's three.
    if (!m_stopWatch) {
        m_stopWatch = new QTimer(this);
        m_stopWatch->setInterval(20);
        connect(m_stopWatch, &QTimer::timeout, this, [this] {
            if (!Idle())
                return;
            m_stopWatch->stop();
            Q_EMIT OnlineStopped();
        });
    }
    m_stopWatch->start();
}

void TSession::DrainIndexer()
{
    if (m_indexer)
        m_indexer->WaitUntilIdle();
}

void TSession::logStillRunning() const
{
    QStringList running;
    if (m_operations->Running() > 0)
        running << QStringLiteral("%1 online operation(s)").arg(m_operations->Running());
    for (int s = 0; s < m_servers->Count(); ++s) {
        const TNewsgroups *groups = m_servers->Items(s)->Newsgroups();
        for (int g = 0; groups && g < groups->Count(); ++g) {
            if (groups->Items(g)->HeaderDownloadRunning())
                running << QStringLiteral("the header download or filter pass of ") + groups->Items(g)->GroupName();
        }
    }
    WriteLog(QStringLiteral("Still running at the end of the finish-up: ") + running.join(QStringLiteral(", ")));
}

void TSession::FinishUp(int deadlineMs)
{
    if (m_finished)
        return;
    m_finished = true;
    // One deadline serves every wait below, so time spent on the filter pass shortens the wait for
    // online work and the indexer.
    const QDeadlineTimer deadline(deadlineMs);
    WriteLog(QStringLiteral("Vantor finish-up sequence starting"));
    guarded("Finish-up", [this] { m_queue->StopTimer(); });
    // A running filter pass writes to the tables until it ends.
    if (FilterLock().tryLock(int(qMax<qint64>(deadline.remainingTime(), 0))))
        FilterLock().unlock();
    else
        WriteLog(QStringLiteral("A filter pass did not end in time"));
    guarded("Finish-up", [this, &deadline] {
        WriteLog(QStringLiteral("Stopping online operations"));
        StopOnlineOperations();
        if (!waitIdle(deadline))
            logStillRunning();
        // The watch started by StopOnlineOperations is stopped so it cannot fire once the parts it
        // checks are freed.
        if (m_stopWatch)
            m_stopWatch->stop();
    });
    guarded("Finish-up", [this, &deadline] {
        WriteLog(QStringLiteral("Stopping indexing thread"));
        // Offers that still come in wait in its list, which goes to the work
        // table when it is freed below, after the last worker.
        m_indexer->RequestStop();
        // The handover call is made only when the thread really ended; otherwise it is left
        // running and only logged.
        if (m_indexer->wait(deadline))
            HandOverAcquire(m_indexer.get());
        else
            WriteLog(QStringLiteral("The indexing thread did not stop in time"));
    });
    guarded("Finish-up", [this] {
        WriteLog(QStringLiteral("Destroying messages, folders and servers"));
        // Commands go first because they point at the collections freed next.
        m_commands.reset();
        m_folders.reset();
        // The queue outlives the servers, up to its own reset below, so its server pointer is
        // cleared before they go.
        m_queue->SetServers(nullptr);
        m_servers.reset();
        // Whatever still runs past the deadline is stopped and waited for
        // here; no end handler runs after this.
        m_operations.reset();
        m_sendQueued.reset();
        m_indexer.reset();
        m_myThreads.reset();
        m_shortcuts.reset();
        m_found.reset();
        m_identities.reset();
        m_queue.reset();
        m_blocked.reset();
        m_filters.reset();
        // Resetting the hooks drops the callbacks that captured this session and the objects just
        // freed.
        m_hooks = TOnlineHooks();
    });
    WriteLog(QStringLiteral("Vantor finish-up sequence ending"));
}

} // namespace vantor
