#pragma once

#include <QLockFile>
#include <QObject>
#include <QString>
#include <memory>

class QLocalServer;

namespace vantor {

// One newsreader per user and data root. The data root's lock (data_lock.h)
// plays the part of the named mutex; a local socket carries the "URL
// waiting" notice, the URL itself travels through PassedURL in the per-user
// registry.
class SingleInstance : public QObject {
    Q_OBJECT
public:
    static constexpr const char *kNotice = "VANTOR2_PASSED_URL";

    explicit SingleInstance(QObject *parent = nullptr);
    ~SingleInstance() override;

    // True when another newsreader holds the lock.
    bool OtherInstanceRuns();
    // Becomes the running instance: holds the lock, waiting up to waitMs
    // for a vantor-cli command that holds it. False, with *busy saying who
    // uses the data, when the lock could not be had.
    bool Acquire(int waitMs = 0, QString *busy = nullptr);
    // Listens for notices of later launches (needs the application object).
    bool Listen();
    // Tells the running instance that a URL waits (a later launch does this).
    static bool NotifyRunningInstance();
    // The running instance notifies itself the same way.
    void NotifySelf();

    static QString ServerName();

Q_SIGNALS:
    void UrlNotice();

private:
    std::unique_ptr<QLockFile> m_lock;
    std::unique_ptr<QLocalServer> m_server;
};

} // namespace vantor
