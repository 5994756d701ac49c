// The command layer on real tables: thread states, download marks, deleting
// threads, blocked senders, subscribing with the default views, and the
// binary article set of a message tree with its decoding.
#include "app/commands.h"
#include "app/session.h"
#include "content/yenc_encoder.h"
#include "filters/filters.h"
#include "filters/views.h"
#include "model/blocked_senders.h"
#include "model/my_threads.h"
#include "model/news_message.h"
#include "model/newsgroups.h"
#include "model/servers.h"
#include "nntp/online_queue.h"
#include "model_fixture.h"
#include "store/registry.h"

#include <QDir>
#include <QFileInfo>
#include <functional>

using namespace vantor;

namespace {

// TCommands gets raw pointers to the servers, blocked-sender and my-threads objects through
// TCoreRefs. TearDown therefore destroys it before them. SetUp ends with one saved account,
// news.test, in server.
class Commands : public test::ModelTest {
protected:
    void SetUp() override
    {
        ModelTest::SetUp();
        servers = std::make_unique<TServers>();
        myThreads = std::make_unique<TMyThreads>();
        blocked = std::make_unique<TBlockedSenders>();
        commands = std::make_unique<TCommands>(
            TCoreRefs{.servers = servers.get(), .blocked = blocked.get(), .myThreads = myThreads.get()});
        // value is null when saving fails, and the ASSERT stops the test there.
        server = commands->SaveAccount(TAccountChanges{.host = QStringLiteral("news.test")}).value;
        ASSERT_NE(server, nullptr);
    }
    // Order matters: commands holds pointers into the three collections, and ModelTest::TearDown
    // comes last, after everything built on its tables is gone.
    void TearDown() override
    {
        commands.reset();
        blocked.reset();
        myThreads.reset();
        servers.reset();
        ModelTest::TearDown();
    }

    // Uses EXPECT because ASSERT cannot appear in a function returning a value. A failed subscribe
    // shows its error and returns r.value.
    TNewsgroup *subscribe(const QString &name)
    {
        const TResult<TNewsgroup *> r = commands->Subscribe(*server, name);
        EXPECT_TRUE(r.ok()) << r.error.toStdString();
        return r.value;
    }

    // Two threads of three and two messages, and a loose one.
    //   a1 ─ a2 ─ a3      b1 ─ b2      c1
    void twoThreads(TNewsgroup *group)
    {
        // Records each row ID under its Message-ID so tests can name messages by ID text. a3 lists
        // both a1 and a2 in References, which puts it under a2.
        auto add = [&](const char *id, const char *refs, const char *subject) {
            Header h;
            h.messageId = QString::fromLatin1(id);
            h.references = QString::fromLatin1(refs);
            h.subject = QString::fromLatin1(subject);
            ids[QString::fromLatin1(id)] = insertHeader(group->ID(), h);
        };
        add("<a1@t>", "", "first");
        add("<a2@t>", "<a1@t>", "Re: first");
        add("<a3@t>", "<a1@t> <a2@t>", "Re: first");
        add("<b1@t>", "", "second");
        add("<b2@t>", "<b1@t>", "Re: second");
        add("<c1@t>", "", "third");
        // Loading after all the inserts lets the list hold the stored rows, including any inserted
        // before this helper ran.
        group->LoadMessages();
    }

    // ids.value returns 0 for a Message-ID never added, so the lookup then goes to ID 0.
    TNewsMessage *message(TNewsgroup *group, const char *messageId)
    {
        return group->Messages()->FindByID(ids.value(QString::fromLatin1(messageId)));
    }

    qint64 idOf(const char *messageId) const { return ids.value(QString::fromLatin1(messageId)); }

    // Reads the stored Watch column, not the in-memory flags, so these checks prove the command
    // reached the table.
    int watchColumn(const char *messageId)
    {
        return columnOf(QStringLiteral("newsmessages"), QStringLiteral("Watch"), ids.value(QString::fromLatin1(messageId)))
            .toInt();
    }

    std::unique_ptr<TServers> servers;
    std::unique_ptr<TMyThreads> myThreads;
    std::unique_ptr<TBlockedSenders> blocked;
    std::unique_ptr<TCommands> commands;
    TServer *server = nullptr;
    QHash<QString, qint64> ids;
};

using Selection = QList<TNewsMessage *>;

// Each case selects one message of thread a and expects every message of that thread to end in one
// state, both in the table and in memory. Threads b and c must keep the start state.
TEST_F(Commands, ThreadStatesActOnWholeThreadsOfTheSelection)
{
    using Act = std::function<void(TCommands &, TBaseNewsMessages &, const Selection &)>;
    struct Case {
        const char *what;
        int startWatch;         // Watch column of every message before
        const char *selected;   // a message inside thread a
        Act act;
        int expectedWatch;      // Watch column of thread a after
    };
    const Act watch = [](TCommands &c, TBaseNewsMessages &l, const Selection &s) { c.WatchThreads(l, s); };
    const Act ignore = [](TCommands &c, TBaseNewsMessages &l, const Selection &s) { c.IgnoreThreads(l, s); };
    const Act clear = [](TCommands &c, TBaseNewsMessages &l, const Selection &s) { c.ClearThreadStates(l, s); };
    const Act toggleWatch = [](TCommands &c, TBaseNewsMessages &l, const Selection &s) { c.ToggleWatchThreads(l, s); };
    const Act toggleIgnore = [](TCommands &c, TBaseNewsMessages &l, const Selection &s) {
        c.ToggleIgnoreThreads(l, s);
    };
    // From the toggle cases: toggle watch on a normal or ignored thread gives watched, and on a
    // watched thread gives normal. Toggle ignore on an ignored thread gives normal, and on a
    // watched thread gives ignored.
    const Case cases[] = {
        {"watch from a reply", WatchState::Normal, "<a3@t>", watch, WatchState::Watched},
        {"ignore from the root", WatchState::Normal, "<a1@t>", ignore, WatchState::Ignored},
        {"ignore replaces watched", WatchState::Watched, "<a2@t>", ignore, WatchState::Ignored},
        {"clear", WatchState::Ignored, "<a2@t>", clear, WatchState::Normal},
        {"toggle watch on a normal thread", WatchState::Normal, "<a2@t>", toggleWatch, WatchState::Watched},
        {"toggle watch on an ignored thread", WatchState::Ignored, "<a2@t>", toggleWatch, WatchState::Watched},
        {"toggle watch on a watched thread", WatchState::Watched, "<a1@t>", toggleWatch, WatchState::Normal},
        {"toggle ignore on an ignored thread", WatchState::Ignored, "<a3@t>", toggleIgnore, WatchState::Normal},
        {"toggle ignore on a watched thread", WatchState::Watched, "<a3@t>", toggleIgnore, WatchState::Ignored},
    };
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // A new group per case, alt.states0 to alt.states8, so no earlier case's states or rows
        // can leak into the next.
        TNewsgroup *group = subscribe(QStringLiteral("alt.states%1").arg(n++));
        twoThreads(group);
        // The b and c checks compare the stored column with startWatch, so this loop must also
        // bring the start state into the table, not just the flags.
        for (TNewsMessage *m : group->Messages()->Messages()) {
            m->SetWatched(c.startWatch == WatchState::Watched);
            m->SetIgnored(c.startWatch == WatchState::Ignored);
            m->SetWatch();
        }
        c.act(*commands, *group->Messages(), {message(group, c.selected)});
        for (const char *id : {"<a1@t>", "<a2@t>", "<a3@t>"}) {
            EXPECT_EQ(watchColumn(id), c.expectedWatch) << id;
            EXPECT_EQ(message(group, id)->Watched(), c.expectedWatch == WatchState::Watched) << id;
            EXPECT_EQ(message(group, id)->Ignored(), c.expectedWatch == WatchState::Ignored) << id;
        }
        // The other threads keep their state.
        for (const char *id : {"<b1@t>", "<b2@t>", "<c1@t>"})
            EXPECT_EQ(watchColumn(id), c.startWatch) << id;
        // The next case inserts new rows in a new group, so the Message-ID map is emptied to avoid
        // stale IDs.
        ids.clear();
    }
}

// Read state is set per thread: selecting a2 and a3 marks a1 as well, while thread b stays unread.
// The copies held by my threads must follow the table.
TEST_F(Commands, ReadStateOfThreadsReachesTheTableAndMyThreadsCopies)
{
    TNewsgroup *group = subscribe(QStringLiteral("alt.read"));
    twoThreads(group);
    myThreads->Load();
    myThreads->AddThread(message(group, "<a1@t>"), server->ID(), group->ID());
    // Loading again after AddThread re-reads the stored threads, so ContainsID can then find a2, a
    // reply in the added thread.
    myThreads->Load();
    ASSERT_NE(myThreads->ContainsID(idOf("<a2@t>")), nullptr);

    // Two selected messages of one thread and one of another.
    commands->SetThreadsRead({message(group, "<a2@t>"), message(group, "<a3@t>"), message(group, "<c1@t>")}, true);
    for (const char *id : {"<a1@t>", "<a2@t>", "<a3@t>", "<c1@t>"})
        EXPECT_TRUE(columnOf(QStringLiteral("newsmessages"), QStringLiteral("Read"), idOf(id)).toBool()) << id;
    for (const char *id : {"<b1@t>", "<b2@t>"})
        EXPECT_FALSE(columnOf(QStringLiteral("newsmessages"), QStringLiteral("Read"), idOf(id)).toBool()) << id;
    EXPECT_TRUE(myThreads->ContainsID(idOf("<a2@t>"))->Read());

    // Unreading from the root clears a3 too. It also clears the copy in my threads, and leaves c1,
    // in a separate thread, read.
    commands->SetThreadsRead({message(group, "<a1@t>")}, false);
    EXPECT_FALSE(columnOf(QStringLiteral("newsmessages"), QStringLiteral("Read"), idOf("<a3@t>")).toBool());
    EXPECT_FALSE(myThreads->ContainsID(idOf("<a3@t>"))->Read());
    EXPECT_TRUE(columnOf(QStringLiteral("newsmessages"), QStringLiteral("Read"), idOf("<c1@t>")).toBool());
}

TEST_F(Commands, DownloadMarks)
{
    // The already-downloaded header is inserted before twoThreads, whose LoadMessages loads it
    // together with the other six.
    TNewsgroup *group = subscribe(QStringLiteral("alt.marks"));
    Header done;
    done.messageId = QStringLiteral("<done@t>");
    done.subject = QStringLiteral("downloaded");
    done.downloaded = true;
    const qint64 downloaded = insertHeader(group->ID(), done);
    twoThreads(group);
    TNewsMessages *list = group->Messages();

    // An unknown ID fails the whole command: nothing is marked.
    EXPECT_EQ(commands->SetDownloadMarks(*group, {idOf("<b1@t>"), 999999}, true),
              u"no message 999999 in alt.marks");
    EXPECT_EQ(list->MarkedCount(), 0);

    // A downloaded message is not marked; the others are.
    EXPECT_EQ(commands->SetDownloadMarks(*group, {idOf("<b1@t>"), downloaded, idOf("<c1@t>")}, true), QString());
    EXPECT_TRUE(list->FindByID(idOf("<b1@t>"))->MarkedForDownload());
    EXPECT_FALSE(list->FindByID(downloaded)->MarkedForDownload());
    EXPECT_EQ(list->MarkedCount(), 2);
    EXPECT_EQ(commands->SetDownloadMarks(*group, {idOf("<c1@t>")}, false), QString());
    EXPECT_EQ(list->MarkedCount(), 1);
    // A window's marks stay in memory only.
    EXPECT_FALSE(QFileInfo::exists(Store::HomeDir() + QStringLiteral("cli-marks.ini")));

    // A caller that ends before the download leaves its marks waiting.
    EXPECT_EQ(commands->SetDownloadMarks(*group, {idOf("<a2@t>"), downloaded, idOf("<b2@t>")}, true, true), QString());
    EXPECT_EQ(LoadIniFile(Store::HomeDir() + QStringLiteral("cli-marks.ini"))
                  .value(QStringLiteral("Marks"), QString::number(group->ID()))
                  .value_or(QString()),
              QStringLiteral("%1 %2").arg(idOf("<a2@t>")).arg(idOf("<b2@t>")));

    // The thread toggle follows the selected message's own mark: a3 is not
    // marked (a2 is), so the thread is marked, then unmarked from a1.
    struct Toggle {
        const char *selected;
        bool marked;
    };
    // The three steps run in order on shared state. a3 unmarked gives the whole thread marked. a1
    // marked gives the thread unmarked. a2 unmarked gives it marked again. b2, marked by the
    // persisted call, never changes.
    for (const Toggle &t : {Toggle{"<a3@t>", true}, Toggle{"<a1@t>", false}, Toggle{"<a2@t>", true}}) {
        commands->ToggleThreadMarks(*list, {list->FindByID(idOf(t.selected))});
        for (const char *id : {"<a1@t>", "<a2@t>", "<a3@t>"})
            EXPECT_EQ(list->FindByID(idOf(id))->MarkedForDownload(), t.marked) << t.selected << " " << id;
        EXPECT_TRUE(list->FindByID(idOf("<b2@t>"))->MarkedForDownload());
    }
}

// Selecting two messages of thread a deletes all of thread a, from the list, from newsmessages and
// from MyThreads. Thread b, the loose c1 and c1's earlier deletion mark must stay.
TEST_F(Commands, DeleteThreadsDeletesOnlyTheSelectedThreads)
{
    TNewsgroup *group = subscribe(QStringLiteral("alt.delete"));
    twoThreads(group);
    TNewsMessages *list = group->Messages();
    myThreads->Load();
    myThreads->AddThread(message(group, "<a1@t>"), server->ID(), group->ID());
    myThreads->AddThread(message(group, "<b1@t>"), server->ID(), group->ID());
    myThreads->Load();
    // An older deletion mark elsewhere in the list, not part of the command.
    list->MarkForDeletion(message(group, "<c1@t>"));

    // Two selected messages of thread a.
    commands->DeleteThreads(*list, {message(group, "<a2@t>"), message(group, "<a3@t>")});

    for (const char *id : {"<a1@t>", "<a2@t>", "<a3@t>"}) {
        EXPECT_EQ(list->FindByID(idOf(id)), nullptr) << id;
        EXPECT_EQ(countRows(QStringLiteral("newsmessages"), QStringLiteral("ID = %1").arg(idOf(id))), 0) << id;
        EXPECT_EQ(countRows(QStringLiteral("MyThreads"), QStringLiteral("MessageID = %1").arg(idOf(id))), 0) << id;
    }
    for (const char *id : {"<b1@t>", "<b2@t>", "<c1@t>"})
        EXPECT_EQ(countRows(QStringLiteral("newsmessages"), QStringLiteral("ID = %1").arg(idOf(id))), 1) << id;
    EXPECT_EQ(countRows(QStringLiteral("MyThreads"), QStringLiteral("MessageID = %1").arg(idOf("<b1@t>"))), 1);
    // The older mark still waits.
    ASSERT_NE(message(group, "<c1@t>"), nullptr);
    EXPECT_TRUE(message(group, "<c1@t>")->MarkedForDeletion());
    // Only c1 remains in the pending list. The deleted thread's IDs must not show up there.
    EXPECT_EQ(list->PendingDeletion(), QStringList{QString::number(idOf("<c1@t>"))});
    // Two roots remain after thread a goes: b1 and c1.
    EXPECT_EQ(list->RootCount(), 2);
}

// The From header is stored MIME-encoded, and DisplayFrom returns a different, decoded string.
// Blocking must store the raw header form, as the expectations below compare against h.from.
TEST_F(Commands, BlockSenderBlocksTheStoredFrom)
{
    TNewsgroup *group = subscribe(QStringLiteral("alt.block"));
    Header h;
    h.messageId = QStringLiteral("<x@t>");
    h.subject = QStringLiteral("hello");
    h.from = QStringLiteral("=?UTF-8?Q?J=C3=B6rg?= <joerg@example.com>");
    const qint64 id = insertHeader(group->ID(), h);
    group->LoadMessages();
    TNewsMessage *m = group->Messages()->FindByID(id);
    ASSERT_NE(m, nullptr);
    ASSERT_NE(m->DisplayFrom(), h.from); // the display form is decoded

    commands->BlockSender(*m);
    EXPECT_EQ(commands->BlockedSenders(), QStringList{h.from});
    // What the filter pass compares: a fresh set read from the table.
    EXPECT_TRUE(TBlockedSenders().IsBlocked(h.from));
    commands->Unblock(h.from);
    EXPECT_TRUE(commands->BlockedSenders().isEmpty());
}

// Subscribing creates two full-thread views with empty query strings: one limited to unread
// messages, one to watched. Unsubscribing removes them together with the group's messages.
TEST_F(Commands, SubscribingAddsTheTwoDefaultViewsAndUnsubscribingRemovesThem)
{
    TNewsgroup *group = subscribe(QStringLiteral("alt.views"));
    ASSERT_NE(group, nullptr);
    const qint64 groupId = group->ID();
    TViews &views = GroupViews(*group);
    ASSERT_EQ(views.Count(), 2);
    struct Expected {
        const char *name;
        bool unreadOnly;
        bool watchedOnly;
    };
    for (const Expected &e : {Expected{"Unread Messages", true, false}, Expected{"Watched Messages", false, true}}) {
        const TView *v = views.FindByName(QString::fromLatin1(e.name));
        ASSERT_NE(v, nullptr) << e.name;
        EXPECT_TRUE(v->FullThread()) << e.name;
        EXPECT_EQ(v->Record().UnreadOnly, e.unreadOnly) << e.name;
        EXPECT_EQ(v->Record().WatchedOnly, e.watchedOnly) << e.name;
        EXPECT_FALSE(v->Record().DownloadedOnly) << e.name;
        EXPECT_TRUE(v->QueryString().isEmpty()) << e.name;
    }

    // Subscribing again changes nothing.
    EXPECT_EQ(subscribe(QStringLiteral("alt.views")), group);
    EXPECT_EQ(countRows(QStringLiteral("views"), QStringLiteral("GroupID = %1").arg(groupId)), 2);

    // The unread view shows whole threads holding an unread message.
    twoThreads(group);
    // Thread a and c1 become fully read, and only b2 in thread b. Thread b still holds unread b1,
    // so the unread view keeps just one root, b1, as a whole thread.
    commands->SetThreadsRead({message(group, "<a1@t>"), message(group, "<c1@t>")}, true);
    message(group, "<b2@t>")->SetRead(true);
    const TView *unread = commands->BuildView(*group, QStringLiteral("Unread Messages")).value;
    ASSERT_NE(unread, nullptr);
    ASSERT_EQ(unread->RootCount(), 1);
    EXPECT_EQ(unread->Roots(0)->ID(), idOf("<b1@t>"));
    // Asking for an unknown view gives an error naming the view and the group, with no view built.
    EXPECT_EQ(commands->BuildView(*group, QStringLiteral("Nope")).error, u"no view named Nope in alt.views");

    EXPECT_EQ(commands->Unsubscribe(*server, QStringLiteral("alt.views")), QString());
    EXPECT_EQ(server->Newsgroups()->Find(QStringLiteral("alt.views")), nullptr);
    EXPECT_EQ(countRows(QStringLiteral("views"), QStringLiteral("GroupID = %1").arg(groupId)), 0);
    EXPECT_EQ(countRows(QStringLiteral("newsmessages"), QStringLiteral("GroupID = %1").arg(groupId)), 0);
    // A second unsubscribe fails with a message naming the group and the server, and returns no
    // empty string.
    EXPECT_EQ(commands->Unsubscribe(*server, QStringLiteral("alt.views")), u"not subscribed to alt.views on news.test");
}

// A view added to a group is kept in that group's single TViews object. The count moves from two
// defaults to three and back. Deleting the same name twice fails the second time.
TEST_F(Commands, ViewsBelongToTheirGroup)
{
    TNewsgroup *group = subscribe(QStringLiteral("alt.own"));
    TViewRecord plain;
    plain.Name = QStringLiteral("Mine");
    plain.FullThread = false;
    const TView *added = commands->AddView(*group, plain);
    ASSERT_NE(added, nullptr);
    EXPECT_EQ(added->Name(), u"Mine");
    EXPECT_FALSE(added->FullThread());
    // One set of views per group, kept by it: the same object every time.
    EXPECT_EQ(&GroupViews(*group), &GroupViews(*group));
    EXPECT_EQ(GroupViews(*group).Count(), 3);
    EXPECT_EQ(commands->DeleteView(*group, QStringLiteral("Mine")), QString());
    EXPECT_EQ(GroupViews(*group).Count(), 2);
    EXPECT_EQ(commands->DeleteView(*group, QStringLiteral("Mine")), u"no view named Mine in alt.own");
}

// Marks in another group must not be queued. DownloadSingle queues a download for the focused
// group only the first time. After that it only marks the message.
TEST_F(Commands, DownloadSingleQueuesTheFocusedGroupOnce)
{
    TNewsgroup *other = subscribe(QStringLiteral("alt.other"));
    Header h;
    h.messageId = QStringLiteral("<o@t>");
    h.subject = QStringLiteral("marked elsewhere");
    insertHeader(other->ID(), h);
    TNewsgroup *group = subscribe(QStringLiteral("alt.single"));
    twoThreads(group);
    const qint64 first = idOf("<a1@t>");
    const qint64 second = idOf("<b1@t>");
    const qint64 otherId = other->ID();
    const qint64 groupId = group->ID();
    // The fixture's collections are released so the session loads its own from the stored tables,
    // found again by the saved group IDs.
    commands.reset();
    servers.reset();

    // The session's own collections; its timer does not run, so queued
    // items wait.
    TSession session;
    TCommands &c = session.Commands();
    TNewsgroup *g = session.Servers().FindGroupByID(groupId);
    TNewsgroup *o = session.Servers().FindGroupByID(otherId);
    ASSERT_NE(g, nullptr);
    ASSERT_NE(o, nullptr);
    o->LoadMessages();
    ASSERT_EQ(o->Messages()->Count(), 1);
    // The other group now has a download mark. The queue checks below prove DownloadSingle on g
    // does not pick it up.
    ASSERT_EQ(c.SetDownloadMarks(*o, {o->Messages()->Items(0)->ID()}, true), QString());
    g->LoadMessages();
    // The first call returns true and queues g. The second returns false but still marks b1,
    // because a marked-download item for g is already waiting.
    EXPECT_TRUE(c.DownloadSingle(*g, *g->Messages()->FindByID(first)));
    EXPECT_FALSE(c.DownloadSingle(*g, *g->Messages()->FindByID(second)));
    EXPECT_TRUE(g->Messages()->FindByID(second)->MarkedForDownload());
    // One item, for g and of kind Marked, covers both marked messages of g. The session's timer is
    // not running, so the item stays in the queue to be inspected.
    ASSERT_EQ(session.Queue().Count(), 1);
    EXPECT_EQ(session.Queue().Items(0)->Newsgroup, g);
    EXPECT_EQ(session.Queue().Items(0)->Kind, QueueItemKind::Marked);
    // Online work is stopped before FinishUp, as the session is otherwise left with a queued item.
    session.StopOnlineOperations();
    session.FinishUp();
}

// --- binaries ------------------------------------------------------------

class BinarySet : public Commands {
protected:
    // Stores the parts given (numbers of a set of `total`) as headers of the
    // group, downloaded or not, and loads the group.
    void storeParts(TNewsgroup *group, int total, const QList<int> &numbers, bool downloaded = true)
    {
        for (int n : numbers) {
            Header h;
            h.messageId = QStringLiteral("<part%1@t>").arg(n);
            h.subject = QStringLiteral("\"file.bin\" yEnc (%1/%2)").arg(n).arg(total);
            h.downloaded = downloaded;
            h.articleNumber = n;
            part[n] = insertHeader(group->ID(), h);
        }
        group->LoadMessages();
    }
    // Reduces a decode set to its message IDs in set order, so tests can compare the order against
    // the parts they expect.
    static QList<qint64> idsOf(const QList<TDecodeArticle> &set)
    {
        QList<qint64> out;
        for (const TDecodeArticle &a : set)
            out << a.MessageId;
        return out;
    }
    QHash<int, qint64> part;
};

// In a binary group, the set holds the focused root and its parts in part order, whatever order
// they were stored in. A missing part fails with the incomplete-attachment error. So does focusing
// on a part that is not the root, even when every part is present.
TEST_F(BinarySet, PartCountRootAndDirectChildrenInTreeOrder)
{
    const QString incomplete = QStringLiteral("Binary attachment is incomplete - cannot decode");
    struct Case {
        const char *what;
        const char *groupName;
        int total;
        QList<int> stored;
        int focused;
        QList<int> expected; // part numbers of the set; empty with an error
        bool fails;
    };
    // Case by case: parts 2, 3, 1 come back as 1, 2, 3. Four expected with part 3 absent fails.
    // Focusing on part 2 of a complete set fails. A one-part post is its own set.
    const Case cases[] = {
        {"every part", "alt.binaries.a", 3, {2, 3, 1}, 1, {1, 2, 3}, false},
        {"a missing part", "alt.binaries.b", 4, {1, 2, 4}, 1, {}, true},
        {"a part below the root", "alt.binaries.c", 3, {1, 2, 3}, 2, {}, true},
        {"one part", "alt.binaries.e", 1, {1}, 1, {1}, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Each case uses a new group, so the map is emptied to keep old part numbers from pointing
        // at rows of another group.
        part.clear();
        TNewsgroup *group = subscribe(QString::fromLatin1(c.groupName));
        storeParts(group, c.total, c.stored);
        TNewsMessage *focused = group->Messages()->FindByID(part[c.focused]);
        ASSERT_NE(focused, nullptr);
        const TResult<QList<TDecodeArticle>> set = TCommands::BinaryArticleSet(*group, *focused);
        if (c.fails) {
            EXPECT_EQ(set.error, incomplete);
            continue;
        }
        ASSERT_TRUE(set.ok()) << set.error.toStdString();
        QList<qint64> expected;
        for (int n : c.expected)
            expected << part[n];
        EXPECT_EQ(idsOf(set.value), expected);
    }
}

// alt.test is not a binaries group, so no set is gathered from the subject counters. The focused
// message counts only if it is downloaded, and then alone.
TEST_F(BinarySet, OutsideBinaryGroupsOnlyTheDownloadedMessageItself)
{
    TNewsgroup *group = subscribe(QStringLiteral("alt.test"));
    storeParts(group, 2, {1}, false);
    storeParts(group, 2, {2}, true);
    // Not downloaded: no body to decode, so no set.
    const TResult<QList<TDecodeArticle>> none =
        TCommands::BinaryArticleSet(*group, *group->Messages()->FindByID(part[1]));
    ASSERT_TRUE(none.ok());
    EXPECT_TRUE(none.value.isEmpty());
    // Downloaded: the message alone, whatever its subject's part counter says.
    const TResult<QList<TDecodeArticle>> alone =
        TCommands::BinaryArticleSet(*group, *group->Messages()->FindByID(part[2]));
    ASSERT_TRUE(alone.ok());
    EXPECT_EQ(idsOf(alone.value), QList<qint64>{part[2]});
}

TEST_F(BinarySet, DecodesTheSetFromTheTreeAndRecordsTheFiles)
{
    // A real three-part yEnc post, imported as downloaded articles.
    QByteArray data;
    // 5000 bytes built from a fixed formula of the index, so the decoded file can be compared with
    // data.
    for (int i = 0; i < 5000; ++i)
        data.append(char((i * 7 + i / 13) & 0xff));
    const QString work = root->root() + QStringLiteral("work/");
    QDir().mkpath(work);
    test::WriteFile(work + QStringLiteral("file.bin"), data);
    TyEncoder encoder;
    encoder.InputFilename = work + QStringLiteral("file.bin");
    encoder.OutputFilename = work + QStringLiteral("file.%d.yenc");
    encoder.MultiPart = true;
    encoder.PartSize = 2000;
    QStringList parts;
    encoder.OnDonePartEncode = [&parts](const QString &name, qint64) { parts << name; };
    // The part count is checked right after SetActive, so encoding has to be finished by the time
    // it returns. 5000 bytes at 2000 per part give three parts.
    encoder.SetActive(true);
    ASSERT_EQ(parts.size(), 3);

    TNewsgroup *group = subscribe(QStringLiteral("alt.binaries.decode"));
    QStringList files;
    // Stored last part first: the tree puts them in order.
    for (int i = parts.size() - 1; i >= 0; --i) {
        const QString file = work + QStringLiteral("article%1.txt").arg(i);
        test::WriteFile(file, "From: poster@example.com\r\nMessage-ID: <d" + QByteArray::number(i)
                                  + "@t>\r\nSubject: \"file.bin\" yEnc (" + QByteArray::number(i + 1)
                                  + "/3)\r\n\r\n" + test::ReadFile(parts[i]));
        files << file;
    }
    const TResult<QList<qint64>> imported = commands->ImportArticles(*group, files);
    ASSERT_TRUE(imported.ok()) << imported.error.toStdString();
    group->LoadMessages();
    // One root after loading means the three parts formed a single tree, and its root carries part
    // 1.
    ASSERT_EQ(group->Messages()->RootCount(), 1);
    TNewsMessage *first = group->Messages()->Roots(0);
    EXPECT_EQ(first->PartNumber(), 1);

    const TResult<QList<TDecodeArticle>> set = TCommands::BinaryArticleSet(*group, *first);
    ASSERT_TRUE(set.ok()) << set.error.toStdString();
    ASSERT_EQ(set.value.size(), 3);
    // Every article of the set must bring its raw text, since Decode reads the parts from these
    // values.
    for (const TDecodeArticle &a : set.value)
        EXPECT_TRUE(a.Raw.has_value());

    int lastPercent = -1;
    const TResult<TDecodeOutcome> outcome =
        TCommands::Decode(set.value, root->root() + QStringLiteral("out"), [&](int p) { lastPercent = p; });
    ASSERT_TRUE(outcome.ok()) << outcome.error.toStdString();
    ASSERT_TRUE(outcome.value.Complete);
    ASSERT_EQ(outcome.value.AttachmentFiles.size(), 1);
    EXPECT_EQ(QFileInfo(outcome.value.AttachmentFiles[0]).fileName(), u"file.bin");
    EXPECT_EQ(test::ReadFile(outcome.value.AttachmentFiles[0]), data);
    EXPECT_GE(lastPercent, 0);
    // The files are recorded on the root, the first of the set.
    EXPECT_EQ(TCommands::DecodedFiles(first->ID()), outcome.value.AttachmentFiles);
}

} // namespace

namespace {

// The filter editor's save: every value lands, and the scope keeps its IDs
// only when they are complete.
TEST_F(Commands, SavingAFilterWritesItsValuesAndTheScopeRules)
{
    // withFilters gets only servers and filters in its TCoreRefs. The other members are left as
    // the designated initializer defaults them.
    TFilters filters;
    TCommands withFilters(TCoreRefs{.servers = servers.get(), .filters = &filters});
    TNewsgroup *group = subscribe(QStringLiteral("alt.test"));
    struct Case {
        int scope;
        qint64 server, group;
        int storedScope;
        qint64 storedServer, storedGroup;
    };
    const qint64 s = server->ID(), g = group->ID();
    // Storage rules: scope All stores -1 for both IDs. Account keeps the server ID as given. Group
    // keeps both IDs only when both are given, and otherwise stores -1 for both, so a half-filled
    // group scope never survives.
    const Case cases[] = {
        {FilterScope::All, s, g, FilterScope::All, -1, -1},
        {FilterScope::Account, s, -1, FilterScope::Account, s, -1},
        {FilterScope::Account, -1, -1, FilterScope::Account, -1, -1},
        {FilterScope::Group, s, g, FilterScope::Group, s, g},
        {FilterScope::Group, s, -1, FilterScope::Group, -1, -1},
        {FilterScope::Group, -1, g, FilterScope::Group, -1, -1},
    };
    TFilter *filter = nullptr;
    for (const Case &c : cases) {
        TFilterRecord values;
        values.Name = QStringLiteral("spam");
        values.QueryString = QStringLiteral("*@spam.example\r\nBUY*\r\n");
        values.Priority = 7;
        values.ActionDelete = true;
        values.HighlightColour = 255;
        values.Scope = c.scope;
        values.ServerID = c.server;
        values.GroupID = c.group;
        // The first call gets null and creates the filter. Later calls save over it. So the count
        // stays 1, and one record's fields change through all six cases.
        filter = withFilters.SaveFilter(filter, values); // made once, then saved over
        filters.Reload();
        ASSERT_EQ(filters.Count(), 1);
        // Reload re-reads the stored filters. The record is taken from the reloaded list, so these
        // checks compare against stored values, not the values passed in.
        const TFilterRecord stored = filters.ByName(0)->Record();
        EXPECT_EQ(stored.Scope, c.storedScope) << c.scope;
        EXPECT_EQ(stored.ServerID, c.storedServer) << c.scope;
        if (c.storedScope != FilterScope::Account) { // an account scope leaves the group ID as it was
            EXPECT_EQ(stored.GroupID, c.storedGroup) << c.scope;
        }
        EXPECT_EQ(stored.QueryString, values.QueryString);
        EXPECT_EQ(stored.Priority, 7);
        EXPECT_TRUE(stored.ActionDelete);
        EXPECT_EQ(stored.HighlightColour, 255);
        // The pointer is fetched again after each reload, so the next save gets the object the
        // list holds now.
        filter = filters.ByName(0);
    }
    ASSERT_EQ(filters.PriorityCount(), 1);
}

// CheckFilter reports a blank name even when it is only spaces. Dates are checked as plain
// numbers, so the later end may fall on the same whole number with any fraction. A start after the
// end is reported whether the date range is on or off.
TEST(FilterCheck, NameAndDates)
{
    struct Case {
        const char *name;
        double from, to;
        bool rangeOn;
        TCommands::EditProblem problem;
    };
    // No case pairs a blank name with reversed dates, so which problem wins when both occur is
    // left open here.
    const Case cases[] = {
        {"ok", 45000.0, 45002.0, true, TCommands::EditProblem::None},
        {"ok", 45002.2, 45002.9, true, TCommands::EditProblem::None}, // one day, any times
        {"   ", 45000.0, 45002.0, true, TCommands::EditProblem::NoName},
        {"", 45000.0, 45002.0, false, TCommands::EditProblem::NoName},
        {"ok", 45003.0, 45002.5, true, TCommands::EditProblem::DatesReversed},
        {"ok", 45003.0, 45002.5, false, TCommands::EditProblem::DatesReversed},
    };
    for (const Case &c : cases) {
        TFilterRecord values;
        values.Name = QString::fromLatin1(c.name);
        values.FromDate = c.from;
        values.ToDate = c.to;
        values.DateRange = c.rangeOn;
        EXPECT_EQ(TCommands::CheckFilter(values), c.problem) << c.name << ' ' << c.from << ' ' << c.to;
    }
}

} // namespace
