// The main window's commands: which are enabled and checked for each entry
// kind and selection, what each does through the core, and the context
// menus of the folder tree, the message list and the preview.
#include "app/session.h"
#include "filters/views.h"
#include "folder_tree_fixture.h"
#include "model/blocked_senders.h"
#include "model/found_messages.h"
#include "model/my_threads.h"
#include "model/news_message.h"
#include "model/newsgroups.h"
#include "model/servers.h"
#include "nntp/online_queue.h"
#include "store/database.h"
#include "store/settings.h"
#include "ui/main/main_actions.h"
#include "ui/main/message_pane.h"
#include "ui/models/message_tree_model.h"

#include <QMenu>
#include <QTextCursor>
#include <gtest/gtest.h>

using namespace vantor;

namespace {

// Fixture for the command tests. SetUp replaces the window's text and colour prompts with
// callbacks that record each request and return whatever `input` or `colour` holds at that moment.
// That lets each test pick the answer before it triggers a command.
class CommandsTest : public test::FolderTreeTest {
protected:
    // An account with a group of two threads (two downloaded articles and
    // one downloaded article) and one header not downloaded.
    void SetUp() override
    {
        FolderTreeTest::SetUp();
        open();
        // The counts that later tests read from the queue then show only what the commands added,
        // not what had already been processed.
        window->Session()->Queue().StopTimer(); // queued items stay waiting
        // Each prompt records its caption and offered text. Returning `input` as nullopt plays a
        // cancelled dialog, which is the default since `input` starts empty.
        window->SetInput([this](const QString &caption, const QString &, const QString &offered) {
            captions << caption;
            offered_ << offered;
            return input;
        });
        // The colour prompt only counts how often it was asked. A nullopt `colour` plays a
        // cancelled colour choice.
        window->SetColourInput([this](const QColor &) {
            ++coloursAsked;
            return colour;
        });
        server = addServer(QStringLiteral("news.example.com"));
        group = subscribe(server, QStringLiteral("alt.commands"));
        // importThread returns the IDs of the thread's downloaded articles, so `thread` has two
        // entries and `other` has one. `header` has no body, which the reply and download tests
        // depend on.
        thread = importThread(group, QStringLiteral("t"), 2);
        other = importThread(group, QStringLiteral("o"), 1);
        header = addHeader(group, "<header@test>");
        // The tree is rebuilt so the new account and group exist as entries before any test looks
        // them up by name.
        window->RebuildFolderList();
        messages = window->findChild<QTreeView *>(QStringLiteral("MessageTree"));
        window->show();
    }
    // Looks up the message object in whichever list the message pane currently shows. Yields
    // nullptr when no list is shown or the message is not in it, as after a thread deletion.
    TNewsMessage *shown(qint64 id) const
    {
        const TMessageListContext &c = window->MessagePane().Context();
        return c.list ? c.list->FindByID(id) : nullptr;
    }
    // Focuses (and selects only) the message of the shown list.
    void focus(qint64 id) const
    {
        TNewsMessage *m = shown(id);
        ASSERT_NE(m, nullptr);
        // ClearAndSelect with Rows makes the message both current and the only selected row.
        // Commands working on the selection therefore see just this message.
        messages->selectionModel()->setCurrentIndex(window->MessagePane().Model().IndexOf(m),
                                                    QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    }
    void showGroup() const { select(entry(QStringLiteral("alt.commands"))); }
    // Enabled states are refreshed before the check. A test that triggers a command not offered
    // for the current focus then fails right here, reporting the action's name, rather than at
    // later expectations.
    void trigger(const char *name)
    {
        window->Actions().UpdateEnabled();
        ASSERT_TRUE(action(name)->isEnabled()) << name;
        action(name)->trigger();
    }
    // Collects the object names of the visible, non-separator actions in menu order. Comparing
    // these lists therefore checks the order of the entries as well as which ones are present.
    static QStringList names(const QMenu *menu)
    {
        QStringList out;
        for (const QAction *a : menu->actions()) {
            if (!a->isSeparator() && a->isVisible())
                out << a->objectName();
        }
        return out;
    }
    // Counts rows in the newsmessages table directly, so expectations see what was stored rather
    // than only the in-memory list. `where` is appended to the statement text as it stands.
    qint64 rows(const QString &where) const
    {
        Query q(QStringLiteral("newsmessages"), QStringLiteral("select count(*) from newsmessages where ") + where);
        return q.Scalar();
    }

    TServer *server = nullptr;
    TNewsgroup *group = nullptr;
    QList<qint64> thread;
    QList<qint64> other;
    qint64 header = -1;
    QTreeView *messages = nullptr;
    // nullopt plays a cancelled text prompt.
    std::optional<QString> input;
    QStringList captions;
    QStringList offered_;
    // nullopt plays a cancelled colour prompt. coloursAsked counts every request, answered or not.
    std::optional<QColor> colour;
    int coloursAsked = 0;
};

// Which commands the focused entry offers: one row per command, one letter
// per entry kind (1 enabled, 0 disabled).
TEST_F(CommandsTest, EnabledByEntryKind)
{
    // The group's first view appears in the tree under its own name, so that name serves as the
    // view's entry.
    const QString viewName = GroupViews(*group).Items(0)->Name();
    const QString entries[] = {QStringLiteral("Local Folders"), QStringLiteral("Drafts"),
                               QStringLiteral("Servers"),       QStringLiteral("news.example.com"),
                               QStringLiteral("alt.commands"),  viewName,
                               QStringLiteral("My Threads"),    QStringLiteral("Found Messages")};
    // Character e of each string belongs to entries[e]. For example, "00001100" for MarkAllAsRead
    // means the command is enabled only for the group (index 4) and its view (index 5).
    const std::pair<const char *, const char *> table[] = {
        // entry:          local drafts servers server group view my found
        {"AddAccount", "11111111"},       {"RenameServer", "00010000"},    {"DeleteServer", "00010000"},
        {"CatchUpServer", "00010000"},    {"CatchupAll", "11111111"},      {"ServerHeaders", "00011000"},
        {"GroupHeaders", "00001000"},     {"AllHeaders", "11111111"},      {"DownloadMarked", "11111111"},
        {"RenameGroup", "00001000"},      {"QuickUnsubscribe", "00001000"}, {"ResetNewsgroup", "00001000"},
        {"AddView", "00001000"},          {"MarkAllAsRead", "00001100"},   {"MarkAllAsUnread", "00001100"},
        {"RenameView", "00000100"},       {"DeleteView", "00000100"},      {"ViewProperties", "00000100"},
        {"RefreshView", "00001111"},      {"SyncMyThreads", "11111111"},   {"EmptyFound", "11111111"},
        {"FilterOptions", "11111111"},    {"SendQueued", "11111111"},      {"StopOnline", "11111111"},
        // Nothing is focused in a list yet.
        {"DeleteThread", "00000000"},     {"BlockSender", "00000000"},     {"MarkThreadRead", "00000000"},
        {"HighlightSubThread", "00000000"}, {"DeleteFound", "00000000"},   {"CancelMessage", "00000000"},
    };
    // Eight entries, matching the eight characters of every row in the table.
    for (int e = 0; e < 8; ++e) {
        SCOPED_TRACE(entries[e].toStdString());
        const QModelIndex index = entry(entries[e]);
        ASSERT_TRUE(index.isValid());
        select(index);
        window->Actions().UpdateEnabled();
        for (const auto &[name, enabled] : table)
            EXPECT_EQ(action(name)->isEnabled(), enabled[e] == '1') << name;
    }

    // Work waiting for the group keeps it and its account from being removed.
    select(entry(QStringLiteral("alt.commands")));
    // With the queue timer stopped, the queued header request stays waiting, and the test expects
    // that waiting work to block both unsubscribing and deleting the account.
    window->Session()->Commands().QueueHeaders(*group);
    window->Actions().UpdateEnabled();
    EXPECT_FALSE(action("QuickUnsubscribe")->isEnabled());
    select(entry(QStringLiteral("news.example.com")));
    window->Actions().UpdateEnabled();
    EXPECT_FALSE(action("DeleteServer")->isEnabled());
    // Stopping online operations discards the waiting item, after which deleting the account is
    // offered again.
    window->Session()->StopOnlineOperations();
    window->Actions().UpdateEnabled();
    EXPECT_TRUE(action("DeleteServer")->isEnabled());
}

TEST_F(CommandsTest, WithoutAnAccountTheAccountWideCommandsAreOff)
{
    // The account is removed by its host name and the tree rebuilt, leaving no account at all.
    window->Session()->Commands().RemoveAccount(QStringLiteral("news.example.com"));
    window->RebuildFolderList();
    window->Actions().UpdateEnabled();
    // These commands were enabled on every entry kind in EnabledByEntryKind. Without an account
    // they must all be off, while adding an account stays possible.
    for (const char *name : {"AllHeaders", "FilterOptions", "DownloadMarked", "SyncMyThreads", "CatchupAll"})
        EXPECT_FALSE(action(name)->isEnabled()) << name;
    EXPECT_TRUE(action("AddAccount")->isEnabled());
}

// With a message focused: the enabled and checked states per list.
TEST_F(CommandsTest, EnabledAndCheckedBySelection)
{
    showGroup();
    // thread[1] is the second article of the two-article thread.
    focus(thread[1]);
    window->Actions().UpdateEnabled();
    for (const char *name : {"MarkThreadRead", "MarkThreadUnread", "DeleteThread", "DeleteMessage", "BlockSender",
                             "HighlightSubThread", "WatchMessage", "IgnoreMessage"})
        EXPECT_TRUE(action(name)->isEnabled()) << name;
    for (const char *name : {"DeleteFound", "DeleteMyThread", "CancelMessage"})
        EXPECT_FALSE(action(name)->isEnabled()) << name;
    for (const char *name : {"WatchMessage", "IgnoreMessage", "HighlightSubThread"}) {
        EXPECT_TRUE(action(name)->isCheckable()) << name;
        EXPECT_FALSE(action(name)->isChecked()) << name;
    }
    // The states are changed on the shown list's own message object, so UpdateEnabled should read
    // the checked states from the focused message itself.
    shown(thread[1])->SetWatched(true);
    shown(thread[1])->SetCustomHighlightInMemory(true);
    window->Actions().UpdateEnabled();
    EXPECT_TRUE(action("WatchMessage")->isChecked());
    EXPECT_FALSE(action("IgnoreMessage")->isChecked());
    EXPECT_TRUE(action("HighlightSubThread")->isChecked());
    // Another message of the same thread has its own state.
    focus(thread[0]);
    window->Actions().UpdateEnabled();
    EXPECT_FALSE(action("WatchMessage")->isChecked());
    EXPECT_FALSE(action("HighlightSubThread")->isChecked());

    // In the found messages their own "Delete thread" is offered.
    window->Session()->FoundMessages().Add(group->ID(), thread[0]);
    select(entry(QStringLiteral("Found Messages")));
    focus(thread[0]);
    window->Actions().UpdateEnabled();
    EXPECT_TRUE(action("DeleteFound")->isEnabled());
    EXPECT_TRUE(action("BlockSender")->isEnabled());
    for (const char *name : {"DeleteThread", "DeleteMyThread", "MarkAllAsRead", "CancelMessage"})
        EXPECT_FALSE(action(name)->isEnabled()) << name;
}

TEST_F(CommandsTest, CancelIsOfferedForOwnArticlesOnlyAndAsksFirst)
{
    showGroup();
    focus(thread[0]);
    window->Actions().UpdateEnabled();
    EXPECT_FALSE(action("CancelMessage")->isEnabled());
    // Building the context menu is checked separately, because the menu can leave out a command as
    // well as disable it.
    EXPECT_FALSE(window->MessageContextMenu()->actions().contains(action("CancelMessage")));

    window->Session()->Commands().AddIdentity(QStringLiteral("Me"),
                                              TIdentityChanges{.email = QStringLiteral("Poster@Example.com")});
    window->Actions().UpdateEnabled();
    EXPECT_TRUE(action("CancelMessage")->isEnabled());
    EXPECT_TRUE(window->MessageContextMenu()->actions().contains(action("CancelMessage")));

    // No at the question: no reason is asked for, nothing is sent.
    answer = false;
    action("CancelMessage")->trigger();
    EXPECT_EQ(questions.size(), 1);
    EXPECT_TRUE(captions.isEmpty());
    // Yes, then no reason given (cancelled input): nothing is sent either.
    answer = true;
    // `input` is still nullopt here, so the reason prompt is answered as cancelled.
    action("CancelMessage")->trigger();
    EXPECT_EQ(captions, QStringList{QStringLiteral("Cancel message")});
    // StatusText(0) must not report a sent cancellation.
    EXPECT_NE(window->StatusText(0), QStringLiteral("Cancellation message sent"));

    // Not offered in a view, which is no newsgroup.
    select(entry(GroupViews(*group).Items(0)->Name()));
    focus(thread[0]);
    window->Actions().UpdateEnabled();
    EXPECT_FALSE(action("CancelMessage")->isEnabled());
}

TEST_F(CommandsTest, ThreadStatesFollowTheCommands)
{
    showGroup();
    focus(thread[1]);
    // Watching from thread[1] marks the whole thread, including its other article, while the other
    // thread stays untouched. Triggering again clears it.
    trigger("WatchMessage");
    EXPECT_TRUE(shown(thread[0])->Watched());
    EXPECT_TRUE(shown(thread[1])->Watched());
    EXPECT_FALSE(shown(other[0])->Watched());
    EXPECT_TRUE(action("WatchMessage")->isChecked());
    trigger("WatchMessage");
    EXPECT_FALSE(shown(thread[0])->Watched());
    EXPECT_FALSE(action("WatchMessage")->isChecked());
    // Ignoring is tested after watching was switched off, so the checked state seen comes from
    // ignoring alone.
    trigger("IgnoreMessage");
    EXPECT_TRUE(shown(thread[0])->Ignored());
    EXPECT_TRUE(action("IgnoreMessage")->isChecked());

    // Read and unread for the whole thread, in the table as well.
    trigger("MarkThreadUnread");
    EXPECT_FALSE(shown(thread[0])->Read());
    // The rows query confirms that the unread state reached the table and not only the shown
    // objects.
    EXPECT_EQ(rows(QStringLiteral("Read = 1 and ID in (%1, %2)").arg(thread[0]).arg(thread[1])), 0);
    trigger("MarkThreadRead");
    EXPECT_TRUE(shown(thread[0])->Read());
    EXPECT_TRUE(shown(thread[1])->Read());
    EXPECT_FALSE(shown(other[0])->Read());
    EXPECT_EQ(rows(QStringLiteral("Read = 1 and ID in (%1, %2)").arg(thread[0]).arg(thread[1])), 2);

    // In a view the group's unread count follows.
    select(entry(GroupViews(*group).Items(0)->Name()));
    focus(thread[1]);
    // The thread was just marked read, so marking it unread from the view should raise the group's
    // unread count by the thread's two articles.
    const int unread = group->UnreadCount();
    trigger("MarkThreadUnread");
    EXPECT_EQ(group->UnreadCount(), unread + 2);
    showGroup();
    focus(thread[1]);

    // The deletion mark toggles.
    trigger("DeleteMessage");
    EXPECT_TRUE(shown(thread[1])->MarkedForDeletion());
    trigger("DeleteMessage");
    EXPECT_FALSE(shown(thread[1])->MarkedForDeletion());
}

TEST_F(CommandsTest, HighlightAsksForAColourAndRemovesWithoutAsking)
{
    showGroup();
    focus(thread[0]);
    colour = std::nullopt; // cancelled: nothing changes
    trigger("HighlightSubThread");
    EXPECT_EQ(coloursAsked, 1);
    EXPECT_FALSE(shown(thread[0])->CustomHighlight());
    EXPECT_FALSE(action("HighlightSubThread")->isChecked());

    colour = QColor(255, 0, 0);
    trigger("HighlightSubThread");
    EXPECT_TRUE(shown(thread[0])->CustomHighlight());
    EXPECT_TRUE(shown(thread[1])->CustomHighlight());
    EXPECT_EQ(shown(thread[1])->CustomColour(), 255); // red in the lowest byte
    EXPECT_FALSE(shown(other[0])->CustomHighlight());
    EXPECT_TRUE(action("HighlightSubThread")->isChecked());

    // With a highlight present the command removes it. coloursAsked staying at 2 shows that no
    // colour is asked for on removal.
    trigger("HighlightSubThread");
    EXPECT_EQ(coloursAsked, 2);
    EXPECT_FALSE(shown(thread[1])->CustomHighlight());
    EXPECT_FALSE(action("HighlightSubThread")->isChecked());
}

TEST_F(CommandsTest, DeleteThreadAsksAndDeletesOnlyTheSelectedThread)
{
    showGroup();
    // An older deletion mark elsewhere in the list.
    window->MessagePane().Context().list->MarkForDeletion(shown(other[0]));
    focus(thread[1]);
    answer = false;
    trigger("DeleteThread");
    EXPECT_EQ(questions, QStringList{QStringLiteral("Delete the selected threads - are you sure ?")});
    EXPECT_EQ(rows(QStringLiteral("ID in (%1, %2)").arg(thread[0]).arg(thread[1])), 2);

    answer = true;
    trigger("DeleteThread");
    // Both articles of the thread leave the table, and thread[0] is no longer in the shown list.
    EXPECT_EQ(rows(QStringLiteral("ID in (%1, %2)").arg(thread[0]).arg(thread[1])), 0);
    EXPECT_EQ(shown(thread[0]), nullptr);
    ASSERT_NE(shown(other[0]), nullptr);
    EXPECT_TRUE(shown(other[0])->MarkedForDeletion());
    EXPECT_EQ(rows(QStringLiteral("ID = %1").arg(other[0])), 1);
}

TEST_F(CommandsTest, BlockTheSenderBlocksTheStoredFrom)
{
    showGroup();
    focus(other[0]);
    trigger("BlockSender");
    // The blocked list holds the stored From text exactly. A fresh TBlockedSenders instance then
    // finds the plain address, so the block has been persisted.
    EXPECT_EQ(window->Session()->Commands().BlockedSenders(), QStringList{shown(other[0])->From()});
    EXPECT_TRUE(TBlockedSenders().IsBlocked(QStringLiteral("poster@example.com")));
}

TEST_F(CommandsTest, GroupAndAccountCommands)
{
    showGroup();
    // Mark all read, then unread, then catch up the account.
    trigger("MarkAllAsRead");
    EXPECT_EQ(rows(QStringLiteral("Read = 0 and GroupID = %1").arg(group->ID())), 0);
    trigger("MarkAllAsUnread");
    EXPECT_EQ(rows(QStringLiteral("Read = 1 and GroupID = %1").arg(group->ID())), 0);
    select(entry(QStringLiteral("news.example.com")));
    trigger("CatchUpServer");
    // Catching up the account after everything was marked unread again leaves no unread article in
    // its group.
    EXPECT_EQ(rows(QStringLiteral("Read = 0 and GroupID = %1").arg(group->ID())), 0);

    // Reset asks first.
    group->SetLastMessage(99);
    showGroup();
    answer = false;
    trigger("ResetNewsgroup");
    EXPECT_EQ(group->LastMessage(), 99);
    answer = true;
    trigger("ResetNewsgroup");
    EXPECT_EQ(group->LastMessage(), -1);
    EXPECT_EQ(questions.last(), QStringLiteral("Reset the message header count for this newsgroup - are you sure ?"));

    // Renaming offers the current name.
    input = QStringLiteral("Commands");
    trigger("RenameGroup");
    EXPECT_EQ(offered_.last(), QStringLiteral("alt.commands"));
    EXPECT_EQ(group->DisplayName(), QStringLiteral("Commands"));
    select(entry(QStringLiteral("news.example.com")));
    input = QStringLiteral("My news");
    trigger("RenameServer");
    EXPECT_EQ(server->DisplayName(), QStringLiteral("My news"));
    EXPECT_EQ(model->Server(tree->currentIndex()), server); // still focused after the rebuild

    // Headers for the group and the account go to the queue.
    select(entry(QStringLiteral("Commands")));
    // The queue title uses the group's display name, "Commands", set by the rename above.
    trigger("GroupHeaders");
    ASSERT_EQ(window->Session()->Queue().Count(), 1);
    EXPECT_EQ(window->Session()->Queue().Items(0)->Title, QStringLiteral("Get Headers for Commands"));
    trigger("ServerHeaders");
    EXPECT_EQ(window->Session()->Queue().Count(), 2);
    // StopOnline empties the queue of both waiting header requests.
    trigger("StopOnline");
    EXPECT_EQ(window->Session()->Queue().Count(), 0);

    // Unsubscribing asks; the group goes, its account is focused.
    answer = false;
    trigger("QuickUnsubscribe");
    EXPECT_EQ(server->Newsgroups()->Count(), 1);
    answer = true;
    trigger("QuickUnsubscribe");
    EXPECT_EQ(questions.last(), QStringLiteral("Unsubscribe from this group - are you sure ?"));
    EXPECT_EQ(server->Newsgroups()->Count(), 0);
    EXPECT_EQ(model->Kind(tree->currentIndex()), FolderEntryKind::Server);

    // Deleting the account asks too.
    answer = false;
    trigger("DeleteServer");
    EXPECT_EQ(window->Session()->Servers().Count(), 1);
    answer = true;
    trigger("DeleteServer");
    EXPECT_EQ(questions.last(), QStringLiteral("Delete this server - are you sure ?"));
    EXPECT_EQ(window->Session()->Servers().Count(), 0);
    EXPECT_FALSE(entry(QStringLiteral("My news")).isValid());

    // A new account from its host name.
    input = QStringLiteral(" news.added.example ");
    trigger("AddAccount");
    ASSERT_EQ(window->Session()->Servers().Count(), 1);
    EXPECT_EQ(window->Session()->Servers().Items(0)->NNTP(), QStringLiteral("news.added.example"));
    EXPECT_TRUE(entry(QStringLiteral("news.added.example")).isValid());
}

TEST_F(CommandsTest, ViewsAddedRenamedAndDeletedFromTheTree)
{
    showGroup();
    const int before = GroupViews(*group).Count();
    trigger("AddView");
    EXPECT_EQ(GroupViews(*group).Count(), before + 1);
    const QModelIndex added = entry(QStringLiteral("New View"));
    ASSERT_TRUE(added.isValid());
    // The group's entry is expanded so the new view is visible.
    EXPECT_TRUE(tree->isExpanded(added.parent()));

    select(added);
    // Selecting a view makes that view object the list the message pane shows.
    EXPECT_EQ(window->MessagePane().Context().list, GroupViews(*group).FindByName(QStringLiteral("New View")));
    input = QStringLiteral("Renamed view");
    trigger("RenameView");
    EXPECT_EQ(offered_.last(), QStringLiteral("New View"));
    EXPECT_FALSE(entry(QStringLiteral("New View")).isValid());
    ASSERT_TRUE(entry(QStringLiteral("Renamed view")).isValid());
    TView *renamed = model->View(tree->currentIndex());
    ASSERT_NE(renamed, nullptr);
    EXPECT_EQ(renamed->Name(), QStringLiteral("Renamed view"));
    // The renamed view's list is shown again, as the new object.
    EXPECT_EQ(window->MessagePane().Context().list, renamed);

    answer = false;
    trigger("DeleteView");
    EXPECT_EQ(questions.last(), QStringLiteral("Delete this view - are you sure ?"));
    EXPECT_TRUE(entry(QStringLiteral("Renamed view")).isValid());
    answer = true;
    trigger("DeleteView");
    EXPECT_FALSE(entry(QStringLiteral("Renamed view")).isValid());
    EXPECT_EQ(GroupViews(*group).Count(), before);
    // After the deletion the group is focused again and the message pane shows no list.
    EXPECT_EQ(model->Group(tree->currentIndex()), group);
    EXPECT_EQ(window->MessagePane().Context().list, nullptr);
}

TEST_F(CommandsTest, DownloadSingleQueuesTheFocusedGroupOnce)
{
    // A second header in the same group and a marked header in another account's group. They show
    // that DownloadSingle stays within the focused group while DownloadMarked covers every group
    // with marks.
    const qint64 second = addHeader(group, "<second@test>");
    TServer *otherServer = addServer(QStringLiteral("other.example.com"));
    TNewsgroup *elsewhere = subscribe(otherServer, QStringLiteral("alt.elsewhere"));
    const qint64 marked = addHeader(elsewhere, "<marked@test>");
    elsewhere->LoadMessages();
    // The test requires SetDownloadMarks to return an empty list before it goes on.
    ASSERT_TRUE(window->Session()->Commands().SetDownloadMarks(*elsewhere, {marked}, true).isEmpty());
    window->RebuildFolderList();
    showGroup();
    focus(header);
    // Two DownloadSingle triggers on headers of the same group should yield one queue item of the
    // Marked kind, with the second header marked for download.
    trigger("DownloadSingle");
    focus(second);
    trigger("DownloadSingle");
    const TOnlineQueue &queue = window->Session()->Queue();
    ASSERT_EQ(queue.Count(), 1);
    EXPECT_EQ(queue.Items(0)->Newsgroup, group);
    EXPECT_EQ(queue.Items(0)->Kind, QueueItemKind::Marked);
    EXPECT_TRUE(shown(second)->MarkedForDownload());
    // Download marked messages takes the other group with marks too.
    trigger("DownloadMarked");
    bool elsewhereQueued = false;
    // Scans every queue item, because the other group's item may come at any position.
    for (int i = 0; i < queue.Count(); ++i)
        elsewhereQueued = elsewhereQueued || queue.Items(i)->Newsgroup == elsewhere;
    EXPECT_TRUE(elsewhereQueued);
    // Clearing the queue at the end leaves no waiting work behind.
    window->Session()->StopOnlineOperations();
}

TEST_F(CommandsTest, FoundAndMyThreadsCommands)
{
    TFoundMessages &found = window->Session()->FoundMessages();
    // All three downloaded articles become found messages.
    for (qint64 id : thread + other)
        found.Add(group->ID(), id);
    select(entry(QStringLiteral("Found Messages")));
    focus(thread[1]);
    // Deleting the found thread from thread[1] drops both of its articles, taking the count from 3
    // to 1, and leaves the other thread.
    trigger("DeleteFound");
    EXPECT_EQ(found.Count(), 1);
    EXPECT_NE(found.FindByID(other[0]), nullptr);
    EXPECT_EQ(rows(QStringLiteral("ID = %1").arg(thread[0])), 1); // the group keeps its message
    trigger("EmptyFound");
    EXPECT_EQ(found.Count(), 0);
    const TBaseNewsMessages *shownList = window->MessagePane().Context().list;
    // The shown list may be null after emptying, so null counts as empty.
    EXPECT_EQ(shownList ? shownList->Count() : 0, 0);
}

// The context menus hold the window's actions, per entry kind and list.
TEST_F(CommandsTest, ContextMenusPerEntryKind)
{
    const QString viewName = GroupViews(*group).Items(0)->Name();
    struct Case {
        QString entry;
        QStringList actions;
    };
    const auto list = [](std::initializer_list<const char *> names) {
        QStringList out;
        for (const char *n : names)
            out << QString::fromLatin1(n);
        return out;
    };
    const Case cases[] = {
        {QStringLiteral("Drafts"), list({"RenameFolder", "EmptyFolder", "DeleteFolder", "AddNewFolder"})},
        {QStringLiteral("My Threads"), list({"SyncMyThreads"})},
        {QStringLiteral("Found Messages"), list({"EmptyFound"})},
        {QStringLiteral("news.example.com"),
         list({"CollapseFolder", "RenameServer", "DeleteServer", "SubscribeGroups", "CatchUpServer", "ServerHeaders",
               "DownloadMarked", "ServerProperties"})},
        {QStringLiteral("alt.commands"),
         list({"ExpandFolder", "RenameGroup", "QuickUnsubscribe", "ResetNewsgroup", "AddView", "GroupHeaders",
               "DownloadMarked", "MarkAllAsRead", "MarkAllAsUnread", "GroupProperties"})},
        {viewName, list({"RenameView", "DeleteView", "RefreshView", "DownloadMarked", "ViewProperties"})},
        {QStringLiteral("Servers"),
         list({"CollapseFolder", "AddAccount", "CatchupAll", "AllHeaders", "DownloadMarked"})},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.entry.toStdString());
        const QModelIndex index = entry(c.entry);
        ASSERT_TRUE(index.isValid());
        // Each entry is collapsed first and expanded only when its menu is expected to start with
        // CollapseFolder. The group therefore stays collapsed and offers ExpandFolder instead.
        tree->collapse(index);
        if (c.actions.first() == QStringLiteral("CollapseFolder"))
            tree->expand(index);
        select(index);
        EXPECT_EQ(names(window->FolderContextMenu()), c.actions);
        // The menu shows the window's own actions.
        for (QAction *a : window->FolderContextMenu()->actions())
            EXPECT_TRUE(a->isSeparator() || window->Actions().All().contains(a));
    }

    // The group's mark-all commands: only what would change something.
    showGroup();
    trigger("MarkAllAsRead");
    // The menu is built only for its side effect. No UpdateEnabled call follows, so the enabled
    // states checked next depend on building the menu refreshing them.
    window->FolderContextMenu();
    EXPECT_FALSE(action("MarkAllAsRead")->isEnabled());
    EXPECT_TRUE(action("MarkAllAsUnread")->isEnabled());

    // The message list: only Download marked messages without a focused message.
    EXPECT_EQ(names(window->MessageContextMenu()), QStringList{QStringLiteral("DownloadMarked")});
    focus(header);
    EXPECT_EQ(names(window->MessageContextMenu()),
              list({"DownloadMarked", "ThreadMarkDownload", "CreateNewMessage", "CreateReply", "MarkThreadRead",
                    "MarkThreadUnread", "WatchMessage", "IgnoreMessage", "ExpandThread", "CollapseThread",
                    "DeleteThread", "HighlightSubThread"}));
    // `header` has no downloaded body, so Reply is listed but disabled.
    EXPECT_FALSE(action("CreateReply")->isEnabled()); // not downloaded
    // In My Threads the menu offers DeleteMyThread at the end in place of DeleteThread.
    window->Session()->MyThreads().AddThread(shown(thread[0]), server->ID(), group->ID());
    select(entry(QStringLiteral("My Threads")));
    focus(thread[0]);
    EXPECT_EQ(names(window->MessageContextMenu()),
              list({"DownloadMarked", "ThreadMarkDownload", "CreateNewMessage", "CreateReply", "MarkThreadRead",
                    "MarkThreadUnread", "WatchMessage", "IgnoreMessage", "ExpandThread", "CollapseThread",
                    "HighlightSubThread", "DeleteMyThread"}));

    // The preview: the web search only with a selection, named after it.
    EXPECT_EQ(names(window->PreviewContextMenu()), list({"BlockSender", "CopyText"}));
    EXPECT_TRUE(action("BlockSender")->isEnabled());
    auto *preview = window->findChild<THTMLView *>(QStringLiteral("HTMLView"));
    // Selecting the word "body" in the preview gives the web search a selection to be named after.
    QTextCursor cursor = preview->document()->find(QStringLiteral("body"));
    ASSERT_FALSE(cursor.isNull());
    preview->setTextCursor(cursor);
    EXPECT_EQ(names(window->PreviewContextMenu()), list({"BlockSender", "CopyText", "GoogleSelected"}));
    EXPECT_EQ(action("GoogleSelected")->text(), QStringLiteral("Google for body"));
    select(entry(QStringLiteral("Drafts")));
    window->PreviewContextMenu();
    // With Drafts selected, blocking the sender is listed but no longer enabled.
    EXPECT_FALSE(action("BlockSender")->isEnabled());
}

} // namespace
