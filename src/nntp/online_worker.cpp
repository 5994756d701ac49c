/*
 * Runs one online operation on its own thread and hands its end back to an owner thread. Launch
 * connects QThread::finished, queued, to a lambda on the context object. That lambda waits for the
 * thread, takes back what the thread handed over, marks the worker ended and runs the end handler
 * once. run calls Execute, turns any exception into Failed, and closes the socket on the worker
 * thread. The two throttles limit how often progress and status texts are emitted, keeping the
 * newest skipped one for Flush.
 */
#include "nntp/online_worker.h"

#include "base/log.h"
#include "base/thread_handover.h"

#include <QCoreApplication>

namespace vantor {

namespace {
class EUnknownError : public std::exception {
public:
    const char *what() const noexcept override { return "Unknown error"; }
};
} // namespace

TOnlineEvents::TOnlineEvents(QObject *parent) : QObject(parent)
{
    qRegisterMetaType<TWMPanelMessage>();
    qRegisterMetaType<TWMProgressMessage>();
}

void TProgressThrottle::Post(const TWMProgressMessage &message)
{
    // Emits at once when nothing went out within the interval; otherwise only the newest message
    // is kept. Example: with a 200 ms interval, three posts 50 ms apart emit the first and keep
    // the third.
    if (!m_timer.isValid() || m_timer.elapsed() >= m_interval) {
        m_pending.reset();
        m_timer.start();
        Q_EMIT m_events.ProgressMessage(message);
        return;
    }
    m_pending = message;
}

void TProgressThrottle::Flush()
{
    if (!m_pending)
        return;
    Q_EMIT m_events.ProgressMessage(*m_pending);
    m_pending.reset();
    m_timer.start();
}

void TPanel2Throttle::Post(const QString &text)
{
    if (!m_timer.isValid() || m_timer.elapsed() >= m_interval) {
        m_pending.reset();
        m_timer.start();
        Q_EMIT m_events.Panel2Message(text);
        return;
    }
    m_pending = text;
}

void TPanel2Throttle::Flush()
{
    if (!m_pending)
        return;
    Q_EMIT m_events.Panel2Message(*m_pending);
    m_pending.reset();
    m_timer.start();
}

TOnlineWorker::TOnlineWorker() : m_socket(CreateLineSocket()) {}

TOnlineWorker::~TOnlineWorker()
{
    // A worker still running when freed is stopped and waited for here, so its thread never
    // outlives the object.
    if (isRunning()) {
        RequestTerminate();
        AbortSocket();
        wait();
        HandOverAcquire(this);
    }
}

void TOnlineWorker::AbortSocket()
{
    m_socket->Abort();
}

void TOnlineWorker::Launch(QObject *context)
{
    if (!context)
        context = QCoreApplication::instance();
    // Without an application object the worker itself is the context.
    connect(this, &QThread::finished, context ? context : this, [this] {
        wait();
        HandOverAcquire(this);
        m_ended = true;
        // The handler may free this worker: keep it off the object first.
        const std::function<void()> handler = std::move(m_endHandler);
        if (handler) {
            try {
                handler();
            } catch (const std::exception &e) {
                LogException(QStringLiteral("End of an online operation: "), e);
            }
        }
    }, Qt::QueuedConnection);
    start();
}

void TOnlineWorker::run()
{
    const THandOverOnExit ended(this);
    try {
        Execute();
    } catch (const std::exception &e) {
        Failed(e);
    } catch (...) {
        Failed(EUnknownError());
    }
    // The transport was made on this thread; it is closed here too.
    m_socket->Close();
}

void TOnlineWorker::Failed(const std::exception &e)
{
    LogException(QString(), e);
}

void WaitWithEvents(const std::function<bool()> &done)
{
    while (!done()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        // done is checked again after the events, so a wait they finished returns without the 10
        // ms sleep.
        if (done())
            break;
        QThread::msleep(10);
    }
}

} // namespace vantor
