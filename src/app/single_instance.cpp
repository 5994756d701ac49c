#include "app/single_instance.h"

#include "app/data_lock.h"
#include "base/paths.h"

#include <QCryptographicHash>
#include <QLocalServer>
#include <QLocalSocket>
#include <QThread>

#include <unistd.h>

namespace vantor {

SingleInstance::SingleInstance(QObject *parent) : QObject(parent) {}

SingleInstance::~SingleInstance()
{
    if (m_server)
        m_server->close();
}

QString SingleInstance::ServerName()
{
    // Per user and per data root, so test runs with their own data never meet.
    const QByteArray hash = QCryptographicHash::hash(DataRoot().toUtf8(), QCryptographicHash::Sha1).toHex().left(12);
    return QStringLiteral("vantor2-%1-%2").arg(geteuid()).arg(QString::fromLatin1(hash));
}

bool SingleInstance::OtherInstanceRuns()
{
    if (m_lock && m_lock->isLocked())
        return false;
    // A vantor-cli command holds the same lock for a while; that is no
    // running newsreader to hand a URL to.
    return CurrentDataLockOwner().holder == DataLockHolder::Newsreader;
}

bool SingleInstance::Acquire(int waitMs, QString *busy)
{
    QString error;
    m_lock = LockDataRoot(waitMs, &error);
    if (busy)
        *busy = error;
    return m_lock != nullptr;
}

bool SingleInstance::Listen()
{
    m_server = std::make_unique<QLocalServer>();
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    QLocalServer::removeServer(ServerName()); // a socket left by a crashed run
    if (!m_server->listen(ServerName()))
        return false; // still the only instance; hand-over notices just will not arrive
    connect(m_server.get(), &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket *s = m_server->nextPendingConnection()) {
            connect(s, &QLocalSocket::readyRead, this, [this, s] {
                const QByteArray data = s->readAll();
                if (data.contains(kNotice))
                    Q_EMIT UrlNotice();
            });
            connect(s, &QLocalSocket::disconnected, s, &QObject::deleteLater);
        }
    });
    return true;
}

bool SingleInstance::NotifyRunningInstance()
{
    QLocalSocket socket;
    // The running instance may still be starting and not listen yet: try for a while.
    for (int attempt = 0;; ++attempt) {
        socket.connectToServer(ServerName());
        if (socket.waitForConnected(1000))
            break;
        if (attempt >= 20)
            return false;
        QThread::msleep(250);
    }
    socket.write(kNotice);
    socket.write("\n");
    const bool ok = socket.waitForBytesWritten(2000);
    socket.disconnectFromServer();
    return ok;
}

void SingleInstance::NotifySelf()
{
    Q_EMIT UrlNotice();
}

} // namespace vantor
