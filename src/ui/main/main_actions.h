#pragma once

#include <QHash>
#include <QKeySequence>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>

class QAction;
class QActionGroup;
class QMenu;
class QMenuBar;
class QToolBar;
class QWidget;

namespace vantor {

class TShortcuts;

// One command of the main window as designed: the object name lang.ini and
// the command layer know it by, its tag (the number toolbar lists and the
// shortcut table use; 0 for a command that is not customisable), caption,
// hint and picture (a freedesktop icon name; empty for none).
struct TActionDef {
    const char *name;
    int tag;
    const char *caption;
    const char *hint;
    const char *icon;
};
const QList<TActionDef> &MainActionDefs();

// The tag an action was made with (0 for none).
int ActionTag(const QAction *action);
// Gives an action of any window its tag (for toolbars and shortcuts).
void SetActionTag(QAction *action, int tag);

// A stored shortcut (virtual-key code plus 8192 Shift, 16384 Ctrl, 32768 Alt)
// as a key sequence; empty for 0 or a key this platform has no name for.
QKeySequence ShortcutKeySequence(int code);

// A command of a window as designed, disabled until it gets a body; the
// window takes it, so its shortcut works while any part of it has the focus.
QAction *MakeAction(const TActionDef &def, QWidget *window);

// Gives each customisable action (tag above 0) the stored key for (form,
// tag), or none: the table overrides the designed keys.
void ApplyShortcutTable(const QList<QAction *> &actions, const TShortcuts &shortcuts, int form);

// Fills a toolbar from a toolbar list: "-1" is a separator, a number the
// first action with that tag; anything else adds nothing.
void BuildToolbar(QToolBar *bar, const QStringList &entries, const QList<QAction *> &actions);

// The main window's commands. Every command exists from the start; one that
// has no body yet stays disabled. Menus, the toolbar, the tray menu and the
// shortcuts all point at these actions, so enabling one changes every place
// that shows it.
class TMainActions : public QObject {
    Q_OBJECT
public:
    explicit TMainActions(QWidget *window);

    QAction *Action(const QString &name) const;
    QAction *ByTag(int tag) const;
    const QList<QAction *> &All() const { return m_actions; }
    // The five theme actions in theme order (Theme 0 to 4).
    const QList<QAction *> &ThemeActions() const { return m_themes; }

    // Gives a command its body and enable rule (no rule: enabled while it
    // has a body). Replaces an earlier body.
    void SetCommand(const QString &name, std::function<void()> body, std::function<bool()> enabled = {});
    // Makes the command checkable, its check following the rule (after
    // SetCommand: the rule runs once the body has).
    void SetCheckRule(const QString &name, std::function<bool()> checked);
    // Runs every rule; the menus call it before they open.
    void UpdateEnabled();

    // The shortcut table overrides the designed keys of the customisable
    // commands: the stored key for (main window, tag), or none.
    void ApplyShortcuts(const TShortcuts &shortcuts);

    // The menu bar of the main window, with the object names lang.ini uses.
    void BuildMenus(QMenuBar *bar);
    QMenu *WindowsMenu() const { return m_windowsMenu; }

private:
    QList<QAction *> m_actions;
    QHash<QString, QAction *> m_byName;
    QHash<QAction *, std::function<bool()>> m_rules;
    QHash<QAction *, std::function<bool()>> m_checkRules;
    QList<QAction *> m_themes;
    QActionGroup *m_themeGroup = nullptr;
    QActionGroup *m_previewGroup = nullptr;
    QMenu *m_windowsMenu = nullptr;
};

} // namespace vantor
