/*
 * Turns one table of command definitions into named QActions owned by the main window, then
 * arranges them into the menu bar, a toolbar and keyboard shortcuts. Each action carries a numeric
 * tag, stored as a dynamic property. Toolbar layouts and stored shortcuts refer to actions by that
 * tag, and tag 0 means neither applies. The window attaches behaviour afterwards: SetCommand gives
 * an action its body and an enabling rule, and SetCheckRule gives it a checked state.
 * UpdateEnabled re-evaluates every rule and is run before each top-level menu opens. An action
 * with no command stays disabled.
 */
#include "ui/main/main_actions.h"

#include "base/log.h"
#include "model/shortcuts.h"

#include <QAction>
#include <QActionGroup>
#include <QIcon>
#include <QMenu>
#include <QMenuBar>
#include <QToolBar>
#include <QWidget>

namespace vantor {

namespace {

// The name of the dynamic property that holds an action's tag.
constexpr const char *kTagProperty = "vantorTag";

// Pictures come from the desktop's icon theme (Adwaita is the fallback the
// scripts install), so they follow the user's desktop.
const QList<TActionDef> kActions = {
    // Folders and accounts
    {"AddNewFolder", 0, "Add new folder", "Create a new local folder", "folder-new"},
    {"RenameFolder", 0, "Rename folder", "Rename the selected local folder", ""},
    {"EmptyFolder", 0, "Empty folder", "Delete every message in the selected folder", "edit-delete"},
    {"DeleteFolder", 0, "Delete folder", "Delete the selected local folder", "edit-delete"},
    {"ExpandFolder", 0, "Expand", "Show the entries below this one", ""},
    {"CollapseFolder", 0, "Collapse", "Hide the entries below this one", ""},
    {"AccountsAction", 0, "Accounts...", "Set up your news server accounts", "preferences-system-network"},
    {"AddAccount", 0, "Add new account", "Add a news server account", "list-add"},
    {"RenameServer", 0, "Rename server", "Rename the selected account", ""},
    {"DeleteServer", 0, "Delete Server", "Delete the selected account", "edit-delete"},
    {"ServerProperties", 0, "Properties", "Settings of the selected account", "document-properties"},
    {"NewsgroupsAction", 0, "Newsgroups...", "Subscribe to newsgroups on any account", "applications-internet"},
    {"SubscribeGroups", 2, "Subscribe to newsgroups", "Subscribe to newsgroups on this account", "list-add"},
    {"RenameGroup", 0, "Rename newsgroup", "Give the selected newsgroup another name", ""},
    {"QuickUnsubscribe", 0, "Unsubscribe from group", "Unsubscribe from the selected newsgroup", "list-remove"},
    {"ResetNewsgroup", 0, "Reset newsgroup", "Download this newsgroup's headers afresh next time", ""},
    {"GroupProperties", 0, "Properties", "Settings of the selected newsgroup", "document-properties"},
    {"AddView", 0, "Add a new view", "Add a view to the selected newsgroup", ""},
    {"RenameView", 0, "Rename view", "Rename the selected view", ""},
    {"DeleteView", 0, "Delete view", "Delete the selected view", "edit-delete"},
    {"ViewProperties", 0, "Properties", "Settings of the selected view", "document-properties"},
    {"RefreshView", 27, "Refresh View", "Load the selected list again", "view-refresh"},
    {"SyncMyThreads", 17, "Synchronise threads", "Bring My Threads up to date on every account", "media-playlist-repeat"},
    {"EmptyFound", 0, "Empty found messages", "Clear the list of found messages", ""},
    // Online work
    {"GroupHeaders", 3, "Get new headers", "Download new headers for the selected newsgroup", "mail-receive"},
    {"ServerHeaders", 11, "Get new headers for server", "Download new headers for every newsgroup of this account",
     "go-down"},
    {"AllHeaders", 12, "Get new headers for all newsgroups", "Download new headers for every newsgroup",
     "view-refresh"},
    {"ThreadMarkDownload", 4, "Mark thread for downloading", "Mark or unmark the whole thread for downloading",
     "mail-mark-important"},
    {"DownloadSingle", 0, "Download Single Message", "Download the selected message now", ""},
    {"DownloadMarked", 5, "Download marked messages", "Download every message marked for downloading",
     "edit-download"},
    {"SendQueued", 22, "Send Queued", "Send the messages waiting in the Outbox", "mail-send"},
    {"CancelMessage", 0, "Cancel message", "Withdraw your own message from the server", "edit-undo"},
    {"StopOnline", 25, "Stop online operations", "Stop every download and empty the queue", "process-stop"},
    {"CatchUpServer", 0, "Catch up", "Mark every newsgroup of this account as read", "mail-mark-read"},
    {"CatchupAll", 0, "Catch up", "Mark every newsgroup as read", "mail-mark-read"},
    // Messages
    {"ViewNewsMessage", 0, "View message", "Open the message in its own window", "window-new"},
    {"CreateNewMessage", 13, "New Message", "Write a new message", "mail-message-new"},
    {"CreateReply", 14, "Reply to group", "Reply to the selected message in its newsgroup", "mail-reply-sender"},
    {"ReEdit", 0, "ReEdit", "Open the message in the editor again", "accessories-text-editor"},
    {"QuickSend", 0, "Quick Reply", "Send the quick reply", "mail-send"},
    {"MarkAllAsRead", 0, "Mark all messages as read", "Mark every message of the newsgroup as read", "mail-mark-read"},
    {"MarkAllAsUnread", 0, "Mark all messages as unread", "Mark every message of the newsgroup as unread",
     "mail-mark-unread"},
    {"MarkThreadRead", 0, "Mark thread as read", "Mark the whole thread as read", "mail-read"},
    {"MarkThreadUnread", 0, "Mark thread as unread", "Mark the whole thread as unread", "mail-unread"},
    {"WatchMessage", 20, "Watch thread", "Watch the thread for new replies", "view-visible"},
    {"IgnoreMessage", 21, "Ignore thread", "Ignore the thread and its new replies", "view-hidden"},
    {"HighlightSubThread", 0, "Highlight this sub-thread", "Colour this message and every reply below it",
     "preferences-desktop-theme"},
    {"DeleteMessage", 0, "Delete message", "Mark or unmark the message for deletion", "edit-delete"},
    {"DeleteThread", 0, "Delete thread", "Delete the whole thread", "edit-delete"},
    {"DeleteMyThread", 0, "Delete thread", "Remove the thread from My Threads", "edit-delete"},
    {"DeleteFound", 0, "Delete thread", "Remove the thread from the found messages", "edit-delete"},
    {"BlockSender", 0, "Block the sender of this message", "Hide every new message from this sender",
     "mail-mark-junk"},
    {"Blocked", 0, "Blocked Senders", "Show the senders you have blocked", "im-user-busy"},
    {"DecodeBinary", 0, "Decode attachments", "Decode the attachments of the selected messages", "mail-attachment"},
    {"SaveAsHTML", 18, "Save as HTML...", "Save the message as a web page", "document-save-as"},
    {"PrintMessage", 19, "Print...", "Print the message", "document-print"},
    {"SelectAll", 0, "Select all", "Select the whole message text", "edit-select-all"},
    {"CopyText", 26, "Copy", "Copy the selected text", "edit-copy"},
    {"GoogleSelected", 0, "Google for %%PHRASE%%", "Search the web for the selected text", "internet-web-browser"},
    {"FindMessages", 24, "Find...", "Search the downloaded messages", "edit-find"},
    {"ExpandThread", 0, "Expand", "Show every reply of the thread", ""},
    {"CollapseThread", 0, "Collapse", "Hide the replies of the thread", ""},
    {"NextMessage", 6, "Message", "Go to the next message", "go-next"},
    {"NextThread", 7, "Thread", "Go to the next thread", "go-last"},
    {"NextUnread", 8, "Unread message", "Go to the next unread message", "mail-unread"},
    {"PreviousMessage", 9, "Message", "Go to the previous message", "go-previous"},
    {"PreviousThread", 10, "Thread", "Go to the previous thread", "go-first"},
    // Window, tools and help
    {"ShowFolderList", 0, "Show folders", "Show or hide the folder list", ""},
    {"ShowQueue", 0, "Show queue", "Show or hide the online queue", ""},
    {"ShowQuickReply", 0, "Show Quick Reply", "Show or hide the quick reply pane", ""},
    {"PreviewBottom", 0, "At the bottom", "Show the message preview below the list", ""},
    {"PreviewRight", 0, "On the right", "Show the message preview beside the list", ""},
    {"DefaultTheme", 0, "Default theme", "Use the default look", ""},
    {"StripesTheme", 0, "Stripes theme", "Use the Stripes look", ""},
    {"OfficeXPTheme", 0, "OfficeXP theme", "Use the OfficeXP look", ""},
    {"Office11Theme", 0, "Office 11 Theme", "Use the Office 11 look", ""},
    {"SentimoTheme", 0, "Sentimo Theme", "Use the Sentimo look", ""},
    {"CustomiseToolbar", 0, "Customise...", "Choose the toolbar's buttons", "preferences-desktop"},
    {"FilterOptions", 23, "Filters...", "Set up the filters", "edit-find-replace"},
    {"UserIDs", 15, "Identities...", "Set up your identities", "system-users"},
    {"ProgramOptions", 16, "Options...", "Change the program's options", "preferences-system"},
    {"PerformIndex", 0, "Reindex Messages...", "Build the search index again", "system-search"},
    {"CompactData", 0, "Compact...", "Compact the message store", "applications-utilities"},
    {"DoBackupWizard", 0, "Backup...", "Back up your messages and settings", "document-save"},
    {"DoRestoreWizard", 0, "Restore...", "Restore a backup", "document-revert"},
    {"OnlineUpdate", 0, "Check for updates", "Look for a newer version", "system-software-update"},
    {"TipOfTheDay", 0, "Tip of the day", "Show a tip", "dialog-information"},
    {"HelpContents", 0, "Contents", "Open the help", "help-contents"},
    {"HelpSupport", 0, "Support", "Where to get support", "help-hint"},
    {"AboutAction", 0, "About", "About this program", "help-about"},
    {"MinimizeAction", 0, "Minimize", "Minimize the program", ""},
    {"RestoreAction", 0, "Restore", "Bring the program back", "view-restore"},
    {"ExitAction", 1, "Exit", "Close the program", "application-exit"},
};

// Virtual-key codes without a character of their own, by code.
Qt::Key namedKey(int vk)
{
    // Maps the codes that have no character of their own to Qt keys. Some Qt keys are reached from
    // two codes; for example, both 0x6D and 0xBD give Key_Minus. Any code not listed gives
    // Key_unknown.
    switch (vk) {
    case 0x08: return Qt::Key_Backspace;
    case 0x09: return Qt::Key_Tab;
    case 0x0D: return Qt::Key_Return;
    case 0x13: return Qt::Key_Pause;
    case 0x1B: return Qt::Key_Escape;
    case 0x20: return Qt::Key_Space;
    case 0x21: return Qt::Key_PageUp;
    case 0x22: return Qt::Key_PageDown;
    case 0x23: return Qt::Key_End;
    case 0x24: return Qt::Key_Home;
    case 0x25: return Qt::Key_Left;
    case 0x26: return Qt::Key_Up;
    case 0x27: return Qt::Key_Right;
    case 0x28: return Qt::Key_Down;
    case 0x2D: return Qt::Key_Insert;
    case 0x2E: return Qt::Key_Delete;
    case 0x6A: return Qt::Key_Asterisk;
    case 0x6B: return Qt::Key_Plus;
    case 0x6D: return Qt::Key_Minus;
    case 0x6E: return Qt::Key_Period;
    case 0x6F: return Qt::Key_Slash;
    case 0xBA: return Qt::Key_Semicolon;
    case 0xBB: return Qt::Key_Equal;
    case 0xBC: return Qt::Key_Comma;
    case 0xBD: return Qt::Key_Minus;
    case 0xBE: return Qt::Key_Period;
    case 0xBF: return Qt::Key_Slash;
    case 0xC0: return Qt::Key_QuoteLeft;
    case 0xDB: return Qt::Key_BracketLeft;
    case 0xDC: return Qt::Key_Backslash;
    case 0xDD: return Qt::Key_BracketRight;
    case 0xDE: return Qt::Key_Apostrophe;
    default: return Qt::Key_unknown;
    }
}

Qt::Key keyOf(int vk)
{
    // Qt's keys for the digits and for A to Z are contiguous, so an offset is enough. For example,
    // 'C' gives Key_A + 2, which is Key_C.
    if (vk >= '0' && vk <= '9')
        return Qt::Key(Qt::Key_0 + (vk - '0'));
    if (vk >= 'A' && vk <= 'Z')
        return Qt::Key(Qt::Key_A + (vk - 'A'));
    // The number pad's digits give the plain digit keys, with no keypad modifier.
    if (vk >= 0x60 && vk <= 0x69) // the number pad's digits
        return Qt::Key(Qt::Key_0 + (vk - 0x60));
    // This range covers 24 codes, which map to F1 through F24. For example, 0x72 gives Key_F1 + 2,
    // which is F3.
    if (vk >= 0x70 && vk <= 0x87)
        return Qt::Key(Qt::Key_F1 + (vk - 0x70));
    return namedKey(vk);
}

QString tr8(const char *text)
{
    // The table's captions and hints are read as UTF-8.
    return QString::fromUtf8(text);
}

} // namespace

const QList<TActionDef> &MainActionDefs()
{
    return kActions;
}

// A null action, or one without the property, counts as tag 0.
int ActionTag(const QAction *action)
{
    return action ? action->property(kTagProperty).toInt() : 0;
}

void SetActionTag(QAction *action, int tag)
{
    action->setProperty(kTagProperty, tag);
}

QKeySequence ShortcutKeySequence(int code)
{
    // A zero or negative code means no shortcut.
    if (code <= 0)
        return {};
    // Only the low byte names the key. The modifier flags are tested in the bits above it.
    const Qt::Key key = keyOf(code & 0xFF);
    if (key == Qt::Key_unknown)
        return {};
    // For example, a code with 'S' in its low byte and the Ctrl flag set gives Ctrl+S.
    Qt::KeyboardModifiers mods;
    if (code & ShortcutModifier::Shift)
        mods |= Qt::ShiftModifier;
    if (code & ShortcutModifier::Ctrl)
        mods |= Qt::ControlModifier;
    if (code & ShortcutModifier::Alt)
        mods |= Qt::AltModifier;
    return QKeySequence(QKeyCombination(mods, key));
}

// Each entry is a tag written as text, and -1 stands for a separator. Entries that are not
// numbers, and tags that match no action, are skipped. For example, the entries "3", "-1", "x",
// "5" give Get new headers, a separator, and then Download marked messages.
void BuildToolbar(QToolBar *bar, const QStringList &entries, const QList<QAction *> &actions)
{
    bar->clear();
    for (const QString &entry : entries) {
        bool ok = false;
        const int tag = entry.trimmed().toInt(&ok);
        if (!ok)
            continue;
        if (tag == -1) {
            bar->addSeparator();
            continue;
        }
        // Only the first action with a matching tag is added, and a tag of 0 or below never
        // matches.
        for (QAction *action : actions) {
            if (tag > 0 && ActionTag(action) == tag) {
                bar->addAction(action);
                break;
            }
        }
    }
}

QAction *MakeAction(const TActionDef &def, QWidget *window)
{
    // The action starts disabled and stays that way until a rule enables it.
    auto *action = new QAction(tr8(def.caption), window);
    action->setObjectName(QString::fromLatin1(def.name));
    SetActionTag(action, def.tag);
    action->setToolTip(tr8(def.hint));
    action->setStatusTip(tr8(def.hint));
    // An empty icon name leaves the action without a picture.
    if (*def.icon)
        action->setIcon(QIcon::fromTheme(QString::fromLatin1(def.icon)));
    action->setEnabled(false);
    // Adding the action to the window lets its shortcut work while that window is active, even
    // when the action is in no menu.
    window->addAction(action);
    return action;
}

void ApplyShortcutTable(const QList<QAction *> &actions, const TShortcuts &shortcuts, int form)
{
    for (QAction *action : actions) {
        const int tag = ActionTag(action);
        if (tag <= 0)
            continue; // the designed keys of fixed commands stay
        const TShortcut *stored = shortcuts.Find(form, tag);
        // A tagged action without a stored entry loses any shortcut it had.
        action->setShortcut(stored ? ShortcutKeySequence(stored->Shortcut) : QKeySequence());
    }
}

TMainActions::TMainActions(QWidget *window) : QObject(window)
{
    // The name map and the list are filled in table order, and they hold the same actions.
    for (const TActionDef &def : kActions) {
        QAction *action = MakeAction(def, window);
        m_actions << action;
        m_byName.insert(action->objectName(), action);
    }
    // HelpContents has tag 0, so ApplyShortcutTable never touches its F1.
    Action(QStringLiteral("HelpContents"))->setShortcut(QKeySequence(Qt::Key_F1));
    Action(QStringLiteral("CopyText"))->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_C));

    for (const char *name : {"ShowFolderList", "ShowQueue", "ShowQuickReply"})
        Action(QString::fromLatin1(name))->setCheckable(true);
    // Both groups are exclusive by Qt's default, so at most one preview position and at most one
    // theme are checked at a time.
    m_previewGroup = new QActionGroup(this);
    for (const char *name : {"PreviewBottom", "PreviewRight"}) {
        QAction *a = Action(QString::fromLatin1(name));
        a->setCheckable(true);
        m_previewGroup->addAction(a);
    }
    m_themeGroup = new QActionGroup(this);
    for (const char *name : {"DefaultTheme", "StripesTheme", "OfficeXPTheme", "Office11Theme", "SentimoTheme"}) {
        QAction *a = Action(QString::fromLatin1(name));
        a->setCheckable(true);
        m_themeGroup->addAction(a);
        m_themes << a;
    }
}

// An unknown name gives nullptr.
QAction *TMainActions::Action(const QString &name) const
{
    return m_byName.value(name);
}

QAction *TMainActions::ByTag(int tag) const
{
    // This is a linear search returning the first match. A tag of 0 or below returns nullptr.
    for (QAction *a : m_actions)
        if (tag > 0 && ActionTag(a) == tag)
            return a;
    return nullptr;
}

void TMainActions::SetCommand(const QString &name, std::function<void()> body, std::function<bool()> enabled)
{
    QAction *action = Action(name);
    if (!action)
        return;
    // Only connections to this object are removed, so a new body replaces the old one. The
    // check-rule connection, whose receiver is the action, survives.
    disconnect(action, &QAction::triggered, this, nullptr);
    // A body runs as a slot: nothing may escape it.
    connect(action, &QAction::triggered, this, [body = std::move(body)] {
        try {
            body();
        } catch (const std::exception &e) {
            LogException(QStringLiteral("Command"), e);
        }
    });
    // Without an enabling rule, the command is always enabled.
    m_rules.insert(action, enabled ? std::move(enabled) : [] { return true; });
    // The rule is evaluated at once, so the action is usable before the next UpdateEnabled.
    action->setEnabled(m_rules.value(action)());
}

void TMainActions::SetCheckRule(const QString &name, std::function<bool()> checked)
{
    QAction *action = Action(name);
    if (!action)
        return;
    action->setCheckable(true);
    // Triggering flips the check by itself; the rule sets it right after the
    // body (give the body first), and a later SetCommand keeps this.
    connect(action, &QAction::triggered, action, [action, checked] { action->setChecked(checked()); });
    // The check state is set right away from the rule, and the rule is kept so that UpdateEnabled
    // can refresh it.
    action->setChecked(checked());
    m_checkRules.insert(action, std::move(checked));
}

void TMainActions::UpdateEnabled()
{
    for (QAction *action : m_actions) {
        const auto rule = m_rules.constFind(action);
        // An action without a command rule is always disabled here, whatever it was before.
        action->setEnabled(rule != m_rules.constEnd() && (*rule)());
        if (const auto check = m_checkRules.constFind(action); check != m_checkRules.constEnd())
            action->setChecked((*check)());
    }
}

void TMainActions::ApplyShortcuts(const TShortcuts &shortcuts)
{
    // Only the main window's form of the shortcut table is applied.
    ApplyShortcutTable(m_actions, shortcuts, ShortcutForm::MainWindow);
}

void TMainActions::BuildMenus(QMenuBar *bar)
{
    // Each submenu gets its parent as its owner, so it goes away together with the menu it sits
    // in.
    auto menu = [](QWidget *parent, const char *name, const char *title) {
        auto *m = new QMenu(tr8(title), parent);
        m->setObjectName(QString::fromLatin1(name));
        return m;
    };
    auto fill = [this](QMenu *m, std::initializer_list<const char *> names) {
        for (const char *name : names) {
            if (!*name)
                m->addSeparator();
            else
                m->addAction(Action(QString::fromLatin1(name)));
        }
    };

    // Themes is a submenu between two groups of File entries, so File is filled in two steps
    // around it.
    QMenu *file = menu(bar, "FileMenu", "&File");
    fill(file, {"SaveAsHTML", "PrintMessage", "", "DoBackupWizard", "DoRestoreWizard", ""});
    QMenu *themes = menu(file, "ThemesMenu", "Themes");
    fill(themes, {"DefaultTheme", "StripesTheme", "OfficeXPTheme", "Office11Theme", "SentimoTheme"});
    file->addMenu(themes);
    fill(file, {"", "ExitAction"});

    QMenu *edit = menu(bar, "EditMenu", "&Edit");
    fill(edit, {"SelectAll", "CopyText", "", "MarkAllAsRead", "MarkAllAsUnread", "MarkThreadRead",
                "MarkThreadUnread", "", "FindMessages", "", "DeleteThread"});

    QMenu *view = menu(bar, "ViewMenu", "&View");
    QMenu *next = menu(view, "NextMenu", "Next");
    fill(next, {"NextMessage", "NextUnread", "NextThread"});
    QMenu *previous = menu(view, "PreviousMenu", "Previous");
    fill(previous, {"PreviousMessage", "PreviousThread"});
    view->addMenu(next);
    view->addMenu(previous);
    fill(view, {"", "ShowFolderList", "ShowQueue", "ShowQuickReply"});
    QMenu *preview = menu(view, "PreviewMenu", "Show Message Preview");
    fill(preview, {"PreviewBottom", "PreviewRight"});
    view->addMenu(preview);

    QMenu *tools = menu(bar, "ToolsMenu", "&Tools");
    fill(tools, {"AllHeaders", "ServerHeaders", "GroupHeaders", "", "FilterOptions", "Blocked", "", "AccountsAction",
                 "NewsgroupsAction", "UserIDs", "ProgramOptions", "PerformIndex", "CompactData"});

    QMenu *message = menu(bar, "MessageMenu", "&Message");
    fill(message, {"CreateNewMessage", "CreateReply", "ThreadMarkDownload", "DownloadMarked", "", "SendQueued"});

    // The Windows menu is kept for later use and starts disabled.
    m_windowsMenu = menu(bar, "WindowsMenu", "&Windows");
    m_windowsMenu->setEnabled(false);

    QMenu *help = menu(bar, "HelpMenu", "&Help");
    fill(help, {"HelpContents", "HelpSupport", "TipOfTheDay", "", "OnlineUpdate", "", "AboutAction"});

    for (QMenu *m : {file, edit, view, tools, message, m_windowsMenu, help}) {
        bar->addMenu(m);
        // Only the top-level menus refresh the rules. Submenus open from an already refreshed
        // parent, and UpdateEnabled covers every action anyway.
        connect(m, &QMenu::aboutToShow, this, &TMainActions::UpdateEnabled);
    }
}

} // namespace vantor
