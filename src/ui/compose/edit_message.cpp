/*
 * The message editor window moves text between its widgets and TEditMessageLogic. The constructor
 * builds the widgets and actions, translates them, loads the message, then restores the window's
 * size and place. Each command first pushes the fields into the logic, then acts on what the logic
 * returns. The m_loading flag keeps loading from marking the message changed. Sending now is
 * asynchronous: the logic's SendFinished signal re-enables the commands and closes the window once
 * the message is posted. Questions and notices go to the hooks when set, and to message boxes
 * otherwise.
 */
#include "ui/compose/edit_message.h"

#include "app/session.h"
#include "base/log.h"
#include "model/identities.h"
#include "model/servers.h"
#include "store/settings.h"
#include "ui/app/theme.h"
#include "ui/app/translate_form.h"
#include "ui/compose/spell_edit.h"
#include "ui/dialogs/groups/select_newsgroups.h"

#include <QAction>
#include <QCloseEvent>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QStatusBar>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace vantor {

TEditMessage::TEditMessage(std::unique_ptr<TEditMessageLogic> logic, TSession *session, QWidget *parent)
    : QMainWindow(parent), m_logic(std::move(logic)), m_session(session)
{
    // The object name is the lang.ini section that TranslateForm reads, so it is set before
    // translating.
    setObjectName(QStringLiteral("EditMessage"));
    setWindowTitle(tr("Edit Message"));
    setAttribute(Qt::WA_DeleteOnClose);
    buildFields();
    buildActions();
    buildMenus();
    wireActions();
    // Translation runs once every named widget and action exists. It runs before loadFromLogic
    // because it may set the text widget's plain text from its own key, which the message then
    // overwrites.
    TranslateForm(this);
    loadFromLogic();
    // The logic reads the text widget's display lines through this callback whenever it needs
    // them, instead of keeping a copy.
    m_logic->SetDisplayLines([this] { return m_text->DisplayLines(); });
    connect(m_logic.get(), &TEditMessageLogic::SendFinished, this, &TEditMessage::sendFinished);
    // Geometry is restored last, once every widget exists. The destructor saves it when the
    // window, which deletes itself on close, is freed.
    restoreGeometrySettings();
}

TEditMessage::~TEditMessage()
{
    if (!m_noPosition)
        saveGeometrySettings();
}

void TEditMessage::buildFields()
{
    auto *central = new QWidget(this);
    auto *form = new QFormLayout;
    // Names the widget, parents it to the central widget and returns it as a QWidget. This is why
    // each use casts back.
    const auto field = [central](QWidget *w, const char *name, const char *accessible) {
        w->setObjectName(QString::fromLatin1(name));
        w->setAccessibleName(QString::fromLatin1(accessible));
        w->setParent(central);
        return w;
    };
    m_serverList = static_cast<QComboBox *>(field(new QComboBox, "ServerList", "Account"));
    m_from = static_cast<QLabel *>(field(new QLabel, "FromLabel", "From"));
    m_newsgroups = static_cast<QLineEdit *>(field(new QLineEdit, "Newsgroups", "Newsgroups"));
    m_selectNewsgroups = static_cast<QToolButton *>(field(new QToolButton, "SelectNewsgroups", "Select newsgroups"));
    m_selectNewsgroups->setText(QStringLiteral("..."));
    m_cc = static_cast<QLineEdit *>(field(new QLineEdit, "CC", "CC"));
    m_subject = static_cast<QLineEdit *>(field(new QLineEdit, "Subject", "Subject"));
    auto *groupsRow = new QHBoxLayout;
    groupsRow->addWidget(m_newsgroups, 1);
    groupsRow->addWidget(m_selectNewsgroups);
    auto label = [central](const char *name, const QString &text) {
        auto *l = new QLabel(text, central);
        l->setObjectName(QString::fromLatin1(name));
        return l;
    };
    form->addRow(label("ServerLabel", tr("Server:")), m_serverList);
    form->addRow(label("FromCaption", tr("From:")), m_from);
    form->addRow(label("NewsgroupsLabel", tr("Newsgroups:")), groupsRow);
    form->addRow(label("CCLabel", tr("CC:")), m_cc);
    form->addRow(label("SubjectLabel", tr("Subject:")), m_subject);

    m_text = new TSpellTextEdit(central);
    m_text->setObjectName(QStringLiteral("MessageText"));
    m_text->setAccessibleName(QStringLiteral("Message text"));
    m_text->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    QFont fixed = m_text->font();
    fixed.setStyleHint(QFont::TypeWriter);
    fixed.setFamily(QStringLiteral("Monospace"));
    m_text->setFont(fixed);
    m_text->SetLiveSpell(Settings().LiveSpell());

    m_attachments = new QTreeWidget(central);
    m_attachments->setObjectName(QStringLiteral("Attachments"));
    m_attachments->setRootIsDecorated(false);
    m_attachments->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_attachments->setHeaderLabels({tr("Filename"), tr("Size")});
    m_attachments->header()->resizeSection(0, 400);
    m_attachments->setMaximumHeight(120);
    // Right-clicking shows the actions that were added to the list widget itself.
    m_attachments->setContextMenuPolicy(Qt::ActionsContextMenu);
    // The list stays hidden until fillAttachments finds the logic wants it shown.
    m_attachments->hide();

    auto *layout = new QVBoxLayout(central);
    layout->addLayout(form);
    layout->addWidget(m_text, 1);
    layout->addWidget(m_attachments);
    setCentralWidget(central);

    m_status = new QLabel(this);
    m_status->setObjectName(QStringLiteral("SendStatus"));
    statusBar()->addWidget(m_status, 1);

    connect(m_serverList, &QComboBox::currentIndexChanged, this, [this](int index) {
        // During loading, clear and addItem move the index; adding the first account, for example,
        // makes it 0. Without this guard, that would overwrite the logic's chosen server before
        // loadFromLogic reads it back.
        if (m_loading)
            return;
        m_logic->SetSelectedServer(index);
        updateFrom();
    });
    connect(m_selectNewsgroups, &QToolButton::clicked, this, &TEditMessage::SelectNewsgroups);
    // A change after the message was stored makes it unsaved again.
    for (QLineEdit *edit : {m_newsgroups, m_cc, m_subject}) {
        // textEdited fires only on user edits and not on setText, so these fields need no loading
        // guard. textChanged below also fires on setPlainText, so it does need one.
        connect(edit, &QLineEdit::textEdited, this, [this] { m_logic->MarkChanged(); });
    }
    connect(m_text, &QPlainTextEdit::textChanged, this, [this] {
        if (!m_loading)
            m_logic->MarkChanged();
    });
}

void TEditMessage::loadFromLogic()
{
    m_loading = true;
    m_serverList->clear();
    for (const TEditorAccount &account : m_logic->Servers())
        m_serverList->addItem(account.displayName, account.id);
    // A selected index of −1 leaves the combo box empty.
    m_serverList->setCurrentIndex(m_logic->SelectedServer());
    m_serverList->setEnabled(m_logic->ServerListEnabled());
    m_newsgroups->setEnabled(m_logic->NewsgroupsEnabled());
    m_selectNewsgroups->setEnabled(m_logic->NewsgroupsEnabled());
    m_newsgroups->setText(m_logic->Newsgroups());
    m_cc->setText(m_logic->CC());
    m_subject->setText(m_logic->Subject());
    m_text->setPlainText(m_logic->Text());
    QTextCursor caret = m_text->textCursor();
    // The caret goes to the start or the end, as the logic asks. showEvent later scrolls to it for
    // replies.
    caret.movePosition(m_logic->CaretAtStart() ? QTextCursor::Start : QTextCursor::End);
    m_text->setTextCursor(caret);
    fillAttachments();
    updateFrom();
    // The flag is cleared last, after every setter that raises a signal.
    m_loading = false;
}

void TEditMessage::pushFields()
{
    // Every field is pushed each time, so the logic always decides on what the widgets show now.
    m_logic->SetSelectedServer(m_serverList->currentIndex());
    m_logic->SetNewsgroups(m_newsgroups->text());
    m_logic->SetCC(m_cc->text());
    m_logic->SetSubject(m_subject->text());
    m_logic->SetText(m_text->toPlainText());
}

void TEditMessage::fillAttachments()
{
    m_attachments->clear();
    for (const TEditorAttachment &a : m_logic->Attachments())
        new QTreeWidgetItem(m_attachments, {a.path, QString::number(a.size)});
    m_attachments->setVisible(m_logic->AttachmentsVisible());
}

void TEditMessage::updateFrom()
{
    // The sender is the identity of the chosen account (the default one
    // when the account names none).
    QString from;
    const int index = m_logic->SelectedServer();
    // An index of −1, meaning no account, or a null session leaves the From label empty.
    if (m_session && index >= 0) {
        const TServer *account = m_session->Servers().FindByID(m_logic->Servers().at(index).id);
        // An account the servers can't find falls back to the default identity. A found account
        // picks its own identity.
        const TIdentity *identity =
            account ? m_session->Identities().Pick(account->Identity()) : m_session->Identities().DefaultIdentity();
        if (identity)
            from = identity->DisplayName() + QStringLiteral(" <") + identity->EMail() + u'>';
    }
    m_from->setText(from);
}

QString TEditMessage::StatusText() const
{
    return m_status->text();
}

void TEditMessage::AddAttachments(const QStringList &paths)
{
    // The message is marked changed only when at least one file was added.
    if (m_logic->AddAttachments(paths) > 0)
        m_logic->MarkChanged();
    fillAttachments();
}

void TEditMessage::ScrambleSelection()
{
    QTextCursor cursor = m_text->textCursor();
    if (!cursor.hasSelection())
        return;
    // The selection's paragraph marks go back as line breaks.
    QString selected = cursor.selectedText();
    // selectedText marks line breaks with U+2029. Mapping them to '\n' lets Scramble see lines,
    // and insertText writes them back as breaks while replacing the selection.
    selected.replace(QChar::ParagraphSeparator, u'\n');
    cursor.insertText(TEditMessageLogic::Scramble(selected));
}

void TEditMessage::SelectNewsgroups()
{
    const int index = m_serverList->currentIndex();
    // The index is bounds-checked here, so an empty list or a missing session gives a null
    // account.
    const TServer *account = m_session && index >= 0 && index < m_logic->Servers().size()
                                 ? m_session->Servers().FindByID(m_logic->Servers().at(index).id)
                                 : nullptr;
    TAltSetupNewsgroups select(account, this);
    if (m_runSelect)
        m_runSelect(select);
    else
        select.exec();
    // Leaving any way other than Close keeps the fields as they were.
    if (!select.ClosedWithClose())
        return;
    m_logic->SetSelectedNewsgroups(select.SelectedNames());
    // The field is reloaded from the logic, which holds the group list in its own form.
    m_newsgroups->setText(m_logic->Newsgroups());
    m_logic->MarkChanged();
}

void TEditMessage::SendLater()
{
    pushFields();
    // The window closes only when the message was stored. Any other result keeps it open.
    if (m_logic->SendLater([this](const TEditorPrompt &p) { return ask(p); }) == EditorStore::Stored)
        close();
}

void TEditMessage::SaveDraft()
{
    pushFields();
    if (m_logic->SaveDraft() == EditorStore::Stored)
        close();
}

void TEditMessage::SendNow()
{
    pushFields();
    // Only a send that is under way goes on. The commands stay disabled until sendFinished
    // arrives.
    if (m_logic->SendNow([this](const TEditorPrompt &p) { return ask(p); }) != EditorStore::Sending)
        return;
    setSending(true);
    m_status->setText(tr("Sending the message..."));
}

void TEditMessage::setSending(bool sending)
{
    // This blocks a second send or store while the first is still in flight.
    for (const char *name : {"SendNow", "SendLater", "SaveDraft"})
        Action(QString::fromLatin1(name))->setEnabled(!sending);
}

void TEditMessage::sendFinished(const TSendOutcome &outcome)
{
    setSending(false);
    if (outcome.posted) {
        // Posted: the message is in Sent Items and the window has done its work.
        m_status->setText(outcome.reason.isEmpty() ? tr("The message has been sent") : outcome.reason);
        if (!outcome.reason.isEmpty())
            notify(outcome.reason);
        close();
        return;
    }
    // Not posted: the message waits in the Outbox; the window stays so the
    // user can mend it and send again, which replaces that Outbox copy.
    m_status->setText(outcome.reason.isEmpty() ? outcome.error : outcome.reason);
    notify(SendFailureText(outcome));
}

EditorAnswer EditorQuestionBox(QWidget *parent, const TEditorPrompt &prompt)
{
    QMessageBox box(QMessageBox::NoIcon, EditorBoxTitle(), prompt.text, QMessageBox::NoButton, parent);
    switch (prompt.buttons) {
    case EditorButtons::Ok:
        box.setStandardButtons(QMessageBox::Ok);
        break;
    case EditorButtons::YesNo:
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
        break;
    case EditorButtons::YesNoCancel:
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
        break;
    }
    // Any other result, Cancel included, counts as Cancel.
    switch (box.exec()) {
    case QMessageBox::Ok:
        return EditorAnswer::Ok;
    case QMessageBox::Yes:
        return EditorAnswer::Yes;
    case QMessageBox::No:
        return EditorAnswer::No;
    default:
        return EditorAnswer::Cancel;
    }
}

void EditorNoticeBox(QWidget *parent, const QString &text)
{
    QMessageBox box(QMessageBox::NoIcon, EditorBoxTitle(), text, QMessageBox::Ok, parent);
    box.exec();
}

QString SendFailureText(const TSendOutcome &outcome)
{
    // For example, error "E" and reason "R" give "E", a blank line, then "R".
    return outcome.reason.isEmpty() ? outcome.error : outcome.error + QStringLiteral("\n\n") + outcome.reason;
}

EditorAnswer TEditMessage::ask(const TEditorPrompt &prompt)
{
    return m_ask ? m_ask(prompt) : EditorQuestionBox(this, prompt);
}

void TEditMessage::notify(const QString &text)
{
    if (m_notify)
        m_notify(text);
    else
        EditorNoticeBox(this, text);
}

void TEditMessage::closeEvent(QCloseEvent *event)
{
    bool mayClose = true;
    // If the logic throws, the exception is logged and mayClose stays true, so the window closes.
    try {
        pushFields();
        mayClose = m_logic->Close([this](const TEditorPrompt &p) { return ask(p); });
    } catch (const std::exception &e) {
        LogException(QStringLiteral("Closing the editor"), e);
    }
    if (mayClose)
        event->accept();
    else
        event->ignore();
    // The signal is emitted whether the close was accepted or not.
    Q_EMIT CloseAsked();
}

void TEditMessage::showEvent(QShowEvent *event)
{
    // The toolbar and shortcuts are rebuilt on every show, so changes made since the last show
    // take effect. The theme comes after, so it colours the new toolbar.
    rebuildToolbar();
    applyShortcuts();
    ApplyTheme(this);
    QMainWindow::showEvent(event);
    if (m_logic->IsReply()) {
        m_text->setFocus();
        m_text->ensureCursorVisible();
    }
}

} // namespace vantor
