#pragma once

#include <QByteArray>
#include <QString>
#include <functional>
#include <thread>

namespace vantor::test {

// A one-connection TCP peer on loopback that runs a behaviour on the accepted
// socket, then closes it: for tests of the socket itself. A news server's
// dialogue is FakeNewsServer's (fake_news_server.h).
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

} // namespace vantor::test
