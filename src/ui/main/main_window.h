#pragma once

#include "app/viewed_message.h"
#include "model/news_messages.h"
#include "nntp/online_worker.h"
#include "ui/dialogs/small/popup.h"

#include <QColor>
#include <QMainWindow>
#include <QPointer>
#include <functional>
#include <initializer_list>
#include <optional>
#include <memory>

class QDialog;
class QDockWidget;
class QMenu;
class QLabel;
class QPrinter;
class QSplitter;
class QStackedWidget;
class QStandardItemModel;
class QToolBar;
class QTreeView;
class QTreeWidget;

namespace vantor {

class TBaseNewsMessages;
class TCommands;
enum class FolderEntryKind;
class TDecodingProgress;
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
class TServer;
class TSession;
class TTray;
class TViewHelp;
class TViewMessage;
enum class TViewerStep;

// The editor and quick reply.
class TEditMessage;
class TEditMessageLogic;
class TQuickReplyPanel;
class TServer;
struct TEditorPrompt;
struct TReplySource;
enum class EditorAnswer : quint8;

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
    // Connects to the session's signals now and again each time the session
    // is made anew (after a restore or a compact): a window's connections
    // to the session go through here.
    void WhenSession(std::function<void(TSession &)> connector);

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

    // Commands and context menus (main_window_commands.cpp,
    // main_window_message_commands.cpp, context_menus.cpp).
    // The three context menus, built for the focused entry or message as
    // they are just before they open (the shown ones are these objects).
    QMenu *FolderContextMenu();
    QMenu *MessageContextMenu();
    QMenu *PreviewContextMenu();
    // The colour asked for to highlight a sub-thread (the colour it has
    // offered; none when cancelled). Tests answer here.
    using ColourInput = std::function<std::optional<QColor>(const QColor &)>;
    void SetColourInput(ColourInput input) { m_colourInput = std::move(input); }

    // Find, index and decode (main_window_search.cpp).
    // What these commands ask the user; tests answer here.
    struct TSearchPrompts {
        // A folder for decoded files, ending in "/"; empty: cancelled.
        std::function<QString(const QString &title)> folder;
        // A file to save to; empty: cancelled.
        std::function<QString(const QString &caption, const QString &filter)> saveFile;
        std::function<void(const QString &text)> inform;
        // Lets the user see and print what render draws; false: cancelled.
        std::function<bool(QPrinter &printer, const std::function<void(QPrinter *)> &render)> print;
    };
    TSearchPrompts &SearchPrompts() { return m_searchPrompts; }
    // The find box: the messages holding every word go to Found Messages,
    // which is then shown.
    void QuickSearch(const QString &phrase);
    // Focuses and selects the Found Messages entry (showing it again when
    // it already is the focused one).
    void ShowFoundMessages();
    // A decode runs; its progress window while it does (binary groups only).
    bool Decoding() const { return m_decoding; }
    TDecodingProgress *DecodingProgress() const;
    // The next "Reindex Messages..." starts its rebuild by itself.
    void RequestIndexAutoStart() { m_indexAutoStart = true; }

    // The editor and quick reply (main_window_editor.cpp).
    // Shows an editor window over prepared logic, in the Windows menu for
    // as long as it lives; it frees itself once closed.
    TEditMessage *OpenEditor(std::unique_ptr<TEditMessageLogic> logic);
    // A follow-up from the message viewer, on the account it was opened on;
    // null when the article is not downloaded.
    TEditMessage *OpenReplyEditor(TNewsMessage &article, const TServer *account);
    // Re-opens the focused message of the local list when the folder shown
    // is Drafts or the Outbox (the list's double click); null otherwise.
    TEditMessage *ReEditLocalMessage();
    // The questions and notices of the editors opened from here and of the
    // quick reply (tests answer them); unset: message boxes.
    void SetEditorAnswers(std::function<EditorAnswer(const TEditorPrompt &)> ask,
                          std::function<void(const QString &)> notify);
    TQuickReplyPanel *QuickReplyPanel() const;

    // The viewer and the group dialogs (main_window_viewer.cpp).
    // Opens a viewer window on the focused message, with its group and account.
    TViewMessage *ViewFocusedMessage();
    // A viewer's step through the list: moves the list's selection and
    // returns a copy of the message it reached (none: nothing was left).
    std::optional<TViewedMessage> ViewerStep(TViewerStep step);
    // The Groups window, preset to an account (null: none chosen); the
    // folder list is rebuilt afterwards.
    void ShowGroupsWindow(const TServer *preset);
    // Newsgroup Options for the group; the info page is shown afterwards.
    void ShowNewsgroupOptions(TNewsgroup &group);

    // Accounts and identities (main_window_accounts.cpp).
    // The Accounts window; the folder list is rebuilt after it.
    void ShowAccounts();
    // The account options of one account; its entry and info page are
    // refreshed after them.
    void ShowAccountOptions(TServer &server);
    void ShowIdentities();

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
    // The modal dialogs of backup, restore and compacting run through here:
    // true when the dialog was accepted (tests drive the dialog instead).
    using ModalRun = std::function<bool(QDialog &)>;
    void SetModalRun(ModalRun run) { m_modalRun = std::move(run); }
    // Asks every window opened from here (AddWindowToMenu) to close: an
    // editor asks its save-draft question, a viewer simply closes. False
    // when one refused, which stops the restore, update or exit.
    bool CloseOpenWindows();
    // Restore: the open windows asked to close, the session finished up
    // (decoding and sending stopped too), the wizard, then the session made
    // again and the start-up sequence run. False when a window refused.
    bool RunRestore();
    // Compacting: the same session stop around the dialog.
    bool RunCompact();
    void RunBackup();
    void RunUpdateCheck();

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
    void buildFindBox();
    void decodeAttachments();
    void decodeFinished(const QString &error);
    void saveAsHtml();
    void printMessage();
    void rebuildIndex();

    void wireEditor();            // new message, reply, quick reply
    TReplySource replySource() const;
    void quickReply();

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
    QList<std::function<void(TSession &)>> m_sessionConnectors;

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

    // Wizards and maintenance.
    bool runModal(QDialog &dialog);
    // The session's finish-up and its new start around a restore or compacting.
    void suspendSession();
    void resumeSession();
    ModalRun m_modalRun;
    QList<QPointer<QWidget>> m_openWindows; // what AddWindowToMenu registered
    // Commands and context menus.
    void wireTreeCommands();
    void wireOnlineCommands();
    void wireMessageCommands();
    void wireContextMenus();
    TCommands *commandLayer() const; // null without a session or after the finish-up
    FolderEntryKind focusedKind() const;
    bool focusedIs(std::initializer_list<FolderEntryKind> kinds) const;
    // Selects the entry of the server, group or view with this ID (making
    // entries on the way); false when there is none.
    bool selectEntry(FolderEntryKind kind, qint64 id);
    void logTimeTaken(const char *what, qint64 ms) const;
    QMenu *m_folderMenu = nullptr;
    QMenu *m_messageMenu = nullptr;
    QMenu *m_previewMenu = nullptr;
    ColourInput m_colourInput;

    // Find, index and decode.
    TSearchPrompts m_searchPrompts;
    QPointer<TDecodingProgress> m_decodingProgress;
    bool m_decoding = false;
    bool m_indexAutoStart = false;
    // The editor and quick reply.
    std::function<EditorAnswer(const TEditorPrompt &)> m_editorAsk;
    std::function<void(const QString &)> m_editorNotify;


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
