/*
 * Helpers that talk to the real test news server on its plain port through TTcpLineSocket: loading
 * its description, probing it, reading a group's last article number and posting articles. Each
 * helper opens its own connection, checks each reply code, throws std::runtime_error on a
 * mismatch, and sends QUIT before closing. Post calls LastArticle before and after posting to
 * learn the new article's number.
 */
#include "news_peer.h"

#include "nntp/line_socket.h"
#include "nntp/nntp_session.h"
#include "test_support.h"

#include <QUuid>
#include <stdexcept>

namespace vantor::test {

namespace {

// Timeout for connecting and for each server reply line.
constexpr int kReplyMs = 10000;

// Returns the reply only when its status code matches; otherwise the exception text carries both
// the command and the reply.
QByteArray command(TLineSocket &socket, const QByteArray &line, int expected)
{
    SendCommand(socket, line);
    const QByteArray reply = ReadServerLine(socket, kReplyMs);
    if (ServerCode(reply) != expected)
        throw std::runtime_error((line + " -> " + reply).toStdString());
    return reply;
}

// The greeting is read but not checked here; MODE READER must then answer 200.
void open(TLineSocket &socket, const NewsPeer &peer)
{
    socket.SetTimeouts(kReplyMs);
    if (!socket.Connect(peer.host, QString::number(peer.port)))
        throw std::runtime_error(socket.LastError().toStdString());
    ReadServerLine(socket, kReplyMs);
    command(socket, "MODE READER", 200);
}

// QUIT is sent without waiting for the server's reply.
void close(TLineSocket &socket)
{
    socket.SendRaw("QUIT\r\n");
    socket.Close();
}

} // namespace

NewsPeer NewsPeer::Load()
{
    NewsPeer p;
    p.host = PeerSetting("VANTOR_NNTP_HOST");
    p.tlsHost = PeerSetting("VANTOR_NNTP_TLS_HOST");
    p.port = PeerSetting("VANTOR_NNTP_PORT").toInt();
    p.authPort = PeerSetting("VANTOR_NNTP_AUTH_PORT").toInt();
    p.tlsPort = PeerSetting("VANTOR_NNTP_TLS_PORT").toInt();
    p.user = PeerSetting("VANTOR_NNTP_USER");
    p.password = PeerSetting("VANTOR_NNTP_PASSWORD");
    p.caFile = PeerSetting("VANTOR_NNTP_CA_FILE");
    return p;
}

// Uses five seconds for connecting and for the first line. Any ReadLine result other than a full
// line counts as no answer.
bool Answers(const QString &host, int port, const QByteArray &greeting)
{
    TTcpLineSocket socket;
    socket.SetTimeouts(5000);
    if (!socket.Connect(host, QString::number(port)))
        return false;
    QByteArray line;
    const bool ok = socket.ReadLine(5000, line) == TLineSocket::ReadResult::Line && line.startsWith(greeting);
    close(socket);
    return ok;
}

QString NewsPeer::Problem() const
{
    if (host.isEmpty() || port == 0)
        return QStringLiteral("no news server in peers.env (run scripts/test-peers.sh start)");
    // Any greeting whose code starts with 20, such as 200 or 201, counts as an answer.
    if (!Answers(host, port, "20"))
        return QStringLiteral("%1:%2 does not answer").arg(host).arg(port);
    return QString();
}

qint64 LastArticle(const NewsPeer &peer, const QString &group)
{
    TTcpLineSocket socket;
    open(socket, peer);
    const QByteArray reply = command(socket, "GROUP " + group.toUtf8(), 211);
    close(socket);
    return SplitGroupReply(reply).last;
}

// The group's last number is taken first so the wait below can tell when the new article has
// arrived.
qint64 Post(const NewsPeer &peer, const PostedArticle &a)
{
    const qint64 before = LastArticle(peer, a.group);
    const QByteArray messageId = a.messageId.isEmpty()
                                     ? "<" + QUuid::createUuid().toString(QUuid::WithoutBraces).toUtf8() + "@vantor.test>"
                                     : a.messageId;
    TTcpLineSocket socket;
    open(socket, peer);
    command(socket, "POST", 340);
    QByteArray text = "From: " + a.from + "\r\nNewsgroups: " + a.group.toUtf8() + "\r\nSubject: " + a.subject
                      + "\r\nMessage-ID: " + messageId + "\r\n";
    if (!a.references.isEmpty())
        text += "References: " + a.references + "\r\n";
    text += "\r\n";
    for (const QByteArray &line : a.body)
        text += (line.startsWith('.') ? "." + line : line) + "\r\n";
    text += ".\r\n";
    if (!socket.SendRaw(text))
        throw std::runtime_error("POST: the article was not sent");
    const QByteArray reply = ReadServerLine(socket, kReplyMs);
    if (ServerCode(reply) != 240)
        throw std::runtime_error(("POST -> " + reply).toStdString());
    close(socket);
    // last is updated inside the condition, so after the wait it holds the first number seen above
    // before.
    qint64 last = before;
    // The server writes its overview as articles arrive, a moment after 240.
    if (!WaitUntil([&] { return (last = LastArticle(peer, a.group)) > before; }))
        throw std::runtime_error("the posted article did not show up");
    return last;
}

// from, references and messageId keep their defaults, so the article gets a generated message ID.
qint64 Post(const NewsPeer &peer, const QString &group, const QByteArray &subject, const QList<QByteArray> &body)
{
    PostedArticle a;
    a.group = group;
    a.subject = subject;
    a.body = body;
    return Post(peer, a);
}

} // namespace vantor::test
