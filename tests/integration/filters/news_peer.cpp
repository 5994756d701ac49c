/*
 * Helpers that talk plain NNTP to the test news server over a line socket. `open` connects, reads
 * the greeting and switches to reader mode, `command` sends one line and insists on one reply
 * code, and `close` sends QUIT and shuts the socket. `Post` records the group's last article
 * number, posts the article, then polls `LastArticle` until that number grows. Failures throw
 * `std::runtime_error`, except in `Problem`, which returns the reason as text instead.
 */
#include "news_peer.h"

#include "nntp/line_socket.h"
#include "nntp/nntp_session.h"
#include "test_support.h"

#include <QThread>
#include <stdexcept>

namespace vantor::test {

namespace {

// Any reply code other than `expected` throws with "line -> reply" as the message. The reply is
// returned so callers can parse it, as `LastArticle` does with the 211 line of GROUP.
QByteArray command(TLineSocket &socket, const QByteArray &line, int expected)
{
    SendCommand(socket, line);
    const QByteArray reply = ReadServerLine(socket, 10000);
    if (ServerCode(reply) != expected)
        throw std::runtime_error((line + " -> " + reply).toStdString());
    return reply;
}

void open(TLineSocket &socket, const NewsPeer &peer)
{
    socket.SetTimeouts(10000);
    if (!socket.Connect(peer.host, QString::number(peer.port)))
        throw std::runtime_error(socket.LastError().toStdString());
    // The greeting's code is not checked here; only MODE READER must answer 200.
    ReadServerLine(socket, 10000);
    command(socket, "MODE READER", 200);
}

void close(TLineSocket &socket)
{
    socket.SendRaw("QUIT\r\n");
    socket.Close();
}

} // namespace

NewsPeer NewsPeer::Load()
{
    NewsPeer peer;
    peer.host = PeerSetting("VANTOR_NNTP_HOST");
    peer.port = PeerSetting("VANTOR_NNTP_PORT").toInt();
    return peer;
}

QString NewsPeer::Problem() const
{
    // An empty host, or a port that `toInt` turned into 0, means `Load` found no settings.
    if (host.isEmpty() || port == 0)
        return QStringLiteral("no peers.env (run scripts/test-peers.sh start)");
    TTcpLineSocket socket;
    socket.SetTimeouts(3000);
    if (!socket.Connect(host, QString::number(port)))
        return QStringLiteral("%1:%2 does not answer").arg(host).arg(port);
    QByteArray line;
    // Any line starting with "20" counts as a welcome, e.g. 200 or 201.
    const bool ok = socket.ReadLine(3000, line) == TLineSocket::ReadResult::Line && line.startsWith("20");
    close(socket);
    return ok ? QString() : QStringLiteral("%1:%2 gives no welcome").arg(host).arg(port);
}

qint64 LastArticle(const NewsPeer &peer, const QString &group)
{
    TTcpLineSocket socket;
    open(socket, peer);
    const QByteArray reply = command(socket, "GROUP " + group.toUtf8(), 211);
    close(socket);
    return SplitGroupReply(reply).last;
}

qint64 Post(const NewsPeer &peer, const PostedArticle &a)
{
    // Read before posting, so that the wait below can tell that a new article has arrived.
    const qint64 before = LastArticle(peer, a.group);
    TTcpLineSocket socket;
    open(socket, peer);
    command(socket, "POST", 340);
    QByteArray text = "From: " + a.from + "\r\nNewsgroups: " + a.group.toUtf8() + "\r\nSubject: " + a.subject
                      + "\r\nMessage-ID: " + a.messageId + "\r\n";
    if (!a.references.isEmpty())
        text += "References: " + a.references + "\r\n";
    text += "\r\n";
    for (const QByteArray &line : a.body)
        text += (line.startsWith('.') ? "." + line : line) + "\r\n";
    text += ".\r\n";
    if (!socket.SendRaw(text))
        throw std::runtime_error("POST: the article was not sent");
    const QByteArray reply = ReadServerLine(socket, 10000);
    if (ServerCode(reply) != 240)
        throw std::runtime_error(("POST -> " + reply).toStdString());
    close(socket);
    // Polls at most 200 times, 50 ms apart, so it gives up after about 10 seconds.
    for (int i = 0; i < 200; ++i) {
        const qint64 last = LastArticle(peer, a.group);
        if (last > before)
            return last;
        QThread::msleep(50);
    }
    throw std::runtime_error("the posted article did not show up");
}

} // namespace vantor::test
