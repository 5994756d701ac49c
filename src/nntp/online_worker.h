#pragma once

#include "nntp/line_socket.h"

#include <QElapsedTimer>
#include <QMetaType>
#include <QObject>
#include <QString>
#include <QThread>
#include <atomic>
#include <functional>
#include <memory>
#include <optional>

namespace vantor {

// The records workers hand to the main window, as plain values.
struct TWMPanelMessage {
    QString panel0;
    QString panel2;
};
struct TWMProgressMessage {
    int kind = 0; // 0 header download, 1 marked download
    int value = 0;
    QString text;
    QString text2;
};

// Where workers post what the main window shows. The session owns one on the
// user-interface thread and hands it to the workers it starts; they emit from
// their own thread, so every receiver there gets the signal queued, in order,
// never blocking the worker.
class TOnlineEvents : public QObject {
    Q_OBJECT
public:
    explicit TOnlineEvents(QObject *parent = nullptr);

Q_SIGNALS:
    // Both status panels (panel 0 and panel 2).
    void PanelMessage(const vantor::TWMPanelMessage &message);
    // Only panel 2 (lines of an article being fetched).
    void Panel2Message(const QString &text);
    void ProgressMessage(const vantor::TWMProgressMessage &message);
    // The number of headers (or articles) an operation is about to fetch.
    void HeaderCount(qint64 total);
    // Refresh request: group -1 and code 1 repaint the folder tree.
    void Refresh(qint64 groupId, int code);
    // One newsgroup name received by a group-list download of the account.
    void GroupListProgress(qint64 serverId, int count, const QString &name);
};

// Passes progress on a few times a second at most; Flush() always delivers
// the last one held back, so the final state is never lost.
class TProgressThrottle {
public:
    explicit TProgressThrottle(TOnlineEvents &events, int intervalMs = 250) : m_events(events), m_interval(intervalMs) {}
    void Post(const TWMProgressMessage &message);
    void Flush();

private:
    TOnlineEvents &m_events;
    int m_interval;
    QElapsedTimer m_timer;
    std::optional<TWMProgressMessage> m_pending;
};

// Same for the panel-2 texts of an article download.
class TPanel2Throttle {
public:
    explicit TPanel2Throttle(TOnlineEvents &events, int intervalMs = 250) : m_events(events), m_interval(intervalMs) {}
    void Post(const QString &text);
    void Flush();
    TOnlineEvents &Events() { return m_events; }

private:
    TOnlineEvents &m_events;
    int m_interval;
    QElapsedTimer m_timer;
    std::optional<QString> m_pending;
};

// The search index's queue of freshly stored messages: server ID, group ID,
// message ID, decoded subject, body. Called on the worker's thread.
using SearchIndexQueueFn =
    std::function<void(qint64 serverId, qint64 groupId, qint64 messageId, const QString &subject, const QString &body)>;

// A worker thread of one online operation. It owns its socket; the
// user-interface thread may only request termination and abort the socket.
// When the thread has ended, the end handler runs on the user-interface
// thread (queued, after wait()).
class TOnlineWorker : public QThread {
    Q_OBJECT
public:
    TOnlineWorker();
    ~TOnlineWorker() override;

    void RequestTerminate() { m_terminate.store(true); }
    bool TerminateRequested() const { return m_terminate.load(); }
    // Any thread: the blocked read returns at once with a closed connection.
    void AbortSocket();
    const QString &ErrorText() const { return m_errorText; }
    // True once the end handler has run.
    bool Ended() const { return m_ended; }

    void SetEndHandler(std::function<void()> handler) { m_endHandler = std::move(handler); }
    // Where the worker reports (before Launch; it must outlive the worker).
    // Without one, its reports reach no one.
    void SetEvents(TOnlineEvents *events) { m_events = events; }
    // Where the worker offers what it stored to the search index (before
    // Launch). Without one nothing is offered, and no subject is decoded for it.
    void SetIndexQueue(SearchIndexQueueFn queue) { m_indexQueue = std::move(queue); }
    // Starts the thread; the end handler follows its end on context's thread
    // (the application's when null).
    void Launch(QObject *context = nullptr);

protected:
    void run() final;
    // The operation; exceptions are caught by run() (Failed is told about them).
    virtual void Execute() = 0;
    virtual void Failed(const std::exception &e);

    TLineSocket &Socket() { return *m_socket; }
    TOnlineEvents &Events() { return m_events ? *m_events : m_silent; }
    const SearchIndexQueueFn &IndexQueue() const { return m_indexQueue; }
    QString m_errorText;
    std::atomic<bool> m_terminate{false};

private:
    std::unique_ptr<TLineSocket> m_socket;
    std::function<void()> m_endHandler;
    TOnlineEvents *m_events = nullptr;
    TOnlineEvents m_silent;
    SearchIndexQueueFn m_indexQueue;
    bool m_ended = false;
};

// Keeps the user-interface thread's events flowing while it waits: process
// pending events, sleep 10 ms, until done() holds.
void WaitWithEvents(const std::function<bool()> &done);

} // namespace vantor

Q_DECLARE_METATYPE(vantor::TWMPanelMessage)
Q_DECLARE_METATYPE(vantor::TWMProgressMessage)
