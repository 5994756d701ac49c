// The message editor without its window: opening for a new message, a
// follow-up, a re-edit and a quick reply; the checks with their texts and
// answers; send later, drafts and closing; a failed send and a second one.
#include "app/commands.h"
#include "app/edit_message_logic.h"
#include "base/datetime.h"
#include "content/spell_checker.h"
#include "model/folders.h"
#include "model/found_messages.h"
#include "model/my_threads.h"
#include "model/news_message.h"
#include "model/newsgroups.h"
#include "model/servers.h"
#include "model_fixture.h"
#include "store/settings.h"

#include <QLocale>
#include <QTcpServer>
#include <map>

using namespace vantor;

namespace {

// A port on loopback that nothing listens on.
int deadPort()
{
    // Binds any free loopback port, reads its number and closes the listener, so connecting to
    // that port is refused. Returns 1 if binding fails.
    QTcpServer server;
    if (!server.listen(QHostAddress::LocalHost))
        return 1;
    const int port = server.serverPort();
    server.close();
    return port;
}

// Answers the editor's questions from a table and records what it asked.
struct Asker {
    // Questions that are not in this table get Ok.
    std::map<EditorQuestion, EditorAnswer> answers;
    QList<TEditorPrompt> asked;
    // The returned callback captures this, so the Asker must outlive every call made through it.
    TEditorAsk fn()
    {
        return [this](const TEditorPrompt &p) {
            asked << p;
            const auto it = answers.find(p.question);
            return it == answers.end() ? EditorAnswer::Ok : it->second;
        };
    }
    QList<EditorQuestion> questions() const
    {
        QList<EditorQuestion> out;
        for (const TEditorPrompt &p : asked)
            out << p.question;
        return out;
    }
};

// Builds the model objects and commands, then two accounts. The second points at a loopback port
// nothing listens on, with a five-second timeout, so sending through it fails; it has identity 42
// and owns the alt.test group.
class EditMessage : public test::ModelTest {
protected:
    void SetUp() override
    {
        ModelTest::SetUp();
        servers = std::make_unique<TServers>();
        folders = std::make_unique<TFolders>();
        myThreads = std::make_unique<TMyThreads>();
        found = std::make_unique<TFoundMessages>();
        commands = std::make_unique<TCommands>(TCoreRefs{.servers = servers.get(),
                                                         .folders = folders.get(),
                                                         .myThreads = myThreads.get(),
                                                         .found = found.get()});
        first = commands->SaveAccount({.host = QStringLiteral("news.first.test")}).value;
        second = commands->SaveAccount({.host = QStringLiteral("127.0.0.1"), .port = deadPort(), .timeout = 5}).value;
        ASSERT_TRUE(first && second);
        second->SetIdentity(42);
        group = commands->Subscribe(*second, QStringLiteral("alt.test")).value;
        ASSERT_TRUE(group);
    }
    void TearDown() override
    {
        // Commands holds raw pointers to the other objects, so it goes first; the rest are
        // released in reverse order of creation.
        commands.reset();
        found.reset();
        myThreads.reset();
        folders.reset();
        servers.reset();
        ModelTest::TearDown();
    }

    // Dereferences the lookup, so the named folder must exist.
    TFolder &folder(const char *name) { return *folders->FolderByName(QString::fromLatin1(name)); }

    // A downloaded article of the group, as the message list holds it.
    std::unique_ptr<TNewsMessage> article(const QByteArray &extraHeaders, const QByteArray &body,
                                          const char *subject = "Hello")
    {
        // Inserts a downloaded header row whose references hold two ids, then stores a raw article
        // in that row and reads the message back from the table. Extra header lines must end in
        // CRLF; the CRLF after them is the blank line that starts the body.
        Header h;
        h.messageId = QStringLiteral("<parent@example.com>");
        h.subject = QString::fromUtf8(subject);
        h.references = QStringLiteral("<root@example.com> <middle@example.com>");
        h.from = QStringLiteral("Ann Example <ann@example.com>");
        h.downloaded = true;
        const qint64 id = insertHeader(group->ID(), h);
        const QByteArray raw = "From: Ann Example <ann@example.com>\r\nSubject: " + QByteArray(subject)
                               + "\r\nNewsgroups: alt.test,comp.misc\r\nMessage-ID: <parent@example.com>\r\n"
                               + extraHeaders + "\r\n" + body;
        Query q(QStringLiteral("newsmessages"),
                QStringLiteral("update newsmessages set SavedRaw = 1, RawMessage = :Raw where ID = :ID"));
        q.Bind(QStringLiteral(":Raw"), raw);
        q.Bind(QStringLiteral(":ID"), id);
        q.Exec();
        return TNewsMessage::ReadFromTable(id);
    }

    // A complete new message on the second account, ready to go.
    std::unique_ptr<TEditMessageLogic> ready()
    {
        auto editor = commands->NewMessageEditor(nullptr, group);
        editor->SetSubject(QStringLiteral("A subject"));
        editor->SetText(QStringLiteral("Some text\nof two lines"));
        return editor;
    }

    // Waits up to 30 seconds for SendFinished and copies its outcome into the caller's variable;
    // returns false if it never arrives.
    static bool waitSent(TEditMessageLogic &editor, TSendOutcome &outcome)
    {
        bool done = false;
        QObject::connect(&editor, &TEditMessageLogic::SendFinished, &editor, [&](const TSendOutcome &o) {
            outcome = o;
            done = true;
        });
        return test::WaitUntil([&] { return done; }, 30000);
    }

    std::unique_ptr<TServers> servers;
    std::unique_ptr<TFolders> folders;
    std::unique_ptr<TMyThreads> myThreads;
    std::unique_ptr<TFoundMessages> found;
    std::unique_ptr<TCommands> commands;
    TServer *first = nullptr;
    TServer *second = nullptr;
    TNewsgroup *group = nullptr;
};

TEST_F(EditMessage, ChecksAskInOrderWithTheirTextsAndAnswers)
{
    // Eleven quoted lines out of fourteen in all.
    const QString quoted = QStringLiteral("> q\n").repeated(11) + QStringLiteral("one\ntwo\nthree");
    const auto Yes = EditorAnswer::Yes;
    const auto No = EditorAnswer::No;
    using Q = EditorQuestion;
    const struct {
        const char *name;
        std::function<void(TEditMessageLogic &)> change;
        std::map<EditorQuestion, EditorAnswer> answers;
        QList<EditorQuestion> asked;
        // goOn is what CheckBeforeSending must return; asked is the questions in the order they
        // must come.
        bool goOn;
    } cases[] = {
        {"all there", [](auto &) {}, {}, {}, true},
        {"no groups", [](auto &e) { e.SetNewsgroups(QStringLiteral(" \t")); }, {}, {Q::NoGroup}, false},
        {"no subject, No", [](auto &e) { e.SetSubject(QStringLiteral("  ")); }, {{Q::NoSubject, No}},
         {Q::NoSubject}, false},
        {"no subject, Yes", [](auto &e) { e.SetSubject(QString()); }, {{Q::NoSubject, Yes}}, {Q::NoSubject}, true},
        {"no subject and no body: both asked",
         [](auto &e) {
             e.SetSubject(QString());
             e.SetText(QStringLiteral("\n \n"));
         },
         {{Q::NoSubject, Yes}, {Q::NoBody, No}}, {Q::NoSubject, Q::NoBody}, false},
        {"excessive quoting, No", [&](auto &e) { e.SetText(quoted); }, {{Q::ExcessiveQuoting, No}},
         {Q::ExcessiveQuoting}, false},
        {"excessive quoting, Yes", [&](auto &e) { e.SetText(quoted); }, {{Q::ExcessiveQuoting, Yes}},
         {Q::ExcessiveQuoting}, true},
        {"wrapped display lines count each",
         [&](auto &e) {
             e.SetText(quoted);
             e.SetDisplayLines([] { return (QStringLiteral("> q\n").repeated(11) + QStringLiteral("w\n").repeated(6))
                                           .split(u'\n', Qt::SkipEmptyParts); });
         },
         {}, {}, true},
    };
    // Each case runs on a fresh ready editor and its own Asker, so neither answers nor recorded
    // questions carry over from one case to the next.
    for (const auto &c : cases) {
        auto editor = ready();
        c.change(*editor);
        Asker asker{c.answers, {}};
        EXPECT_EQ(editor->CheckBeforeSending(asker.fn()), c.goOn) << c.name;
        EXPECT_EQ(asker.questions(), c.asked) << c.name;
    }

    // The exact texts and buttons.
    const struct {
        std::function<void(TEditMessageLogic &)> change;
        const char *text;
        EditorButtons buttons;
    } texts[] = {
        {[](auto &e) { e.SetNewsgroups(QString()); }, "You need to select a newsgroup to send this message to",
         EditorButtons::Ok},
        {[](auto &e) { e.SetSubject(QString()); }, "The message doesn't have a subject, send anyway ?",
         EditorButtons::YesNo},
        {[](auto &e) { e.SetText(QString()); }, "The message doesn't have a body, send anyway ?", EditorButtons::YesNo},
        {[&](auto &e) { e.SetText(quoted); }, "The message contains a large amount of quoted text, send anyway ?",
         EditorButtons::YesNo},
    };
    for (const auto &t : texts) {
        auto editor = ready();
        t.change(*editor);
        Asker asker;
        editor->CheckBeforeSending(asker.fn());
        ASSERT_EQ(asker.asked.size(), 1);
        // Only the single question each change raises is recorded, so its text and buttons are
        // checked directly.
        EXPECT_EQ(asker.asked.at(0).text, QString::fromUtf8(t.text));
        EXPECT_EQ(asker.asked.at(0).buttons, t.buttons);
    }
    // The title for the editor's message boxes.
    EXPECT_EQ(EditorBoxTitle(), QStringLiteral("Vantor 2"));

    // Quoting unchecked: never asked.
    Settings().SetCheckQuoting(false);
    // With the quoting check off, the same text of eleven quoted lines out of fourteen goes
    // through without a question.
    auto editor = ready();
    editor->SetText(quoted);
    Asker asker;
    EXPECT_TRUE(editor->CheckBeforeSending(asker.fn()));
    EXPECT_TRUE(asker.asked.isEmpty());
}

// The second account is removed while its editor is open: the check asks only the NoServer
// question and refuses, and SendLater refuses too without storing anything.
TEST_F(EditMessage, WithoutAnAccountTheServerQuestionRefuses)
{
    auto editor = ready();
    commands->RemoveAccount(second->NNTP()); // removed while the editor is open
    second = nullptr;
    Asker asker;
    EXPECT_FALSE(editor->CheckBeforeSending(asker.fn()));
    ASSERT_EQ(asker.questions(), QList<EditorQuestion>{EditorQuestion::NoServer});
    EXPECT_EQ(asker.asked.at(0).text, QStringLiteral("You need to select a server to send this message to"));
    EXPECT_EQ(editor->SendLater(asker.fn()), EditorStore::Refused);
    EXPECT_EQ(folder("Outbox").MessageCount(), 0);
}

// Custom headers are stored joined by CRLF with none at the end. AddAttachments returns how many
// files it took, here 1 of 2 since the missing file is skipped, with the size in bytes. After
// SendLater the editor is done, so closing asks nothing.
TEST_F(EditMessage, SendLaterPutsOneOutboxMessageAndASecondReplacesIt)
{
    Settings().CustomHeaders().SetItems({QStringLiteral("X-One: 1"), QStringLiteral("X-Two: 2")});
    const QString file = root->root() + QStringLiteral("attached.bin");
    test::WriteFile(file, "12345");
    auto editor = ready();
    editor->SetCC(QStringLiteral("copy@example.com"));
    editor->AnswerFollowUpTo(QStringLiteral("poster"));
    editor->AnswerFollowUpTo(QString()); // an empty answer changes nothing
    EXPECT_EQ(editor->AddAttachments({file, root->root() + QStringLiteral("missing.bin")}), 1);
    ASSERT_EQ(editor->Attachments().size(), 1);
    EXPECT_EQ(editor->Attachments().at(0).size, 5);
    Asker asker;
    ASSERT_EQ(editor->SendLater(asker.fn()), EditorStore::Stored);
    EXPECT_TRUE(editor->Done());
    EXPECT_TRUE(editor->Close(asker.fn()));
    EXPECT_TRUE(asker.asked.isEmpty());

    TFolder &outbox = folder("Outbox");
    ASSERT_EQ(outbox.MessageCount(), 1);
    const TLocalMessage *m = outbox.Messages(0);
    EXPECT_EQ(m->Subject(), QStringLiteral("A subject"));
    EXPECT_EQ(m->Newsgroups(), QStringLiteral("alt.test"));
    EXPECT_EQ(m->FollowUpTo(), QStringLiteral("poster"));
    EXPECT_EQ(m->CC(), QStringLiteral("copy@example.com"));
    EXPECT_EQ(m->Server(), QStringLiteral("127.0.0.1"));
    EXPECT_EQ(m->Identity(), 42);
    EXPECT_EQ(m->Headers(), QStringLiteral("X-One: 1\r\nX-Two: 2"));
    EXPECT_EQ(m->Body(), (QStringList{QStringLiteral("Some text"), QStringLiteral("of two lines")}));
    EXPECT_EQ(m->Attachments(), QStringList{file});
    EXPECT_TRUE(m->References().isEmpty());
    const qint64 id = m->ID();

    // Changed and sent later again: the same row, changed.
    editor->SetSubject(QStringLiteral("Changed"));
    // After a change, Done is false again; SendLater then updates the same row, as the unchanged
    // ID and a freshly loaded folder list both show.
    editor->MarkChanged();
    EXPECT_FALSE(editor->Done());
    ASSERT_EQ(editor->SendLater(asker.fn()), EditorStore::Stored);
    ASSERT_EQ(outbox.MessageCount(), 1);
    EXPECT_EQ(outbox.Messages(0)->ID(), id);
    EXPECT_EQ(outbox.Messages(0)->Subject(), QStringLiteral("Changed"));
    EXPECT_EQ(TFolders().FolderByName(QStringLiteral("Outbox"))->MessageCount(), 1);
}

// References, headers and attachments are changed on the stored row directly. Re-editing from the
// wrong folder gives no editor; from the Outbox it reloads every field and drops the attachment
// whose file no longer exists.
TEST_F(EditMessage, ReEditingAnOutboxMessageAndSavingADraftMovesItWithCcAndHeaders)
{
    auto editor = ready();
    editor->SetCC(QStringLiteral("copy@example.com"));
    Asker asker;
    ASSERT_EQ(editor->SendLater(asker.fn()), EditorStore::Stored);
    TLocalMessage *stored = folder("Outbox").Messages(0);
    stored->SetReferences(QStringLiteral("<a@x> <b@x>"));
    stored->SetHeaders(QStringLiteral("X-Own: kept"));
    const QString gone = root->root() + QStringLiteral("gone.bin");
    const QString kept = root->root() + QStringLiteral("kept.bin");
    test::WriteFile(kept, "abc");
    stored->SetAttachments({gone, kept});

    EXPECT_EQ(commands->ReEditEditor(folder("Sent Items"), stored->ID()), nullptr);
    auto again = commands->ReEditEditor(folder("Outbox"), stored->ID());
    ASSERT_TRUE(again);
    EXPECT_EQ(again->Servers().at(again->SelectedServer()).host, QStringLiteral("127.0.0.1"));
    EXPECT_TRUE(again->ServerListEnabled());
    EXPECT_EQ(again->Newsgroups(), QStringLiteral("alt.test"));
    EXPECT_EQ(again->Subject(), QStringLiteral("A subject"));
    EXPECT_EQ(again->CC(), QStringLiteral("copy@example.com"));
    EXPECT_EQ(again->Text(), QStringLiteral("Some text\nof two lines"));
    ASSERT_EQ(again->Attachments().size(), 1); // the vanished file is dropped
    EXPECT_EQ(again->Attachments().at(0).path, kept);

    // Saving the draft moves the message out of the Outbox into Drafts, keeping the references,
    // CC, own headers and server set on the stored row.
    ASSERT_EQ(again->SaveDraft(), EditorStore::Stored);
    EXPECT_EQ(folder("Outbox").MessageCount(), 0);
    ASSERT_EQ(folder("Drafts").MessageCount(), 1);
    const TLocalMessage *draft = folder("Drafts").Messages(0);
    EXPECT_EQ(draft->References(), QStringLiteral("<a@x> <b@x>"));
    EXPECT_EQ(draft->CC(), QStringLiteral("copy@example.com"));
    EXPECT_EQ(draft->Headers(), QStringLiteral("X-Own: kept"));
    EXPECT_EQ(draft->Server(), QStringLiteral("127.0.0.1"));
    EXPECT_EQ(again->StoredFolder(), QStringLiteral("Drafts"));
}

TEST_F(EditMessage, AReplyTakesSubjectQuoteReferencesAndFollowupTo)
{
    const auto parent = article("Followup-To: alt.followups\r\n", "Line one\r\n> older\r\n\r\n-- \r\nAnn's sig\r\n");
    ASSERT_TRUE(parent && parent->Downloaded());
    // The attribution uses the system locale's short date of the parent's Date, so the expected
    // text does not depend on the machine's locale.
    const QString date = QLocale::system().toString(FromDateTimeValue(parent->Date()).date(), QLocale::ShortFormat);
    const QString attribution = QStringLiteral("On %1 Ann Example <ann@example.com> wrote:").arg(date);

    // Quoting puts a '>' with no blank before each line: "> older" becomes ">> older" and an empty
    // line becomes ">", and everything from the "-- " signature line on is left out. Without top
    // posting the quote ends in a newline and the caret is not at the start; with top posting two
    // empty lines come first, the quote has no final newline and the caret is at the start.
    const struct {
        const char *name;
        TReplySource source;
        bool topPost;
        QString host;
        QString groups;
        QString text;
    } cases[] = {
        {"from the group", {TReplySource::Kind::Newsgroup, nullptr, group}, false, QStringLiteral("127.0.0.1"),
         QStringLiteral("alt.followups"), attribution + QStringLiteral("\n>Line one\n>> older\n>\n")},
        {"from the account, top posting", {TReplySource::Kind::Account, first, nullptr}, true,
         QStringLiteral("news.first.test"), QString(),
         QStringLiteral("\n\n") + attribution + QStringLiteral("\n>Line one\n>> older\n>")},
        {"nothing focused", {}, false, QStringLiteral("news.first.test"), QString(),
         attribution + QStringLiteral("\n>Line one\n>> older\n>\n")},
    };
    // Each case selects its account from the reply source: the group's account for a group, the
    // given account, or the first account when nothing is focused. Newsgroups come from
    // Followup-To only when replying from the group.
    for (const auto &c : cases) {
        Settings().SetTopPost(c.topPost);
        auto editor = commands->ReplyEditor(*parent, c.source);
        ASSERT_TRUE(editor) << c.name;
        EXPECT_EQ(editor->Subject(), QStringLiteral("Re: Hello")) << c.name;
        EXPECT_EQ(editor->Servers().at(editor->SelectedServer()).host, c.host) << c.name;
        EXPECT_EQ(editor->Newsgroups(), c.groups) << c.name;
        EXPECT_EQ(editor->Text(), c.text) << c.name;
        EXPECT_EQ(editor->CaretAtStart(), c.topPost) << c.name;
        // The parent's references followed by its own message id.
        EXPECT_EQ(editor->References(),
                  QStringLiteral("<root@example.com> <middle@example.com> <parent@example.com>")) << c.name;
        // The server list is disabled for replies.
        EXPECT_FALSE(editor->ServerListEnabled()) << c.name;
        // An unchanged follow-up still holds text: closing asks.
        Asker asker{{{EditorQuestion::SaveDraft, EditorAnswer::Cancel}}, {}};
        EXPECT_FALSE(editor->Close(asker.fn())) << c.name;
        EXPECT_EQ(asker.questions(), QList<EditorQuestion>{EditorQuestion::SaveDraft});
        EXPECT_EQ(asker.asked.at(0).text,
                  QStringLiteral("Message has not been saved - save the message to your drafts folder?"));
        EXPECT_EQ(asker.asked.at(0).buttons, EditorButtons::YesNoCancel);
    }

    // Without Followup-To the article's Newsgroups line goes, commas and all.
    const auto plain = article(QByteArray(), "Body\r\n", "RE: already");
    auto editor = commands->ReplyEditor(*plain, {TReplySource::Kind::Newsgroup, nullptr, group});
    EXPECT_EQ(editor->Newsgroups(), QStringLiteral("alt.test,comp.misc"));
    EXPECT_EQ(editor->Subject(), QStringLiteral("RE: already"));

    // Not downloaded: no editor.
    Header h;
    h.messageId = QStringLiteral("<notyet@example.com>");
    const auto notYet = TNewsMessage::ReadFromTable(insertHeader(group->ID(), h));
    EXPECT_EQ(commands->ReplyEditor(*notYet, {}), nullptr);
}

// A message added to My Threads carries its account: once the list is loaded, a reply from there
// selects that account and takes the Followup-To groups.
TEST_F(EditMessage, AReplyFromMyThreadsTakesTheRecordedAccountAndGroup)
{
    const auto parent = article("Followup-To: alt.followups\r\n", "Body\r\n");
    const TResult<TMessageRef> ref = commands->Message(parent->ID());
    ASSERT_TRUE(ref.ok()) << ref.error.toStdString();
    commands->AddToMyThreads(ref.value);
    // ServerIDOf answers only after Load.
    myThreads->Load(); // as the folder tree does before My Threads is shown
    ASSERT_EQ(myThreads->ServerIDOf(parent->ID()), second->ID());

    auto editor = commands->ReplyEditor(*ref.value.message, {TReplySource::Kind::MyThreads, nullptr, nullptr});
    ASSERT_TRUE(editor);
    EXPECT_EQ(editor->Servers().at(editor->SelectedServer()).host, QStringLiteral("127.0.0.1"));
    EXPECT_EQ(editor->Newsgroups(), QStringLiteral("alt.followups"));

    // Not recorded in Found Messages: nothing preselected.
    auto fromFound = commands->ReplyEditor(*ref.value.message, {TReplySource::Kind::FoundMessages, nullptr, nullptr});
    EXPECT_EQ(fromFound->Servers().at(fromFound->SelectedServer()).host, QStringLiteral("news.first.test"));
    EXPECT_TRUE(fromFound->Newsgroups().isEmpty());
}

// A subject alone is not worth a draft, so closing asks nothing.
TEST_F(EditMessage, ClosingAsksOnlyAboutTextOrAttachments)
{
    auto subjectOnly = commands->NewMessageEditor(first, nullptr);
    EXPECT_EQ(subjectOnly->Servers().at(subjectOnly->SelectedServer()).host, QStringLiteral("news.first.test"));
    EXPECT_TRUE(subjectOnly->Newsgroups().isEmpty());
    subjectOnly->SetSubject(QStringLiteral("Only a subject"));
    Asker asker;
    EXPECT_TRUE(subjectOnly->Close(asker.fn()));
    EXPECT_TRUE(asker.asked.isEmpty());

    auto withText = ready();
    // With text, closing asks about a draft: No closes without storing and Yes stores one draft.
    // Once it is stored, closing again asks nothing.
    Asker no{{{EditorQuestion::SaveDraft, EditorAnswer::No}}, {}};
    EXPECT_TRUE(withText->Close(no.fn()));
    EXPECT_EQ(folder("Drafts").MessageCount(), 0);
    Asker yes{{{EditorQuestion::SaveDraft, EditorAnswer::Yes}}, {}};
    EXPECT_TRUE(withText->Close(yes.fn()));
    EXPECT_EQ(folder("Drafts").MessageCount(), 1);
    EXPECT_TRUE(withText->Close(asker.fn())); // stored: nothing more to ask
}

TEST_F(EditMessage, AttachmentsAndRot13)
{
    QStringList files;
    // Four files of 1 to 4 bytes.
    for (int i = 0; i < 4; ++i) {
        files << root->root() + QStringLiteral("f%1.bin").arg(i);
        test::WriteFile(files.last(), QByteArray(i + 1, 'x'));
    }
    auto editor = ready();
    // No attachments yet, so the list is not visible.
    EXPECT_FALSE(editor->AttachmentsVisible());
    EXPECT_EQ(editor->AddAttachments(files), 4);
    // The repeated index and the out-of-range 9 are ignored: only entries 0 and 2 go, leaving
    // files 1 and 3, of 2 and 4 bytes.
    editor->RemoveAttachments({0, 2, 2, 9});
    ASSERT_EQ(editor->Attachments().size(), 2);
    EXPECT_EQ(editor->Attachments().at(0).path, files.at(1));
    EXPECT_EQ(editor->Attachments().at(1).size, 4);
    // Indices refer to the current list; removing both leaves it empty, which hides it again.
    editor->RemoveAttachments({1, 0});
    EXPECT_FALSE(editor->AttachmentsVisible());

    // Only letters change; digits, blanks and punctuation stay, and scrambling twice gives back
    // the original text.
    EXPECT_EQ(TEditMessageLogic::Scramble(QStringLiteral("Hello, World 42!")), QStringLiteral("Uryyb, Jbeyq 42!"));
    EXPECT_EQ(TEditMessageLogic::Scramble(TEditMessageLogic::Scramble(QStringLiteral("abc"))), QStringLiteral("abc"));
}

// A word added to the user's checker is written as one line in userwords.txt in the home folder,
// and a checker opened later reads it back.
TEST_F(EditMessage, SpellingKeepsTheUsersWordsInTheHomeFolder)
{
    TSpellChecker checker;
    ASSERT_TRUE(OpenUserSpellChecker(checker));
    EXPECT_FALSE(checker.Check(QStringLiteral("Vantorese")));
    ASSERT_TRUE(checker.AddWord(QStringLiteral("Vantorese")));
    EXPECT_EQ(test::ReadFile(root->home() + QStringLiteral("userwords.txt")), QByteArray("Vantorese\n"));
    TSpellChecker again;
    ASSERT_TRUE(OpenUserSpellChecker(again));
    EXPECT_TRUE(again.Check(QStringLiteral("Vantorese")));
}

// SendNow stores the message and hands it to a worker. While that runs, SendLater is refused. The
// send to the dead port fails with the outbox text and a non-empty reason, leaving one Outbox row
// that the editor records as its stored ID.
TEST_F(EditMessage, AFailedSendKeepsOneOutboxCopyAndASecondSendReusesIt)
{
    auto editor = ready();
    Asker asker;
    ASSERT_EQ(editor->SendNow(asker.fn()), EditorStore::Sending);
    EXPECT_TRUE(editor->Sending());
    EXPECT_EQ(editor->SendLater(asker.fn()), EditorStore::Refused); // the worker has the row
    TSendOutcome outcome;
    ASSERT_TRUE(waitSent(*editor, outcome));
    EXPECT_FALSE(outcome.posted);
    EXPECT_EQ(outcome.error, QStringLiteral("Could not send the message, it has been saved in your outbox folder"));
    EXPECT_FALSE(outcome.reason.isEmpty()); // the refused connection
    ASSERT_EQ(folder("Outbox").MessageCount(), 1);
    const qint64 id = folder("Outbox").Messages(0)->ID();
    EXPECT_EQ(editor->StoredID(), id);

    // The second send reuses that row and rewrites its body; nothing reaches Sent Items and no
    // question is asked.
    editor->SetText(QStringLiteral("Try again"));
    ASSERT_EQ(editor->SendNow(asker.fn()), EditorStore::Sending);
    ASSERT_TRUE(waitSent(*editor, outcome));
    EXPECT_FALSE(outcome.posted);
    ASSERT_EQ(folder("Outbox").MessageCount(), 1);
    EXPECT_EQ(folder("Outbox").Messages(0)->ID(), id);
    EXPECT_EQ(folder("Outbox").Messages(0)->Body(), QStringList{QStringLiteral("Try again")});
    EXPECT_EQ(folder("Sent Items").MessageCount(), 0);
    EXPECT_TRUE(asker.asked.isEmpty());
}

// Top posting is off, yet the quick reply's text still goes above the attribution. The parent's
// body is twenty quoted lines.
TEST_F(EditMessage, AQuickReplyKeepsItsTextUntilTheMessageIsSafe)
{
    Settings().SetTopPost(false);
    const auto parent = article(QByteArray(), QByteArray("> q\r\n").repeated(20));
    const TReplySource source{TReplySource::Kind::Newsgroup, nullptr, group};

    // The quoting question declined: nothing stored, the text stays.
    Asker decline{{{EditorQuestion::ExcessiveQuoting, EditorAnswer::No}}, {}};
    bool finished = false;
    EXPECT_FALSE(commands->QuickReply(*parent, source, QStringLiteral("Short answer"), decline.fn(),
                                      [&](const TSendOutcome &) { finished = true; }));
    EXPECT_EQ(decline.questions(), QList<EditorQuestion>{EditorQuestion::ExcessiveQuoting});
    EXPECT_EQ(folder("Outbox").MessageCount(), 0);

    // Accepted: safely in the Outbox at once, the outcome later.
    Asker accept{{{EditorQuestion::ExcessiveQuoting, EditorAnswer::Yes}}, {}};
    TSendOutcome outcome;
    ASSERT_TRUE(commands->QuickReply(*parent, source, QStringLiteral("Short answer"), accept.fn(),
                                     [&](const TSendOutcome &o) {
                                         outcome = o;
                                         finished = true;
                                     }));
    ASSERT_EQ(folder("Outbox").MessageCount(), 1);
    const TLocalMessage *m = folder("Outbox").Messages(0);
    // The group's own name, the quick text above the attribution.
    EXPECT_EQ(m->Newsgroups(), QStringLiteral("alt.test"));
    const QStringList body = m->Body();
    ASSERT_GE(body.size(), 3);
    EXPECT_EQ(body.at(0), QStringLiteral("Short answer"));
    EXPECT_TRUE(body.at(1).startsWith(QStringLiteral("On "))) << body.at(1).toStdString();
    // The parent's "> q" lines are quoted once more.
    EXPECT_EQ(body.at(2), QStringLiteral(">> q"));
    EXPECT_EQ(m->Subject(), QStringLiteral("Re: Hello"));
    ASSERT_TRUE(test::WaitUntil([&] { return finished; }, 30000));
    EXPECT_FALSE(outcome.posted);
    // The failed send leaves the reply in the Outbox.
    EXPECT_EQ(folder("Outbox").MessageCount(), 1);
}

} // namespace
