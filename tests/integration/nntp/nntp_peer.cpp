/*
 * Talks to the test news server described by the peers.env settings. Load reads its host, ports,
 * login and CA file through PeerSetting, while reachable and NntpPeerProblem decide whether a test
 * can use it. ServerLastArticle and PostArticle run short raw NNTP sessions over TTcpLineSocket.
 * Each session opens with openReader (connect, greeting, MODE READER) and sends commands through
 * command, which throws std::runtime_error on an unexpected reply code; it ends with QUIT.
 * PostArticle takes the group's last article number before posting, then polls GROUP until that
 * number grows.
 */
#include "nntp_peer.h"

#include "nntp/line_socket.h"
#include "nntp/nntp_session.h"
#include "test_support.h"

#include <QThread>
#include <QUuid>
#include <stdexcept>

namespace vantor::test {

NntpPeer NntpPeer::Load()
{
    NntpPeer p;
    p.host = PeerSetting("VANTOR_NNTP_HOST");
    p.tlsHost = PeerSetting("VANTOR_NNTP_TLS_HOST");
    // Ports go through toInt, so a missing or non-numeric setting becomes 0, which NntpPeerProblem
    // reports as no peer.
    p.port = PeerSetting("VANTOR_NNTP_PORT").toInt();
    p.authPort = PeerSetting("VANTOR_NNTP_AUTH_PORT").toInt();
    p.tlsPort = PeerSetting("VANTOR_NNTP_TLS_PORT").toInt();
    p.user = PeerSetting("VANTOR_NNTP_USER");
    p.password = PeerSetting("VANTOR_NNTP_PASSWORD");
    p.caFile = PeerSetting("VANTOR_NNTP_CA_FILE");
    return p;
}

bool NntpPeer::reachable() const
{
    TTcpLineSocket socket;
    socket.SetTimeouts(3000);
    if (!socket.Connect(host, QString::number(port)))
        return false;
    QByteArray line;
    // Only a line starting with "20" counts, e.g. a 200 or 201 greeting; any other read result or
    // reply makes the peer unreachable.
    const bool ok = socket.ReadLine(3000, line) == TLineSocket::ReadResult::Line && line.startsWith("20");
    // QUIT is sent without waiting for its reply, and the socket is closed straight after.
    socket.SendRaw("QUIT\r\n");
    socket.Close();
    return ok;
}

QString NntpPeerProblem(const NntpPeer &peer)
{
    // The settings are checked first, so an unconfigured peer is reported without any connect
    // attempt.
    if (peer.host.isEmpty() || peer.port == 0)
        return QStringLiteral("no peers.env (run scripts/test-peers.sh start)");
    if (!peer.reachable())
        return QStringLiteral("%1:%2 does not answer").arg(peer.host).arg(peer.port);
    return QString();
}

namespace {

// Sends one command and reads one reply line within 5 seconds, throwing when the code differs from
// expected; e.g. "GROUP x" answered "411 no such group" throws "GROUP x -> 411 no such group".
QByteArray command(TLineSocket &socket, const QByteArray &line, int expected)
{
    SendCommand(socket, line);
    QByteArray reply = ReadServerLine(socket, 5000);
    if (ServerCode(reply) != expected)
        throw std::runtime_error((line + " -> " + reply).toStdString());
    return reply;
}

void openReader(TLineSocket &socket, const NntpPeer &peer)
{
    socket.SetTimeouts(5000);
    if (!socket.Connect(peer.host, QString::number(peer.port)))
        throw std::runtime_error(socket.LastError().toStdString());
    // The greeting line is read and dropped; its code is not checked here.
    ReadServerLine(socket, 5000);
    command(socket, "MODE READER", 200);
}

} // namespace

qint64 ServerLastArticle(const NntpPeer &peer, const QString &group)
{
    TTcpLineSocket socket;
    openReader(socket, peer);
    // 211 is GROUP's success reply; the last field SplitGroupReply gives is the group's highest
    // article number.
    const QByteArray reply = command(socket, "GROUP " + group.toUtf8(), 211);
    socket.SendRaw("QUIT\r\n");
    socket.Close();
    return SplitGroupReply(reply).last;
}

qint64 PostArticle(const NntpPeer &peer, const QString &group, const QByteArray &subject,
                   const QList<QByteArray> &bodyLines)
{
    // Taken before posting, so the poll below can tell when the new article has been numbered.
    const qint64 before = ServerLastArticle(peer, group);
    TTcpLineSocket socket;
    openReader(socket, peer);
    command(socket, "POST", 340);
    // The empty line ends the headers; a fresh UUID in the Message-ID makes every post distinct.
    QByteArray article = "From: Tester <tester@vantor.test>\r\nNewsgroups: " + group.toUtf8() + "\r\nSubject: " + subject +
                         "\r\nMessage-ID: <" + QUuid::createUuid().toString(QUuid::WithoutBraces).toUtf8() +
                         "@vantor.test>\r\n\r\n";
    for (const QByteArray &line : bodyLines)
        article += (line.startsWith('.') ? "." + line : line) + "\r\n";
    article += ".\r\n";
    if (!socket.SendRaw(article))
        throw std::runtime_error("post failed");
    const QByteArray reply = ReadServerLine(socket, 5000);
    // 240 means the article was taken; any other reply, such as a refusal, throws with that reply.
    if (ServerCode(reply) != 240)
        throw std::runtime_error(("POST -> " + reply).toStdString());
    socket.SendRaw("QUIT\r\n");
    socket.Close();
    // Polls up to 100 times with 50 ms pauses, plus each GROUP session's own time. It returns the
    // first last number above before, which is the posted article's only when no other post
    // arrived meanwhile.
    for (int i = 0; i < 100; ++i) {
        const qint64 last = ServerLastArticle(peer, group);
        if (last > before)
            return last;
        QThread::msleep(50);
    }
    throw std::runtime_error("the posted article did not show up");
}

} // namespace vantor::test
