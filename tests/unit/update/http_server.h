#pragma once

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

namespace vantor::test {

// Debian's Python web server serving a temporary folder on a free loopback
// port, as the update server. Files are written under /update/ of it.
class HttpServer {
public:
    HttpServer();
    ~HttpServer();
    bool running() const { return m_process.state() == QProcess::Running; }
    QString address() const { return QStringLiteral("http://127.0.0.1:%1").arg(m_port); }
    void put(const QString &name, const QByteArray &data) const; // /update/<name>
    void remove(const QString &name) const;

private:
    QTemporaryDir m_root;
    QProcess m_process;
    quint16 m_port = 0;
};

// A loopback port nobody listens on.
quint16 UnusedPort();

} // namespace vantor::test
