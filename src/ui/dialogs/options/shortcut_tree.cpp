/*
 * Builds and edits the keyboard-shortcut tree of the options dialog. The free functions assemble
 * one TShortcutScreen per window: the main window's from its tagged actions, and the viewer's and
 * editor's from fixed lists. TShortcutTree shows them as a two-column tree whose command lines
 * carry form ID, tag and code in item data. Load copies codes from a TShortcuts table onto the
 * lines, SaveInto rebuilds the table from them, and Edit runs the chooser and emits ShortcutEdited
 * when the key changes.
 */
#include "ui/dialogs/options/shortcut_tree.h"

#include "model/shortcuts.h"
#include "ui/dialogs/options/select_shortcut.h"
#include "ui/main/main_actions.h"

#include <QAction>
#include <QHeaderView>

namespace vantor {

namespace {

// Column 0 holds the caption as display text plus these three roles; column 1 shows only the key
// text.
constexpr int kFormRole = Qt::UserRole;
constexpr int kTagRole = Qt::UserRole + 1;
constexpr int kCodeRole = Qt::UserRole + 2;

QList<TShortcutCommand> commandList(std::initializer_list<std::pair<int, const char *>> commands)
{
    QList<TShortcutCommand> list;
    for (const auto &[tag, caption] : commands)
        list.append({tag, QString::fromUtf8(caption)});
    return list;
}

QString withoutMnemonic(QString text)
{
    // "&&" is a literal ampersand. It is parked as \x01 while single marks are removed, then
    // restored, so "Save && &Quit" becomes "Save & Quit".
    text.replace(QStringLiteral("&&"), QStringLiteral("\x01"));
    text.remove(QLatin1Char('&'));
    return text.replace(QStringLiteral("\x01"), QStringLiteral("&"));
}

} // namespace

QList<TShortcutCommand> ShortcutCommandsOf(const QList<QAction *> &actions)
{
    QList<TShortcutCommand> list;
    for (const QAction *action : actions) {
        const int tag = ActionTag(action);
        // Only actions with a positive tag are listed; the others take no shortcut.
        if (tag > 0)
            list.append({tag, withoutMnemonic(action->text())});
    }
    return list;
}

QList<TShortcutCommand> ViewerShortcutCommands()
{
    // Tags are given explicitly and need not be consecutive (6 is absent). Equal captions with
    // different tags are separate commands.
    return commandList({{1, "Save as HTML..."},
                        {2, "Print"},
                        {3, "Exit"},
                        {4, "Copy"},
                        {5, "Select All"},
                        {7, "Show Headers"},
                        {8, "Message"},
                        {9, "Unread Message"},
                        {10, "Thread"},
                        {11, "Thread"},
                        {12, "Message"},
                        {13, "Reply To Group"}});
}

QList<TShortcutCommand> EditorShortcutCommands()
{
    return commandList({{1, "Send message"},
                        {2, "Send later"},
                        {3, "Spell check"},
                        {4, "Close"},
                        {5, "Save draft message"},
                        {6, "Cut"},
                        {7, "Copy"},
                        {8, "Paste"},
                        {9, "Select all"},
                        {10, "File Attachment..."},
                        {11, "Font..."}});
}

QList<TShortcutScreen> ShortcutScreens(const QList<QAction *> &mainActions)
{
    return {{ShortcutForm::MainWindow, QStringLiteral("Main Screen"), ShortcutCommandsOf(mainActions)},
            {ShortcutForm::Viewer, QStringLiteral("View Message Screen"), ViewerShortcutCommands()},
            {ShortcutForm::Editor, QStringLiteral("Edit Message Screen"), EditorShortcutCommands()}};
}

TShortcutTree::TShortcutTree(const QList<TShortcutScreen> &screens, QWidget *parent) : QTreeWidget(parent)
{
    setObjectName(QStringLiteral("ShortcutTree"));
    setColumnCount(2);
    setHeaderLabels({QStringLiteral("Action"), QStringLiteral("Shortcut")});
    // The action column takes all spare width; the shortcut column keeps its own size.
    header()->setSectionResizeMode(0, QHeaderView::Stretch);
    setUniformRowHeights(true);
    for (const TShortcutScreen &screen : screens) {
        auto *root = new QTreeWidgetItem(this, {screen.title});
        for (const TShortcutCommand &command : screen.commands) {
            auto *line = new QTreeWidgetItem(root, {command.caption});
            line->setData(0, kFormRole, screen.formId);
            line->setData(0, kTagRole, command.tag);
            // Every line starts with no key ("Not defined") until Load fills it.
            SetShortcut(line, 0);
        }
        root->setExpanded(true);
    }
    // Default chooser: a modal TSelectShortcut. Cancel yields nullopt, while OK yields the field's
    // code, which may be 0.
    m_chooser = [this](int current) -> std::optional<int> {
        TSelectShortcut dialog(current, this);
        if (dialog.exec() != QDialog::Accepted)
            return std::nullopt;
        return dialog.Shortcut();
    };
    connect(this, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem *item) { Edit(item); });
}

QList<QTreeWidgetItem *> TShortcutTree::lines() const
{
    // The tree has exactly two levels, so only the direct children of each root are command lines.
    QList<QTreeWidgetItem *> all;
    for (int r = 0; r < topLevelItemCount(); ++r) {
        QTreeWidgetItem *root = topLevelItem(r);
        for (int i = 0; i < root->childCount(); ++i)
            all.append(root->child(i));
    }
    return all;
}

void TShortcutTree::Load(const TShortcuts &shortcuts)
{
    for (QTreeWidgetItem *line : lines()) {
        const TShortcut *stored = shortcuts.Find(line->data(0, kFormRole).toInt(), line->data(0, kTagRole).toInt());
        // A command with no record in the table is shown as having no key.
        SetShortcut(line, stored ? stored->Shortcut : 0);
    }
}

void TShortcutTree::SaveInto(TShortcuts &shortcuts) const
{
    // Clearing first makes keys removed in the tree disappear from the table. Lines with code 0
    // add no record.
    shortcuts.Clear();
    for (const QTreeWidgetItem *line : lines()) {
        if (const int code = Shortcut(line); code != 0)
            shortcuts.Add(line->data(0, kFormRole).toInt(), line->data(0, kTagRole).toInt(), code);
    }
}

QTreeWidgetItem *TShortcutTree::Line(int formId, int tag) const
{
    for (QTreeWidgetItem *line : lines()) {
        // Linear scan over all lines; the first line matching both form ID and tag is returned.
        if (line->data(0, kFormRole).toInt() == formId && line->data(0, kTagRole).toInt() == tag)
            return line;
    }
    return nullptr;
}

int TShortcutTree::Shortcut(const QTreeWidgetItem *line) const
{
    // A null line reads as 0, so Shortcut(Line(...)) works even when the command is absent.
    return line ? line->data(0, kCodeRole).toInt() : 0;
}

void TShortcutTree::SetShortcut(QTreeWidgetItem *line, int code)
{
    const QString text = ShortcutText(code);
    // A code that has no text is stored as 0. For example, 0 itself shows "Not defined" and is
    // skipped by SaveInto.
    line->setData(0, kCodeRole, text.isEmpty() ? 0 : code);
    line->setText(1, text.isEmpty() ? QStringLiteral("Not defined") : text);
}

void TShortcutTree::Edit(QTreeWidgetItem *line)
{
    if (!line || !line->parent())
        return; // a screen's root line has no key
    const std::optional<int> code = m_chooser(Shortcut(line));
    // Cancel, or choosing the same key again, changes nothing and emits no signal.
    if (!code || *code == Shortcut(line))
        return;
    SetShortcut(line, *code);
    Q_EMIT ShortcutEdited();
}

} // namespace vantor
