#pragma once

#include "nntp/line_socket.h"

#include <QByteArray>
#include <QList>
#include <QSslCertificate>
#include <QString>
#include <functional>
#include <stdexcept>

namespace vantor {

class TServer;

// Failures inside a session. The class names appear in log lines
// ("ClassName : message"), so each kind of failure has its own.
class ENntpError : public std::runtime_error {
public:
    explicit ENntpError(const QString &text) : std::runtime_error(text.toStdString()) {}
};
// A line could not be read or sent (time-out, closed connection, endless line).
class ESocketError : public ENntpError {
public:
    using ENntpError::ENntpError;
};
// The connection or its TLS handshake failed.
class EConnectError : public ENntpError {
public:
    using ENntpError::ENntpError;
};
// A reply or a line that does not have the expected form (status code, GROUP).
class EConvertError : public ENntpError {
public:
    using ENntpError::ENntpError;
};
// An operation's own failure; the message is its error text.
class EOperationError : public ENntpError {
public:
    using ENntpError::ENntpError;
};
// The terminate request or a message's abort flag stopped the work.
class ECancelled : public ENntpError {
public:
    using ENntpError::ENntpError;
};

// What a session needs of an account, copied on the user-interface thread so
// that the worker never touches the model object.
struct TAccountParams {
    qint64 id = 0;
    QString host;        // NNTP
    QString displayName; // DisplayName
    int port = 119;
    int timeoutMs = 15000;
    bool secure = false;
    int login = 0; // LoginMode
    QString user;
    QString password;
    QList<QSslCertificate> trusted; // the account's extra trusted certificate
    static TAccountParams From(const TServer &server);
};

// Session log lines go to the debug log; tests may listen in as well. No
// caller ever passes a user name or a password here.
void NntpLog(const QString &text);
// True when a log line would go anywhere (build costly lines only then).
bool NntpLogActive();
using NntpLogSink = std::function<void(const QString &)>;
void SetNntpLogSink(NntpLogSink sink); // tests; empty to remove

// The status code of a reply: the integer value of its first three
// characters. Throws EConvertError when they are missing or not digits.
int ServerCode(const QByteArray &line);

// Sends the command followed by CR LF. Throws ESocketError.
void SendCommand(TLineSocket &socket, const QByteArray &command);

// Sets the socket's time-outs, then receives one line. Throws ESocketError
// when no line can be read (time-out, closed connection, endless line).
QByteArray ReadServerLine(TLineSocket &socket, int timeoutMs);
// One reply line into line; its code, or 0 on any failure (nothing logged).
int ReadServerCode(TLineSocket &socket, int timeoutMs, QByteArray &line);
// Reads one reply; a request for login (480, 450) is answered and the
// command sent again. 0 on any failure, with the log line
// "GetServerReturn errored with exception ...".
int GetServerReturn(TLineSocket &socket, int timeoutMs, const QByteArray &command, const QString &user,
                    const QString &password);
// As GetServerReturn, also giving the status line (after a login the reply to
// the repeated command). 0 on any failure, nothing logged.
int GetServerReturnLine(TLineSocket &socket, QByteArray &line, int timeoutMs, const QString &password,
                        const QString &user, const QByteArray &command);
// The AUTHINFO dialogue for code 450 (simple) or 480 (user/pass); with a
// command, sends it again and returns the code of its reply. 0 otherwise.
// Logs nothing at all.
int AuthenticateSession(TLineSocket &socket, const QByteArray &command, int code, int timeoutMs, const QString &user,
                        const QString &password, QByteArray &line);
void ForceServerLogin(TLineSocket &socket, const QString &user, const QString &password, int timeoutMs);

// The connect sequence: time-outs, TLS when the account says so, connect.
// Throws EConnectError with the transport's reason.
void ConnectSession(TLineSocket &socket, const TAccountParams &account);
// "QUIT" without waiting for the reply, then close. Never throws.
void CloseSession(TLineSocket &socket);

// "211 count first last name": the three numbers, removed from the front one
// by one. Throws EConvertError for a missing or non-numeric token.
struct TGroupReply {
    qint64 count = 0;
    qint64 first = 0;
    qint64 last = 0;
};
TGroupReply SplitGroupReply(const QByteArray &line);

// Removes dot-stuffing from one data line (a line of two or more characters
// starting with ".." loses its first character).
inline void UnstuffLine(QByteArray &line)
{
    if (line.size() >= 2 && line[0] == '.' && line[1] == '.')
        line.remove(0, 1);
}

} // namespace vantor
