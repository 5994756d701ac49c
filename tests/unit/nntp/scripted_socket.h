#pragma once

#include "nntp/line_socket.h"

#include <QByteArray>
#include <QList>
#include <QMutex>
#include <QStringList>
#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>

namespace vantor::test {

// A scripted news server beneath the session code: the transcript lists, in
// order, what the client must send and what the server answers. Anything out
// of order is recorded in failures() (the test asserts it is empty). The
// script is shared, so a test can read it after the worker freed its socket.
class Script {
public:
    Script &expectClient(const QByteArray &line);
    Script &serverSays(const QByteArray &line); // CR LF is added
    // Several lines at once ("a\r\nb\r\n" style, sent as they are).
    Script &serverSaysRaw(const QByteArray &bytes);
    Script &dropConnection();
    Script &stayQuiet();
    Script &failConnect(const QString &reason);
    // A line that never ends (the socket gives up on it: TooLong). A line
    // that is merely over the limit is said with serverSays and skipped.
    Script &endlessLine();

    QList<QByteArray> sent() const;
    QStringList failures() const;
    bool connected() const;
    bool closed() const;
    bool secure() const;
    int lastTimeout() const;
    QString host() const;
    QString port() const;
    // Steps still waiting (a finished dialogue leaves none).
    int remaining() const;
    // Everything the client sent, one line each, for log checks.
    QByteArray transcript() const;

private:
    friend class ScriptedSocket;
    enum class Kind { Expect, Say, Drop, Quiet, Endless };
    struct Step {
        Kind kind;
        QByteArray data;
    };
    mutable QMutex m_lock;
    QList<Step> m_steps;
    QByteArray m_incoming; // server bytes not yet read
    QList<QByteArray> m_sent;
    QStringList m_failures;
    bool m_connected = false;
    bool m_closed = false;
    bool m_secure = false;
    bool m_dropped = false;
    bool m_quiet = false;
    bool m_endless = false;
    int m_timeout = -1;
    QString m_connectFailure;
    QString m_host;
    QString m_port;
};

class ScriptedSocket : public TLineSocket {
public:
    explicit ScriptedSocket(std::shared_ptr<Script> script) : m_script(std::move(script)) {}

    void SetTimeouts(int ms) override;
    int Timeout() const override { return m_timeout; }
    void SetSecure(bool on) override { m_secure = on; }
    void SetExtraCaCertificates(const QList<QSslCertificate> &) override {}
    bool Connect(const QString &host, const QString &port) override;
    bool SendRaw(const QByteArray &data) override;
    ReadResult ReadLine(int timeoutMs, QByteArray &line) override;
    void Close() override;
    // Wakes a read that waits on a deaf server.
    void Abort() override;
    QString LastError() const override { return m_error; }

private:
    std::shared_ptr<Script> m_script;
    int m_timeout = 0;
    bool m_secure = false;
    std::atomic<bool> m_aborted{false};
    std::mutex m_abortLock;
    std::condition_variable m_abortWake;
    QString m_error;
};

// Routes every new session socket to the given script (null: real sockets).
void UseScript(std::shared_ptr<Script> script);

} // namespace vantor::test
