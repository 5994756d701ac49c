#pragma once

#include <QDialog>
#include <QStringList>
#include <functional>
#include <memory>

class QLabel;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;

namespace vantor {

class TDownloadThread;

// "Update": checks the update server's version file against the local
// record, asks, downloads the newer archives on a worker, verifies and
// unpacks them into the install script and hands over to the updater.
// Every failure is one line in the memo; the dialog stays usable.
class TUpdate : public QDialog {
    Q_OBJECT
public:
    explicit TUpdate(QWidget *parent = nullptr);
    ~TUpdate() override;

    // The yes/no question before the download.
    void SetAsk(std::function<bool(const QString &)> ask) { m_ask = std::move(ask); }
    // Runs before the download: the program's other windows are asked to
    // close (the program ends after the update). False stops the update.
    void SetBeforeDownload(std::function<bool()> before) { m_beforeDownload = std::move(before); }
    // Starts the updater and ends the program; false when the updater could
    // not be started. The default starts it and leaves ending to the caller.
    void SetHandOver(std::function<bool()> handOver) { m_handOver = std::move(handOver); }

    QPlainTextEdit *Info() const { return m_info; }
    QProgressBar *Progress() const { return m_bar; }
    QLabel *DownloadProgress() const { return m_transfer; }
    QPushButton *UpdateButton() const { return m_update; }
    QPushButton *CloseButton() const { return m_close; }
    bool Downloading() const { return m_downloading; }
    const QStringList &Files() const { return m_files; }

    // The "Update" button: check, ask, and start the download.
    void Check();

Q_SIGNALS:
    // The download has ended and the unpacking has run: handedOver tells
    // whether the updater took over.
    void Unpacked(bool handedOver);

protected:
    void reject() override;

private:
    void addLine(const QString &line);
    void startDownload();
    void unpack();
    void closeClicked();

    QPlainTextEdit *m_info = nullptr;
    QProgressBar *m_bar = nullptr;
    QLabel *m_transfer = nullptr;
    QPushButton *m_update = nullptr;
    QPushButton *m_close = nullptr;
    QStringList m_files;
    std::unique_ptr<TDownloadThread> m_thread;
    bool m_downloading = false;
    std::function<bool(const QString &)> m_ask;
    std::function<bool()> m_beforeDownload;
    std::function<bool()> m_handOver;
};

} // namespace vantor
