#include "nntp/line_socket.h"

#include <QDeadlineTimer>
#include <QSslConfiguration>
#include <QSslSocket>
#include <atomic>
#include <cstring>

namespace vantor {

namespace {

// A test seam, set before any worker of the test starts; atomic because a
// posting thread reads it while making its own connection.
std::atomic<LineSocketFactory> g_factory{nullptr};

// The longest a blocking wait runs before it looks at the abort flag again.
constexpr int kSliceMs = 50;
// A connect with a session time-out of 0 still needs some time to complete.
constexpr int kDefaultConnectMs = 30000;
// Bytes Qt may hold for us beyond what we have read: the server is slowed
// down by TCP instead of filling memory while we store rows.
constexpr qint64 kSocketReadBuffer = 4 * 1024 * 1024;

int sliceOf(const QDeadlineTimer &deadline)
{
    const qint64 left = deadline.remainingTime();
    if (left < 0)
        return kSliceMs;
    return int(qMin<qint64>(left, kSliceMs));
}

} // namespace

std::unique_ptr<TLineSocket> CreateLineSocket()
{
    if (const LineSocketFactory factory = g_factory.load())
        return factory();
    return std::make_unique<TTcpLineSocket>();
}

void SetLineSocketFactory(LineSocketFactory factory)
{
    g_factory.store(factory);
}

TTcpLineSocket::TTcpLineSocket() = default;

TTcpLineSocket::~TTcpLineSocket()
{
    Close();
}

bool TTcpLineSocket::Connect(const QString &host, const QString &port)
{
    Close();
    m_error.clear();
    bool portOk = false;
    const uint portNumber = port.toUInt(&portOk);
    if (!portOk || portNumber == 0 || portNumber > 65535) {
        m_error = QStringLiteral("Invalid port ") + port;
        return false;
    }
    m_socket = std::make_unique<QSslSocket>();
    m_socket->setReadBufferSize(kSocketReadBuffer);
    m_sslErrors.clear();
    m_refused = QSslCertificate();
    if (m_secure) {
        QSslConfiguration config = QSslConfiguration::defaultConfiguration();
        QList<QSslCertificate> cas = QSslConfiguration::systemCaCertificates();
        cas += m_extraCa;
        config.setCaCertificates(cas);
        // Chain and host name are always verified; nothing is ever ignored.
        config.setPeerVerifyMode(QSslSocket::VerifyPeer);
        m_socket->setSslConfiguration(config);
        m_socket->setPeerVerifyName(host);
        QObject::connect(m_socket.get(), &QSslSocket::sslErrors, m_socket.get(),
                         [this](const QList<QSslError> &errors) {
                             for (const QSslError &e : errors)
                                 m_sslErrors << e.errorString();
                             m_refused = m_socket->peerCertificate();
                         });
    }
    const QDeadlineTimer deadline(m_timeout > 0 ? m_timeout : kDefaultConnectMs);
    if (m_secure)
        m_socket->connectToHostEncrypted(host, quint16(portNumber));
    else
        m_socket->connectToHost(host, quint16(portNumber));
    auto done = [this] {
        if (m_socket->state() == QAbstractSocket::UnconnectedState)
            return true;
        if (m_secure)
            return m_socket->isEncrypted();
        return m_socket->state() == QAbstractSocket::ConnectedState;
    };
    while (!done() && !deadline.hasExpired() && !aborted()) {
        if (m_secure)
            m_socket->waitForEncrypted(sliceOf(deadline));
        else
            m_socket->waitForConnected(sliceOf(deadline));
    }
    const bool ok = m_secure ? m_socket->isEncrypted() : m_socket->state() == QAbstractSocket::ConnectedState;
    if (ok)
        return true;
    if (aborted())
        m_error = QStringLiteral("Connection aborted");
    else if (!m_sslErrors.isEmpty())
        m_error = m_sslErrors.join(QStringLiteral("; "));
    else if (m_socket->error() != QAbstractSocket::UnknownSocketError)
        m_error = m_socket->errorString();
    else
        m_error = QStringLiteral("Connection timed out");
    m_socket->abort();
    return false;
}

bool TTcpLineSocket::SendRaw(const QByteArray &data)
{
    if (!m_socket || m_socket->state() != QAbstractSocket::ConnectedState || aborted()) {
        m_error = QStringLiteral("Not connected");
        return false;
    }
    if (m_socket->write(data) != data.size()) {
        m_error = m_socket->errorString();
        return false;
    }
    const QDeadlineTimer deadline(m_timeout);
    while (m_socket->bytesToWrite() > 0) {
        if (aborted() || m_socket->state() != QAbstractSocket::ConnectedState) {
            m_error = QStringLiteral("Connection closed");
            return false;
        }
        if (deadline.hasExpired()) {
            m_error = QStringLiteral("Send timed out");
            return false;
        }
        m_socket->waitForBytesWritten(sliceOf(deadline));
    }
    return true;
}

bool TTcpLineSocket::waitReadable(int timeoutMs)
{
    // A time-out of 0 looks once, as the session asked.
    const QDeadlineTimer deadline(timeoutMs);
    do {
        if (aborted())
            return false;
        if (m_socket->bytesAvailable() > 0)
            return true;
        if (m_socket->state() != QAbstractSocket::ConnectedState)
            return false;
        if (m_socket->waitForReadyRead(timeoutMs > 0 ? sliceOf(deadline) : 0))
            return true;
    } while (!deadline.hasExpired());
    return m_socket->bytesAvailable() > 0;
}

TLineSocket::ReadResult TTcpLineSocket::fillBuffer(int timeoutMs)
{
    if (!waitReadable(timeoutMs)) {
        if (aborted() || m_socket->state() != QAbstractSocket::ConnectedState) {
            m_error = QStringLiteral("Connection closed");
            return ReadResult::Closed;
        }
        m_error = QStringLiteral("Connection timed out");
        return ReadResult::Timeout;
    }
    const qint64 available = m_socket->bytesAvailable();
    const qsizetype old = m_buffer.size();
    m_buffer.resize(old + available);
    const qint64 got = m_socket->read(m_buffer.data() + old, available);
    m_buffer.resize(old + (got > 0 ? got : 0));
    return ReadResult::Line;
}

// The line at m_pos is over the limit and its end has not come yet: keep its
// first bytes for the log, drop the rest as it arrives and go on after its
// end. A line that never ends (too long, or the server stalls in it) ends
// the session instead.
TLineSocket::ReadResult TTcpLineSocket::skipRestOfLine(int timeoutMs, QByteArray &line)
{
    const QByteArray prefix = m_buffer.mid(m_pos, kSkippedPrefix);
    qsizetype skipped = m_buffer.size() - m_pos;
    m_buffer.clear();
    m_pos = 0;
    for (;;) {
        const ReadResult got = fillBuffer(timeoutMs);
        if (got == ReadResult::Closed && aborted())
            return got;
        if (got == ReadResult::Line) {
            const qsizetype nl = m_buffer.indexOf('\n');
            if (nl >= 0) {
                m_pos = nl + 1;
                m_error = QStringLiteral("Line too long");
                line = prefix;
                return ReadResult::Skipped;
            }
            skipped += m_buffer.size();
            m_buffer.clear();
            if (skipped <= m_maxLine * (kMaxSkippedLine / kMaxLineLength))
                continue;
        }
        m_error = QStringLiteral("Line too long");
        return ReadResult::TooLong;
    }
}

TLineSocket::ReadResult TTcpLineSocket::ReadLine(int timeoutMs, QByteArray &line)
{
    line.clear();
    if (!m_socket || aborted()) {
        m_error = QStringLiteral("Connection closed");
        return ReadResult::Closed;
    }
    qsizetype scanFrom = m_pos;
    for (;;) {
        const char *base = m_buffer.constData();
        const qsizetype size = m_buffer.size();
        if (const void *hit = std::memchr(base + scanFrom, '\n', size_t(size - scanFrom))) {
            const qsizetype nl = static_cast<const char *>(hit) - base;
            qsizetype end = nl;
            if (end > m_pos && base[end - 1] == '\r')
                --end;
            if (end - m_pos > m_maxLine) {
                m_error = QStringLiteral("Line too long");
                line = QByteArray(base + m_pos, kSkippedPrefix);
                m_pos = nl + 1;
                return ReadResult::Skipped;
            }
            line = QByteArray(base + m_pos, end - m_pos);
            m_pos = nl + 1;
            return ReadResult::Line;
        }
        if (size - m_pos > m_maxLine + 1)
            return skipRestOfLine(timeoutMs, line);
        // Keep the buffer small: drop what has been handed out.
        if (m_pos > 0 && (m_pos > 65536 || m_pos == size)) {
            m_buffer.remove(0, m_pos);
            m_pos = 0;
        }
        scanFrom = m_buffer.size();
        const ReadResult got = fillBuffer(timeoutMs);
        if (got != ReadResult::Line)
            return got;
    }
}

void TTcpLineSocket::Close()
{
    if (!m_socket)
        return;
    // Hand over what is still queued (the QUIT), then drop the connection
    // without waiting for the server.
    if (m_socket->state() == QAbstractSocket::ConnectedState && m_socket->bytesToWrite() > 0 && !aborted())
        m_socket->waitForBytesWritten(qMin(m_timeout > 0 ? m_timeout : kSliceMs, 1000));
    m_socket->abort();
    m_socket.reset();
    m_buffer.clear();
    m_pos = 0;
}

} // namespace vantor
