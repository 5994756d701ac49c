#include "app/session.h"
#include "base/log.h"
#include "content/decode_thread.h"
#include "nntp/online_queue.h"
#include "ui/dialogs/maintenance/compact_messages.h"
#include "ui/dialogs/update/update_dialog.h"
#include "ui/dialogs/wizards/backup_wizards.h"
#include "update/update_install.h"
#include "ui/main/main_actions.h"
#include "ui/main/main_window.h"
#include "ui/models/folder_tree_model.h"

#include <QStandardItemModel>
#include <QTimer>
#include <QTreeView>

namespace vantor {

void TMain::wireMaintenance()
{
    TMainActions &a = *m_actions;
    const auto withSession = [this] { return m_session != nullptr; };
    a.SetCommand(QStringLiteral("DoBackupWizard"), [this] { RunBackup(); }, withSession);
    a.SetCommand(QStringLiteral("DoRestoreWizard"), [this] { RunRestore(); }, withSession);
    a.SetCommand(QStringLiteral("CompactData"), [this] { RunCompact(); }, withSession);
    a.SetCommand(QStringLiteral("OnlineUpdate"), [this] { RunUpdateCheck(); });
}

bool TMain::runModal(QDialog &dialog)
{
    if (m_modalRun)
        return m_modalRun(dialog);
    if (auto *wizard = qobject_cast<TWizardBase *>(&dialog))
        return wizard->Execute();
    return dialog.exec() == QDialog::Accepted;
}

bool TMain::CloseOpenWindows()
{
    const QList<QPointer<QWidget>> windows = m_openWindows;
    for (const QPointer<QWidget> &window : windows) {
        if (window && !window->close()) {
            WriteLog(QStringLiteral("A window refused to close: ") + window->windowTitle());
            return false;
        }
    }
    m_openWindows.removeAll(nullptr);
    return true;
}

void TMain::suspendSession()
{
    // A decoding records its files in the store when it ends: stop it first.
    if (!TDecodeThread::StopAll(FinishUpDeadlineMs))
        WriteLog(QStringLiteral("A decoding did not stop in time"));
    // The lists point into the collections: empty them before those go.
    m_folderModel->Clear();
    ShowLocalFolder(nullptr);
    ClearMessageList();
    m_queueModel->clear();
    try {
        // Stops the timer, the online work (sending too) and the indexer.
        m_session->FinishUp(FinishUpDeadlineMs);
        saveLayout();
    } catch (const std::exception &e) {
        LogException(QStringLiteral("Finish-up before maintenance: "), e);
    }
    m_session.reset();
}

void TMain::resumeSession()
{
    try {
        m_session = std::make_unique<TSession>();
    } catch (const std::exception &e) {
        // Without the tables the window stays up empty, as after a failed start.
        LogException(QStringLiteral("Start-up after maintenance: "), e);
        m_session.reset();
    }
    wireSession();
    startUp();
    // The program's first tick (the tip of the day, a URL passed at start)
    // has been; a new session's first tick is not that.
    if (m_session)
        disconnect(&m_session->Queue(), &TOnlineQueue::FirstTick, this, &TMain::firstTick);
}

void TMain::RunBackup()
{
    TBackupWizard wizard(this);
    runModal(wizard);
}

bool TMain::RunRestore()
{
    if (!m_session || !CloseOpenWindows())
        return false;
    suspendSession();
    {
        TRestoreWizard wizard(this);
        runModal(wizard);
    }
    // Whatever happened, also after Cancel: the store is open again (the
    // restore reopened it with its table check); the session starts anew.
    resumeSession();
    return true;
}

bool TMain::RunCompact()
{
    if (!m_session || !CloseOpenWindows())
        return false;
    suspendSession();
    {
        TCompactMessages dialog(this);
        runModal(dialog);
    }
    resumeSession();
    return true;
}

void TMain::RunUpdateCheck()
{
    TUpdate dialog(this);
    dialog.SetAsk(m_ask);
    dialog.SetBeforeDownload([this] { return CloseOpenWindows(); });
    dialog.SetHandOver([this] {
        if (!StartUpdater())
            return false;
        // The updater waits for this program to end.
        QTimer::singleShot(0, this, [this] {
            FinishUp();
            close();
        });
        return true;
    });
    runModal(dialog);
}

} // namespace vantor
