#pragma once

#include <QByteArray>
#include <QList>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace vantor::test {

// A news server's side of one session, step by step: wait for the client's
// line (when `expect` is set) and answer with `reply` (lines with CR LF, sent
// as they are). A client line other than the one expected ends the session.
struct NewsTurn {
    QByteArray expect;
    QByteArray reply;
};
// How a scripted session ends after the last turn.
enum class NewsEnding {
    Quit,    // waits for QUIT, then closes
    Drop,    // closes at once, in the middle of whatever was going on
    Silent,  // says nothing more until the client gives up
    Endless, // sends one line without end until the client stops reading
};

// What a streaming server holds: one group of `articles` articles numbered
// from 1, whose overview (lines with CR LF, without the closing dot) goes
// out as fast as the client takes it; a range asks for the lines in it.
struct NewsContent {
    QByteArray group = "alt.test";
    qint64 articles = 0;
    QByteArray overview;
};

// Faults and delays, on top of either mode.
struct NewsKnobs {
    int latencyMs = 0;     // before each reply
    qint64 dropAfter = -1; // close the connection after this many bytes of replies (-1: never)
    qint64 stallAfter = -1; // say nothing more after this many bytes, holding the connection open (-1: never)
};

// A news server on loopback for the unit tests and the benchmarks, beneath
// the real transport (and beneath vantor-cli, a process of its own).
//   script mode: one connection follows the turns, then the ending;
//   stream mode: connection after connection is answered like a reader
//     server (MODE READER, GROUP, XOVER/OVER, POST, QUIT) from the content.
// The destructor ends whatever still runs.
class FakeNewsServer {
public:
    // acceptMs: how long the script waits for its connection.
    FakeNewsServer(QList<NewsTurn> turns, NewsEnding ending, NewsKnobs knobs = {}, int acceptMs = 60000);
    explicit FakeNewsServer(NewsContent content, NewsKnobs knobs = {});
    ~FakeNewsServer();
    FakeNewsServer(const FakeNewsServer &) = delete;
    FakeNewsServer &operator=(const FakeNewsServer &) = delete;

    int port() const { return m_port; }
    // Connections accepted so far.
    int connections() const { return m_connections.load(); }

    // Simple overview lines for articles first..last ("Subject N", one
    // poster, message IDs <N@example>), CR LF after each.
    static QByteArray Overview(qint64 first, qint64 last);

private:
    void listenOnLoopback();
    void runScript(int fd, const QList<NewsTurn> &turns, NewsEnding ending);
    void runStream(int fd);
    // The overview lines an XOVER/OVER command asks for ("XOVER 5-9",
    // "XOVER 5-", or all).
    QByteArray overviewRange(const QByteArray &command) const;
    // Replies go out through here: latency first, then the drop and stall
    // knobs. False once the connection is to end.
    bool reply(int fd, const QByteArray &data);
    bool sendAll(int fd, const char *data, qint64 size);
    bool readLine(int fd, QByteArray &line, int ms);
    // Holds the connection open, reading, until the client closes or the
    // server is destroyed.
    void hold(int fd, int ms);
    bool pause(int ms);

    NewsContent m_content;
    NewsKnobs m_knobs;
    int m_listen = -1;
    int m_port = 0;
    qint64 m_sent = 0; // reply bytes on the current connection
    QByteArray m_pending; // client bytes; those before m_pendingAt are taken
    qsizetype m_pendingAt = 0;
    std::atomic<int> m_connections{0};
    std::atomic<bool> m_stop{false};
    std::mutex m_lock;
    std::condition_variable m_wake;
    std::thread m_thread;
};

} // namespace vantor::test
