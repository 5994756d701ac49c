/*
 * Shows one copied message in a main window of its own: an HTML pane, a Recipients dock with From,
 * Newsgroups and Subject, menus, a customisable toolbar and a font bar. The window is driven by
 * named QActions built from kViewActions. Action finds each one by object name, and command
 * connects it to a body whose exceptions are logged. SetMessage stores a copy and calls render,
 * which reads the ShowHeaders and ShowRawMessage check states, builds the page for the pane and
 * then builds the page that Save as HTML writes. Navigation goes out through the navigator
 * callback and comes back in through SetMessage. Layout is restored in the constructor and saved
 * on close, except for list-only windows.
 */
#include "ui/preview/view_message.h"

#include "base/lang.h"
#include "base/log.h"
#include "model/shortcuts.h"
#include "store/registry.h"
#include "store/settings.h"
#include "ui/app/theme.h"
#include "ui/app/translate_form.h"
#include "ui/dialogs/small/setup_toolbar.h"
#include "ui/main/main_actions.h"
#include "ui/preview/html_view.h"
#include "ui/preview/message_preview.h"

#include <QAction>
#include <QCloseEvent>
#include <QDockWidget>
#include <QFile>
#include <QFileDialog>
#include <QFontDialog>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPrintDialog>
#include <QPrinter>
#include <QTextCursor>
#include <QToolBar>

namespace vantor {

namespace {

// The window's object name, and the section under which LangString looks up the two placeholder
// texts that render uses.
const QString kSection = QStringLiteral("ViewMessage");

// Tag 0: not customisable (no toolbar button, no shortcut entry).
const QList<TActionDef> kViewActions = {
    {"SaveAs", 1, "Save as HTML...", "Save the message as an HTML file", "document-save-as"},
    {"PrintMessage", 2, "Print", "Print the message", "document-print"},
    {"ExitView", 3, "Exit", "Close this window", "window-close"},
    {"CopyText", 4, "Copy", "Copy the selected text", "edit-copy"},
    {"SelectAll", 5, "Select All", "Select the whole message", "edit-select-all"},
    {"DeselectAll", 0, "Deselect All", "Clear the selection", ""},
    {"ShowHeaders", 7, "Show Headers", "Show every header line", "view-list-details"},
    {"ShowRawMessage", 0, "Show Raw Message", "Show the message as it was received", ""},
    {"Unscramble", 0, "Unscramble (ROT-13)", "Show the body through ROT-13", ""},
    {"NextMessage", 8, "Message", "Next message", "go-next"},
    {"NextUnread", 9, "Unread Message", "Next unread message", "go-jump"},
    {"NextThread", 10, "Thread", "Next thread", "go-last"},
    {"PreviousThread", 11, "Thread", "Previous thread", "go-first"},
    {"PreviousMessage", 12, "Message", "Previous message", "go-previous"},
    {"ReplyToGroup", 13, "Reply To Group", "Reply to the group", "mail-reply-all"},
    {"CustomiseToolbar", 0, "Customise...", "Choose the toolbar's buttons", ""},
};

// The key below the application's registry key where the window's toolbar and dock arrangement is
// kept, as base64 text in the value named State; restoreLayout reads it and saveLayout writes it.
QString dockKey()
{
    return VantorRegistryKey() + QStringLiteral("\\DockView");
}

// The Recipients fields are for display only; the object name lets them be found by name.
QLineEdit *readOnlyField(const char *name, QWidget *parent)
{
    auto *edit = new QLineEdit(parent);
    edit->setObjectName(QString::fromLatin1(name));
    edit->setReadOnly(true);
    return edit;
}

} // namespace

TViewMessage::TViewMessage(QWidget *parent, bool listOnly) : QMainWindow(parent), m_listOnly(listOnly)
{
    setObjectName(kSection);
    setWindowTitle(QStringLiteral("View Message"));
    // A list-only window is kept after it is closed; an ordinary one deletes itself when closed.
    setAttribute(Qt::WA_DeleteOnClose, !listOnly);
    m_pane = new THTMLView(this);
    m_pane->setObjectName(QStringLiteral("HTMLView"));
    QFont font(QStringLiteral("Tahoma"), 8);
    m_pane->document()->setDefaultFont(font);
    // Right-clicking the pane shows the actions added to it below: Copy, Select All and Deselect
    // All.
    m_pane->setContextMenuPolicy(Qt::ActionsContextMenu);
    setCentralWidget(m_pane);
    // The actions must exist before the menus, the pane actions and the wiring, because each of
    // these looks them up by name and Action returns null for a name not yet made.
    makeActions();
    buildMenus();
    buildRecipients();
    m_toolbar = addToolBar(QStringLiteral("Toolbar"));
    m_toolbar->setObjectName(QStringLiteral("ViewToolbar"));
    // The font button is a separate action outside m_actions, so it takes no part in toolbar
    // customising or the shortcut table.
    auto *fontButton = new QAction(QStringLiteral("Font..."), this);
    fontButton->setObjectName(QStringLiteral("FontButton"));
    connect(fontButton, &QAction::triggered, this, &TViewMessage::chooseFont);
    QToolBar *fontBar = addToolBar(QStringLiteral("Font"));
    fontBar->setObjectName(QStringLiteral("FontBar"));
    fontBar->addAction(fontButton);
    for (const char *name : {"CopyText", "SelectAll", "DeselectAll"})
        m_pane->addAction(Action(QString::fromLatin1(name)));
    wireActions();
    // This is the default source of the Save as HTML path; SetFileChooser can replace it, and an
    // empty answer saves nothing.
    m_chooseFile = [this] {
        return QFileDialog::getSaveFileName(this, QString(), QString(),
                                            QStringLiteral("HTML Files (*.html *.htm);;All Files (*)"));
    };
    TranslateForm(this);
    // The toolbar is filled from the settings here and rebuilt again on each show.
    RebuildToolbar();
    // A list-only window keeps the default size and arrangement.
    if (!m_listOnly)
        restoreLayout();
    ApplyTheme(this);
}

TViewMessage::~TViewMessage() = default;

// m_actions keeps the order of kViewActions. The check states of ShowHeaders and ShowRawMessage
// are what render reads to choose the page.
void TViewMessage::makeActions()
{
    for (const TActionDef &def : kViewActions)
        m_actions << MakeAction(def, this);
    Action(QStringLiteral("CopyText"))->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_C));
    Action(QStringLiteral("SelectAll"))->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_A));
    for (const char *name : {"ShowHeaders", "ShowRawMessage"})
        Action(QString::fromLatin1(name))->setCheckable(true);
}

// A linear search that returns the first action with this object name, or null for an unknown
// name, so every name passed in by this class must come from kViewActions.
QAction *TViewMessage::Action(const QString &name) const
{
    for (QAction *a : m_actions) {
        if (a->objectName() == name)
            return a;
    }
    return nullptr;
}

void TViewMessage::buildMenus()
{
    auto menu = [this](QWidget *parent, const char *name, const char *title) {
        auto *m = new QMenu(QString::fromUtf8(title), parent);
        m->setObjectName(QString::fromLatin1(name));
        return m;
    };
    auto fill = [this](QMenu *m, std::initializer_list<const char *> names) {
        for (const char *name : names) {
            // An empty name in a fill list stands for a separator.
            if (!*name)
                m->addSeparator();
            else
                m->addAction(Action(QString::fromLatin1(name)));
        }
    };
    QMenuBar *bar = menuBar();
    QMenu *file = menu(bar, "FileMenu", "&File");
    fill(file, {"SaveAs", "PrintMessage", "", "ExitView"});
    QMenu *edit = menu(bar, "EditMenu", "&Edit");
    fill(edit, {"CopyText", "SelectAll", "DeselectAll"});
    QMenu *message = menu(bar, "MessageMenu", "&Message");
    QMenu *next = menu(message, "NextMenu", "Next");
    fill(next, {"NextMessage", "NextUnread", "NextThread"});
    QMenu *previous = menu(message, "PreviousMenu", "Previous");
    fill(previous, {"PreviousMessage", "PreviousThread"});
    // The Next and Previous submenus go in before the separator and Reply To Group; the menu bar
    // then gets File, Edit, Message and View in that order.
    message->addMenu(next);
    message->addMenu(previous);
    fill(message, {"", "ReplyToGroup"});
    QMenu *view = menu(bar, "ViewMenu", "&View");
    fill(view, {"ShowHeaders", "ShowRawMessage", "", "Unscramble"});
    for (QMenu *m : {file, edit, message, view})
        bar->addMenu(m);
}

void TViewMessage::buildRecipients()
{
    auto *dock = new QDockWidget(QStringLiteral("Recipients"), this);
    dock->setObjectName(QStringLiteral("RecipientsDock"));
    auto *panel = new QWidget(dock);
    auto *form = new QFormLayout(panel);
    m_from = readOnlyField("FromEdit", panel);
    m_newsgroups = readOnlyField("NewsgroupsEdit", panel);
    m_subject = readOnlyField("SubjectEdit", panel);
    // rows and captions are matched by index, so both must keep the same order and hold three
    // entries each.
    const std::pair<const char *, QLineEdit *> rows[] = {
        {"FromLabel", m_from}, {"NewsgroupsLabel", m_newsgroups}, {"SubjectLabel", m_subject}};
    const char *captions[] = {"From", "Newsgroups", "Subject"};
    for (int i = 0; i < 3; ++i) {
        auto *label = new QLabel(QString::fromLatin1(captions[i]), panel);
        label->setObjectName(QString::fromLatin1(rows[i].first));
        form->addRow(label, rows[i].second);
    }
    dock->setWidget(panel);
    // The dock sits at the top by default; where the user moves it is part of the state saved
    // under dockKey.
    addDockWidget(Qt::TopDockWidgetArea, dock);
}

void TViewMessage::command(const char *name, std::function<void()> body)
{
    // A body runs as a slot: nothing may escape it.
    connect(Action(QString::fromLatin1(name)), &QAction::triggered, this, [body = std::move(body)] {
        try {
            body();
        } catch (const std::exception &e) {
            LogException(QStringLiteral("ViewMessage"), e);
        }
    });
}

void TViewMessage::wireActions()
{
    // Every action starts enabled; render later disables SaveAs, PrintMessage and ReplyToGroup for
    // an article that has not been downloaded.
    for (QAction *a : m_actions)
        a->setEnabled(true);
    // Toggling a view check renders with rot13 off, so changing the header or raw mode drops an
    // earlier unscramble.
    command("ShowHeaders", [this] { render(); });
    command("ShowRawMessage", [this] { render(); });
    // Unscramble is not checkable: each trigger renders once through ROT-13, and the next render
    // of any other kind shows the plain body again.
    command("Unscramble", [this] { render(true); });
    command("ExitView", [this] { close(); });
    command("CopyText", [this] { m_pane->copy(); });
    command("SelectAll", [this] { m_pane->selectAll(); });
    command("DeselectAll", [this] {
        QTextCursor cursor = m_pane->textCursor();
        cursor.clearSelection();
        m_pane->setTextCursor(cursor);
    });
    command("SaveAs", [this] {
        // With no chooser, or an empty answer, nothing is written.
        const QString path = m_chooseFile ? m_chooseFile() : QString();
        if (!path.isEmpty())
            SaveHtml(path);
    });
    command("PrintMessage", [this] {
        QPrinter printer;
        // The print dialog opens with a page range of 1 to 9999 already set.
        printer.setFromTo(1, 9999);
        QPrintDialog dialog(&printer, this);
        if (dialog.exec() != QDialog::Accepted)
            return;
        // The printer repeats the document once per copy asked for.
        m_pane->print(&printer);
    });
    command("ReplyToGroup", [this] {
        // Reply works only when a message is held and its article has been downloaded. The
        // message's id goes out with the signal, and then the viewer closes.
        if (!m_hasMessage || !m_message.downloaded)
            return;
        Q_EMIT ReplyRequested(m_message.id);
        close();
    });
    command("CustomiseToolbar", [this] { customiseToolbar(); });
    // Each navigation action is paired with its step; s is copied into each lambda, so every
    // action keeps its own step.
    const std::pair<const char *, TViewerStep> steps[] = {
        {"NextMessage", TViewerStep::NextMessage},       {"NextUnread", TViewerStep::NextUnread},
        {"NextThread", TViewerStep::NextThread},         {"PreviousThread", TViewerStep::PreviousThread},
        {"PreviousMessage", TViewerStep::PreviousMessage}};
    for (const auto &[name, s] : steps)
        command(name, [this, s = s] { step(s); });
}

void TViewMessage::step(TViewerStep s)
{
    // With no navigator nothing happens. A navigator that returns none leaves the shown message as
    // it is, because SetMessage ignores none.
    if (m_navigator)
        SetMessage(m_navigator(s));
}

void TViewMessage::SetMessage(const std::optional<TViewedMessage> &message)
{
    if (!message)
        return;
    m_message = *message;
    // Once any message has been set, m_hasMessage stays true, so render always has something to
    // build from.
    m_hasMessage = true;
    render();
}

// Builds the page twice from one mode. The pane gets the header block the user chose: Full when
// Show Headers is checked, None otherwise. m_html then gets the Summary block in place of None.
void TViewMessage::render(bool rot13)
{
    if (!m_hasMessage)
        return;
    const TArticle &article = m_message.article;
    TArticlePageMode mode;
    mode.raw = Action(QStringLiteral("ShowRawMessage"))->isChecked();
    mode.header = Action(QStringLiteral("ShowHeaders"))->isChecked() ? TArticlePageMode::Header::Full
                                                                     : TArticlePageMode::Header::None;
    mode.rot13 = rot13;
    // Only part 2 or a later part shows binaryPartText; parts 1 and 0 show the body.
    mode.binaryPart = m_message.partNumber > 1;
    // Both texts come from the language file under kSection, with these English defaults.
    mode.notDownloadedText =
        LangString(kSection, QStringLiteral("NotDownloadedMessage"), QStringLiteral("<Message has not been downloaded>"));
    mode.binaryPartText = LangString(
        kSection, QStringLiteral("BinaryPartMessage"),
        QStringLiteral("< This is part of a binary message - message body will not be displayed >"));
    // In raw mode the Recipients fields keep whatever they showed before.
    if (!mode.raw) {
        m_from->setText(article.DisplayFrom());
        m_subject->setText(article.DisplaySubject());
        // Newsgroups is read only from a downloaded article's headers; otherwise the field is
        // cleared.
        m_newsgroups->setText(article.Downloaded() ? article.HeaderValue("Newsgroups") : QString());
    }
    const bool downloaded = article.Downloaded();
    // Saving, printing and replying need a downloaded article; the other actions stay enabled.
    for (const char *name : {"SaveAs", "PrintMessage", "ReplyToGroup"})
        Action(QString::fromLatin1(name))->setEnabled(downloaded);
    // The pane shows the page without the header block the user did not ask
    // for; Save as HTML writes the summary block with the body instead.
    m_pane->ShowArticlePage(BuildArticlePage(article, m_message.id, mode).html);
    // Example: with Show Headers off and raw off, the pane gets Header::None and m_html gets
    // Header::Summary. With Show Headers on, both get Full. In raw mode both pages are built from
    // the same mode.
    if (!mode.raw && mode.header == TArticlePageMode::Header::None)
        mode.header = TArticlePageMode::Header::Summary;
    m_html = BuildArticlePage(article, m_message.id, mode).html;
}

QString TViewMessage::FromText() const
{
    return m_from->text();
}

QString TViewMessage::NewsgroupsText() const
{
    return m_newsgroups->text();
}

QString TViewMessage::SubjectText() const
{
    return m_subject->text();
}

// Writes m_html as UTF-8 and replaces any existing file. Returns false when the file cannot be
// opened, when write reports an error or when flush fails. Before any message is set, m_html is
// empty and an empty file is written.
bool TViewMessage::SaveHtml(const QString &path) const
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    return file.write(m_html.toUtf8()) >= 0 && file.flush();
}

void TViewMessage::RebuildToolbar()
{
    SettingsList &list = Settings().ViewToolbar();
    list.Load();
    // An empty saved list falls back to the list's defaults, so the toolbar is never built from an
    // empty list.
    BuildToolbar(m_toolbar, list.Count() > 0 ? list.Items() : list.Defaults(), m_actions);
}

void TViewMessage::customiseToolbar()
{
    // The toolbar is rebuilt only when EditList returns true.
    if (TSetupToolbar::EditList(Settings().ViewToolbar(), m_actions, this))
        RebuildToolbar();
}

// Only the pane's default font for this window changes. Nothing here stores it, and the
// constructor sets Tahoma 8 for each new window.
void TViewMessage::chooseFont()
{
    bool ok = false;
    const QFont font = QFontDialog::getFont(&ok, m_pane->document()->defaultFont(), this);
    if (ok)
        m_pane->document()->setDefaultFont(font);
}

QMenu *TViewMessage::createPopupMenu()
{
    QMenu *menu = QMainWindow::createPopupMenu();
    // QMainWindow returns null when the window has no toolbars or docks; a fresh menu is made
    // then, so the customise entry is always offered.
    if (!menu)
        menu = new QMenu(this);
    menu->addSeparator();
    menu->addAction(Action(QStringLiteral("CustomiseToolbar")));
    return menu;
}

// Each show rebuilds the toolbar and reapplies the shortcut table and the theme, so changes made
// while the window was hidden take effect. Focus then goes to the pane.
void TViewMessage::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    RebuildToolbar();
    if (m_shortcuts)
        ApplyShortcutTable(m_actions, *m_shortcuts, ShortcutForm::Viewer);
    m_pane->setFocus();
    ApplyTheme(this);
}

void TViewMessage::closeEvent(QCloseEvent *event)
{
    // Layout is saved on every close; saveLayout itself skips list-only windows.
    saveLayout();
    QMainWindow::closeEvent(event);
}

// Stored sizes of zero or below fall back to 640 by 480, and a position is used only when neither
// coordinate is -1. Example: width 0, height 500, left -1 and top 20 give a 640 by 500 window at
// the default place.
void TViewMessage::restoreLayout()
{
    TSettings &s = Settings();
    const int w = s.ViewMessageWidth(), h = s.ViewMessageHeight(), x = s.ViewMessageLeft(), y = s.ViewMessageTop();
    resize(w > 0 ? w : 640, h > 0 ? h : 480);
    if (x != -1 && y != -1)
        move(x, y);
    // The toolbar and dock arrangement is read back from base64 text; a missing value leaves the
    // default arrangement.
    if (const auto state = RegistryStore::User().Read(dockKey(), QStringLiteral("State")))
        restoreState(QByteArray::fromBase64(state->toLatin1()));
}

void TViewMessage::saveLayout() const
{
    if (m_listOnly)
        return;
    // Failures in the settings or the registry are logged rather than thrown, because this runs
    // inside closeEvent.
    try {
        TSettings &s = Settings();
        // A maximised or minimised window stores its normal geometry, so it reopens at the size it
        // had before.
        const QRect frame = isMaximized() || isMinimized() ? normalGeometry() : QRect(pos(), size());
        s.SetViewMessageLeft(frame.x());
        s.SetViewMessageTop(frame.y());
        s.SetViewMessageWidth(frame.width());
        s.SetViewMessageHeight(frame.height());
        RegistryStore::User().Write(dockKey(), QStringLiteral("State"), QString::fromLatin1(saveState().toBase64()));
    } catch (const std::exception &e) {
        LogException(QStringLiteral("ViewMessage"), e);
    }
}

} // namespace vantor
