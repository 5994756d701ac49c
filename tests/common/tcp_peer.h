#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <functional>
#include <thread>

namespace vantor::test {

// A one-connection TCP peer on loopback that runs a behaviour on the accepted
// socket, then closes it. Used as a fake server beneath the real transport
// (and beneath vantor-cli, a process of its own).
class TcpPeer {
public:
    // acceptMs: how long it waits for the client to connect.
    explicit TcpPeer(std::function<void(int)> behaviour, int acceptMs = 5000);
    ~TcpPeer();
    TcpPeer(const TcpPeer &) = delete;
    TcpPeer &operator=(const TcpPeer &) = delete;
    QString port() const { return QString::number(m_port); }

    static void send(int fd, const QByteArray &data);
    // Reads until the peer closes (or the time runs out).
    static void drain(int fd, int ms);
    // One line from the client without its CR LF; false when none came in ms.
    static bool readLine(int fd, QByteArray &line, int ms);

private:
    int m_listen = -1;
    quint16 m_port = 0;
    std::thread m_thread;
};

// A news server's side of one session, step by step: wait for the client's
// line (when `expect` is set) and answer with `reply` (lines with CR LF, sent
// as they are). A client line other than the one expected ends the session.
struct NewsTurn {
    QByteArray expect;
    QByteArray reply;
};
// How the session ends after the last turn.
enum class NewsEnding {
    Quit,     // waits for QUIT, then closes
    Drop,     // closes at once, in the middle of whatever was going on
    Silent,   // says nothing more until the client gives up
    Endless,  // sends one line without end until the client stops reading
};
std::function<void(int)> NewsSession(QList<NewsTurn> turns, NewsEnding ending);

} // namespace vantor::test
