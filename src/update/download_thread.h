#pragma once

#include <QStringList>
#include <QThread>
#include <atomic>

namespace vantor {

// Downloads the listed archives, each with its signature file, from the
// update server into the update folder, on its own thread with its own
// network access. The first failure ends the work. Signals are delivered
// queued to the thread that owns the object (the dialog's).
class TDownloadThread : public QThread {
    Q_OBJECT

public:
    explicit TDownloadThread(QStringList files, QObject *parent = nullptr);
    ~TDownloadThread() override;

    // Aborts the transfer at its next progress report; safe from any thread.
    void RequestStop() { m_stop = true; }
    bool StopRequested() const { return m_stop; }
    // Valid once the thread has finished: every file arrived.
    bool Succeeded() const { return m_succeeded; }
    const QStringList &Files() const { return m_files; }

Q_SIGNALS:
    void StatusLine(const QString &text);
    // A transfer begins: the progress maximum (-1 unknown), position 0,
    // label "0 / " + maximum.
    void TransferStarted(qint64 total);
    // Label: position + " / " + maximum.
    void TransferProgress(qint64 received, qint64 total);

protected:
    void run() override;

private:
    QStringList m_files;
    std::atomic<bool> m_stop{false};
    bool m_succeeded = false;
};

} // namespace vantor
