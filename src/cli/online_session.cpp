/*
 * Sets up the pieces a command needs for online work and takes them down again: the accounts, the
 * online queue, the operation and filter hooks, and the background indexer that downloads feed.
 * The constructor installs the hooks into global slots and starts the indexer. Run pumps the Qt
 * event loop until the queue, the online workers and every group's downloads have stayed idle for
 * several checks. The destructor runs the queue and drains the indexer once more, then clears the
 * global hooks and frees the queue before the servers it was given.
 */
#include "cli/online_session.h"

#include "cli/cli.h"
#include "filters/filter_pass.h"
#include "filters/filters.h"
#include "model/found_messages.h"
#include "model/my_threads.h"
#include "model/newsgroups.h"
#include "model/online_hooks.h"
#include "model/servers.h"
#include "nntp/get_headers.h"
#include "nntp/online_operations.h"
#include "nntp/online_queue.h"
#include "search/index_threads.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QThread>
#include <QTimer>

namespace vantor::cli {

TOnlineSession::TOnlineSession()
{
    EnsureStore();
    m_servers = std::make_unique<TServers>();
    // The queue gets a raw pointer to the servers, which is why the destructor resets m_queue
    // before m_servers.
    m_queue = std::make_unique<TOnlineQueue>(m_servers.get());
    InstallOnlineOperations();
    InstallFilterHooks();
    m_queue->InstallHooks();
    TOnlineQueue *queue = m_queue.get();
    // Download requests raised by filters go into this session's queue.
    InstallHeadlessFilterHandlers(*m_servers, [queue](TNewsgroup &group) { queue->QueueDownloadRequest(group); });
    QObject::connect(queue, &TOnlineQueue::ItemCompleted,
                     [this](QueueItemKind kind, int count, const QString &name) {
                         // OnItemCompleted may be left empty, so each completion checks it before
                         // calling.
                         if (OnItemCompleted)
                             OnItemCompleted(kind, count, name);
                     });
    SetSearchIndexQueue(OfferForIndexing);
    StartBackgroundIndexer();
}

TOnlineSession::~TOnlineSession()
{
    // Nothing may escape a destructor: a failure here only shortens the wait.
    try {
        // Either call may throw; the exception is dropped so that the teardown below still runs.
        Run();
        DrainIndexer();
    } catch (const std::exception &) {
    }
    m_queue->StopTimer();
    SetSearchIndexQueue(nullptr);
    StopBackgroundIndexer();
    FilterPassHandlers() = TFilterPassHandlers();
    OnlineHooks() = TOnlineHooks();
    m_queue.reset();
    m_servers.reset();
}

bool TOnlineSession::idle() const
{
    if (!m_queue->IsEmpty() || RunningOnlineWorkers() > 0)
        return false;
    for (int s = 0; s < m_servers->Count(); ++s) {
        TNewsgroups *groups = m_servers->Items(s)->Newsgroups();
        for (int g = 0; groups && g < groups->Count(); ++g) {
            const TNewsgroup *group = groups->Items(g);
            // A group still fetching headers or marked messages keeps the session busy even when
            // the queue itself is empty.
            if (group->HeaderDownloadRunning() || group->Messages()->MarkedDownloadRunning())
                return false;
        }
    }
    return true;
}

void TOnlineSession::Run()
{
    m_queue->StartTimer();
    // Requests and completions travel as events: the queue is only done when
    // it stays idle after every pending event has been handled.
    int quiet = 0;
    // Three idle checks in a row, each at least 10 ms apart, end the loop; any busy check sets the
    // count back to zero.
    while (quiet < 3) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        QCoreApplication::sendPostedEvents();
        if (idle()) {
            ++quiet;
        } else {
            quiet = 0;
        }
        QThread::msleep(10);
    }
    m_queue->StopTimer();
}

void TOnlineSession::DrainIndexer()
{
    if (TIndexSelectedThread *indexer = BackgroundIndexer())
        indexer->WaitUntilIdle();
}

} // namespace vantor::cli
