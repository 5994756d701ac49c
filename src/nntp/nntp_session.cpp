/*
 * Runs the line-level NNTP dialogue over a TLineSocket: connecting, sending commands, reading
 * status lines, answering a server's login request and parsing GROUP replies. The reading helpers
 * throw on a failed read or a malformed code, and the GetServerReturn functions and
 * AuthenticateSession turn any such throw into code 0. AuthenticateSession answers a login request
 * (480 or 450) and then repeats the interrupted command, so the caller sees the code of the real
 * reply. Log lines go to the debug log and also to a sink when one is set, through shared state
 * guarded by a mutex.
 */
#include "nntp/nntp_session.h"

#include "base/log.h"
#include "model/servers.h"
#include "nntp/presented_certificates.h"
#include "nntp/trusted_certificates.h"

#include <QMutex>
#include <QMutexLocker>
#include <atomic>

namespace vantor {

namespace {

// The sink is called and replaced only under this lock, so SetNntpLogSink cannot swap it during a
// call.
QMutex g_sinkLock;
NntpLogSink g_sink;
// Mirrors whether g_sink is set, so logging without a sink takes no lock.
std::atomic<bool> g_hasSink{false};

const QByteArray kCrLf = QByteArrayLiteral("\r\n");

} // namespace

TAccountParams TAccountParams::From(const TServer &server)
{
    TAccountParams p;
    p.id = server.ID();
    p.host = server.NNTP();
    p.displayName = server.DisplayName();
    p.port = server.NNTPPort();
    p.timeoutMs = server.TimeoutMs();
    p.secure = server.Secure();
    p.login = server.NNTPLogin();
    p.user = server.NNTPUsername();
    p.password = server.NNTPPassword();
    p.trusted = AccountTrustedCertificates(server.ID());
    return p;
}

void NntpLog(const QString &text)
{
    WriteLog(text);
    if (g_hasSink.load(std::memory_order_relaxed)) {
        QMutexLocker lock(&g_sinkLock);
        // Checked again under the lock, because the sink may have been removed after the unlocked
        // flag check.
        if (g_sink)
            g_sink(text);
    }
}

bool NntpLogActive()
{
    return g_hasSink.load(std::memory_order_relaxed) || IsDebugMode();
}

void SetNntpLogSink(NntpLogSink sink)
{
    QMutexLocker lock(&g_sinkLock);
    g_sink = std::move(sink);
    g_hasSink.store(bool(g_sink));
}

int ServerCode(const QByteArray &line)
{
    if (line.size() < 3)
        throw EConvertError(QStringLiteral("Reply too short: '%1'").arg(QString::fromLatin1(line)));
    int code = 0;
    // Example: "211 5 1 5 alt.test" gives 211, while "2x1 ..." throws with "2x1" in its text.
    for (int i = 0; i < 3; ++i) {
        const char c = line[i];
        if (c < '0' || c > '9')
            throw EConvertError(QStringLiteral("'%1' is not a valid integer value").arg(QString::fromLatin1(line.left(3))));
        code = code * 10 + (c - '0');
    }
    return code;
}

void SendCommand(TLineSocket &socket, const QByteArray &command)
{
    if (!socket.SendRaw(command + kCrLf))
        throw ESocketError(socket.LastError());
}

QByteArray ReadServerLine(TLineSocket &socket, int timeoutMs)
{
    socket.SetTimeouts(timeoutMs);
    QByteArray line;
    // Every result other than Line throws, Skipped included, so an over-long line is never handed
    // back.
    if (socket.ReadLine(timeoutMs, line) != TLineSocket::ReadResult::Line)
        throw ESocketError(socket.LastError());
    return line;
}

int ReadServerCode(TLineSocket &socket, int timeoutMs, QByteArray &line)
{
    try {
        line = ReadServerLine(socket, timeoutMs);
        return ServerCode(line);
    } catch (...) {
        return 0;
    }
}

int GetServerReturnLine(TLineSocket &socket, QByteArray &line, int timeoutMs, const QString &password,
                        const QString &user, const QByteArray &command)
{
    try {
        line = ReadServerLine(socket, timeoutMs);
        const int code = ServerCode(line);
        // After a login, line holds the reply to the repeated command, or the last reply of a
        // failed dialogue.
        if (code == 480 || code == 450)
            return AuthenticateSession(socket, command, code, timeoutMs, user, password, line);
        return code;
    } catch (...) {
        return 0;
    }
}

int GetServerReturn(TLineSocket &socket, int timeoutMs, const QByteArray &command, const QString &user,
                    const QString &password)
{
    try {
        const QByteArray reply = ReadServerLine(socket, timeoutMs);
        const int code = ServerCode(reply);
        if (code == 480 || code == 450) {
            QByteArray line;
            return AuthenticateSession(socket, command, code, timeoutMs, user, password, line);
        }
        return code;
    } catch (const std::exception &e) {
        NntpLog(QStringLiteral("GetServerReturn errored with exception ") + ExceptionText(e));
        return 0;
    } catch (...) {
        NntpLog(QStringLiteral("GetServerReturn errored with exception Exception : unknown"));
        return 0;
    }
}

int AuthenticateSession(TLineSocket &socket, const QByteArray &command, int code, int timeoutMs, const QString &user,
                        const QString &password, QByteArray &line)
{
    // Nothing here may reach a log: the lines carry the user name and password.
    try {
        int reply = 0;
        // For 450 it sends AUTHINFO SIMPLE, expects 350, sends the user and password on one line
        // and expects 250. For 480 it sends AUTHINFO USER and expects 381, then AUTHINFO PASS and
        // expects 281. Any other reply stops with 0.
        if (code == 450) {
            SendCommand(socket, QByteArrayLiteral("authinfo simple"));
            if (ReadServerCode(socket, timeoutMs, line) != 350)
                return 0;
            SendCommand(socket, user.toUtf8() + ' ' + password.toUtf8());
            reply = ReadServerCode(socket, timeoutMs, line);
            if (reply != 250)
                return 0;
        } else if (code == 480) {
            SendCommand(socket, QByteArrayLiteral("authinfo user ") + user.toUtf8());
            if (ReadServerCode(socket, timeoutMs, line) != 381)
                return 0;
            SendCommand(socket, QByteArrayLiteral("authinfo pass ") + password.toUtf8());
            reply = ReadServerCode(socket, timeoutMs, line);
            if (reply != 281)
                return 0;
        } else {
            return 0;
        }
        // Without a command to repeat, even a successful login returns 0; ForceServerLogin ignores
        // the result.
        if (command.isEmpty())
            return 0;
        SendCommand(socket, command);
        return ReadServerCode(socket, timeoutMs, line);
    } catch (...) {
        return 0;
    }
}

void ForceServerLogin(TLineSocket &socket, const QString &user, const QString &password, int timeoutMs)
{
    QByteArray line;
    AuthenticateSession(socket, QByteArray(), 480, timeoutMs, user, password, line);
}

void ConnectSession(TLineSocket &socket, const TAccountParams &account)
{
    socket.SetTimeouts(account.timeoutMs);
    socket.SetSecure(account.secure);
    socket.SetExtraCaCertificates(account.trusted);
    if (!socket.Connect(account.host, QString::number(account.port))) {
        // A certificate the handshake refused is recorded for the account before the throw, so the
        // user can inspect it.
        const QSslCertificate refused = socket.RefusedCertificate();
        if (!refused.isNull())
            NotePresentedCertificate(account.id, {refused, socket.LastError()});
        throw EConnectError(socket.LastError());
    }
    // Trusted now, or the server changed back: nothing left to decide.
    if (account.secure)
        ForgetPresentedCertificate(account.id);
}

void CloseSession(TLineSocket &socket)
{
    // The result of sending QUIT is ignored; the socket is closed either way.
    socket.SendRaw(QByteArrayLiteral("QUIT\r\n"));
    socket.Close();
}

TGroupReply SplitGroupReply(const QByteArray &line)
{
    QByteArray rest = line;
    // Skips the status code before the first blank. Example: "211 1234 3000 4233 misc.test" gives
    // 1234, 3000 and 4233. Each number must be followed by a blank, because a token with none is
    // empty and fails.
    const qsizetype first = rest.indexOf(' ');
    if (first < 0)
        throw EConvertError(QStringLiteral("Malformed group reply"));
    rest = rest.mid(first + 1);
    qint64 numbers[3] = {0, 0, 0};
    for (qint64 &n : numbers) {
        const qsizetype blank = rest.indexOf(' ');
        const QByteArray token = blank < 0 ? QByteArray() : rest.left(blank);
        bool ok = false;
        n = token.toLongLong(&ok);
        if (!ok)
            throw EConvertError(QStringLiteral("'%1' is not a valid integer value").arg(QString::fromLatin1(token)));
        rest = rest.mid(blank + 1);
    }
    return {numbers[0], numbers[1], numbers[2]};
}

} // namespace vantor
