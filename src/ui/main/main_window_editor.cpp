// Opening the message editor (new message, follow-up, re-edit) and the
// quick reply under the preview.
#include "ui/main/main_window.h"

#include "app/commands.h"
#include "app/edit_message_logic.h"
#include "app/session.h"
#include "model/folders.h"
#include "model/news_message.h"
#include "ui/compose/edit_message.h"
#include "ui/compose/quick_reply.h"
#include "ui/main/main_actions.h"
#include "ui/models/folder_tree_model.h"
#include "ui/models/local_message_model.h"

#include <QAction>
#include <QLabel>
#include <QStackedWidget>
#include <QTreeView>

namespace vantor {

// Registers the compose commands on the action set: each SetCommand takes a command name, the
// handler and, where given, a predicate for the enabled state. Without a session nothing is
// registered.
void TMain::wireEditor()
{
    if (!m_session)
        return;
    TMainActions &a = *m_actions;
    // Reply and quick send are enabled only while a news message list is shown and its focused
    // message has been downloaded. With the local list shown, m_messageListShown is false, so both
    // stay disabled whatever FocusedMessage returns.
    const auto replyPossible = [this] {
        const TNewsMessage *message = m_messageListShown ? FocusedMessage() : nullptr;
        return message && message->Downloaded();
    };
    a.SetCommand(QStringLiteral("CreateNewMessage"), [this] {
        // The new message takes its server and group from the focused tree entry, so on an entry
        // with neither (a local folder, a head) both may be null.
        const QModelIndex current = m_folderTree->currentIndex();
        OpenEditor(m_session->Commands().NewMessageEditor(m_folderModel->Server(current),
                                                          m_folderModel->Group(current)));
    });
    a.SetCommand(
        QStringLiteral("CreateReply"),
        [this] {
            // The focused message is looked up again when the command runs; with none, no editor
            // opens.
            TNewsMessage *message = FocusedMessage();
            if (message)
                OpenEditor(m_session->Commands().ReplyEditor(*message, replySource()));
        },
        replyPossible);
    a.SetCommand(QStringLiteral("QuickSend"), [this] { quickReply(); }, replyPossible);
    // Re-edit needs the local list on top with a current row, and a shown folder named exactly
    // Drafts or Outbox.
    a.SetCommand(QStringLiteral("ReEdit"), [this] { ReEditLocalMessage(); }, [this] {
        const TFolder *folder = m_localModel->Folder();
        return folder && m_lists->currentWidget() == m_localTree && m_localTree->currentIndex().isValid()
               && (folder->FolderName() == QLatin1String("Drafts") || folder->FolderName() == QLatin1String("Outbox"));
    });
    // The local list's double click runs ReEdit: its state follows the focus.
    connect(m_localTree->selectionModel(), &QItemSelectionModel::currentChanged, m_actions,
            &TMainActions::UpdateEnabled);
}

// Maps the focused tree entry to the origin a reply is built for. An invalid entry, a local folder
// or a head leaves the source default-constructed.
TReplySource TMain::replySource() const
{
    TReplySource source;
    QModelIndex entry = m_folderTree->currentIndex();
    if (!entry.isValid())
        return source;
    // A view answers for its newsgroup.
    if (m_folderModel->Kind(entry) == FolderEntryKind::View)
        entry = entry.parent();
    switch (m_folderModel->Kind(entry)) {
    case FolderEntryKind::Server:
        source.kind = TReplySource::Kind::Account;
        source.server = m_folderModel->Server(entry);
        break;
    case FolderEntryKind::Group:
        source.kind = TReplySource::Kind::Newsgroup;
        source.group = m_folderModel->Group(entry);
        break;
    case FolderEntryKind::MyThreads:
        source.kind = TReplySource::Kind::MyThreads;
        break;
    case FolderEntryKind::Found:
        source.kind = TReplySource::Kind::FoundMessages;
        break;
    default:
        break;
    }
    return source;
}

// A null logic opens nothing and returns nullptr. The ask and notify hooks are installed only if
// set now, but they read m_editorAsk and m_editorNotify when called, so a later SetEditorAnswers
// changes what they do.
TEditMessage *TMain::OpenEditor(std::unique_ptr<TEditMessageLogic> logic)
{
    if (!logic)
        return nullptr;
    // Its own window with its own taskbar button, freed with the main window
    // at the latest.
    auto *editor = new TEditMessage(std::move(logic), m_session.get(), this);
    editor->setWindowFlag(Qt::Window);
    if (m_editorAsk)
        editor->SetAsk([this](const TEditorPrompt &prompt) { return m_editorAsk(prompt); });
    if (m_editorNotify)
        editor->SetNotify([this](const QString &text) { m_editorNotify(text); });
    if (m_input)
        editor->SetInput(m_input);
    // Only a focused Drafts entry is refreshed; any other focused folder is left as shown.
    connect(editor, &TEditMessage::CloseAsked, this, [this] {
        // A draft just saved shows at once in the Drafts folder on view.
        const QModelIndex current = m_folderTree->currentIndex();
        TFolder *folder = m_folderModel->Folder(current);
        if (folder && folder->FolderName() == QLatin1String("Drafts"))
            ShowLocalFolder(folder);
    });
    editor->show();
    AddWindowToMenu(editor);
    return editor;
}

// A reply from an article viewer: the source names the account passed in, which may be null.
TEditMessage *TMain::OpenReplyEditor(TNewsMessage &article, const TServer *account)
{
    if (!m_session)
        return nullptr;
    TReplySource source;
    source.kind = TReplySource::Kind::ViewerAccount;
    source.server = account;
    return OpenEditor(m_session->Commands().ReplyEditor(article, source));
}

TEditMessage *TMain::ReEditLocalMessage()
{
    TFolder *folder = m_localModel->Folder();
    // The current row belongs to the sort proxy and is mapped to the source model before the
    // lookup.
    const TLocalMessage *message = m_localModel->Message(m_localSort->mapToSource(m_localTree->currentIndex()));
    if (!m_session || !folder || !message)
        return nullptr;
    return OpenEditor(m_session->Commands().ReEditEditor(*folder, message->ID()));
}

// An empty function here makes OpenEditor skip the hook and quickReply fall back to the message
// boxes.
void TMain::SetEditorAnswers(std::function<EditorAnswer(const TEditorPrompt &)> ask,
                             std::function<void(const QString &)> notify)
{
    m_editorAsk = std::move(ask);
    m_editorNotify = std::move(notify);
}

TQuickReplyPanel *TMain::QuickReplyPanel() const
{
    // m_quickReply is used as the quick reply panel without a type check.
    return static_cast<TQuickReplyPanel *>(m_quickReply);
}

void TMain::quickReply()
{
    TNewsMessage *article = FocusedMessage();
    if (!m_session || !article || !article->Downloaded())
        return;
    // The send outcome may arrive after the main window is gone; self is then null and the
    // callback does nothing.
    QPointer<TMain> self(this);
    const auto notify = [self](const QString &text) {
        if (self && self->m_editorNotify)
            self->m_editorNotify(text);
        else if (self)
            EditorNoticeBox(self, text);
    };
    const auto ask = [this](const TEditorPrompt &prompt) {
        return m_editorAsk ? m_editorAsk(prompt) : EditorQuestionBox(this, prompt);
    };
    m_panel0->setText(tr("Sending the quick reply..."));
    // QuickReply returns whether the reply was stored; the outcome callback later puts "sent" or
    // the error text in the status panel, and passes a failure to notify.
    const bool stored = m_session->Commands().QuickReply(
        *article, replySource(), QuickReplyPanel()->Text(), ask, [self, notify](const TSendOutcome &outcome) {
            if (!self)
                return;
            self->m_panel0->setText(outcome.posted ? tr("The quick reply has been sent") : outcome.error);
            if (!outcome.posted)
                notify(SendFailureText(outcome));
        });
    // Only a reply safely in the Outbox may leave the box; a check that
    // stopped it leaves the text to be mended.
    if (stored)
        QuickReplyPanel()->Clear();
    else
        m_panel0->clear();
}

} // namespace vantor
