// The message editor's window, the quick reply, live spelling and Select
// Newsgroups, over a main window on a fresh data root.
#include "app/commands.h"
#include "app/edit_message_logic.h"
#include "app/session.h"
#include "content/spell_checker.h"
#include "model/folders.h"
#include "model/news_message.h"
#include "model/newsgroups.h"
#include "model/servers.h"
#include "model/shortcuts.h"
#include "posting_peers.h"
#include "store/settings.h"
#include "test_support.h"
#include "ui/compose/edit_message.h"
#include "ui/compose/quick_reply.h"
#include "ui/compose/spell_dialog.h"
#include "ui/compose/spell_edit.h"
#include "ui/dialogs/groups/select_newsgroups.h"
#include "ui/models/folder_tree_model.h"
#include "window_fixture.h"

#include <QAction>
#include <QComboBox>
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QLocale>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPointer>
#include <QTextBlock>
#include <QTextLayout>
#include <QToolBar>
#include <QTreeView>
#include <QTreeWidget>
#include <gtest/gtest.h>

using namespace vantor;

namespace {

// Today, as a Date header writes it (an old article would be purged).
const QDate kToday = QDateTime::currentDateTimeUtc().date();
// The time is written with the C locale, so day and month names stay in English whatever the
// system locale is. The offset is a literal +0000 because the time itself is taken in UTC.
const QByteArray kDateLine =
    "Date: " + QLocale::c().toString(QDateTime::currentDateTimeUtc(), u"ddd, dd MMM yyyy hh:mm:ss").toLatin1() +
    " +0000\r\n";

// An article with a quoted line, a signature and a parent.
const QByteArray kArticle = kDateLine + "From: Ann Poster <ann@example.com>\r\n"
                            "Newsgroups: alt.editor,alt.other\r\n"
                            "Message-ID: <hello@test>\r\n"
                            "References: <root@test>\r\n"
                            "Subject: Hello\r\n"
                            "\r\n"
                            "First line\r\n"
                            "> quoted before\r\n"
                            "-- \r\n"
                            "Ann's signature\r\n";

class EditorTest : public test::WindowTest {
protected:
    // The editor hooks are installed after open() and before any editor exists, so every question
    // raised in a test goes through them.
    void SetUp() override
    {
        WindowTest::SetUp();
        open();
        window->SetEditorAnswers(
            [this](const TEditorPrompt &prompt) {
                // The lambda reads editorAnswer when it is called, not when it is installed. A
                // test can therefore change the member between steps and later questions get the
                // new answer.
                prompts << prompt.text;
                return editorAnswer;
            },
            [this](const QString &text) { notices << text; });
        // A closed port: a send fails at once without leaving the machine.
        account = commands().SaveAccount(TAccountChanges{.host = QStringLiteral("127.0.0.1"), .port = 1}).value;
        // If the subscription fails, the ASSERT stops the test here, so later code may dereference
        // group freely.
        group = commands().Subscribe(*account, QStringLiteral("alt.editor")).value;
        ASSERT_TRUE(group);
        // Both are looked up by object name; qobject_cast yields null if the tree's model is not a
        // TFolderTreeModel.
        tree = window->findChild<QTreeView *>(QStringLiteral("FolderTree"));
        model = qobject_cast<TFolderTreeModel *>(tree->model());
        window->show();
    }
    void TearDown() override
    {
        // Editors are the main window's children; none outlives the test.
        WindowTest::TearDown();
    }

    TCommands &commands() const { return window->Session()->Commands(); }
    // The lookup result is dereferenced without a check, so callers must name a folder that
    // exists, such as "Outbox", "Drafts" or "Sent Items".
    TFolder &folder(const char *name) const
    {
        return *window->Session()->Folders().FolderByName(QString::fromLatin1(name));
    }

    // Every call writes to the same article.txt under the data root, overwriting the previous
    // text, then imports that one file into alt.editor.
    qint64 importArticle(const QByteArray &text)
    {
        const QString file = root->root() + QStringLiteral("article.txt");
        test::WriteFile(file, text);
        const TResult<QList<qint64>> imported = commands().ImportArticles(*group, {file});
        EXPECT_TRUE(imported.ok()) << imported.error.toStdString();
        EXPECT_EQ(imported.value.size(), 1);
        // The test expects exactly one new id; if the import produced none, value(0, -1) returns
        // -1 rather than failing here.
        return imported.value.value(0, -1);
    }
    // This is a depth-first search over the folder tree. Children that load lazily are fetched
    // before their rows are counted, so nested entries are reached.
    QModelIndex entry(const QString &name, const QModelIndex &parent = {}) const
    {
        if (model->canFetchMore(parent))
            model->fetchMore(parent);
        for (int r = 0; r < model->rowCount(parent); ++r) {
            const QModelIndex i = model->index(r, 0, parent);
            const QString caption = i.data().toString();
            // A caption may carry a suffix in parentheses. "alt.editor (3)" matches the name
            // "alt.editor", but "alt.editors" does not, because the suffix must begin with " (".
            if (caption == name || caption.startsWith(name + QStringLiteral(" (")))
                return i;
            if (const QModelIndex found = entry(name, i); found.isValid())
                return found;
        }
        return {};
    }
    void selectEntry(const QString &name)
    {
        // The list is rebuilt first so that groups subscribed or folders filled since the last
        // build appear in the tree.
        window->RebuildFolderList();
        const QModelIndex i = entry(name);
        ASSERT_TRUE(i.isValid()) << name.toStdString();
        tree->setCurrentIndex(i);
    }
    // The group shown with its first message focused.
    TNewsMessage *focusArticle()
    {
        // The test expects exactly one article in the group. Row 0 is made current, and the
        // window's focused message is returned, which can be null if focusing failed.
        selectEntry(QStringLiteral("alt.editor"));
        auto *list = window->findChild<QTreeView *>(QStringLiteral("MessageTree"));
        EXPECT_EQ(list->model()->rowCount(), 1);
        list->setCurrentIndex(list->model()->index(0, 0));
        return window->FocusedMessage();
    }
    QList<TEditMessage *> editors() const { return window->findChildren<TEditMessage *>(); }
    // This records a failure if the count is not exactly one, and returns null when there is no
    // editor at all.
    TEditMessage *onlyEditor() const
    {
        const QList<TEditMessage *> all = editors();
        EXPECT_EQ(all.size(), 1);
        return all.value(0);
    }
    // The group is selected first; the new-message editor then takes alt.editor as its newsgroup,
    // as the SendLater test checks.
    TEditMessage *newMessage()
    {
        selectEntry(QStringLiteral("alt.editor"));
        action("CreateNewMessage")->trigger();
        return onlyEditor();
    }
    // Editors go away through deferred deletion. Delivering the pending DeferredDelete events is
    // what lets a QPointer watch turn null inside a test.
    static void flushDeletes() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

    TServer *account = nullptr;
    TNewsgroup *group = nullptr;
    QTreeView *tree = nullptr;
    TFolderTreeModel *model = nullptr;
    QStringList prompts;
    QStringList notices;
    EditorAnswer editorAnswer = EditorAnswer::Yes;
};

// Replying to kArticle checks the derived fields. The subject gains "Re: ", and the groups are
// copied from the article. The body is an attribution line plus the body quoted with ">", without
// the signature. The References field is the parent's References followed by its Message-ID.
TEST_F(EditorTest, ReplyFillsSubjectQuoteReferencesAndGroups)
{
    importArticle(kArticle);
    ASSERT_TRUE(focusArticle());
    ASSERT_TRUE(action("CreateReply")->isEnabled());
    action("CreateReply")->trigger();
    TEditMessage *editor = onlyEditor();
    ASSERT_TRUE(editor);
    EXPECT_TRUE(editor->isVisible());
    EXPECT_EQ(editor->SubjectField()->text(), u"Re: Hello");
    EXPECT_EQ(editor->NewsgroupsField()->text(), u"alt.editor,alt.other");
    EXPECT_EQ(editor->ServerList()->currentText(), account->DisplayName());
    EXPECT_FALSE(editor->ServerList()->isEnabled()); // a follow-up keeps its account
    // There are four lines: the attribution, two quoted lines, and an empty last line left by the
    // final newline.
    const QStringList lines = editor->MessageText()->toPlainText().split(u'\n');
    ASSERT_EQ(lines.size(), 4) << editor->MessageText()->toPlainText().toStdString();
    // The attribution shows the article's date in the system locale's short format. kDateLine and
    // kToday are both taken from the current UTC time.
    EXPECT_EQ(lines[0], QStringLiteral("On ") + QLocale::system().toString(kToday, QLocale::ShortFormat) +
                            QStringLiteral(" Ann Poster <ann@example.com> wrote:"));
    EXPECT_EQ(lines[1], u">First line");
    EXPECT_EQ(lines[2], u">> quoted before"); // the signature is cut
    EXPECT_EQ(lines[3], u"");
    // The cursor is expected at the very end of the text, after the quote.
    EXPECT_EQ(editor->MessageText()->textCursor().position(), editor->MessageText()->toPlainText().size());
    // The parent's References is "<root@test>" and its Message-ID is "<hello@test>", joined with
    // one space.
    EXPECT_EQ(editor->Logic().References(), u"<root@test> <hello@test>");
    EXPECT_EQ(editor->windowTitle(), u"Edit Message");

    // The reply is stored with its References.
    editor->SendLater();
    ASSERT_EQ(folder("Outbox").MessageCount(), 1);
    EXPECT_EQ(folder("Outbox").Messages(0)->References(), u"<root@test> <hello@test>");
}

// The message has a group, a subject and a body, so no check raises a question. Send Later stores
// the message and the window is deleted.
TEST_F(EditorTest, SendLaterStoresOneOutboxMessageAndCloses)
{
    TEditMessage *editor = newMessage();
    ASSERT_TRUE(editor);
    EXPECT_EQ(editor->NewsgroupsField()->text(), u"alt.editor");
    QPointer<TEditMessage> watch(editor);
    editor->SubjectField()->setText(QStringLiteral("Later"));
    editor->MessageText()->setPlainText(QStringLiteral("One\nTwo"));
    // The command is triggered through the editor's action, the same path a toolbar button or menu
    // item takes.
    editor->Action(QStringLiteral("SendLater"))->trigger();
    flushDeletes();
    EXPECT_TRUE(watch.isNull());
    EXPECT_TRUE(prompts.isEmpty()) << prompts.join(u'|').toStdString();
    ASSERT_EQ(folder("Outbox").MessageCount(), 1);
    const TLocalMessage *stored = folder("Outbox").Messages(0);
    EXPECT_EQ(stored->Subject(), u"Later");
    EXPECT_EQ(stored->Newsgroups(), u"alt.editor");
    EXPECT_EQ(stored->Body(), QStringList({QStringLiteral("One"), QStringLiteral("Two")}));
    // The stored server is the account's host, 127.0.0.1.
    EXPECT_EQ(stored->Server(), u"127.0.0.1");
    // Its Windows menu entry went with it.
    EXPECT_TRUE(window->Actions().WindowsMenu()->actions().isEmpty());
}

// Each check that stops the sending keeps the window with everything typed.
TEST_F(EditorTest, ARefusedCheckKeepsTheWindowAndText)
{
    // Each case leaves out one of group, subject or body, and gives the question that this
    // omission raises.
    struct Case {
        const char *groups;
        const char *subject;
        const char *text;
        const char *question;
    };
    // A body of two spaces counts as having no body.
    const Case cases[] = {
        {"", "Subject", "Body", "You need to select a newsgroup to send this message to"},
        {"alt.editor", "", "Body", "The message doesn't have a subject, send anyway ?"},
        {"alt.editor", "Subject", "  ", "The message doesn't have a body, send anyway ?"},
    };
    editorAnswer = EditorAnswer::No;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.question);
        prompts.clear();
        // The editor is opened without a group, so the newsgroups field holds only what the case
        // sets.
        TEditMessage *editor = window->OpenEditor(commands().NewMessageEditor(account, nullptr));
        QPointer<TEditMessage> watch(editor);
        editor->NewsgroupsField()->setText(QString::fromLatin1(c.groups));
        editor->SubjectField()->setText(QString::fromLatin1(c.subject));
        editor->MessageText()->setPlainText(QString::fromLatin1(c.text));
        // Both send commands are tried in turn. Each raises the same question once, and the answer
        // No stops it, which is why two identical prompts are expected below.
        for (const char *way : {"SendLater", "SendNow"}) {
            editor->Action(QString::fromLatin1(way))->trigger();
            flushDeletes();
            ASSERT_FALSE(watch.isNull()) << way;
            EXPECT_TRUE(editor->isVisible()) << way;
        }
        EXPECT_EQ(prompts, QStringList({QString::fromLatin1(c.question), QString::fromLatin1(c.question)}));
        EXPECT_EQ(editor->MessageText()->toPlainText(), QString::fromLatin1(c.text));
        EXPECT_EQ(editor->SubjectField()->text(), QString::fromLatin1(c.subject));
        EXPECT_EQ(folder("Outbox").MessageCount(), 0);
        editorAnswer = EditorAnswer::No; // close without a draft
        editor->close();
        flushDeletes();
        EXPECT_TRUE(watch.isNull());
    }
    EXPECT_EQ(folder("Drafts").MessageCount(), 0);
}

// The article is given twelve body lines, all of which the quick reply quotes under a one-line
// reply. This trips the quoting check before anything is stored.
TEST_F(EditorTest, QuickReplyKeepsItsTextWhenACheckStopsItAndClearsItOnceStored)
{
    // Twelve quoted lines against the reply's one: too much quoting.
    QByteArray article = kArticle.left(kArticle.indexOf("\r\n\r\n") + 4);
    for (int i = 0; i < 12; ++i)
        article += "line " + QByteArray::number(i) + "\r\n";
    importArticle(article);
    ASSERT_TRUE(focusArticle());
    TQuickReplyPanel *panel = window->QuickReplyPanel();
    ASSERT_TRUE(panel);
    panel->SetText(QStringLiteral("Agreed."));
    ASSERT_TRUE(action("QuickSend")->isEnabled());

    editorAnswer = EditorAnswer::No;
    // With the answer No, the reply keeps its text and nothing reaches the Outbox.
    action("QuickSend")->trigger();
    EXPECT_EQ(prompts, QStringList({QStringLiteral("The message contains a large amount of quoted text, send anyway ?")}));
    EXPECT_EQ(panel->Text(), u"Agreed.");
    EXPECT_EQ(folder("Outbox").MessageCount(), 0);

    // Answered yes: stored in the Outbox, the box cleared, then the failed
    // post is told and the message waits in the Outbox.
    editorAnswer = EditorAnswer::Yes;
    action("QuickSend")->trigger();
    EXPECT_TRUE(panel->Text().isEmpty());
    ASSERT_EQ(folder("Outbox").MessageCount(), 1);
    const TLocalMessage *stored = folder("Outbox").Messages(0);
    // The reply's own text comes first, with the attribution line right after it.
    EXPECT_EQ(stored->Body().value(0), u"Agreed.");
    EXPECT_TRUE(stored->Body().value(1).endsWith(u"wrote:"));
    EXPECT_EQ(stored->Newsgroups(), u"alt.editor"); // the group itself, not the article's line
    // The send to port 1 fails asynchronously, so the test waits up to 30 seconds for the notice.
    ASSERT_TRUE(test::WaitUntil([this] { return !notices.isEmpty(); }, 30000));
    EXPECT_TRUE(notices.first().startsWith(
        QStringLiteral("Could not send the message, it has been saved in your outbox folder")))
        << notices.first().toStdString();
    EXPECT_EQ(folder("Outbox").MessageCount(), 1);
}

// Each Send Now stores the message, tries port 1 and fails with one notice. The second attempt
// reuses the stored copy, so the Outbox count stays at one.
TEST_F(EditorTest, SendNowShowsAFailureAndASecondSendKeepsOneOutboxCopy)
{
    TEditMessage *editor = newMessage();
    ASSERT_TRUE(editor);
    QPointer<TEditMessage> watch(editor);
    editor->SubjectField()->setText(QStringLiteral("Now"));
    editor->MessageText()->setPlainText(QStringLiteral("Text"));
    for (int attempt = 1; attempt <= 2; ++attempt) {
        SCOPED_TRACE(attempt);
        editor->Action(QStringLiteral("SendNow"))->trigger();
        // The action is disabled right after the trigger and comes back once the attempt's notice
        // arrives.
        EXPECT_FALSE(editor->Action(QStringLiteral("SendNow"))->isEnabled()); // while it runs
        // The notice count equals the attempt number once that attempt has reported its failure.
        ASSERT_TRUE(test::WaitUntil([&] { return notices.size() == attempt; }, 30000));
        EXPECT_TRUE(editor->Action(QStringLiteral("SendNow"))->isEnabled());
        ASSERT_FALSE(watch.isNull());
        EXPECT_FALSE(editor->StatusText().isEmpty());
        EXPECT_EQ(folder("Outbox").MessageCount(), 1);
    }
    // Stored: closing asks nothing.
    editor->close();
    flushDeletes();
    EXPECT_TRUE(watch.isNull());
    EXPECT_TRUE(prompts.isEmpty()) << prompts.join(u'|').toStdString();
}

// The custom headers are saved to the settings before the editor opens, so the new message picks
// them up.
TEST_F(EditorTest, SaveDraftKeepsCCAndCustomHeadersAndReEditBringsThemBack)
{
    SettingsList &headers = Settings().CustomHeaders();
    headers.SetItems({QStringLiteral("X-Mood: calm"), QStringLiteral("X-Test: yes")});
    headers.Save();
    TEditMessage *editor = newMessage();
    ASSERT_TRUE(editor);
    editor->SubjectField()->setText(QStringLiteral("Draft"));
    editor->CCField()->setText(QStringLiteral("friend@example.com"));
    editor->MessageText()->setPlainText(QStringLiteral("Unfinished"));
    editor->Action(QStringLiteral("SaveDraft"))->trigger();
    flushDeletes();
    EXPECT_TRUE(editors().isEmpty());
    ASSERT_EQ(folder("Drafts").MessageCount(), 1);
    const TLocalMessage *draft = folder("Drafts").Messages(0);
    EXPECT_EQ(draft->CC(), u"friend@example.com");
    // The stored headers are joined with CRLF, in the order they were set.
    EXPECT_EQ(draft->Headers().split(QStringLiteral("\r\n")),
              QStringList({QStringLiteral("X-Mood: calm"), QStringLiteral("X-Test: yes")}));

    // Double-clicking it in the Drafts folder opens it again.
    selectEntry(QStringLiteral("Drafts"));
    // The draft is made current in the local message list, then ReEdit opens it.
    auto *local = window->findChild<QTreeView *>(QStringLiteral("LocalMessageTree"));
    local->setCurrentIndex(local->model()->index(0, 0));
    action("ReEdit")->trigger();
    TEditMessage *again = onlyEditor();
    ASSERT_TRUE(again);
    EXPECT_EQ(again->CCField()->text(), u"friend@example.com");
    EXPECT_EQ(again->SubjectField()->text(), u"Draft");
    EXPECT_EQ(again->MessageText()->toPlainText(), u"Unfinished");
    // Sending the re-edited draft later moves it from Drafts to the Outbox.
    again->SendLater();
    EXPECT_EQ(folder("Drafts").MessageCount(), 0); // moved, not copied
    ASSERT_EQ(folder("Outbox").MessageCount(), 1);
    EXPECT_TRUE(folder("Outbox").Messages(0)->Headers().contains(u"X-Test: yes"));
}

// Closing with unsaved text asks the draft question. Cancel refuses the close, Yes stores a draft
// and closes, and a message with only a subject closes without asking.
TEST_F(EditorTest, CloseAsksTheDraftQuestionAndCancelKeepsTheWindow)
{
    TEditMessage *editor = newMessage();
    ASSERT_TRUE(editor);
    QPointer<TEditMessage> watch(editor);
    // A subject alone is no content.
    editor->SubjectField()->setText(QStringLiteral("Only a subject"));
    editorAnswer = EditorAnswer::Cancel;
    editor->MessageText()->setPlainText(QStringLiteral("Some text"));
    // close() returns false because Cancel refused it.
    EXPECT_FALSE(editor->close());
    flushDeletes();
    ASSERT_FALSE(watch.isNull());
    EXPECT_TRUE(editor->isVisible());
    EXPECT_EQ(prompts,
              QStringList({QStringLiteral("Message has not been saved - save the message to your drafts folder?")}));

    // Yes stores it as a draft and closes.
    editorAnswer = EditorAnswer::Yes;
    EXPECT_TRUE(editor->close());
    flushDeletes();
    EXPECT_TRUE(watch.isNull());
    EXPECT_EQ(folder("Drafts").MessageCount(), 1);

    // Nothing but a subject: no question.
    prompts.clear();
    TEditMessage *subjectOnly = newMessage();
    subjectOnly->SubjectField()->setText(QStringLiteral("Only a subject"));
    EXPECT_TRUE(subjectOnly->close());
    EXPECT_TRUE(prompts.isEmpty());
}

// Each open editor adds one entry to the Windows menu. The last closed editor's size is saved in
// the settings and used for the next editor that opens.
TEST_F(EditorTest, SeveralEditorsEachInTheWindowsMenu)
{
    TEditMessage *first = newMessage();
    window->OpenEditor(commands().NewMessageEditor(account, nullptr));
    EXPECT_EQ(editors().size(), 2);
    EXPECT_EQ(window->Actions().WindowsMenu()->actions().size(), 2);
    EXPECT_TRUE(window->Actions().WindowsMenu()->isEnabled());
    // The size is set before the close, because the close is when it is saved.
    first->resize(700, 480);
    first->close();
    flushDeletes();
    EXPECT_EQ(editors().size(), 1);
    EXPECT_EQ(window->Actions().WindowsMenu()->actions().size(), 1);
    // The closed one's size is kept for the next.
    EXPECT_EQ(Settings().EditMessageWidth(), 700);
    EXPECT_EQ(Settings().EditMessageHeight(), 480);
    TEditMessage *third = window->OpenEditor(commands().NewMessageEditor(account, nullptr));
    EXPECT_EQ(third->size(), QSize(700, 480));
}

// Each command takes the key the shortcut table holds for the editor
// (window 3) and its tag, or none.
TEST_F(EditorTest, ShortcutsComeFromTheEditorsRowsOfTheTable)
{
    // The table is cleared, so only the rows added below apply.
    TShortcuts &shortcuts = window->Session()->Shortcuts();
    shortcuts.Clear();
    const int ctrlS = ShortcutModifier::Ctrl + 'S';
    // Tag 5 is SaveDraft, matching the toolbar list where "5" shows as SaveDraft; its key
    // therefore becomes Ctrl+S.
    shortcuts.Add(ShortcutForm::Editor, 5, ctrlS);
    // This row belongs to the main window and must not reach any editor command.
    shortcuts.Add(ShortcutForm::MainWindow, 1, ShortcutModifier::Ctrl + 'Q'); // another window's
    TEditMessage *editor = window->OpenEditor(commands().NewMessageEditor(account, nullptr));
    ASSERT_TRUE(editor);
    EXPECT_EQ(editor->Action(QStringLiteral("SaveDraft"))->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_S));
    // Commands with no editor row get an empty shortcut.
    EXPECT_TRUE(editor->Action(QStringLiteral("SendNow"))->shortcut().isEmpty());
    EXPECT_TRUE(editor->Action(QStringLiteral("ScrambleText"))->shortcut().isEmpty());
}

TEST_F(EditorTest, ToolbarShortcutsRot13AttachmentsAndFollowupTo)
{
    // The toolbar follows the EditToolbar list as a first run writes it:
    // 1, 2, 5, |, 7, 6, 8, |, 11, 10, 3.
    SettingsList &list = Settings().EditToolbar();
    // Reset brings back the default list, and Save writes it, so the editor builds the first-run
    // toolbar.
    list.Reset();
    list.Save();
    TEditMessage *editor = newMessage();
    ASSERT_TRUE(editor);
    // The toolbar's actions are listed by object name, with "-" for each separator.
    const auto buttons = [editor] {
        QStringList names;
        for (QAction *a : editor->Toolbar()->actions())
            names << (a->isSeparator() ? QStringLiteral("-") : a->objectName());
        return names.join(u' ');
    };
    EXPECT_EQ(buttons(), u"SendNow SendLater SaveDraft - CopyText CutText PasteText - ChangeFont AttachFiles SpellCheck");
    // Rebuilt each time the window is shown; a tag no command has adds nothing.
    list.SetItems({QStringLiteral("5"), QStringLiteral("-1"), QStringLiteral("99"), QStringLiteral("1")});
    list.Save();
    // Hiding and showing again makes the editor rebuild the toolbar from the saved list.
    editor->hide();
    editor->show();
    EXPECT_EQ(buttons(), u"SaveDraft - SendNow");

    // ROT-13 of the selection only, offered only with a selection.
    QAction *scramble = editor->Action(QStringLiteral("ScrambleText"));
    editor->MessageText()->setPlainText(QStringLiteral("Hello World"));
    // With no selection, the scramble command is disabled.
    EXPECT_FALSE(scramble->isEnabled());
    QTextCursor select = editor->MessageText()->textCursor();
    // Positions 6 to 11 select "World". ROT-13 turns W into J, o into b, r into e, l into y and d
    // into q, giving "Jbeyq", while "Hello " is untouched.
    select.setPosition(6);
    select.setPosition(11, QTextCursor::KeepAnchor);
    editor->MessageText()->setTextCursor(select);
    EXPECT_TRUE(scramble->isEnabled());
    scramble->trigger();
    EXPECT_EQ(editor->MessageText()->toPlainText(), u"Hello Jbeyq");

    // Attachments: existing files only, the list shown while it holds any.
    const QString file = root->root() + QStringLiteral("note.txt");
    test::WriteFile(file, "12345");
    EXPECT_FALSE(editor->AttachmentList()->isVisibleTo(editor));
    editor->AddAttachments({file, root->root() + QStringLiteral("missing.txt")});
    ASSERT_EQ(editor->AttachmentList()->topLevelItemCount(), 1);
    EXPECT_EQ(editor->AttachmentList()->topLevelItem(0)->text(1), u"5");
    EXPECT_TRUE(editor->AttachmentList()->isVisibleTo(editor));
    editor->AttachmentList()->topLevelItem(0)->setSelected(true);
    // Deleting the only selected row empties the list, and the list is hidden again.
    editor->Action(QStringLiteral("DeleteAttachment"))->trigger();
    EXPECT_EQ(editor->AttachmentList()->topLevelItemCount(), 0);
    EXPECT_FALSE(editor->AttachmentList()->isVisibleTo(editor));

    // Followup-To: an empty answer keeps the value.
    QStringList asked;
    std::optional<QString> reply = QStringLiteral("alt.followups");
    // The input hook replaces the dialog. It records the title and prompt it was given and returns
    // whatever reply currently holds.
    editor->SetInput([&](const QString &title, const QString &prompt, const QString &) {
        asked << title << prompt;
        return reply;
    });
    editor->Action(QStringLiteral("FollowupTo"))->trigger();
    EXPECT_EQ(asked, QStringList({QStringLiteral("Followup-To"), QStringLiteral("Set the followup-to header")}));
    // An empty answer on the second trigger leaves alt.followups in place.
    reply = QString();
    editor->Action(QStringLiteral("FollowupTo"))->trigger();
    EXPECT_EQ(editor->Logic().FollowUpTo(), u"alt.followups");

    // Live spelling: the command flips the marks and the setting.
    QAction *live = editor->Action(QStringLiteral("LiveSpell"));
    // Live spelling starts checked. One trigger turns off both the marks and the stored setting.
    ASSERT_TRUE(live->isChecked());
    live->trigger();
    EXPECT_FALSE(editor->MessageText()->LiveSpell());
    EXPECT_FALSE(Settings().LiveSpell());
}

TEST_F(EditorTest, SelectNewsgroupsPutsTheChosenNamesInTheField)
{
    // With alt.editor from SetUp, three groups are now subscribed.
    commands().Subscribe(*account, QStringLiteral("alt.second"));
    commands().Subscribe(*account, QStringLiteral("alt.third"));
    TEditMessage *editor = window->OpenEditor(commands().NewMessageEditor(account, nullptr));
    ASSERT_TRUE(editor);
    editor->NewsgroupsField()->setText(QStringLiteral("was.here"));

    // Left another way: nothing changes.
    editor->SetSelectNewsgroupsRunner([](TAltSetupNewsgroups &select) { select.AddAll(); });
    editor->SelectNewsgroups();
    EXPECT_EQ(editor->NewsgroupsField()->text(), u"was.here");

    QStringList subscribed;
    editor->SetSelectNewsgroupsRunner([&](TAltSetupNewsgroups &select) {
        for (int i = 0; i < select.SubscribedList()->count(); ++i)
            subscribed << select.SubscribedList()->item(i)->text();
        // The status text in slot 1 counts the three subscribed groups.
        EXPECT_EQ(select.StatusText(1), u"3 groups");
        // Items 0 and 2 are alt.editor and alt.third. AddSelected adds them, then AddAll appends
        // alt.second without duplicates, giving [alt.editor, alt.third, alt.second]. Removing item
        // 1 drops alt.third, and the field becomes "alt.editor,alt.second".
        select.SubscribedList()->item(0)->setSelected(true);
        select.SubscribedList()->item(2)->setSelected(true);
        select.AddSelected();
        select.AddAll();
        select.SelectedList()->item(1)->setSelected(true); // alt.third
        select.RemoveSelected();
        select.CloseWithNames();
    });
    editor->SelectNewsgroups();
    EXPECT_EQ(subscribed,
              QStringList({QStringLiteral("alt.editor"), QStringLiteral("alt.second"), QStringLiteral("alt.third")}));
    EXPECT_EQ(editor->NewsgroupsField()->text(), u"alt.editor,alt.second");
}

// Live spelling and the Spell Check dialog over a dictionary of the system.
class SpellingTest : public EditorTest {
protected:
    // An empty default dictionary name means no system dictionary was found, and the test fails
    // with that message. The user's added words go to words.txt under the data root.
    void SetUp() override
    {
        EditorTest::SetUp();
        const QString dictionary = TSpellChecker::DefaultDictionary();
        ASSERT_FALSE(dictionary.isEmpty()) << "no Hunspell dictionary installed";
        ASSERT_TRUE(checker.Open(dictionary, root->root() + QStringLiteral("words.txt")));
    }
    // This reports whether any format range in the block's layout covers the position with the
    // spell-check underline.
    static bool marked(const QTextBlock &block, int position)
    {
        for (const QTextLayout::FormatRange &range : block.layout()->formats()) {
            if (position >= range.start && position < range.start + range.length
                && range.format.underlineStyle() == QTextCharFormat::SpellCheckUnderline)
                return true;
        }
        return false;
    }
    TSpellChecker checker;
};

TEST_F(SpellingTest, HighlighterMarksMisspeltWordsButNotQuotedLines)
{
    TSpellTextEdit edit(nullptr, &checker);
    edit.resize(400, 200);
    // The second line begins with ">", so it counts as quoted and is not checked.
    edit.setPlainText(QStringLiteral("The recieve is fine\n>The recieve quoted"));
    const QTextBlock first = edit.document()->firstBlock();
    const QTextBlock quoted = first.next();
    // In "The recieve is fine", position 0 is "The", 4 is the first letter of "recieve" and 12 is
    // "is". On the quoted line, position 5 falls inside "recieve" after ">The ".
    EXPECT_TRUE(marked(first, 4));   // "recieve"
    EXPECT_FALSE(marked(first, 0));  // "The"
    EXPECT_FALSE(marked(first, 12)); // "is"
    EXPECT_FALSE(marked(quoted, 5));

    // The suggestion menu replaces the word.
    edit.show();
    QTextCursor inWord(first);
    // Position 6 lies inside "recieve", so the point at the cursor's centre is over that word.
    inWord.setPosition(6);
    const QPoint at = edit.cursorRect(inWord).center();
    ASSERT_EQ(edit.MisspeltWordAt(at).word, u"recieve");
    // The caller owns the returned menu, and unique_ptr deletes it at scope end.
    std::unique_ptr<QMenu> menu(edit.SuggestionMenu(at));
    QAction *weather = nullptr;
    QAction *add = nullptr;
    for (QAction *a : menu->actions()) {
        if (a->text() == u"receive")
            weather = a;
        if (a->text() == u"Add to dictionary")
            add = a;
    }
    ASSERT_TRUE(weather);
    ASSERT_TRUE(add);
    // Picking the suggestion replaces the word, and the corrected line is no longer marked.
    weather->trigger();
    EXPECT_EQ(edit.document()->firstBlock().text(), u"The receive is fine");
    EXPECT_FALSE(marked(edit.document()->firstBlock(), 4));

    // Added to the user's words: no longer marked, and kept in the word list.
    edit.setPlainText(QStringLiteral("Vantorish words"));
    QTextCursor c(edit.document()->firstBlock());
    c.setPosition(2);
    const QPoint word = edit.cursorRect(c).center();
    ASSERT_EQ(edit.MisspeltWordAt(word).word, u"Vantorish");
    std::unique_ptr<QMenu> second(edit.SuggestionMenu(word));
    for (QAction *a : second->actions()) {
        // Adding the word writes it to words.txt and removes its mark at once.
        if (a->text() == u"Add to dictionary")
            a->trigger();
    }
    EXPECT_FALSE(marked(edit.document()->firstBlock(), 2));
    EXPECT_TRUE(test::ReadFile(root->root() + QStringLiteral("words.txt")).contains("Vantorish"));

    // Live spelling off: no marks at all.
    edit.setPlainText(QStringLiteral("The recieve"));
    // Turning live spelling off clears the marks on text that is already there.
    edit.SetLiveSpell(false);
    EXPECT_FALSE(marked(edit.document()->firstBlock(), 4));
}

TEST_F(SpellingTest, SpellCheckDialogWalksTheMisspeltWords)
{
    TSpellTextEdit edit(nullptr, &checker);
    edit.setPlainText(QStringLiteral("Helo there\n>Helo quoted\nrecieve and recieve"));
    // The dialog starts at the first misspelt word and selects it in the editor.
    TSpellDialog dialog(&edit, checker);
    EXPECT_EQ(dialog.Word(), u"Helo");
    EXPECT_EQ(edit.textCursor().selectedText(), u"Helo");
    dialog.Replacement()->setText(QStringLiteral("Hello"));
    // Change puts the replacement text in place of the selected word and moves to the next
    // misspelt word.
    dialog.Change();
    // The quoted line is skipped.
    EXPECT_EQ(dialog.Word(), u"recieve");
    // Ignore skips only this occurrence, so the second "recieve" comes next. IgnoreAll then skips
    // it and ends the walk.
    dialog.Ignore();
    EXPECT_EQ(dialog.Word(), u"recieve");
    dialog.IgnoreAll();
    EXPECT_TRUE(dialog.Finished());
    EXPECT_EQ(edit.toPlainText(), u"Hello there\n>Helo quoted\nrecieve and recieve");
}

} // namespace

namespace {

// Send now from the window against the real peers: the article reaches the
// test news server and the e-mail copy the test mail server, while the
// window stays responsive, and the window closes once it is posted.
TEST_F(EditorTest, SendNowFromTheWindowPostsToTheNewsPeerAndMailsTheCopy)
{
    // This uses the test news and mail servers the peers describe. The SMTP setting is written as
    // host:port, without a login.
    const test::PostingPeers peers = test::PostingPeers::Load();
    VANTOR_REQUIRE_PEER(peers.newsProblem());
    VANTOR_REQUIRE_PEER(peers.mailProblem());
    Settings().SetSMTP(peers.smtpHost + u':' + QString::number(peers.smtpPlainPort));
    Settings().SetSMTPLogin(false);
    // The news account gets a 60-second timeout.
    TServer *news =
        commands().SaveAccount(TAccountChanges{.host = peers.news.host, .port = peers.news.port, .timeout = 60}).value;
    ASSERT_TRUE(news);
    // A default identity is added, so a new editor shows it in the From label.
    commands().AddIdentity(QStringLiteral("Window"), {.displayName = QStringLiteral("Window Poster"),
                                                      .email = QStringLiteral("window@vantor.test.invalid"),
                                                      .makeDefault = true});
    TEditMessage *editor = window->OpenEditor(commands().NewMessageEditor(news, nullptr));
    ASSERT_TRUE(editor);
    EXPECT_EQ(editor->FromLabel()->text(), u"Window Poster <window@vantor.test.invalid>");
    QPointer<TEditMessage> watch(editor);
    // A unique token in the subject lets the article and the mail be found among others on the
    // shared servers.
    const QByteArray token = test::UniqueToken("window");
    editor->NewsgroupsField()->setText(test::NewsPeer::kMisc);
    editor->SubjectField()->setText(QStringLiteral("Window ") + QString::fromLatin1(token));
    // The CC address is what receives the e-mail copy.
    editor->CCField()->setText(QStringLiteral("reader@example.com"));
    editor->MessageText()->setPlainText(QStringLiteral("Sent from the window.\n\nBye."));
    editor->Action(QStringLiteral("SendNow"))->trigger();
    // Posting runs on a worker: the window is still there, waiting.
    ASSERT_FALSE(watch.isNull());
    // The window closes only after posting, so each poll delivers deferred deletes until the watch
    // turns null, for up to 90 seconds.
    ASSERT_TRUE(test::WaitUntil(
        [&] {
            flushDeletes();
            return watch.isNull();
        },
        90000))
        << notices.join(u'|').toStdString();
    // On success there is no notice, the Outbox is empty and one copy is in Sent Items.
    EXPECT_TRUE(notices.isEmpty()) << notices.join(u'|').toStdString();
    EXPECT_EQ(folder("Outbox").MessageCount(), 0);
    EXPECT_EQ(folder("Sent Items").MessageCount(), 1);

    test::NewsReader reader(peers);
    const QList<qint64> found = reader.find(test::NewsPeer::kMisc, token);
    ASSERT_EQ(found.size(), 1);
    const QList<QByteArray> article = reader.article(test::NewsPeer::kMisc, found.first());
    // The display name is sent quoted in the From header.
    EXPECT_EQ(test::HeaderOf(article, "From"), "\"Window Poster\" <window@vantor.test.invalid>");
    EXPECT_EQ(test::BodyOf(article).value(0), "Sent from the window.");
    const QStringList mails = test::MailsContaining(peers, token);
    ASSERT_EQ(mails.size(), 1);
    const QByteArray mail = test::ReadFile(mails.first());
    // The mail server writes the recipient into the stored mail as an X-Peer-Rcpt-To header, which
    // shows the copy went to the CC address.
    EXPECT_TRUE(mail.contains("X-Peer-Rcpt-To: reader@example.com\r\n")) << mail.left(300).constData();
    EXPECT_TRUE(mail.contains("Bye."));
}

} // namespace
