/*
 * Runs an update in steps. Check fetches the server's version file and the list of files to
 * update, asks through m_ask, runs m_beforeDownload and starts a download thread. When that thread
 * finishes, unpack unpacks the files, calls m_handOver and emits Unpacked with the outcome. The
 * three callbacks get defaults in the constructor and can be replaced through setters. m_thread
 * and m_downloading are shared by the download, Close and the destructor. The last two disconnect
 * the thread before stopping and waiting on it, so stopping it never triggers unpacking.
 */
#include "ui/dialogs/update/update_dialog.h"

#include "app/commands_maintenance.h"
#include "base/log.h"
#include "update/download_thread.h"
#include "update/update_files.h"
#include "update/update_install.h"
#include "ui/app/translate_form.h"

#include <QFile>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include <climits>

namespace vantor {

namespace {

// Looks up a message by its key through UpdateMessage.
QString text(const char *key)
{
    return UpdateMessage(QString::fromLatin1(key));
}

} // namespace

TUpdate::TUpdate(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("Update"));
    setWindowTitle(QStringLiteral("Update"));
    m_info = new QPlainTextEdit(this);
    m_info->setObjectName(QStringLiteral("Info"));
    m_info->setReadOnly(true);
    m_info->setPlainText(QStringLiteral("Press the 'Update' button below to connect to the Brackwell server and\n"
                                        "check for an updated version of Vantor.\n\n"
                                        "No personally identifiable information is sent out during this process."));
    m_bar = new QProgressBar(this);
    m_bar->setObjectName(QStringLiteral("ProgressBar"));
    m_bar->setValue(0);
    m_transfer = new QLabel(this);
    m_transfer->setObjectName(QStringLiteral("DownloadProgress"));
    m_update = new QPushButton(QStringLiteral("Update"), this);
    m_update->setObjectName(QStringLiteral("UpdateButton"));
    m_update->setDefault(true);
    m_close = new QPushButton(QStringLiteral("Close"), this);
    m_close->setObjectName(QStringLiteral("CloseButton"));
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(m_transfer, 1);
    buttons->addWidget(m_update);
    buttons->addWidget(m_close);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_info, 1);
    layout->addWidget(m_bar);
    layout->addLayout(buttons);
    resize(480, 300);
    connect(m_update, &QPushButton::clicked, this, &TUpdate::Check);
    connect(m_close, &QPushButton::clicked, this, &TUpdate::closeClicked);
    TranslateForm(this);

    // The defaults are a Yes/No box for the question, nothing to prepare before downloading, and
    // StartUpdater as the hand-over.
    m_ask = [this](const QString &question) {
        return QMessageBox::information(this, windowTitle(), question, QMessageBox::Yes | QMessageBox::No) ==
               QMessageBox::Yes;
    };
    m_beforeDownload = [] { return true; };
    m_handOver = [] { return StartUpdater(); };
}

TUpdate::~TUpdate()
{
    // Disconnecting first keeps finished from calling unpack on a dialog being destroyed. The
    // thread is then asked to stop and waited for before the unique_ptr deletes it.
    if (m_thread) {
        disconnect(m_thread.get(), nullptr, this, nullptr);
        m_thread->RequestStop();
        m_thread->wait();
    }
}

void TUpdate::addLine(const QString &line)
{
    m_info->appendPlainText(line);
}

void TUpdate::Check()
{
    // Both buttons stay disabled until the fetch returns. repaint draws the cleared memo and the
    // new lines before the fetch starts.
    m_files.clear();
    m_update->setEnabled(false);
    m_close->setEnabled(false);
    m_info->clear();
    addLine(text("RunningVersionMessage").replace(QStringLiteral("%%VERSION%%"), FileVersion()));
    addLine(QString());
    addLine(text("ConnectingMessage"));
    repaint();
    QString error;
    // A failed fetch is only logged and reported; the file list is still read from FilesToUpdate
    // afterwards.
    if (!FetchVersionFile(&error)) {
        WriteLog(QStringLiteral("Update check failed: ") + error);
        addLine(text("UnableToDownloadMessage"));
    }
    m_close->setEnabled(true);
    m_update->setEnabled(true);
    m_files = FilesToUpdate();
    // An empty list, a No answer or a false from m_beforeDownload all end with the
    // nothing-to-update line.
    if (!m_files.isEmpty() && m_ask(text("GetUpdatesMessage"))) {
        if (m_beforeDownload()) {
            startDownload();
            return;
        }
        WriteLog(QStringLiteral("Update stopped: a window stayed open"));
    }
    addLine(text("NothingToUpdateMessage"));
}

void TUpdate::startDownload()
{
    // During the download Close stays enabled so it can cancel, and Update is disabled.
    m_close->setEnabled(true);
    m_update->setEnabled(false);
    m_downloading = true;
    // The callback receives the thread so its signals can be connected to this dialog's widgets;
    // the returned thread is kept in m_thread.
    m_thread = StartUpdateDownload(m_files, [this](TDownloadThread &thread) {
        connect(&thread, &TDownloadThread::StatusLine, this, &TUpdate::addLine);
        // Totals above INT_MAX are clamped to INT_MAX so they fit the bar's int range.
        connect(&thread, &TDownloadThread::TransferStarted, this, [this](qint64 total) {
            // An unknown size leaves the bar busy.
            m_bar->setRange(0, int(qBound(qint64(0), total, qint64(INT_MAX))));
            m_bar->setValue(0);
            m_transfer->setText(QStringLiteral("0 / ") + QString::number(total));
        });
        connect(&thread, &TDownloadThread::TransferProgress, this, [this](qint64 received, qint64 total) {
            // The bar moves only when the total is known, clamped to its maximum. The label shows
            // the raw byte counts either way.
            if (total > 0)
                m_bar->setValue(int(qBound(qint64(0), received, qint64(m_bar->maximum()))));
            m_transfer->setText(QString::number(received) + QStringLiteral(" / ") + QString::number(total));
        });
        connect(&thread, &QThread::finished, this, &TUpdate::unpack);
    });
}

void TUpdate::unpack()
{
    // Also after a failed download: whatever is missing fails the unpacking,
    // which then leaves no install script behind.
    m_thread.reset();
    addLine(text("UnpackingMessage"));
    repaint();
    m_downloading = false;
    m_update->setEnabled(true);
    m_close->setEnabled(true);
    // The unpacking runs after both buttons are enabled again, so the dialog stays usable whatever
    // the outcome.
    const UnpackResult result = UnpackUpdate(m_files);
    if (!result.ok) {
        addLine(text("FailedToGetFilesMessage"));
        Q_EMIT Unpacked(false);
        return;
    }
    if (!m_handOver()) {
        // When the hand-over fails, the install script left by the unpacking is removed.
        QFile::remove(InstallScriptFile());
        addLine(QStringLiteral("Unable to start the updater"));
        Q_EMIT Unpacked(false);
        return;
    }
    Q_EMIT Unpacked(true);
    // The dialog closes itself only when the updater took over.
    accept();
}

void TUpdate::closeClicked()
{
    // This runs only while a download is in progress. The thread's signals are cut first, then it
    // is stopped, waited for and deleted.
    if (m_downloading && m_thread) {
        addLine(QStringLiteral("Cancelling download"));
        repaint();
        // No unpacking follows a cancelled download.
        disconnect(m_thread.get(), nullptr, this, nullptr);
        m_thread->RequestStop();
        m_thread->wait();
        m_thread.reset();
        m_downloading = false;
    }
    QDialog::reject();
}

void TUpdate::reject()
{
    // Esc and the close box: the same as "Close", never while checking.
    if (m_close->isEnabled())
        closeClicked();
}

} // namespace vantor
