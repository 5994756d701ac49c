/*
 * Runs a loopback news server on one background thread, in one of two modes chosen by the
 * constructor. The first mode follows a script of expected lines and replies for a single
 * connection. The second is a reader-style command loop that serves accepted connections one after
 * another from fixed content. Both modes read client lines through readLine, which buffers in
 * m_pending, and send every reply through reply, which applies the latency, drop and stall knobs
 * and counts bytes in m_sent. Every wait is cut into kStopCheckMs polls, so the destructor's
 * m_stop flag, together with the condition variable that wakes pause, ends the thread within about
 * one poll.
 */
#include "fake_news_server.h"

#include <arpa/inet.h>
#include <chrono>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace vantor::test {

namespace {

// How often a blocked server looks whether it is being destroyed.
constexpr int kStopCheckMs = 100;
// Upper bound for waiting on one client line, or for holding a silent or stalled connection open,
// before the server gives up on it.
constexpr int kClientWaitMs = 30000;

} // namespace

// Listens before the thread starts, so port() is valid as soon as the constructor returns. The
// thread accepts at most one connection: it returns after the script or after a failed accept, and
// a later client is never served.
FakeNewsServer::FakeNewsServer(QList<NewsTurn> turns, NewsEnding ending, NewsKnobs knobs, int acceptMs)
    : m_knobs(knobs)
{
    listenOnLoopback();
    m_thread = std::thread([this, turns = std::move(turns), ending, acceptMs] {
        // A test that never connects must not hang the server.
        for (int waited = 0; waited < acceptMs && !m_stop.load(); waited += kStopCheckMs) {
            pollfd p{m_listen, POLLIN, 0};
            // A timeout or poll error counts another kStopCheckMs toward acceptMs; with the 60000
            // default that is up to 600 polls.
            if (::poll(&p, 1, kStopCheckMs) <= 0)
                continue;
            const int fd = ::accept(m_listen, nullptr, nullptr);
            if (fd < 0)
                return;
            // Counted before the script runs, so a test can see that a connection was made even
            // when the script ends early.
            ++m_connections;
            runScript(fd, turns, ending);
            ::close(fd);
            return;
        }
    });
}

// Serves connections one after another on the same thread, so a second client waits in the listen
// backlog until the first session ends.
FakeNewsServer::FakeNewsServer(NewsContent content, NewsKnobs knobs) : m_content(std::move(content)), m_knobs(knobs)
{
    listenOnLoopback();
    m_thread = std::thread([this] {
        while (!m_stop.load()) {
            pollfd p{m_listen, POLLIN, 0};
            if (::poll(&p, 1, kStopCheckMs) <= 0)
                continue;
            const int fd = ::accept(m_listen, nullptr, nullptr);
            // A failed accept is skipped and the loop goes on, unlike script mode, which ends on
            // it.
            if (fd < 0)
                continue;
            ++m_connections;
            const int one = 1;
            // Turns off Nagle's algorithm so short status lines go out at once instead of being
            // held back to be coalesced.
            setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
            runStream(fd);
            ::close(fd);
        }
    });
}

// m_stop is set under m_lock before the notify. A pause already waiting sees the flag when it
// wakes, and one about to wait checks its predicate under the same lock, so the wakeup is not
// lost. join then returns once the thread's next poll sees the flag.
FakeNewsServer::~FakeNewsServer()
{
    {
        const std::lock_guard<std::mutex> hold(m_lock);
        m_stop.store(true);
    }
    m_wake.notify_all();
    m_thread.join();
    ::close(m_listen);
}

void FakeNewsServer::listenOnLoopback()
{
    m_listen = ::socket(AF_INET, SOCK_STREAM, 0);
    const int one = 1;
    setsockopt(m_listen, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(m_listen, reinterpret_cast<sockaddr *>(&addr), sizeof addr);
    ::listen(m_listen, 4);
    socklen_t len = sizeof addr;
    ::getsockname(m_listen, reinterpret_cast<sockaddr *>(&addr), &len);
    m_port = ntohs(addr.sin_port);
}

// Builds lines of eight tab-separated overview fields: number, subject, poster, date, message ID,
// empty references, byte count 1000 and line count 10. For first=2 and last=3 it yields two lines,
// starting "2\t" and "3\t"; first greater than last gives an empty array.
QByteArray FakeNewsServer::Overview(qint64 first, qint64 last)
{
    QByteArray data;
    for (qint64 n = first; n <= last; ++n) {
        const QByteArray number = QByteArray::number(n);
        data += number + "\tSubject " + number + "\tPoster <p@example.com>\tMon, 01 Jan 2024 10:00:00 +0000\t<" + number
                + "@example>\t\t1000\t10\r\n";
    }
    return data;
}

// Returns true when the full ms passed and false when the destructor set m_stop, because wait_for
// with a predicate returns that predicate's value.
bool FakeNewsServer::pause(int ms)
{
    std::unique_lock<std::mutex> wait(m_lock);
    return !m_wake.wait_for(wait, std::chrono::milliseconds(ms), [this] { return m_stop.load(); });
}

// Sends without blocking, in pieces, polling for writability in kStopCheckMs steps and checking
// m_stop after each poll. MSG_NOSIGNAL keeps a closed peer from raising SIGPIPE. Returns false on
// stop, on an error or on a zero-byte send.
bool FakeNewsServer::sendAll(int fd, const char *data, qint64 size)
{
    while (size > 0) {
        // A client that stopped reading must not keep the server from ending.
        pollfd p{fd, POLLOUT, 0};
        const int ready = ::poll(&p, 1, kStopCheckMs);
        if (m_stop.load())
            return false;
        if (ready <= 0)
            continue;
        const ssize_t n = ::send(fd, data, size_t(size), MSG_NOSIGNAL | MSG_DONTWAIT);
        // A would-block result after a ready poll only retries.
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            continue;
        if (n <= 0)
            return false;
        data += n;
        size -= n;
    }
    return true;
}

// The cut-off is the smaller of the drop and stall limits that are set, counted in m_sent over the
// whole connection. Example: with dropAfter=-1, stallAfter=50, m_sent=40 and a 30-byte reply, the
// limit is 50, cut is true and only 10 bytes go out.
bool FakeNewsServer::reply(int fd, const QByteArray &data)
{
    if (m_knobs.latencyMs > 0 && !pause(m_knobs.latencyMs))
        return false;
    qint64 size = data.size();
    qint64 limit = -1;
    if (m_knobs.dropAfter >= 0)
        limit = m_knobs.dropAfter;
    if (m_knobs.stallAfter >= 0 && (limit < 0 || m_knobs.stallAfter < limit))
        limit = m_knobs.stallAfter;
    // cut also holds when the reply ends exactly on the limit, so the connection ends right after
    // those bytes.
    const bool cut = limit >= 0 && m_sent + size >= limit;
    if (cut)
        size = qMax<qint64>(0, limit - m_sent);
    if (!sendAll(fd, data.constData(), size))
        return false;
    m_sent += size;
    if (!cut)
        return true;
    // Stall applies only when it is the lower or the only limit; the connection is then held open
    // before false is returned. Otherwise false alone makes the caller close the socket, which is
    // the drop.
    if (m_knobs.stallAfter >= 0 && m_sent >= m_knobs.stallAfter && (m_knobs.dropAfter < 0 || m_knobs.stallAfter < m_knobs.dropAfter))
        hold(fd, kClientWaitMs);
    return false;
}

// Returns one line from m_pending without its LF and trailing CR, and reads from the socket only
// when no full line is buffered. Bytes after that line stay for the next call. ms is spent in
// kStopCheckMs steps; the result is false on timeout, stop, end of stream or read error.
bool FakeNewsServer::readLine(int fd, QByteArray &line, int ms)
{
    for (int waited = 0;;) {
        const qsizetype nl = m_pending.indexOf('\n', m_pendingAt);
        if (nl >= 0) {
            line = m_pending.mid(m_pendingAt, nl - m_pendingAt);
            if (line.endsWith('\r'))
                line.chop(1);
            m_pendingAt = nl + 1;
            return true;
        }
        // Taken lines are dropped only when more must be read, so a long
        // article costs one move per read, not one per line.
        m_pending.remove(0, m_pendingAt);
        m_pendingAt = 0;
        if (waited >= ms || m_stop.load())
            return false;
        pollfd p{fd, POLLIN, 0};
        const int ready = ::poll(&p, 1, kStopCheckMs);
        waited += kStopCheckMs;
        if (ready <= 0)
            continue;
        char buf[16384];
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n <= 0)
            return false;
        m_pending.append(buf, n);
    }
}

// Incoming data is read and thrown away so the client's writes never block. A read of zero bytes,
// or an error, means the client closed.
void FakeNewsServer::hold(int fd, int ms)
{
    char buf[16384];
    for (int waited = 0; waited < ms && !m_stop.load(); waited += kStopCheckMs) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, kStopCheckMs) > 0 && ::read(fd, buf, sizeof buf) <= 0)
            return;
    }
}

void FakeNewsServer::runScript(int fd, const QList<NewsTurn> &turns, NewsEnding ending)
{
    // m_sent and m_pending belong to the server object, not to the connection, so each session
    // starts by clearing them.
    m_sent = 0;
    m_pending.clear();
    m_pendingAt = 0;
    QByteArray line;
    for (const NewsTurn &turn : turns) {
        // A turn with an empty expect replies without reading. A mismatch, timeout or failed reply
        // ends the session before the ending is applied.
        if (!turn.expect.isEmpty() && (!readLine(fd, line, kClientWaitMs) || line != turn.expect))
            return;
        if (!reply(fd, turn.reply))
            return;
    }
    switch (ending) {
    case NewsEnding::Quit:
        // Lines other than QUIT are read and ignored; a timeout or a close also ends the wait.
        while (readLine(fd, line, kClientWaitMs) && line != "QUIT") {
        }
        return;
    case NewsEnding::Drop:
        // The caller closes the socket right after this return.
        return;
    case NewsEnding::Silent:
        hold(fd, kClientWaitMs);
        return;
    case NewsEnding::Endless: {
        // Bounded all the same: 64 MiB, or until the client hangs up.
        const QByteArray chunk(64 * 1024, 'x');
        // Each chunk goes through reply, so latency, drop and stall apply to the endless data as
        // well.
        for (int i = 0; i < 1024; ++i) {
            if (!reply(fd, chunk))
                return;
        }
        return;
    }
    }
}

QByteArray FakeNewsServer::overviewRange(const QByteArray &command) const
{
    const QList<QByteArray> words = command.trimmed().split(' ');
    const QList<QByteArray> range = words.value(1).split('-');
    const qint64 first = range.value(0).toLongLong();
    const qint64 last = range.size() > 1 && !range.value(1).isEmpty() ? range.value(1).toLongLong() : m_content.articles;
    if (words.size() < 2 || (first <= 1 && last >= m_content.articles))
        return m_content.overview;
    QByteArray part;
    for (qsizetype at = 0; at < m_content.overview.size();) {
        qsizetype end = m_content.overview.indexOf('\n', at);
        end = end < 0 ? m_content.overview.size() : end + 1;
        const qsizetype tab = m_content.overview.indexOf('\t', at);
        // The article number is the text before the line's first tab.
        const qint64 number = m_content.overview.mid(at, (tab < 0 ? end : tab) - at).toLongLong();
        if (number >= first && number <= last)
            part += m_content.overview.mid(at, end - at);
        at = end;
    }
    return part;
}

// Sends the greeting, then answers one command per line, matched case-insensitively, until QUIT, a
// read failure or a reply the knobs cut. An overview answer is three replies, so latency applies
// three times and m_sent counts all three.
void FakeNewsServer::runStream(int fd)
{
    m_sent = 0;
    m_pending.clear();
    m_pendingAt = 0;
    if (!reply(fd, "200 fake news server ready\r\n"))
        return;
    const QByteArray count = QByteArray::number(m_content.articles);
    QByteArray line;
    while (readLine(fd, line, kClientWaitMs)) {
        const QByteArray upper = line.trimmed().toUpper();
        bool open = true;
        if (upper == "QUIT") {
            // The result is not checked, since the session ends here either way.
            reply(fd, "205 bye\r\n");
            return;
        }
        if (upper == "MODE READER") {
            open = reply(fd, "200 reader\r\n");
        } else if (upper.startsWith("GROUP ")) {
            // Echoes the group name from the client's line, with count as both the article count
            // and the high mark and 1 as the low mark.
            open = reply(fd, "211 " + count + " 1 " + count + ' ' + line.trimmed().mid(6) + "\r\n");
        } else if (upper.startsWith("XOVER") || upper.startsWith("OVER")) {
            open = reply(fd, "224 overview follows\r\n") && reply(fd, overviewRange(line)) && reply(fd, ".\r\n");
        } else if (upper == "POST") {
            open = reply(fd, "340 send article\r\n");
            // The article's lines are taken without being kept.
            while (open && readLine(fd, line, kClientWaitMs) && line != ".") {
            }
            open = open && reply(fd, "240 article posted ok\r\n");
        } else {
            open = reply(fd, "500 what\r\n");
        }
        if (!open)
            return;
    }
}

} // namespace vantor::test
