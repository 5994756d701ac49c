/*
 * Tests TTcpLineSocket against a TcpPeer, a local server on a loopback port that runs the given
 * function on the accepted connection's descriptor. Each test connects the socket to that port,
 * lets the peer send or drain bytes, and checks what ReadLine returns: a line, a time-out, a close
 * or a line that is too long. Other tests cover aborting a blocked read from a second thread,
 * sending raw bytes, and connects that fail with a reason left in LastError.
 */
#include "nntp/line_socket.h"

#include "tcp_peer.h"

#include <QElapsedTimer>
#include <QThread>
#include <arpa/inet.h>
#include <functional>
#include <future>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace vantor::test {
namespace {

TEST(LineSocket, ReadsLinesAcrossPacketsUntilTheServerCloses)
{
    TcpPeer peer([](int fd) {
        // A full line plus the first two bytes of the next, so "ab" waits in the client's buffer
        // until "c\r\n" arrives after the client's request.
        TcpPeer::send(fd, "200 hi\r\nab");
        // The rest of the line only after the client asks: it has read the
        // start of that line and must wait for its end.
        QByteArray ask;
        if (!TcpPeer::readLine(fd, ask, 5000))
            return;
        // "bare\n" checks that a lone LF also ends a line; the CRLF after it must come out as an
        // empty line.
        TcpPeer::send(fd, "c\r\nbare\n\r\n");
        QByteArray many;
        // 5000 short lines sent in one go span many socket reads, so lines get split across buffer
        // refills.
        for (int i = 0; i < 5000; ++i)
            many += "line " + QByteArray::number(i) + "\r\n";
        TcpPeer::send(fd, many + "tail without end");
    });
    TTcpLineSocket socket;
    socket.SetTimeouts(2000);
    ASSERT_TRUE(socket.Connect(QStringLiteral("127.0.0.1"), peer.port())) << socket.LastError().toStdString();
    QByteArray line;
    ASSERT_EQ(socket.ReadLine(2000, line), TLineSocket::ReadResult::Line);
    EXPECT_EQ(line, "200 hi");
    // The peer's readLine blocks on this request, and only then sends the rest of the "abc" line.
    ASSERT_TRUE(socket.SendRaw("MORE\r\n"));
    ASSERT_EQ(socket.ReadLine(2000, line), TLineSocket::ReadResult::Line);
    EXPECT_EQ(line, "abc");
    ASSERT_EQ(socket.ReadLine(2000, line), TLineSocket::ReadResult::Line);
    EXPECT_EQ(line, "bare");
    ASSERT_EQ(socket.ReadLine(2000, line), TLineSocket::ReadResult::Line);
    EXPECT_EQ(line, "");
    for (int i = 0; i < 5000; ++i) {
        ASSERT_EQ(socket.ReadLine(2000, line), TLineSocket::ReadResult::Line);
        ASSERT_EQ(line, "line " + QByteArray::number(i));
    }
    // The unfinished last line is never handed out as a line.
    EXPECT_EQ(socket.ReadLine(2000, line), TLineSocket::ReadResult::Closed);
}

TEST(LineSocket, QuietServerTimesOut)
{
    TcpPeer peer([](int fd) { TcpPeer::drain(fd, 3000); });
    TTcpLineSocket socket;
    socket.SetTimeouts(300);
    ASSERT_TRUE(socket.Connect(QStringLiteral("127.0.0.1"), peer.port()));
    QElapsedTimer timer;
    timer.start();
    QByteArray line;
    EXPECT_EQ(socket.ReadLine(300, line), TLineSocket::ReadResult::Timeout);
    // At least 250 of the 300 ms, allowing for timer slack; the upper bound stays far below the
    // peer's 3000 ms drain.
    EXPECT_GE(timer.elapsed(), 250);
    EXPECT_LT(timer.elapsed(), 2500);
    // A time-out of 0 only looks.
    timer.restart();
    EXPECT_EQ(socket.ReadLine(0, line), TLineSocket::ReadResult::Timeout);
    EXPECT_LT(timer.elapsed(), 200);
    socket.Close();
}

TEST(LineSocket, EndlessLineIsCutOff)
{
    TcpPeer peer([](int fd) {
        // 64 chunks of 64 KiB with no line end at all; the peer then keeps the connection open, so
        // the read has to end on the length limit.
        const QByteArray chunk(64 * 1024, 'x');
        for (int i = 0; i < 64; ++i) // 4 MiB, no line end
            TcpPeer::send(fd, chunk);
        TcpPeer::drain(fd, 2000);
    });
    TTcpLineSocket socket;
    socket.SetTimeouts(2000);
    ASSERT_TRUE(socket.Connect(QStringLiteral("127.0.0.1"), peer.port()));
    QByteArray line;
    EXPECT_EQ(socket.ReadLine(2000, line), TLineSocket::ReadResult::TooLong);
    // A line that is cut off is not handed out in part.
    EXPECT_TRUE(line.isEmpty());
    socket.Close();
}

TEST(LineSocket, AbortFromAnotherThreadEndsABlockedRead)
{
    // The peer hears the client's last line just before its read starts.
    std::promise<void> heard;
    TcpPeer peer([&heard](int fd) {
        QByteArray line;
        if (TcpPeer::readLine(fd, line, 5000))
            heard.set_value();
        TcpPeer::drain(fd, 5000);
    });
    TTcpLineSocket socket;
    socket.SetTimeouts(10000);
    ASSERT_TRUE(socket.Connect(QStringLiteral("127.0.0.1"), peer.port()));
    // The thread calls Abort only once the peer has heard GROUP, which is just before the main
    // thread enters its ReadLine.
    std::thread aborter([&socket, said = heard.get_future()] {
        said.wait();
        socket.Abort();
    });
    ASSERT_TRUE(socket.SendRaw("GROUP a.b\r\n"));
    QElapsedTimer timer;
    timer.start();
    QByteArray line;
    EXPECT_EQ(socket.ReadLine(10000, line), TLineSocket::ReadResult::Closed);
    // Far below the 10000 ms time-out, so the read was ended by Abort and not by the clock.
    EXPECT_LT(timer.elapsed(), 2000);
    aborter.join();
    // After Abort, sending fails as well.
    EXPECT_FALSE(socket.SendRaw("QUIT\r\n"));
    socket.Close();
}

TEST(LineSocket, SendsRawBytes)
{
    QByteArray received;
    {
        TcpPeer peer([&received](int fd) {
            char buf[256];
            ssize_t n;
            while ((n = ::read(fd, buf, sizeof buf)) > 0) {
                received.append(buf, n);
                if (received.endsWith("QUIT\r\n"))
                    break;
            }
        });
        TTcpLineSocket socket;
        socket.SetTimeouts(2000);
        ASSERT_TRUE(socket.Connect(QStringLiteral("127.0.0.1"), peer.port()));
        EXPECT_TRUE(socket.SendRaw("group a.b\r\n"));
        EXPECT_TRUE(socket.SendRaw("QUIT\r\n"));
        socket.Close();
    }
    EXPECT_EQ(received, "group a.b\r\nQUIT\r\n");
}

TEST(LineSocket, FailedConnectsReportWhy)
{
    int port = 0;
    {
        TcpPeer closed([](int) {});
        // Kept so the port can be tried again once the peer is gone and nothing listens on it.
        port = closed.port().toInt();
        // Connect once so the peer thread ends, then the port is free again.
        TTcpLineSocket s;
        s.SetTimeouts(1000);
        s.Connect(QStringLiteral("127.0.0.1"), closed.port());
    }
    TTcpLineSocket socket;
    socket.SetTimeouts(2000);
    // Nothing listens on the freed port any more, so Connect fails and leaves a reason in
    // LastError.
    EXPECT_FALSE(socket.Connect(QStringLiteral("127.0.0.1"), QString::number(port)));
    EXPECT_FALSE(socket.LastError().isEmpty());
    // A port that is not a number fails too.
    EXPECT_FALSE(socket.Connect(QStringLiteral("127.0.0.1"), QStringLiteral("notaport")));

    // TLS against a server that speaks plain text: the handshake fails.
    TcpPeer plain([](int fd) {
        TcpPeer::send(fd, "200 plain text server\r\n");
        TcpPeer::drain(fd, 2000);
    });
    TTcpLineSocket secure;
    secure.SetTimeouts(2000);
    // Set before Connect, so the TLS handshake runs against the plain text greeting and fails.
    secure.SetSecure(true);
    EXPECT_FALSE(secure.Connect(QStringLiteral("127.0.0.1"), plain.port()));
    EXPECT_FALSE(secure.LastError().isEmpty());
}

} // namespace
} // namespace vantor::test
