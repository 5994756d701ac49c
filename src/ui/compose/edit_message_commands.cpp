// The editor's commands: their table, menus, toolbar, shortcuts, and the
// window's stored position.
#include "ui/compose/edit_message.h"

#include "app/session.h"
#include "base/log.h"
#include "model/shortcuts.h"
#include "store/registry.h"
#include "store/settings.h"
#include "ui/compose/spell_dialog.h"
#include "ui/compose/spell_edit.h"
#include "ui/dialogs/small/setup_toolbar.h"
#include "ui/main/main_actions.h"

#include <QAction>
#include <QFileDialog>
#include <QFontDialog>
#include <QIcon>
#include <QInputDialog>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QToolBar>
#include <QTreeWidget>

namespace vantor {

namespace {

// The editor's commands; the tags are what the EditToolbar list and the
// shortcut table (window 3) name them by, 0 for one that is not customisable.
const TActionDef kEditActions[] = {
    {"SendNow", 1, "Send message", "Send the message now", "mail-send"},
    {"SendLater", 2, "Send later", "Send the message later", "mail-queue"},
    {"SpellCheck", 3, "Spell check", "Spell check", "tools-check-spelling"},
    {"CloseForm", 4, "Close", "Exit", "window-close"},
    {"SaveDraft", 5, "Save draft message", "Save draft message", "document-save"},
    {"CutText", 6, "Cut", "Cut", "edit-cut"},
    {"CopyText", 7, "Copy", "Copy", "edit-copy"},
    {"PasteText", 8, "Paste", "Paste", "edit-paste"},
    {"SelectAll", 9, "Select all", "Select all", "edit-select-all"},
    {"AttachFiles", 10, "File Attachment...", "Attach files", "mail-attachment"},
    {"ChangeFont", 11, "Font...", "Change font", "preferences-desktop-font"},
    {"ScrambleText", 0, "Scramble selected text (ROT-13)", "Scramble text", ""},
    {"UnscrambleText", 0, "Unscramble selected text (ROT-13)", "Unscramble text", ""},
    {"FollowupTo", 0, "FollowUp-To header", "Set the FollowUp-To header", ""},
    {"DeleteAttachment", 0, "Remove attachment", "Delete attachment", "list-remove"},
    {"LiveSpell", 0, "Live Spell Checking", "Live spell checking", ""},
    {"CustomiseToolbar", 0, "Customise...", "", ""},
};

// The registry key under which the editor keeps its dock and toolbar layout; saveGeometrySettings
// writes it and restoreGeometrySettings reads it back.
QString dockKey()
{
    return VantorRegistryKey() + QStringLiteral("\\DockEdit");
}

} // namespace

// Finds a command by its object name with a linear search over m_actions, so it finds nothing
// until buildActions has run; a name that is not in the table gives nullptr.
QAction *TEditMessage::Action(const QString &name) const
{
    for (QAction *a : m_actions) {
        if (a->objectName() == name)
            return a;
    }
    return nullptr;
}

// Makes one QAction per table row, in table order, and keeps each in m_actions. The toolbar it
// adds starts empty, and rebuildToolbar fills it from the stored list.
void TEditMessage::buildActions()
{
    for (const TActionDef &def : kEditActions) {
        auto *action = new QAction(tr(def.caption), this);
        action->setObjectName(QString::fromLatin1(def.name));
        // The tag is how the toolbar list and the shortcut table find this command; applyShortcuts
        // reads it back with ActionTag.
        SetActionTag(action, def.tag);
        action->setToolTip(tr(def.hint));
        action->setStatusTip(tr(def.hint));
        // A row whose icon name is empty gets no icon; the ROT-13 and FollowUp-To rows are like
        // this.
        if (*def.icon)
            action->setIcon(QIcon::fromTheme(QString::fromLatin1(def.icon)));
        // Adding the action to the window lets its shortcut work anywhere in the window, not only
        // while a menu or the toolbar shows it.
        addAction(action);
        m_actions << action;
    }
    m_toolbar = addToolBar(tr("Edit"));
    m_toolbar->setObjectName(QStringLiteral("EditToolbar"));
    // The toolbar's buttons change with its list; its menu offers the setup.
    m_toolbar->setContextMenuPolicy(Qt::CustomContextMenu);
    // The menu is built on the stack each time and holds only the Customise command, so it closes
    // and is freed when exec returns.
    connect(m_toolbar, &QToolBar::customContextMenuRequested, this, [this](const QPoint &pos) {
        QMenu menu(this);
        menu.addAction(Action(QStringLiteral("CustomiseToolbar")));
        menu.exec(m_toolbar->mapToGlobal(pos));
    });
}

void TEditMessage::buildMenus()
{
    // Builds one menu bar menu from command names, where an empty name becomes a separator. Each
    // name must be in the table, because Action gives nullptr for any other.
    auto menu = [this](const char *name, const QString &title, std::initializer_list<const char *> names) {
        QMenu *m = menuBar()->addMenu(title);
        m->setObjectName(QString::fromLatin1(name));
        for (const char *n : names) {
            if (!*n)
                m->addSeparator();
            else
                m->addAction(Action(QString::fromLatin1(n)));
        }
        return m;
    };
    menu("FileMenu", tr("&File"), {"SendNow", "SendLater", "SaveDraft", "", "CloseForm"});
    menu("EditMenu", tr("&Edit"),
         {"CutText", "CopyText", "PasteText", "SelectAll", "", "ScrambleText", "UnscrambleText"});
    menu("InsertMenu", tr("&Insert"), {"AttachFiles", "FollowupTo"});
    menu("ToolsMenu", tr("&Tools"), {"SpellCheck", "LiveSpell", "", "ChangeFont", "", "CustomiseToolbar"});
    // The attachment list takes the remove command as its own; wireActions then gives it a
    // widget-only Delete shortcut and takes it off the window.
    m_attachments->addAction(Action(QStringLiteral("DeleteAttachment")));
}

void TEditMessage::wireActions()
{
    // Connects the command with this name to a body and wraps the body so that a std::exception is
    // logged and never leaves the Qt slot.
    const auto on = [this](const char *name, std::function<void()> body) {
        connect(Action(QString::fromLatin1(name)), &QAction::triggered, this, [body = std::move(body)] {
            // A command runs as a slot: nothing may escape it.
            try {
                body();
            } catch (const std::exception &e) {
                LogException(QStringLiteral("Editor command"), e);
            }
        });
    };
    on("SendNow", [this] { SendNow(); });
    on("SendLater", [this] { SendLater(); });
    on("SaveDraft", [this] { SaveDraft(); });
    on("CloseForm", [this] { close(); });
    on("CutText", [this] { m_text->cut(); });
    on("CopyText", [this] { m_text->copy(); });
    on("PasteText", [this] { m_text->paste(); });
    on("SelectAll", [this] { m_text->selectAll(); });
    on("ScrambleText", [this] { ScrambleSelection(); });
    // Unscramble runs the same ScrambleSelection as Scramble; only the caption and hint differ.
    on("UnscrambleText", [this] { ScrambleSelection(); });
    on("SpellCheck", [this] {
        // The dialog works on the editor's own checker, so words it adds or ignores also change
        // the live underlining in the same field.
        TSpellDialog dialog(m_text, m_text->Checker(), this);
        dialog.exec();
    });
    on("AttachFiles", [this] {
        // If the user cancels the file dialog, AddAttachments gets an empty list.
        AddAttachments(QFileDialog::getOpenFileNames(this, tr("Select attachment"), QString(),
                                                     tr("All Files") + QStringLiteral(" (*.*)")));
    });
    on("ChangeFont", [this] {
        bool ok = false;
        const QFont font = QFontDialog::getFont(&ok, m_text->font(), this);
        if (ok)
            m_text->setFont(font); // this window only; not stored
    });
    on("FollowupTo", [this] {
        const QString title = EditMessageText(QStringLiteral("FollowUp1"));
        const QString prompt = EditMessageText(QStringLiteral("FollowUp2"));
        std::optional<QString> answer;
        // When m_input is set it supplies the answer in place of the input dialog, and an empty
        // optional stands for a cancel. The dialog's text is cut to its first 255 characters.
        if (m_input) {
            answer = m_input(title, prompt, m_logic->FollowUpTo());
        } else {
            bool ok = false;
            const QString text =
                QInputDialog::getText(this, title, prompt, QLineEdit::Normal, m_logic->FollowUpTo(), &ok);
            if (ok)
                answer = text.left(255);
        }
        // Both a cancel and an unset answer leave the header and the changed flag as they were.
        if (answer) {
            m_logic->AnswerFollowUpTo(*answer);
            m_logic->MarkChanged();
        }
    });
    on("DeleteAttachment", [this] {
        // Rows are the top-level indexes of the selected items, in selection order; the list is
        // then filled again from the logic so that it matches what remains.
        QList<int> rows;
        const QList<QTreeWidgetItem *> selected = m_attachments->selectedItems();
        for (QTreeWidgetItem *item : selected)
            rows << m_attachments->indexOfTopLevelItem(item);
        m_logic->RemoveAttachments(rows);
        m_logic->MarkChanged();
        fillAttachments();
    });
    on("LiveSpell", [this] {
        // By the time triggered fires, the checkable action already holds its new state, so this
        // reads the state the user just chose. The setting is stored so that later editors and the
        // quick reply start with it.
        const bool live = Action(QStringLiteral("LiveSpell"))->isChecked();
        m_text->SetLiveSpell(live);
        Settings().SetLiveSpell(live);
    });
    on("CustomiseToolbar", [this] { customiseToolbar(); });

    QAction *live = Action(QStringLiteral("LiveSpell"));
    // It becomes checkable only after its handler is connected. Setting the initial checked state
    // does not emit triggered, so starting up changes neither the setting nor the field.
    live->setCheckable(true);
    live->setChecked(Settings().LiveSpell());
    // The Delete key on the attachment list removes; elsewhere it edits.
    QAction *remove = Action(QStringLiteral("DeleteAttachment"));
    // DeleteAttachment has tag 0, so applyShortcuts skips it and this Delete shortcut stays.
    remove->setShortcut(QKeySequence::Delete);
    remove->setShortcutContext(Qt::WidgetShortcut);
    // Without this removal the window would also hold the action, and Delete would reach it
    // outside the attachment list. It stays disabled until the list has a selection.
    removeAction(remove);
    remove->setEnabled(false);
    connect(m_attachments, &QTreeWidget::itemSelectionChanged, this,
            [this, remove] { remove->setEnabled(!m_attachments->selectedItems().isEmpty()); });
    for (const char *name : {"ScrambleText", "UnscrambleText"}) {
        QAction *rot = Action(QString::fromLatin1(name));
        rot->setEnabled(false);
        // copyAvailable reports whether text is selected, so both ROT-13 commands are enabled only
        // while there is a selection to work on.
        connect(m_text, &QPlainTextEdit::copyAvailable, rot, &QAction::setEnabled);
    }
}

// Reloads the stored toolbar list before building, so the toolbar shows what was last saved, even
// if the list was changed outside this window.
void TEditMessage::rebuildToolbar()
{
    SettingsList &list = Settings().EditToolbar();
    list.Load();
    BuildToolbar(m_toolbar, list.Items(), m_actions);
}

// Only customisable commands (tag above 0) are set, and each one is reset. A command with no
// stored shortcut, or every such command when there is no session, ends up with an empty key
// sequence rather than keeping its old one.
void TEditMessage::applyShortcuts()
{
    const TShortcuts *shortcuts = m_session ? &m_session->Shortcuts() : nullptr;
    for (QAction *action : std::as_const(m_actions)) {
        const int tag = ActionTag(action);
        if (tag <= 0)
            continue;
        const TShortcut *stored = shortcuts ? shortcuts->Find(ShortcutForm::Editor, tag) : nullptr;
        action->setShortcut(stored ? ShortcutKeySequence(stored->Shortcut) : QKeySequence());
    }
}

void TEditMessage::customiseToolbar()
{
    // The toolbar is rebuilt only when EditList returns true; otherwise the current buttons stay.
    if (TSetupToolbar::EditList(Settings().EditToolbar(), m_actions, this))
        rebuildToolbar();
}

void TEditMessage::restoreGeometrySettings()
{
    TSettings &s = Settings();
    const int left = s.EditMessageLeft(), top = s.EditMessageTop();
    const int width = s.EditMessageWidth(), height = s.EditMessageHeight();
    // The value -1 means nothing is stored. For example, a stored width of -1 and height of 400
    // gives 640 by 400.
    resize(width != -1 ? width : 640, height != -1 ? height : 520);
    // The window moves only when one of the two coordinates is stored, and the other keeps its
    // current value. For example, left -1 and top 100 gives move(x(), 100).
    if (left != -1 || top != -1)
        move(left != -1 ? left : x(), top != -1 ? top : y());
    // The dock and toolbar layout is stored as base64 text; with no stored value, the layout stays
    // as it was built.
    if (const auto state = RegistryStore::User().Read(dockKey(), QStringLiteral("State")))
        restoreState(QByteArray::fromBase64(state->toLatin1()));
}

void TEditMessage::saveGeometrySettings() const
{
    // Any std::exception from the settings or registry is logged here and never reaches the
    // caller.
    try {
        TSettings &s = Settings();
        s.SetEditMessageLeft(x());
        s.SetEditMessageTop(y());
        s.SetEditMessageWidth(width());
        s.SetEditMessageHeight(height());
        RegistryStore::User().Write(dockKey(), QStringLiteral("State"), QString::fromLatin1(saveState().toBase64()));
    } catch (const std::exception &e) {
        LogException(QStringLiteral("Saving the editor's position"), e);
    }
}

} // namespace vantor
