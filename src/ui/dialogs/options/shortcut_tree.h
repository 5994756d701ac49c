#pragma once

#include <QList>
#include <QString>
#include <QTreeWidget>
#include <functional>
#include <optional>

class QAction;

namespace vantor {

class TShortcuts;

// A customisable command of a window: its tag in the shortcut table and the
// caption it shows.
struct TShortcutCommand {
    int tag;
    QString caption;
};

// One window's part of the shortcut table: its form ID, the root line's
// text and its commands in the window's order.
struct TShortcutScreen {
    int formId;
    QString title;
    QList<TShortcutCommand> commands;
};

// The commands among a window's actions that take a shortcut (tag above 0),
// in order, their captions without the mnemonic marks.
QList<TShortcutCommand> ShortcutCommandsOf(const QList<QAction *> &actions);
// The customisable commands of the message viewer and the message editor.
// The dialog lists them whether or not such a window is open, so they are
// kept here as data, in each window's order.
QList<TShortcutCommand> ViewerShortcutCommands();
QList<TShortcutCommand> EditorShortcutCommands();
// The three screens: the main window's (from its actions), the viewer's
// and the editor's.
QList<TShortcutScreen> ShortcutScreens(const QList<QAction *> &mainActions);

// The shortcut tree: one expanded root per screen, below it a line per
// command with its caption and key ("Not defined" for none). Double-clicking
// a command line asks for a new key through the chooser.
class TShortcutTree : public QTreeWidget {
    Q_OBJECT
public:
    // Gets the current code, gives the new one (0: none) or nothing when cancelled.
    using Chooser = std::function<std::optional<int>(int current)>;

    TShortcutTree(const QList<TShortcutScreen> &screens, QWidget *parent = nullptr);
    void SetChooser(Chooser chooser) { m_chooser = std::move(chooser); }

    // Shows the table's key of every line.
    void Load(const TShortcuts &shortcuts);
    // Empties the table (memory) and adds a record per line with a key.
    void SaveInto(TShortcuts &shortcuts) const;

    // The line of a command; null when the screen has no such command.
    QTreeWidgetItem *Line(int formId, int tag) const;
    int Shortcut(const QTreeWidgetItem *line) const;
    void SetShortcut(QTreeWidgetItem *line, int code);
    // Asks the chooser for a line's key, as a double click does.
    void Edit(QTreeWidgetItem *line);

Q_SIGNALS:
    void ShortcutEdited();

private:
    QList<QTreeWidgetItem *> lines() const;

    Chooser m_chooser;
};

} // namespace vantor
