/*
 * Builds and wires the main window. The constructor first makes the actions, then the central
 * splitters, the docks, the status bar, the menus and the tray, and translates them by object
 * name. Inside a block that logs any std::exception and rethrows it, it then loads the texts,
 * makes the session when asked to, wires the commands, creates the message pane and calls startUp.
 * The other methods keep widgets, action check marks and stored settings in step: toggling a dock,
 * the quick reply, the preview position or a theme updates all three.
 */
#include "ui/main/main_window.h"

#include "app/session.h"
#include "base/log.h"
#include "nntp/online_queue.h"
#include "store/settings.h"
#include "ui/app/theme.h"
#include "ui/app/translate_form.h"
#include "ui/compose/quick_reply.h"
#include "ui/dialogs/small/popup.h"
#include "ui/main/main_actions.h"
#include "ui/main/main_texts.h"
#include "ui/main/message_pane.h"
#include "ui/main/tray.h"
#include "ui/models/folder_tree_model.h"
#include "ui/models/local_message_model.h"
#include "ui/preview/html_view.h"
#include "ui/widgets/dual_progress_bar.h"
#include "ui/widgets/input_text.h"

#include <QAbstractSpinBox>
#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTextEdit>
#include <QDockWidget>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QSplitter>
#include <QStackedWidget>
#include <QStandardItemModel>
#include <QStatusBar>
#include <QToolBar>
#include <QToolButton>
#include <QTreeView>
#include <QTreeWidget>

namespace vantor {

namespace {

// Makes a sortable, draggable multi-select list with an empty standard model whose header shows
// the given columns. Only the first widths.size() columns are sized: the message tree has four
// columns but three widths, so Lines keeps the default width.
QTreeView *listView(QWidget *parent, const char *name, const QStringList &columns, const QList<int> &widths)
{
    auto *view = new QTreeView(parent);
    view->setObjectName(QString::fromLatin1(name));
    auto *model = new QStandardItemModel(0, int(columns.size()), view);
    model->setHorizontalHeaderLabels(columns);
    view->setModel(model);
    view->setSelectionMode(QAbstractItemView::ExtendedSelection);
    view->setUniformRowHeights(true);
    view->setSortingEnabled(true);
    view->setDragEnabled(true);
    for (int c = 0; c < widths.size(); ++c)
        view->header()->resizeSection(c, widths[c]);
    return view;
}

} // namespace

// Without withSession m_session stays null, and code that uses it, such as rebuildQueueList, has
// to check for that.
TMain::TMain(bool withSession, QWidget *parent) : QMainWindow(parent)
{
    setObjectName(QStringLiteral("Main"));
    setWindowTitle(QStringLiteral("Vantor 2"));
    setWindowIcon(ProgramIcon());
    // The default question asks Yes or No in a modal box titled with the window title and answers
    // true only for Yes.
    m_ask = [this](const QString &question) {
        return QMessageBox::question(this, windowTitle(), question, QMessageBox::Yes | QMessageBox::No) ==
               QMessageBox::Yes;
    };
    m_input = [this](const QString &caption, const QString &prompt, const QString &text) {
        return InputText(this, caption, prompt, text);
    };
    // The actions must exist before buildLayout, which gives the QuickSend action to the quick
    // reply panel, and before the menus and the tray are built from them.
    m_actions = new TMainActions(this);
    buildLayout();
    buildDocks();
    buildStatusBar();
    m_actions->BuildMenus(menuBar());
    m_tray = new TTray(m_actions->Action(QStringLiteral("RestoreAction")),
                       m_actions->Action(QStringLiteral("MinimizeAction")),
                       m_actions->Action(QStringLiteral("ExitAction")), this);
    // Runs once every widget, dock and menu built above carries its object name.
    TranslateForm(this);
    try {
        WriteLog(QStringLiteral("Vantor 2 is initializing..."));
        WriteLog(QStringLiteral("Loading language strings..."));
        LoadMainTexts();
        WriteLog(QStringLiteral("Finished loading language strings"));
        m_tray->SetVisible(Settings().ShowTrayIcon());
        if (withSession)
            m_session = std::make_unique<TSession>();
        wireWindowCommands();
        wireFolderTree();
        wireSession();
        m_messagePane = new TMessagePane(*this, m_messageTree, m_htmlView, m_attachments, m_folderTree);
        wireFeatureCommands();
        startUp();
        // The tray's double click reads this flag to choose between restoring and minimising.
        m_minimised = false;
        WriteLog(QStringLiteral("Finished initialization"));
    } catch (const std::exception &e) {
        LogException(QString(), e);
        throw;
    }
}

TMain::~TMain()
{
    // FinishUp runs before the dock notices are cut off, while the window is still whole.
    FinishUp();
    // Closing the window in the base destructor hides the docks, whose
    // notices would reach this half-destroyed window.
    for (QDockWidget *dock : {m_folderDock, m_queueDock})
        disconnect(dock, nullptr, this, nullptr);
}

void TMain::buildLayout()
{
    resize(1000, 700); // the designed size; the settings may override it

    m_messageTree = listView(this, "MessageTree",
                             {QStringLiteral("Subject"), QStringLiteral("From"), QStringLiteral("Sent"),
                              QStringLiteral("Lines")},
                             {150, 100, 100});
    m_localTree = listView(this, "LocalMessageTree",
                           {QStringLiteral("Subject"), QStringLiteral("Newsgroup"), QStringLiteral("Date")},
                           {150, 150, 100});
    // The local list gets a sort proxy over its own model in place of the standard model listView
    // gave it, so header sorting goes through the proxy.
    m_localModel = new TLocalMessageModel(m_localTree);
    m_localSort = new TLocalMessageSortModel(m_localTree);
    m_localSort->setSourceModel(m_localModel);
    m_localTree->setModel(m_localSort);
    m_localTree->setRootIsDecorated(false);
    // Page 0 is the newsgroup message list and page 1 the local message list; only one shows at a
    // time.
    m_lists = new QStackedWidget(this);
    m_lists->setObjectName(QStringLiteral("MessageLists"));
    m_lists->addWidget(m_messageTree);
    m_lists->addWidget(m_localTree);

    m_htmlView = new THTMLView(this);
    m_htmlView->setObjectName(QStringLiteral("HTMLView"));
    m_htmlView->setAccessibleName(QStringLiteral("Message preview"));

    m_attachments = new QTreeWidget(this);
    m_attachments->setObjectName(QStringLiteral("AttachmentsList"));
    m_attachments->setRootIsDecorated(false);
    m_attachments->setHeaderLabels({QStringLiteral("Filename"), QStringLiteral("Size")});
    m_attachments->header()->resizeSection(0, 300);
    m_attachments->hide(); // until a message with attachments fills it

    // The panel stays hidden until updateQuickReply shows it.
    m_quickReply = new TQuickReplyPanel(m_actions->Action(QStringLiteral("QuickSend")), this);
    m_quickReply->hide();

    // The preview takes all extra height (stretch 1), while the attachments and the quick reply
    // keep their own size; no pane can be dragged shut.
    m_previewPanel = new QSplitter(Qt::Vertical, this);
    m_previewPanel->setObjectName(QStringLiteral("PreviewPanel"));
    m_previewPanel->addWidget(m_htmlView);
    m_previewPanel->addWidget(m_attachments);
    m_previewPanel->addWidget(m_quickReply);
    m_previewPanel->setStretchFactor(0, 1);
    m_previewPanel->setChildrenCollapsible(false);

    // Lists above, preview below; SetPreviewPosition turns this splitter to put the preview on the
    // right.
    m_previewSplitter = new QSplitter(Qt::Vertical, this);
    m_previewSplitter->setObjectName(QStringLiteral("PreviewSplitter"));
    m_previewSplitter->addWidget(m_lists);
    m_previewSplitter->addWidget(m_previewPanel);
    m_previewSplitter->setStretchFactor(1, 1);
    m_previewSplitter->setChildrenCollapsible(false);
    setCentralWidget(m_previewSplitter);

    // The toolbar stays empty until RebuildToolbar fills it from the stored list.
    m_toolbar = addToolBar(QStringLiteral("Toolbar"));
    m_toolbar->setObjectName(QStringLiteral("Toolbar"));
    m_toolbar->setIconSize(QSize(24, 24));
}

void TMain::buildDocks()
{
    setDockNestingEnabled(true);
    m_folderDock = new QDockWidget(QStringLiteral("Folders"), this);
    m_folderDock->setObjectName(QStringLiteral("FolderDock"));
    m_folderTree = new QTreeView(m_folderDock);
    m_folderTree->setObjectName(QStringLiteral("FolderTree"));
    m_folderTree->setHeaderHidden(true);
    m_folderTree->setAcceptDrops(true);
    m_folderModel = new TFolderTreeModel(m_folderTree);
    m_folderTree->setModel(m_folderModel);
    m_folderDock->setWidget(m_folderTree);
    addDockWidget(Qt::LeftDockWidgetArea, m_folderDock);
    // Gives the folder dock a starting width of 220 pixels.
    resizeDocks({m_folderDock}, {220}, Qt::Horizontal);

    m_queueDock = new QDockWidget(QStringLiteral("Queue"), this);
    m_queueDock->setObjectName(QStringLiteral("QueueDock"));
    m_queueTree = new QTreeView(m_queueDock);
    m_queueTree->setObjectName(QStringLiteral("QueueTree"));
    m_queueTree->setHeaderHidden(true);
    m_queueTree->setRootIsDecorated(false);
    m_queueModel = new QStandardItemModel(m_queueTree);
    m_queueTree->setModel(m_queueModel);
    m_queueDock->setWidget(m_queueTree);
    addDockWidget(Qt::RightDockWidgetArea, m_queueDock);
    // The queue dock starts hidden; the ShowQueue command shows it.
    m_queueDock->hide();
}

void TMain::buildStatusBar()
{
    QStatusBar *bar = statusBar();
    bar->setObjectName(QStringLiteral("StatusBar"));
    // Three slots: panel 0 at a fixed 300 pixels, the progress bar in a fixed 100-pixel holder
    // with 2-pixel top and bottom margins, and panel 2 taking the remaining width (stretch 1).
    m_panel0 = new QLabel(bar);
    m_panel0->setObjectName(QStringLiteral("StatusPanel0"));
    m_panel0->setFixedWidth(300);
    m_progress = new TDualProgressBar(bar);
    m_progress->setObjectName(QStringLiteral("ProgressBar"));
    m_progress->setFixedWidth(100);
    m_progress->hide(); // shown while work is queued and has progress
    auto *progressPanel = new QWidget(bar);
    progressPanel->setFixedWidth(100);
    auto *progressLayout = new QHBoxLayout(progressPanel);
    progressLayout->setContentsMargins(0, 2, 0, 2);
    progressLayout->addWidget(m_progress);
    m_panel2 = new QLabel(bar);
    m_panel2->setObjectName(QStringLiteral("StatusPanel2"));
    m_panel2->setMinimumWidth(50);
    bar->addWidget(m_panel0);
    bar->addWidget(progressPanel);
    bar->addWidget(m_panel2, 1);
}

QString TMain::StatusText(int panel) const
{
    // Only panels 0 and 2 hold text; panel 1, the progress bar, or any other number gives an empty
    // string.
    return panel == 0 ? m_panel0->text() : panel == 2 ? m_panel2->text() : QString();
}

void TMain::wireFeatureCommands()
{
    wireCommands();
    wireSearchAndDecode();
    wireEditor();
    wireViewerAndGroups();
    wireAccountDialogs();
    wireOptions();
    wireMaintenance();
    wireNewsLinks();
}

void TMain::wireWindowCommands()
{
    TMainActions &a = *m_actions;
    a.SetCommand(QStringLiteral("ExitAction"), [this] { close(); });
    a.SetCommand(QStringLiteral("MinimizeAction"), [this] { showMinimized(); });
    a.SetCommand(QStringLiteral("RestoreAction"), [this] { restoreWindow(); });

    QAction *folders = a.Action(QStringLiteral("ShowFolderList"));
    // The command follows the action's check, and the dock's visibility notice sets the check
    // back, so closing the dock by its own button clears the check. isHidden is read rather than
    // the notice's value, so a dock that is only tabbed behind another keeps its check.
    a.SetCommand(QStringLiteral("ShowFolderList"), [this, folders] { m_folderDock->setVisible(folders->isChecked()); });
    connect(m_folderDock, &QDockWidget::visibilityChanged, this, [this, folders] {
        folders->setChecked(!m_folderDock->isHidden());
    });
    QAction *queue = a.Action(QStringLiteral("ShowQueue"));
    a.SetCommand(QStringLiteral("ShowQueue"), [this, queue] { m_queueDock->setVisible(queue->isChecked()); });
    connect(m_queueDock, &QDockWidget::visibilityChanged, this, [this, queue] {
        queue->setChecked(!m_queueDock->isHidden());
    });

    a.SetCommand(QStringLiteral("ShowQuickReply"), [this] {
        // Flips the stored setting, then updateQuickReply brings the check mark and the panel in
        // line with it.
        Settings().SetEnableQuickReply(!Settings().EnableQuickReply());
        updateQuickReply();
    });
    a.SetCommand(QStringLiteral("PreviewBottom"), [this] { SetPreviewPosition(0); });
    a.SetCommand(QStringLiteral("PreviewRight"), [this] { SetPreviewPosition(1); });
    // Each theme action stores its own index as the theme and applies it at once.
    for (int theme = 0; theme < ThemeCount; ++theme) {
        a.SetCommand(a.ThemeActions().at(theme)->objectName(), [this, theme] {
            Settings().SetTheme(theme);
            applyTheme(theme);
        });
    }
    wireSmallWindows();
    a.SetCommand(QStringLiteral("SelectAll"), [this] { m_htmlView->selectAll(); });
    a.SetCommand(QStringLiteral("CopyText"), [this] { m_htmlView->copy(); });

    connect(m_tray, &TTray::DoubleClicked, this, [this] {
        if (m_minimised)
            restoreWindow();
        else
            showMinimized();
    });
    // Installed on the application, so eventFilter sees the key events of every widget, not only
    // this window's.
    qApp->installEventFilter(this);
}

QMenu *TMain::createPopupMenu()
{
    // The base menu can be null, for example when there is nothing to toggle, so an empty menu is
    // made to carry the customise item.
    QMenu *menu = QMainWindow::createPopupMenu();
    if (!menu)
        menu = new QMenu(this);
    menu->addSeparator();
    menu->addAction(m_actions->Action(QStringLiteral("CustomiseToolbar")));
    return menu;
}

// Editable line, text and plain text edits own their keys, and so does any spin box, read-only or
// not.
bool TMain::KeyBelongsToTextField(const QObject *focus)
{
    if (const auto *line = qobject_cast<const QLineEdit *>(focus))
        return !line->isReadOnly();
    if (const auto *text = qobject_cast<const QTextEdit *>(focus))
        return !text->isReadOnly();
    if (const auto *plain = qobject_cast<const QPlainTextEdit *>(focus))
        return !plain->isReadOnly();
    return qobject_cast<const QAbstractSpinBox *>(focus) != nullptr;
}

bool TMain::eventFilter(QObject *watched, QEvent *event)
{
    // Keys that no command may take from a text field. Accepting the override
    // hands the key to the field as an ordinary key press.
    if (event->type() == QEvent::ShortcutOverride && KeyBelongsToTextField(watched)) {
        const auto *key = static_cast<QKeyEvent *>(event);
        // Only the StopOnline shortcut is handed back to a text field; an empty combination never
        // matches, and every other key reaches the base filter.
        const QKeySequence pressed(key->keyCombination());
        if (!pressed.isEmpty() && pressed == m_actions->Action(QStringLiteral("StopOnline"))->shortcut()) {
            event->accept();
            return true;
        }
    }
    return QMainWindow::eventFilter(watched, event);
}

void TMain::applyTheme(int theme)
{
    const QList<QAction *> &themes = m_actions->ThemeActions();
    // A theme outside the list leaves the check marks as they are, but is still passed on to
    // ApplyTheme.
    if (theme >= 0 && theme < themes.size())
        themes.at(theme)->setChecked(true);
    ApplyTheme(this, theme);
}

void TMain::updateQuickReply()
{
    const bool enabled = Settings().EnableQuickReply();
    m_actions->Action(QStringLiteral("ShowQuickReply"))->setChecked(enabled);
    // The panel shows only while the setting is on and m_messageListShown is true; the check mark
    // follows the setting alone.
    m_quickReply->setVisible(enabled && m_messageListShown);
}

void TMain::SetPreviewPosition(int position)
{
    // Only 1 puts the preview on the right; any other value puts it at the bottom and is stored as
    // 0, so 2 shows and stores the bottom layout.
    const bool right = position == 1;
    m_previewSplitter->setOrientation(right ? Qt::Horizontal : Qt::Vertical);
    m_actions->Action(right ? QStringLiteral("PreviewRight") : QStringLiteral("PreviewBottom"))->setChecked(true);
    Settings().SetPreviewPosition(right ? 1 : 0);
}

void TMain::RebuildToolbar()
{
    SettingsList &list = Settings().MainToolbar();
    // Reloads the stored list first, so a list saved elsewhere is what the toolbar shows.
    list.Load();
    BuildToolbar(m_toolbar, list.Items(), m_actions->All());
}

void TMain::AddWindowToMenu(QWidget *window)
{
    QMenu *menu = m_actions->WindowsMenu();
    auto *item = new QAction(window->windowTitle(), menu);
    // Connected with the window as context, so the menu item stops acting once the window is gone.
    connect(item, &QAction::triggered, window, [window] {
        window->showNormal();
        window->raise();
        window->activateWindow();
    });
    // When the window is destroyed, its item leaves the menu and is deleted later, and the menu is
    // disabled once it has no items left.
    connect(window, &QObject::destroyed, menu, [menu, item] {
        menu->removeAction(item);
        item->deleteLater();
        menu->setEnabled(!menu->actions().isEmpty());
    });
    menu->addAction(item);
    menu->setEnabled(true);
    m_openWindows.append(window);
}

void TMain::rebuildQueueList()
{
    // Clearing comes first, so without a session the list ends up empty.
    m_queueModel->clear();
    if (!m_session)
        return;
    const TOnlineQueue &queue = m_session->Queue();
    for (int i = 0; i < queue.Count(); ++i) {
        const TQueueItem *entry = queue.Items(i);
        auto *row = new QStandardItem(entry->Title);
        row->setToolTip(entry->Hint);
        row->setEditable(false);
        // The entry being worked on is shown in bold italics.
        if (entry->Running) {
            QFont font = m_queueTree->font();
            font.setBold(true);
            font.setItalic(true);
            row->setFont(font);
        }
        m_queueModel->appendRow(row);
    }
}

} // namespace vantor
