#pragma once

#include <QByteArray>
#include <QList>
#include <QSslCertificate>
#include <QString>
#include <QStringList>
#include <atomic>
#include <memory>

class QSslSocket;

namespace vantor {

// The transport of a news session: a TCP client socket with optional implicit
// TLS, used in blocking fashion from the one worker thread that owns it. The
// session code sends raw text and reads CR LF lines; everything NNTP-specific
// lives above this interface, so tests can put a scripted server beneath it.
class TLineSocket {
public:
    // Skipped: a line longer than the limit was read to its end and dropped;
    // `line` holds its first bytes (for a log line) and the next read goes on
    // with the line after it. TooLong: a line ran on without end (past
    // kMaxSkippedLine, or until the connection stalled): the session is over.
    enum class ReadResult { Line, Timeout, Closed, TooLong, Skipped };

    virtual ~TLineSocket() = default;

    // Send and receive time-out in milliseconds (passed on as given, 0 too).
    virtual void SetTimeouts(int ms) = 0;
    virtual int Timeout() const = 0;
    // TLS is switched on before connecting (implicit TLS, no STARTTLS).
    virtual void SetSecure(bool on) = 0;
    // Certificates trusted in addition to the system's for this connection.
    virtual void SetExtraCaCertificates(const QList<QSslCertificate> &certificates) = 0;
    // False with LastError() set when the connection (or its TLS handshake,
    // which verifies the chain and the host name) failed.
    virtual bool Connect(const QString &host, const QString &port) = 0;
    // Sends the bytes as they are (the caller appends CR LF).
    virtual bool SendRaw(const QByteArray &data) = 0;
    // One line without its CR LF (a bare LF ends a line too). A line longer
    // than the limit is never buffered: it is read to its end and skipped.
    virtual ReadResult ReadLine(int timeoutMs, QByteArray &line) = 0;
    virtual void Close() = 0;
    // Any thread: makes the blocked or next read return Closed at once.
    virtual void Abort() = 0;
    virtual QString LastError() const = 0;
    // The certificate the server presented when the TLS handshake refused
    // it (null otherwise), so that the user can look at it.
    virtual QSslCertificate RefusedCertificate() const { return QSslCertificate(); }

    static constexpr qsizetype kMaxLineLength = 1024 * 1024;
    // How far an over-long line is followed before it counts as endless.
    static constexpr qsizetype kMaxSkippedLine = 16 * kMaxLineLength;
    // The first bytes of a skipped line handed back for the log.
    static constexpr qsizetype kSkippedPrefix = 80;
};

// Makes the sockets of real sessions; tests and the benchmark swap it.
using LineSocketFactory = std::unique_ptr<TLineSocket> (*)();
std::unique_ptr<TLineSocket> CreateLineSocket();
void SetLineSocketFactory(LineSocketFactory factory); // nullptr: the real one

// The real transport over QSslSocket. Its waits are cut into short slices so
// that Abort() from another thread takes effect within one slice.
class TTcpLineSocket : public TLineSocket {
public:
    TTcpLineSocket();
    ~TTcpLineSocket() override;

    void SetTimeouts(int ms) override { m_timeout = ms; }
    int Timeout() const override { return m_timeout; }
    void SetSecure(bool on) override { m_secure = on; }
    void SetExtraCaCertificates(const QList<QSslCertificate> &certificates) override { m_extraCa = certificates; }
    bool Connect(const QString &host, const QString &port) override;
    bool SendRaw(const QByteArray &data) override;
    ReadResult ReadLine(int timeoutMs, QByteArray &line) override;
    void Close() override;
    void Abort() override { m_aborted.store(true); }
    QString LastError() const override { return m_error; }
    QSslCertificate RefusedCertificate() const override { return m_refused; }

    void SetMaxLineLength(qsizetype length) { m_maxLine = length; }

private:
    bool waitReadable(int timeoutMs);
    ReadResult skipRestOfLine(int timeoutMs, QByteArray &line);
    ReadResult fillBuffer(int timeoutMs);
    bool aborted() const { return m_aborted.load(std::memory_order_relaxed); }

    std::unique_ptr<QSslSocket> m_socket;
    QByteArray m_buffer;
    qsizetype m_pos = 0;
    int m_timeout = 15000;
    bool m_secure = false;
    QList<QSslCertificate> m_extraCa;
    std::atomic<bool> m_aborted{false};
    QString m_error;
    QStringList m_sslErrors;
    QSslCertificate m_refused;
    qsizetype m_maxLine = kMaxLineLength;
};

} // namespace vantor
