#include "http_server.h"

#include "test_support.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <csignal>
#include <stdexcept>
#include <sys/prctl.h>

namespace vantor::test {

quint16 UnusedPort()
{
    QTcpServer probe;
    if (!probe.listen(QHostAddress::LocalHost, 0))
        throw std::runtime_error("no free loopback port");
    return probe.serverPort();
}

HttpServer::HttpServer()
{
    QDir().mkpath(m_root.path() + QStringLiteral("/update"));
    // The port is free when probed; another process may take it before the
    // server binds, so a server that dies at once is started on a new port.
    for (int attempt = 0; attempt < 5 && !running(); ++attempt) {
        m_port = UnusedPort();
        m_process.setProgram(QStringLiteral("/usr/bin/python3"));
        m_process.setArguments({QStringLiteral("-m"), QStringLiteral("http.server"), QString::number(m_port),
                                QStringLiteral("--bind"), QStringLiteral("127.0.0.1"), QStringLiteral("--directory"),
                                m_root.path()});
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.setStandardOutputFile(QProcess::nullDevice());
        m_process.setStandardErrorFile(QProcess::nullDevice());
        // A test that dies (a sanitizer's abort) must not leave its server
        // running: ctest would wait for it until its time-out.
        m_process.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
        m_process.start();
        if (!m_process.waitForStarted(10000))
            continue;
        bool listening = false;
        WaitUntil(
            [&] {
                if (!running())
                    return true;
                QTcpSocket s;
                s.connectToHost(QHostAddress::LocalHost, m_port);
                listening = s.waitForConnected(500);
                return listening;
            },
            15000, 50);
        if (listening)
            return;
        m_process.kill();
        m_process.waitForFinished(5000);
    }
    throw std::runtime_error("cannot start the test web server");
}

HttpServer::~HttpServer()
{
    if (m_process.state() != QProcess::NotRunning) {
        m_process.kill();
        m_process.waitForFinished(5000);
    }
}

void HttpServer::put(const QString &name, const QByteArray &data) const
{
    WriteFile(m_root.path() + QStringLiteral("/update/") + name, data);
}

void HttpServer::remove(const QString &name) const
{
    QFile::remove(m_root.path() + QStringLiteral("/update/") + name);
}

} // namespace vantor::test
