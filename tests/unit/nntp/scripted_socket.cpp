/*
 * Implements a scripted line socket for tests: UseScript installs a factory so that each new
 * session socket shares one Script, whose builder methods queue steps under its mutex. SendRaw
 * checks each client line against the Expect step at the head of the queue. ReadLine plays Say,
 * Drop, Quiet and Endless steps into an incoming buffer. Both record mismatches as failure strings
 * rather than failing the client. All script state is guarded by the Script's QMutex, while Abort
 * uses a separate mutex and condition variable, so a read blocked on a quiet server can be woken
 * without holding the script lock.
 */
#include "scripted_socket.h"

#include <QElapsedTimer>
#include <QMutexLocker>
#include <QThread>

namespace vantor::test {

namespace {
// Shared by every socket the factory makes, and replaced by each UseScript call.
std::shared_ptr<Script> g_script;

std::unique_ptr<TLineSocket> scriptedFactory()
{
    // Each socket keeps its own shared_ptr, so sockets already made keep the script alive after a
    // later UseScript(nullptr).
    return std::make_unique<ScriptedSocket>(g_script);
}
} // namespace

void UseScript(std::shared_ptr<Script> script)
{
    g_script = std::move(script);
    // A null script installs a null factory, which the header describes as going back to real
    // sockets.
    SetLineSocketFactory(g_script ? scriptedFactory : nullptr);
}

Script &Script::expectClient(const QByteArray &line)
{
    QMutexLocker lock(&m_lock);
    m_steps.append({Kind::Expect, line});
    return *this;
}

Script &Script::serverSays(const QByteArray &line)
{
    QMutexLocker lock(&m_lock);
    // CR LF is appended so that ReadLine finds a line end; serverSaysRaw leaves the bytes exactly
    // as given.
    m_steps.append({Kind::Say, line + "\r\n"});
    return *this;
}

Script &Script::serverSaysRaw(const QByteArray &bytes)
{
    QMutexLocker lock(&m_lock);
    m_steps.append({Kind::Say, bytes});
    return *this;
}

Script &Script::dropConnection()
{
    QMutexLocker lock(&m_lock);
    m_steps.append({Kind::Drop, {}});
    return *this;
}

Script &Script::stayQuiet()
{
    QMutexLocker lock(&m_lock);
    m_steps.append({Kind::Quiet, {}});
    return *this;
}

Script &Script::endlessLine()
{
    QMutexLocker lock(&m_lock);
    m_steps.append({Kind::Endless, {}});
    return *this;
}

Script &Script::failConnect(const QString &reason)
{
    QMutexLocker lock(&m_lock);
    // Only recorded here: Connect reads it, and any non-empty reason makes every later connect on
    // this script fail.
    m_connectFailure = reason;
    return *this;
}

QList<QByteArray> Script::sent() const
{
    QMutexLocker lock(&m_lock);
    return m_sent;
}

QStringList Script::failures() const
{
    QMutexLocker lock(&m_lock);
    return m_failures;
}

bool Script::connected() const
{
    QMutexLocker lock(&m_lock);
    return m_connected;
}

bool Script::closed() const
{
    QMutexLocker lock(&m_lock);
    return m_closed;
}

bool Script::secure() const
{
    QMutexLocker lock(&m_lock);
    return m_secure;
}

int Script::lastTimeout() const
{
    QMutexLocker lock(&m_lock);
    return m_timeout;
}

QString Script::host() const
{
    QMutexLocker lock(&m_lock);
    return m_host;
}

QString Script::port() const
{
    QMutexLocker lock(&m_lock);
    return m_port;
}

int Script::remaining() const
{
    QMutexLocker lock(&m_lock);
    // Steps are removed as they are consumed, so zero means the whole dialogue was played.
    return int(m_steps.size());
}

QByteArray Script::transcript() const
{
    QMutexLocker lock(&m_lock);
    QByteArray all;
    // Sent lines are stored without CR LF, and each gets a single '\n' here.
    for (const QByteArray &l : m_sent)
        all += l + '\n';
    return all;
}

void ScriptedSocket::Abort()
{
    // The flag is set while m_abortLock is held, so a reader between testing the predicate and
    // sleeping cannot miss the notify.
    const std::lock_guard<std::mutex> hold(m_abortLock);
    m_aborted.store(true);
    m_abortWake.notify_all();
}

void ScriptedSocket::SetTimeouts(int ms)
{
    // Kept locally for Timeout() and also in the script, so the test can still read lastTimeout()
    // after the socket is freed.
    m_timeout = ms;
    QMutexLocker lock(&m_script->m_lock);
    m_script->m_timeout = ms;
}

bool ScriptedSocket::Connect(const QString &host, const QString &port)
{
    QMutexLocker lock(&m_script->m_lock);
    m_script->m_host = host;
    m_script->m_port = port;
    // Host, port and the SetSecure flag are recorded even when the connect is made to fail, so a
    // test can check where a failed attempt went.
    m_script->m_secure = m_secure;
    if (!m_script->m_connectFailure.isEmpty()) {
        m_error = m_script->m_connectFailure;
        return false;
    }
    // This is the only place that sets m_connected; SendRaw refuses all data until it is set.
    m_script->m_connected = true;
    return true;
}

bool ScriptedSocket::SendRaw(const QByteArray &data)
{
    QMutexLocker lock(&m_script->m_lock);
    Script &s = *m_script;
    if (m_aborted || s.m_dropped || !s.m_connected) {
        m_error = QStringLiteral("Connection closed");
        return false;
    }
    // Splitting on '\n' and dropping the trailing empty piece turns "A\r\nB\r\n" into A and B.
    // Data without a final newline still gives its last part as a line.
    QList<QByteArray> lines = data.split('\n');
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    for (QByteArray line : lines) {
        if (line.endsWith('\r'))
            line.chop(1);
        s.m_sent.append(line);
        if (s.m_steps.isEmpty()) {
            // QUIT after the end of the script is what every session does.
            if (line != "QUIT")
                s.m_failures << QStringLiteral("unexpected client line: ") + QString::fromUtf8(line);
            continue;
        }
        Script::Step step = s.m_steps.first();
        if (step.kind == Script::Kind::Expect) {
            // A mismatch is only recorded; the step is still consumed so that the rest of the
            // script stays in step.
            if (step.data != line) {
                s.m_failures << QStringLiteral("expected client line '%1', got '%2'")
                                    .arg(QString::fromUtf8(step.data), QString::fromUtf8(line));
            }
            s.m_steps.removeFirst();
        } else if (step.kind == Script::Kind::Drop || step.kind == Script::Kind::Quiet) {
            // The server is gone or deaf: whatever is sent goes nowhere.
        } else {
            // A pending Say or Endless step means the client spoke out of turn; the step is kept
            // for the next read.
            s.m_failures << QStringLiteral("client sent '%1' while the server had more to say")
                                .arg(QString::fromUtf8(line));
        }
    }
    // Script mismatches still report success: they are for the test to assert on, not for the
    // client to see.
    return true;
}

TLineSocket::ReadResult ScriptedSocket::ReadLine(int timeoutMs, QByteArray &line)
{
    line.clear();
    QMutexLocker lock(&m_script->m_lock);
    Script &s = *m_script;
    // Each pass either returns a full buffered line or a terminal result, or consumes one more
    // step and tries again.
    for (;;) {
        if (m_aborted) {
            m_error = QStringLiteral("Connection closed");
            return ReadResult::Closed;
        }
        // Buffered data is served before the dropped check, so lines said before a Drop are still
        // read.
        const qsizetype nl = s.m_incoming.indexOf('\n');
        if (nl >= 0) {
            qsizetype end = nl;
            if (end > 0 && s.m_incoming[end - 1] == '\r')
                --end;
            // An over-long line is removed whole, up to its newline, and only its first
            // kSkippedPrefix bytes are handed back.
            if (end > kMaxLineLength) {
                // As the real socket does: read to its end and dropped.
                line = s.m_incoming.left(kSkippedPrefix);
                s.m_incoming.remove(0, nl + 1);
                m_error = QStringLiteral("Line too long");
                return ReadResult::Skipped;
            }
            line = s.m_incoming.left(end);
            s.m_incoming.remove(0, nl + 1);
            return ReadResult::Line;
        }
        if (s.m_dropped) {
            m_error = QStringLiteral("Connection closed");
            return ReadResult::Closed;
        }
        if (s.m_quiet) {
            // A deaf server: the read waits out its time-out, unless the
            // socket is aborted meanwhile (as a cancel does).
            lock.unlock();
            {
                // The script lock was released above, so other threads can use the script while
                // this read sleeps; only the abort mutex is held.
                std::unique_lock<std::mutex> wait(m_abortLock);
                // Returns when the time-out passes or once m_aborted is true; the predicate also
                // covers spurious wake-ups.
                m_abortWake.wait_for(wait, std::chrono::milliseconds(timeoutMs), [this] { return m_aborted.load(); });
            }
            lock.relock();
            if (m_aborted) {
                m_error = QStringLiteral("Connection closed");
                return ReadResult::Closed;
            }
            m_error = QStringLiteral("Connection timed out");
            return ReadResult::Timeout;
        }
        // Endless never delivers bytes, so every read after that step gives TooLong.
        if (s.m_endless) {
            m_error = QStringLiteral("Line too long");
            return ReadResult::TooLong;
        }
        // Reading past the script is recorded as a failure and answered with a timeout, so the
        // client does not block.
        if (s.m_steps.isEmpty()) {
            s.m_failures << QStringLiteral("client read past the end of the script");
            m_error = QStringLiteral("Connection timed out");
            return ReadResult::Timeout;
        }
        const Script::Step step = s.m_steps.first();
        // For example, a Say of "200 ok\r\n" fills the buffer, and the next pass of the loop
        // returns "200 ok".
        switch (step.kind) {
        case Script::Kind::Say:
            s.m_incoming += step.data;
            s.m_steps.removeFirst();
            break;
        case Script::Kind::Drop:
            s.m_dropped = true;
            s.m_steps.removeFirst();
            break;
        case Script::Kind::Quiet:
            s.m_quiet = true;
            s.m_steps.removeFirst();
            break;
        case Script::Kind::Endless:
            s.m_endless = true;
            s.m_steps.removeFirst();
            break;
        // Expect is left at the head of the queue: the client must send that line before the
        // script lets it read further.
        case Script::Kind::Expect:
            s.m_failures << QStringLiteral("client read while the server waited for '%1'")
                                .arg(QString::fromUtf8(step.data));
            m_error = QStringLiteral("Connection timed out");
            return ReadResult::Timeout;
        }
    }
}

void ScriptedSocket::Close()
{
    QMutexLocker lock(&m_script->m_lock);
    // Closing a socket that never connected, as after failConnect, leaves closed() false.
    if (m_script->m_connected)
        m_script->m_closed = true;
}

} // namespace vantor::test
