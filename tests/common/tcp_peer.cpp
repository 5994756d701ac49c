/*
 * Listens on a kernel-chosen loopback port in the constructor and serves at most one connection on
 * a background thread. The accepted socket is handed to the behaviour and closed afterwards. The
 * static helpers work on that raw descriptor from inside the behaviour.
 */
#include "tcp_peer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace vantor::test {

TcpPeer::TcpPeer(std::function<void(int)> behaviour, int acceptMs)
{
    m_listen = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(m_listen, reinterpret_cast<sockaddr *>(&addr), sizeof addr);
    ::listen(m_listen, 1);
    socklen_t len = sizeof addr;
    ::getsockname(m_listen, reinterpret_cast<sockaddr *>(&addr), &len);
    m_port = ntohs(addr.sin_port);
    m_thread = std::thread([this, behaviour, acceptMs] {
        // A test that never connects must not hang the peer.
        pollfd p{m_listen, POLLIN, 0};
        // A single poll of acceptMs; on timeout or error the thread ends without accepting.
        if (::poll(&p, 1, acceptMs) <= 0)
            return;
        const int fd = ::accept(m_listen, nullptr, nullptr);
        if (fd >= 0) {
            behaviour(fd);
            ::close(fd);
        }
    });
}

TcpPeer::~TcpPeer()
{
    // join waits until the behaviour returns, because nothing here tells the thread to stop.
    m_thread.join();
    ::close(m_listen);
}

void TcpPeer::send(int fd, const QByteArray &data)
{
    (void)!::send(fd, data.constData(), size_t(data.size()), MSG_NOSIGNAL);
}

void TcpPeer::drain(int fd, int ms)
{
    // SO_RCVTIMEO bounds each read, not the whole drain; ms=1500 gives tv {1, 500000}.
    timeval tv{ms / 1000, (ms % 1000) * 1000};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    char buf[4096];
    while (::read(fd, buf, sizeof buf) > 0) {
    }
}

// Reads one byte at a time so nothing after the newline is consumed. ms bounds the wait for each
// byte, not for the whole line.
bool TcpPeer::readLine(int fd, QByteArray &line, int ms)
{
    line.clear();
    for (;;) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, ms) <= 0)
            return false;
        char c = 0;
        if (::read(fd, &c, 1) != 1)
            return false;
        if (c == '\n') {
            if (line.endsWith('\r'))
                line.chop(1);
            return true;
        }
        line += c;
    }
}

} // namespace vantor::test
