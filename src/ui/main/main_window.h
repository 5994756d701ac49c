#pragma once

#include "model/news_messages.h"
#include "nntp/online_worker.h"
#include "ui/dialogs/small/popup.h"

#include <QMainWindow>
#include <QPointer>
#include <functional>
#include <optional>
#include <memory>

class QDockWidget;
class QLabel;
class QSplitter;
class QStackedWidget;
class QStandardItemModel;
class QToolBar;
class QTreeView;
class QTreeWidget;

namespace vantor {

class TBaseNewsMessages;
class TDualProgressBar;
class TFolder;
class TFolderTreeModel;
class THTMLView;
class TLocalMessageModel;
class TLocalMessageSortModel;
class TMainActions;
class TMessagePane;
class TNewsgroup;
class TNewsMessage;
struct TNewsLinkOutcome;
class TOptions;
class TSession;
class TTray;
class TViewHelp;

// What the message list shows: the list of the focused folder entry.
struct TMessageListContext {
    TBaseNewsMessages *list = nullptr;
    TNewsgroup *group = nullptr; // the group, or a view's group; none for My Threads and found messages
    bool binaries = false;       // a group named like *binaries*: incomplete sets are struck out
    bool myThreads = false;      // Delete takes threads out of My Threads
};

// The main window: the layout of the workspace (folder and queue docks, the
// message lists, the preview with its attachments and quick reply, the status
// bar), the frame every command hangs on, the tray icon, and the window's
// side of the start-up and finish-up sequences. It owns the session, whose
// collections the lists show.
class TMain : public QMainWindow {
    Q_OBJECT
public:
    // Runs the start-up sequence. withSession: the data module is open, so
    // the session (the collections, the queue, the indexer) can be made.
    explicit TMain(bool withSession, QWidget *parent = nullptr);
    ~TMain() override;

    TSession *Session() const { return m_session.get(); }
    TMainActions &Actions() const { return *m_actions; }
    TTray &Tray() const { return *m_tray; }
    QToolBar *MainToolbar() const { return m_toolbar; }
    TDualProgressBar *ProgressBar() const { return m_progress; }
    QString StatusText(int panel) const;

    // The notification window of new headers (made by the entry routine).
    void SetPopup(TPopup *popup) { m_popup = popup; }
    // Yes/No questions go through here (tests answer them).
    void SetAsk(std::function<bool(const QString &)> ask) { m_ask = std::move(ask); }
    // A line of text asked for (caption, prompt, the text offered); none when
    // cancelled. Tests answer here too.
    using TextInput = std::function<std::optional<QString>(const QString &, const QString &, const QString &)>;
    void SetInput(TextInput input) { m_input = std::move(input); }

    // Rebuilds the toolbar from the MainToolbar list of the settings.
    void RebuildToolbar();
    // 0 below the lists, 1 beside them; stored as PreviewPosition.
    void SetPreviewPosition(int position);
    // A viewer or editor window opened from here gets a Windows menu entry
    // for as long as it lives.
    void AddWindowToMenu(QWidget *window);
    bool IsMinimised() const { return m_minimised; }

    // The finish-up sequence (once): stops the online work within its
    // deadline, frees the collections and saves the layout.
    void FinishUp();
    // How long the finish-up waits for online work to stop.
    static constexpr int FinishUpDeadlineMs = 15000;

    // The message list and preview (main_window_messages.cpp).
    // Shows the list (its threads collapsed), sorted as the header says.
    void FillMessageList(const TMessageListContext &context);
    // Empties the message list; it holds nothing of the list shown before.
    void ClearMessageList();
    // Repaints the list and previews the focused message again.
    void RefreshMessageList();
    TNewsMessage *FocusedMessage() const;
    TMessagePane &MessagePane() const { return *m_messagePane; }

    // The folder tree and the info pages (main_window_folders.cpp).
    // Makes the four roots again (children come when needed), selects the first.
    void RebuildFolderList();
    // The info page for the focused folder entry.
    void ShowInfoPage();
    // Runs the folder-selection handling again for the focused entry.
    void ReloadSelectedEntry();
    // Fills the local list with the folder's messages (null: empties it).
    void ShowLocalFolder(TFolder *folder);
    // Deletes the selected local messages: into Deleted, or for good there.
    void DeleteLocalMessages();
    // A "vantor://" command of an info page (the part after the scheme).
    void RunPageCommand(const QString &command);

    // The small windows (main_window_small.cpp).
    // The tip of the day: modeless at start, modal from its command.
    void ShowTip(bool modal);
    // The shared help window, pointed at a page of the help folder.
    void ShowHelp(const QString &page);
    TViewHelp *HelpWindow() const;

    // A worker's progress record: status texts and the two-value bar.
    void ShowProgress(const TWMProgressMessage &message);
    // The notice of new headers, shown as the popup settings say.
    void ShowNewHeadersNotice(const QString &text);

    // The toolbar area's menu: the panels and toolbars, and the toolbar setup.
    QMenu *createPopupMenu() override;

    // Whether a key that is the shortcut of a command belongs to the widget
    // with the focus instead: a text being typed into keeps its keys (Esc
    // in a text field never stops the online work).
    static bool KeyBelongsToTextField(const QObject *focus);

    // Commands and context menus (main_window_commands.cpp).

    // Find, index and decode (main_window_search.cpp).

    // The editor and quick reply (main_window_editor.cpp).

    // The viewer and the group dialogs (main_window_viewer.cpp).

    // Accounts and identities (main_window_accounts.cpp).

    // Options and shortcuts (main_window_options.cpp).
    // Runs the options dialog (a test may drive it instead of exec: the
    // runner gets the dialog and gives its result), then makes the window
    // follow what was saved: state fonts, shortcuts, tray icon.
    using OptionsRunner = std::function<int(TOptions &)>;
    void SetOptionsRunner(OptionsRunner runner) { m_runOptions = std::move(runner); }
    void ShowOptions();

    // News links (main_window_links.cpp).
    // Opens a news link clicked in an article: asks before it adds an
    // account or a subscription, then shows the group, and the article when
    // it is stored. A link that fails its checks asks and changes nothing.
    void OpenNewsLink(const QString &url);
    // The same for the URL a launch left behind, if one waits; the folder
    // tree is built again whatever the link did.
    void TakePassedNewsLink();
    // Sends the news links clicked in a page view (the preview, a viewer's
    // pane) to OpenNewsLink for as long as the view lives.
    void FollowNewsLinks(THTMLView *view);

    // Wizards and maintenance (main_window_maintenance.cpp).

Q_SIGNALS:
    // The finish-up sequence has run; the program may end.
    void Finished();
    // The first online-timer tick: a URL passed while starting may wait.
    void PassedUrlCheck();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void changeEvent(QEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void buildLayout();
    void buildStatusBar();
    void buildDocks();
    void wireWindowCommands();
    void wireSession();
    void wireSmallWindows();
    // The commands of each feature, wired once the message pane exists; each
    // lives in its own file (main_window_<feature>.cpp).
    void wireFeatureCommands();
    void wireCommands();          // the list and folder commands, context menus
    void wireSearchAndDecode();   // find, index, decode, save as HTML, print

    void wireEditor();            // new message, reply, quick reply

    void wireViewerAndGroups();   // the viewer, the Groups window, newsgroup options

    void wireAccountDialogs();    // accounts and identities

    void wireOptions();           // the options dialog and shortcuts

    void wireMaintenance();       // wizards, backup, restore, compact, update

    void wireNewsLinks();         // news links clicked in the preview
    void showNewsLinkTarget(const TNewsLinkOutcome &outcome);
    void startUp();
    void restoreLayout();
    void saveLayout();
    void rebuildQueueList();
    void queueChanged();
    void firstTick();
    void minimised();
    void restored();
    void restoreWindow();
    void updateQuickReply();
    void applyTheme(int theme);
    bool confirmExit();
    // The folder tree and the local list (main_window_folders.cpp, main_window_local.cpp).
    void wireFolderTree();
    void wireLocalList();
    void folderSelectionChanged();
    void purgeHeaders();
    void showMessageList(const TMessageListContext &context, const char *loadingKey, bool group);
    void showTemplate(int kind, const char *file, const QList<std::pair<QString, QString>> &values);
    void wireFolderCommands();
    void moveLocalMessages(const QList<qint64> &ids, TFolder *target);
    void copyToMyThreads(const QList<qint64> &ids);
    void showLocalMessage();

    std::unique_ptr<TSession> m_session;
    TMainActions *m_actions = nullptr;
    TTray *m_tray = nullptr;
    QPointer<TPopup> m_popup;
    QPointer<TViewHelp> m_help;
    std::function<bool(const QString &)> m_ask;
    TextInput m_input;

    QDockWidget *m_folderDock = nullptr;
    QDockWidget *m_queueDock = nullptr;
    QTreeView *m_folderTree = nullptr;
    QTreeView *m_queueTree = nullptr;
    TFolderTreeModel *m_folderModel = nullptr;
    TLocalMessageModel *m_localModel = nullptr;
    TLocalMessageSortModel *m_localSort = nullptr;
    QStandardItemModel *m_queueModel = nullptr;
    QSplitter *m_previewSplitter = nullptr;
    QStackedWidget *m_lists = nullptr;
    QTreeView *m_messageTree = nullptr;
    QTreeView *m_localTree = nullptr;
    QSplitter *m_previewPanel = nullptr;
    THTMLView *m_htmlView = nullptr;
    QTreeWidget *m_attachments = nullptr;
    QWidget *m_quickReply = nullptr;
    QToolBar *m_toolbar = nullptr;
    QLabel *m_panel0 = nullptr;
    QLabel *m_panel2 = nullptr;
    TDualProgressBar *m_progress = nullptr;
    TMessagePane *m_messagePane = nullptr;

    // Members of the feature files, one block each (same order as above).
    OptionsRunner m_runOptions; // options: none runs the dialog modally


    int m_infoPage = -1;          // no info page shown yet (or the preview showed something else since)
    bool m_showingInfoPage = false;
    bool m_minimised = false;
    bool m_finished = false;
    bool m_firstShow = true;
    bool m_messageListShown = false; // a group or message list is the focused entry
    int m_listPanelSize = -1;     // MessageTreeHeight, applied when first shown
    int m_attachmentsHeight = -1;
};

} // namespace vantor
