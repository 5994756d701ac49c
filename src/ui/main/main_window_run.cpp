// The main window's start-up and finish-up sequences, the layout kept in the
// settings, and the window's answers to the session's notices.
#include "ui/main/main_window.h"

#include "app/session.h"
#include "base/log.h"
#include "model/folders.h"
#include "model/newsgroups.h"
#include "model/servers.h"
#include "nntp/online_queue.h"
#include "store/registry.h"
#include "store/settings.h"
#include "ui/app/theme.h"
#include "ui/dialogs/small/popup.h"
#include "ui/main/main_actions.h"
#include "ui/main/main_texts.h"
#include "ui/main/tray.h"
#include "ui/models/folder_tree_model.h"
#include "ui/preview/html_view.h"
#include "ui/widgets/dual_progress_bar.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDockWidget>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QLabel>
#include <QMessageBox>
#include <QSplitter>
#include <QStackedWidget>
#include <QStandardItemModel>
#include <QSystemTrayIcon>
#include <QTime>
#include <QToolBar>
#include <QTreeView>
#include <QTreeWidget>

namespace vantor {

namespace {

// Registry path below the program's key holding the saved dock and toolbar state and the find
// bar's entry.
QString dockKey()
{
    return VantorRegistryKey() + QStringLiteral("\\Dock");
}

// Column widths by settings key, in column order; -1 keeps the designed width.
void restoreWidths(QHeaderView *header, const QList<SettingId> &keys)
{
    // Keys are taken in column order, so a key list shorter than the header leaves the later
    // columns as they are.
    for (int c = 0; c < keys.size(); ++c) {
        const int width = Settings().Integer(keys[c]);
        if (width != -1)
            header->resizeSection(c, width);
    }
}

// Stores the current size of every listed column, including columns whose restore kept the
// designed width.
void saveWidths(const QHeaderView *header, const QList<SettingId> &keys)
{
    for (int c = 0; c < keys.size(); ++c)
        Settings().SetInteger(keys[c], header->sectionSize(c));
}

// Stored column -1 means the date column; direction 0 or -1 ascending, 1
// descending, anything else leaves the list's direction as it is.
void restoreSort(QTreeView *view, SettingId columnKey, SettingId directionKey)
{
    const int stored = Settings().Integer(columnKey);
    const int column = stored == -1 ? 2 : stored;
    Qt::SortOrder order = view->header()->sortIndicatorOrder();
    const int direction = Settings().Integer(directionKey);
    // Worked example: stored column -1 with direction 1 sorts column 2 descending; direction 2
    // keeps the header's current order.
    if (direction == 0 || direction == -1)
        order = Qt::AscendingOrder;
    else if (direction == 1)
        order = Qt::DescendingOrder;
    view->sortByColumn(column, order);
}

void saveSort(const QTreeView *view, SettingId columnKey, SettingId directionKey)
{
    // Only 0 or 1 is written for the direction, and both round-trip through restoreSort.
    Settings().SetInteger(columnKey, view->header()->sortIndicatorSection());
    Settings().SetInteger(directionKey, view->header()->sortIndicatorOrder() == Qt::DescendingOrder ? 1 : 0);
}

// Each step of the finish-up runs on its own: a failure is logged and the
// next step still runs, so the layout is saved whatever failed before.
template <typename F>
void guarded(F &&step)
{
    // Only std::exception is caught; anything else still propagates out of the step.
    try {
        step();
    } catch (const std::exception &e) {
        LogException(QString(), e);
    }
}

QString elapsedText(qint64 ms)
{
    // The milliseconds are added to midnight, so 83456 gives "00:01:23.456"; a duration of a day
    // or more wraps around.
    return QTime(0, 0).addMSecs(int(ms)).toString(QStringLiteral("hh:mm:ss.zzz"));
}

} // namespace

// Builds the window around the current session. FirstTick is connected before the queue timer
// starts, the toolbar is rebuilt before the saved dock state is applied, and enabling is refreshed
// once all actions exist. With no session only the session-bound steps are skipped.
void TMain::startUp()
{
    QElapsedTimer started;
    started.start();
    m_infoPage = -1;
    if (m_session) {
        connect(&m_session->Queue(), &TOnlineQueue::FirstTick, this, &TMain::firstTick);
        m_actions->ApplyShortcuts(m_session->Shortcuts());
    }
    RebuildFolderList();
    updateQuickReply();
    applyTheme(Settings().Theme());
    restoreLayout();
    // The find bar is always shown at start.
    RegistryStore store = RegistryStore::User();
    // Only an existing find-bar entry is rewritten, so a first start creates nothing here.
    if (store.KeyExists(dockKey() + QStringLiteral("\\FindBar")))
        store.Write(dockKey() + QStringLiteral("\\FindBar"), QStringLiteral("Visible"), QStringLiteral("1"));
    RebuildToolbar();
    // FinishUp stores this state as Base64 text; when no value is stored the designed arrangement
    // stays.
    if (const auto state = store.Read(dockKey(), QStringLiteral("State")))
        restoreState(QByteArray::fromBase64(state->toLatin1()));
    m_actions->UpdateEnabled();
    if (m_session) {
        // Setting the last automatic header time to now makes the automatic interval count from
        // this start.
        m_session->Queue().SetLastAutoHeaders(QDateTime::currentDateTime());
        m_session->Queue().StartTimer();
        if (Settings().DownloadOnStartup())
            m_session->Queue().QueueAllHeaders();
    }
    WriteLog(QStringLiteral("Startup time taken: ") + elapsedText(started.elapsed()));
}

void TMain::restoreLayout()
{
    TSettings &s = Settings();
    const int left = s.MainFormLeft();
    const int top = s.MainFormTop();
    const int width = s.MainFormWidth();
    const int height = s.MainFormHeight();
    // Each stored coordinate of -1 keeps the current one on its own: left 100, top -1 moves to
    // (100, y()).
    if (left != -1 || top != -1)
        move(left != -1 ? left : x(), top != -1 ? top : y());
    if (width != -1 || height != -1)
        resize(width != -1 ? width : this->width(), height != -1 ? height : this->height());
    m_previewPanel->setVisible(s.PreviewVisible());
    restoreWidths(m_messageTree->header(), {SettingId::MessageTreeSubjectWidth, SettingId::MessageTreeFromWidth,
                                            SettingId::MessageTreeSentWidth, SettingId::MessageTreeLinesWidth});
    restoreWidths(m_localTree->header(), {SettingId::LocalMessageTreeSubjectWidth,
                                          SettingId::LocalMessageTreeNewsgroupWidth,
                                          SettingId::LocalMessageTreeDateWidth});
    restoreSort(m_messageTree, SettingId::MessageTreeSortColumn, SettingId::MessageTreeSortDirection);
    restoreSort(m_localTree, SettingId::LocalMessageTreeSortColumn, SettingId::LocalMessageTreeSortDirection);
    // Splitter sizes are only kept here; showEvent applies them once the window has its real size.
    m_attachmentsHeight = s.AttachmentsHeight();
    restoreWidths(m_attachments->header(), {SettingId::AttachmentsItem1Width, SettingId::AttachmentsItem2Width});
    m_listPanelSize = s.MessageTreeHeight();
    SetPreviewPosition(s.PreviewPosition());
}

void TMain::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    // Splitter sizes are set on the first show only; later shows keep whatever the user arranged.
    if (!m_firstShow)
        return;
    m_firstShow = false;
    // Sizes inside the splitters only mean something once the window has its size.
    const bool right = m_previewSplitter->orientation() == Qt::Horizontal;
    const int total = right ? m_previewSplitter->width() : m_previewSplitter->height();
    // Without a stored size, a side-by-side preview splits in half and a stacked one gives the
    // list 185; the preview keeps at least 50. Example: stacked, height 800, gives {185, 615}.
    const int list = m_listPanelSize != -1 ? m_listPanelSize : (right ? total / 2 : 185);
    m_previewSplitter->setSizes({list, qMax(total - list, 50)});
    if (m_attachmentsHeight != -1) {
        QList<int> sizes = m_previewPanel->sizes();
        if (sizes.size() == 3) {
            // The attachments pane is the middle of three and its height is taken from the top
            // pane, which keeps at least 50: {400, 100, 200} with a stored 150 gives {350, 150,
            // 200}.
            sizes[0] = qMax(sizes[0] + sizes[1] - m_attachmentsHeight, 50);
            sizes[1] = m_attachmentsHeight;
            m_previewPanel->setSizes(sizes);
        }
    }
}

void TMain::saveLayout()
{
    TSettings &s = Settings();
    // For a maximised or minimised window the normal geometry is stored, so the next start
    // restores the unmaximised frame.
    const QRect frame = isMaximized() || isMinimized() ? normalGeometry() : QRect(pos(), size());
    s.SetMainFormLeft(frame.x());
    s.SetMainFormHeight(frame.height());
    s.SetMainFormWidth(frame.width());
    s.SetMainFormTop(frame.y());
    s.SetPreviewVisible(!m_previewPanel->isHidden());
    const bool right = m_previewSplitter->orientation() == Qt::Horizontal;
    // Before the first show the splitter never got its sizes, so the loaded value is written back
    // unchanged; otherwise the list panel's width or height is stored, depending on orientation.
    s.SetMessageTreeHeight(m_firstShow ? m_listPanelSize : (right ? m_lists->width() : m_lists->height()));
    saveWidths(m_messageTree->header(), {SettingId::MessageTreeSubjectWidth, SettingId::MessageTreeFromWidth,
                                         SettingId::MessageTreeSentWidth, SettingId::MessageTreeLinesWidth});
    saveWidths(m_localTree->header(), {SettingId::LocalMessageTreeSubjectWidth,
                                       SettingId::LocalMessageTreeNewsgroupWidth,
                                       SettingId::LocalMessageTreeDateWidth});
    saveSort(m_localTree, SettingId::LocalMessageTreeSortColumn, SettingId::LocalMessageTreeSortDirection);
    saveSort(m_messageTree, SettingId::MessageTreeSortColumn, SettingId::MessageTreeSortDirection);
    // A hidden attachments pane keeps the height that was loaded at start.
    s.SetAttachmentsHeight(m_attachments->isVisible() ? m_attachments->height() : m_attachmentsHeight);
    saveWidths(m_attachments->header(), {SettingId::AttachmentsItem1Width, SettingId::AttachmentsItem2Width});
}

void TMain::FinishUp()
{
    // FinishUp runs once only; closeEvent and the update hand-over can both reach it.
    if (m_finished)
        return;
    m_finished = true;
    guarded([this] {
        // The dock state is saved before the trees are emptied and the session is finished.
        RegistryStore::User().Write(dockKey(), QStringLiteral("State"), QString::fromLatin1(saveState().toBase64()));
        WriteLog(QStringLiteral("Saved toolbar positions"));
    });
    m_tray->SetAnimating(false);
    m_panel0->setText(MainText("CleaningUpMessage"));
    // The repaint shows the cleaning-up text at once, since the following steps keep the event
    // loop from running.
    m_panel0->repaint();
    guarded([this] {
        WriteLog(QStringLiteral("Clearing trees"));
        // The lists point into the collections: empty them before those go.
        m_folderModel->Clear();
        ShowLocalFolder(nullptr);
        m_queueModel->clear();
        // The message trees' standard models are emptied as well, so no row outlives the data it
        // shows.
        for (QTreeView *view : {m_messageTree, m_localTree})
            if (auto *model = qobject_cast<QStandardItemModel *>(view->model()))
                model->removeRows(0, model->rowCount());
    });
    if (m_session)
        guarded([this] { m_session->FinishUp(FinishUpDeadlineMs); });
    guarded([this] {
        WriteLog(QStringLiteral("Saving positioning information"));
        saveLayout();
    });
    WriteLog(QStringLiteral("Removing fonts"));
    // The session is destroyed only after its own finish-up and the layout save; Finished is
    // emitted last.
    m_session.reset();
    Q_EMIT Finished();
}

bool TMain::confirmExit()
{
    // If reading the setting fails, ask stays true and exit is still confirmed.
    bool ask = true;
    guarded([&ask] { ask = Settings().ConfirmExit(); });
    return !ask || m_ask(MainText("ExitPrompt"));
}

void TMain::closeEvent(QCloseEvent *event)
{
    // Once FinishUp has run, a close goes through without asking; otherwise a refused confirmation
    // or a window that will not close cancels it.
    if (!m_finished && (!confirmExit() || !CloseOpenWindows())) {
        event->ignore();
        return;
    }
    FinishUp();
    m_tray->SetVisible(false);
    event->accept();
}

// The connector runs now for the current session and is kept, so wireSession reruns it for each
// session started after maintenance; one registration covers them all.
void TMain::WhenSession(std::function<void(TSession &)> connector)
{
    if (m_session)
        connector(*m_session);
    m_sessionConnectors.append(std::move(connector));
}

void TMain::wireSession()
{
    if (!m_session)
        return;
    // Stored connectors run for the new session before the window's own connections are made.
    for (const auto &connector : std::as_const(m_sessionConnectors))
        connector(*m_session);
    TSession *session = m_session.get();
    connect(session, &TSession::StatusText, this, [this](int panel, const QString &text) {
        // Only panels 0 and 2 are updated; text for any other panel number is dropped.
        if (panel == 0)
            m_panel0->setText(text);
        else if (panel == 2)
            m_panel2->setText(text);
    });
    connect(session, &TSession::Progress, this, &TMain::ShowProgress);
    connect(session, &TSession::QueueChanged, this, &TMain::queueChanged);
    connect(session, &TSession::OperationFinished, this, [this] {
        m_panel0->clear();
        m_folderTree->viewport()->update();
        m_messageTree->viewport()->update();
    });
    connect(session, &TSession::NewHeadersNotice, this,
            [this](const QString &text, int, const QString &) { ShowNewHeadersNotice(text); });
    connect(session, &TSession::ErrorShown, this, [this](const QString &text) {
        // The box is opened without blocking and deletes itself on close, so the session's signal
        // returns at once.
        auto *box = new QMessageBox(QMessageBox::Warning, windowTitle(), text, QMessageBox::Ok, this);
        box->setAttribute(Qt::WA_DeleteOnClose);
        box->open();
    });
}

void TMain::ShowProgress(const TWMProgressMessage &message)
{
    m_panel0->setText(message.text);
    // Kind 1 moves the dark part of the bar; every other kind moves the light part.
    if (message.kind == 1)
        m_progress->SetDark(message.value);
    else
        m_progress->SetLight(message.value);
    m_panel2->setText(message.text2);
    // Every progress message also rechecks the queue state for the bar, tray and queue list.
    queueChanged();
}

void TMain::queueChanged()
{
    if (!m_session)
        return;
    const TOnlineQueue &queue = m_session->Queue();
    // The bar splits into halves only while both header and marked items are queued.
    m_progress->SetHalves(queue.CountOf(QueueItemKind::Headers) > 0 && queue.CountOf(QueueItemKind::Marked) > 0);
    // The bar shows only while the queue has items and one part has progress above zero.
    m_progress->setVisible(!queue.IsEmpty() && (m_progress->Light() > 0 || m_progress->Dark() > 0));
    m_tray->SetAnimating(queue.RunningCountOf(QueueItemKind::Headers) + queue.RunningCountOf(QueueItemKind::Marked) > 0);
    rebuildQueueList();
}

void TMain::ShowNewHeadersNotice(const QString &text)
{
    if (!m_popup)
        return;
    bool onlyMinimised = true;
    // If the setting cannot be read, notices appear only while minimised.
    guarded([&onlyMinimised] { onlyMinimised = Settings().PopupWhenMinimized(); });
    if (!onlyMinimised || m_minimised)
        m_popup->ShowText(text);
}

void TMain::firstTick()
{
    // PassedUrlCheck is emitted before the tip dialog can open.
    Q_EMIT PassedUrlCheck();
    guarded([this] {
        // The very first run only clears the flag; later runs show the tip if it is enabled.
        if (Settings().FirstRun())
            Settings().SetFirstRun(false); // no tip on the very first run
        else if (Settings().ShowTip())
            ShowTip(false);
    });
}

void TMain::changeEvent(QEvent *event)
{
    QMainWindow::changeEvent(event);
    if (event->type() != QEvent::WindowStateChange)
        return;
    // Only real transitions call the handlers; repeated events in the same state are ignored.
    const bool nowMinimised = windowState() & Qt::WindowMinimized;
    if (nowMinimised && !m_minimised)
        minimised();
    else if (!nowMinimised && m_minimised)
        restored();
}

void TMain::minimised()
{
    bool toTray = false;
    guarded([&toTray] { toTray = Settings().MinimizeToTray(); });
    // Without a tray there would be no way back to a hidden window.
    if (toTray && QSystemTrayIcon::isSystemTrayAvailable()) {
        m_tray->SetVisible(true);
        // The hide is queued so it runs after the current state-change event has finished.
        QMetaObject::invokeMethod(this, &QWidget::hide, Qt::QueuedConnection);
    }
    if (m_popup)
        m_popup->Replace();
    m_minimised = true;
    m_tray->SetMinimised(true);
}

void TMain::restored()
{
    bool always = false;
    guarded([&always] { always = Settings().ShowTrayIcon(); });
    // Restoring hides the tray icon unless it is meant to show all the time, undoing the forced
    // show of minimising to tray.
    m_tray->SetVisible(always);
    if (m_popup)
        m_popup->Replace();
    m_minimised = false;
    m_tray->SetMinimised(false);
}

void TMain::restoreWindow()
{
    // Only the minimised bit is cleared, so a maximised window comes back maximised.
    setWindowState((windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
    show();
    raise();
    activateWindow();
    // When no state-change event cleared m_minimised, as for a window hidden into the tray,
    // restored runs here; otherwise changeEvent already ran it and this is skipped.
    if (m_minimised)
        restored();
}

} // namespace vantor
