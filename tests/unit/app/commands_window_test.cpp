// The main window's commands in the command layer, on real tables: names,
// read states of whole groups, resetting, views, deletion marks, highlighted
// sub-threads, found threads, own articles and online work of a group.
#include "app/commands.h"
#include "app/session.h"
#include "filters/views.h"
#include "model/found_messages.h"
#include "model/identities.h"
#include "model/my_threads.h"
#include "model/news_message.h"
#include "model/newsgroups.h"
#include "model/servers.h"
#include "nntp/online_queue.h"
#include "model_fixture.h"

using namespace vantor;

namespace {

// Fixture that runs the command layer over the test tables. SetUp builds one collection of each
// kind plus a single account on "news.test", and each test subscribes its own groups on it.
class WindowCommands : public test::ModelTest {
protected:
    void SetUp() override
    {
        // The base setup runs first, so the collections built below start over the test tables.
        ModelTest::SetUp();
        servers = std::make_unique<TServers>();
        myThreads = std::make_unique<TMyThreads>();
        found = std::make_unique<TFoundMessages>();
        identities = std::make_unique<TIdentities>();
        // TCommands gets raw pointers to collections this fixture owns through unique_ptrs.
        // TearDown must therefore destroy the commands before any of them.
        commands = std::make_unique<TCommands>(TCoreRefs{.servers = servers.get(),
                                                         .identities = identities.get(),
                                                         .myThreads = myThreads.get(),
                                                         .found = found.get()});
        // SaveAccount returns a TResult whose value is the new server. The assertion ends the test
        // at once if no server came back.
        server = commands->SaveAccount(TAccountChanges{.host = QStringLiteral("news.test")}).value;
        ASSERT_NE(server, nullptr);
    }
    void TearDown() override
    {
        // This is the reverse of SetUp's order: the commands, which hold pointers to the others,
        // go first and the base teardown runs last.
        commands.reset();
        identities.reset();
        found.reset();
        myThreads.reset();
        servers.reset();
        ModelTest::TearDown();
    }

    // A failed subscription is reported with its error text, but the test goes on with whatever
    // value the result holds.
    TNewsgroup *subscribe(TServer *on, const QString &name)
    {
        const TResult<TNewsgroup *> r = commands->Subscribe(*on, name);
        EXPECT_TRUE(r.ok()) << r.error.toStdString();
        return r.value;
    }

    // a1 ─┬ a2 ─ a3      b1
    //     └ a4
    void threads(TNewsgroup *group, bool read = false)
    {
        // The subject comes from the id's second character. In "<a1@t>" that is 'a', giving
        // "first"; "<b1@t>" gives "second". Each header's row id is kept in ids under its message
        // id.
        auto add = [&](const char *id, const char *refs) {
            Header h;
            h.messageId = QString::fromLatin1(id);
            h.references = QString::fromLatin1(refs);
            h.subject = QString::fromLatin1(id[1] == 'a' ? "first" : "second");
            h.read = read;
            ids[QString::fromLatin1(id)] = insertHeader(group->ID(), h);
        };
        add("<a1@t>", "");
        add("<a2@t>", "<a1@t>");
        // The references list the whole chain, a1 then a2, which puts a3 below a2 rather than
        // directly below a1.
        add("<a3@t>", "<a1@t> <a2@t>");
        add("<a4@t>", "<a1@t>");
        add("<b1@t>", "");
        // The rows were inserted straight into the table, so the group reloads to bring them into
        // its in-memory list.
        group->LoadMessages();
    }
    // The message id is looked up in ids and then by row id in the list. An id never inserted
    // gives ids.value's default of 0.
    TNewsMessage *message(TBaseNewsMessages &list, const char *id) const
    {
        return list.FindByID(ids.value(QString::fromLatin1(id)));
    }
    qint64 idOf(const char *id) const { return ids.value(QString::fromLatin1(id)); }

    std::unique_ptr<TServers> servers;
    std::unique_ptr<TMyThreads> myThreads;
    std::unique_ptr<TFoundMessages> found;
    std::unique_ptr<TIdentities> identities;
    std::unique_ptr<TCommands> commands;
    TServer *server = nullptr;
    // Maps a message id such as "<a1@t>" to the row id insertHeader returned. Both threads() and
    // the own-article test fill it.
    QHash<QString, qint64> ids;
};

TEST_F(WindowCommands, RenamingChangesTheShownNamesButNotForABlankOne)
{
    TNewsgroup *group = subscribe(server, QStringLiteral("alt.names"));
    // The padded name shows up trimmed to "My server", as the expectation below checks.
    TCommands::RenameServer(*server, QStringLiteral("  My server "));
    TCommands::RenameGroup(*group, QStringLiteral("Names"));
    // A blank-only name and a null name come after the valid renames and leave both shown names as
    // they were.
    TCommands::RenameServer(*server, QStringLiteral("   "));
    TCommands::RenameGroup(*group, QString());
    EXPECT_EQ(server->DisplayName(), QStringLiteral("My server"));
    EXPECT_EQ(server->NNTP(), QStringLiteral("news.test")); // the host stays
    EXPECT_EQ(group->DisplayName(), QStringLiteral("Names"));
    EXPECT_EQ(group->GroupName(), QStringLiteral("alt.names"));
    // Stored: a fresh collection reads the same.
    TServers again;
    // Loading from the tables gives exactly one server, because only SetUp's account exists.
    again.Load();
    ASSERT_EQ(again.Count(), 1);
    EXPECT_EQ(again.Items(0)->DisplayName(), QStringLiteral("My server"));
    EXPECT_EQ(again.Items(0)->Newsgroups()->Items(0)->DisplayName(), QStringLiteral("Names"));
}

TEST_F(WindowCommands, ResetGroupStartsTheNextHeaderDownloadAfresh)
{
    TNewsgroup *group = subscribe(server, QStringLiteral("alt.reset"));
    // After the reset the last message is -1 both in memory and in the newsgroups table.
    group->SetLastMessage(4711);
    TCommands::ResetGroup(*group);
    EXPECT_EQ(group->LastMessage(), -1);
    EXPECT_EQ(columnOf(QStringLiteral("newsgroups"), QStringLiteral("LastMessage"), group->ID()).toLongLong(), -1);
}

TEST_F(WindowCommands, MarkGroupReadAndCatchUpReachTheirGroupsOnly)
{
    // A second server, so the test can show that CatchUp with a server stays within that server's
    // groups.
    TServer *other = commands->SaveAccount(TAccountChanges{.host = QStringLiteral("other.test")}).value;
    TNewsgroup *one = subscribe(server, QStringLiteral("alt.one"));
    TNewsgroup *two = subscribe(server, QStringLiteral("alt.two"));
    TNewsgroup *elsewhere = subscribe(other, QStringLiteral("alt.elsewhere"));
    // Each of the three groups gets the same five headers, all unread.
    threads(one);
    threads(two);
    threads(elsewhere);
    const auto unreadRows = [](TNewsgroup *g) {
        return countRows(QStringLiteral("newsmessages"), QStringLiteral("GroupID = %1 and Read = 0").arg(g->ID()));
    };
    // The loaded records follow the table.
    const auto readInMemory = [](TNewsgroup *g) {
        int read = 0;
        for (const TNewsMessage *m : g->Messages()->Messages())
            read += m->Read() ? 1 : 0;
        return read;
    };

    // Only group one changes: its five rows and five loaded records turn read and its unread count
    // drops to 0, while group two keeps 5 unread.
    TCommands::MarkGroupRead(*one, true);
    EXPECT_EQ(unreadRows(one), 0);
    EXPECT_EQ(one->UnreadCount(), 0);
    EXPECT_EQ(readInMemory(one), 5);
    EXPECT_EQ(unreadRows(two), 5);
    EXPECT_EQ(readInMemory(two), 0);
    TCommands::MarkGroupRead(*one, false);
    EXPECT_EQ(unreadRows(one), 5);
    EXPECT_EQ(readInMemory(one), 0);

    // CatchUp(server) reaches alt.one and alt.two but not alt.elsewhere on the other server.
    // CatchUp(nullptr) then reaches that group as well.
    commands->CatchUp(server);
    EXPECT_EQ(unreadRows(one), 0);
    EXPECT_EQ(unreadRows(two), 0);
    EXPECT_EQ(unreadRows(elsewhere), 5);
    commands->CatchUp(nullptr);
    EXPECT_EQ(unreadRows(elsewhere), 0);
    EXPECT_EQ(elsewhere->UnreadCount(), 0);
}

TEST_F(WindowCommands, ViewsAddedRenamedAndRemoved)
{
    TNewsgroup *group = subscribe(server, QStringLiteral("alt.views"));
    // The count is taken first because a newly subscribed group may already hold views.
    TViews &views = GroupViews(*group);
    const int before = views.Count();
    TView *added = TCommands::AddDefaultView(*group);
    ASSERT_NE(added, nullptr);
    EXPECT_EQ(added->Name(), QStringLiteral("New View"));
    EXPECT_TRUE(added->FullThread());
    EXPECT_EQ(views.Count(), before + 1);

    // A rename sorts the views again; the renamed view is a new object.
    const qint64 id = added->ID();
    // Once renamed, only the returned pointer is used. The trimmed name "aaa first" sorts to the
    // front of the views, so Items(0) has the same ID.
    TView *renamed = TCommands::RenameView(*added, QStringLiteral("  aaa first "));
    ASSERT_NE(renamed, nullptr);
    EXPECT_EQ(renamed->ID(), id);
    EXPECT_EQ(renamed->Name(), QStringLiteral("aaa first"));
    EXPECT_EQ(views.Items(0)->ID(), id);
    EXPECT_EQ(columnOf(QStringLiteral("views"), QStringLiteral("Name"), id).toString(), QStringLiteral("aaa first"));
    // A blank name changes nothing.
    EXPECT_EQ(TCommands::RenameView(*renamed, QStringLiteral(" ")), renamed);
    EXPECT_EQ(renamed->Name(), QStringLiteral("aaa first"));

    // Removing the view takes it out of the list and deletes its row from the views table.
    TCommands::RemoveView(*renamed);
    EXPECT_EQ(views.Count(), before);
    EXPECT_EQ(countRows(QStringLiteral("views"), QStringLiteral("ID = %1").arg(id)), 0);
}

TEST_F(WindowCommands, DeletionMarksToggleForEachSelectedMessage)
{
    TNewsgroup *group = subscribe(server, QStringLiteral("alt.marks"));
    threads(group);
    TNewsMessages &list = *group->Messages();
    // a2 is marked before the toggle, so the toggle unmarks a2 and marks b1. PendingDeletion then
    // lists only b1's row id, as a string.
    list.MarkForDeletion(message(list, "<a2@t>"));
    TCommands::ToggleDeletionMarks(list, {message(list, "<a2@t>"), message(list, "<b1@t>")});
    EXPECT_FALSE(message(list, "<a2@t>")->MarkedForDeletion());
    EXPECT_TRUE(message(list, "<b1@t>")->MarkedForDeletion());
    EXPECT_FALSE(message(list, "<a1@t>")->MarkedForDeletion());
    EXPECT_EQ(list.PendingDeletion(), QStringList{QString::number(idOf("<b1@t>"))});
}

TEST_F(WindowCommands, HighlightCoversTheSubThreadAndItsCopies)
{
    TNewsgroup *group = subscribe(server, QStringLiteral("alt.highlight"));
    threads(group);
    TNewsMessages &list = *group->Messages();
    // My-threads is loaded before AddThread and again after it. The second load picks up the
    // thread's copies, and the assertion confirms a2 is among them.
    myThreads->Load();
    myThreads->AddThread(message(list, "<a1@t>"), server->ID(), group->ID());
    myThreads->Load();
    ASSERT_NE(message(*myThreads, "<a2@t>"), nullptr);
    const qint32 red = 255;

    // The reply a3, whose references end in a2, is the only message below a2. a4 refers only to
    // a1, so it is a sibling and stays out.
    commands->HighlightSubThread(list, *message(list, "<a2@t>"), red);
    const auto highlightRow = [this](const char *id) {
        return columnOf(QStringLiteral("newsmessages"), QStringLiteral("CustomHighlight"), idOf(id)).toBool();
    };
    // The message and the reply below it; not its parent or sibling.
    for (const char *id : {"<a2@t>", "<a3@t>"}) {
        SCOPED_TRACE(id);
        EXPECT_TRUE(message(list, id)->CustomHighlight());
        EXPECT_EQ(message(list, id)->CustomColour(), red);
        EXPECT_TRUE(highlightRow(id));
        EXPECT_EQ(columnOf(QStringLiteral("newsmessages"), QStringLiteral("CustomColour"), idOf(id)).toInt(), red);
        EXPECT_TRUE(message(*myThreads, id)->CustomHighlight());
        EXPECT_EQ(message(*myThreads, id)->CustomColour(), red);
    }
    for (const char *id : {"<a1@t>", "<a4@t>", "<b1@t>"}) {
        SCOPED_TRACE(id);
        EXPECT_FALSE(message(list, id)->CustomHighlight());
        EXPECT_FALSE(highlightRow(id));
    }
    EXPECT_FALSE(message(*myThreads, "<a1@t>")->CustomHighlight());

    // Passing std::nullopt clears the highlight on the same sub-thread, in the list, in the table
    // and in the my-threads copies.
    commands->HighlightSubThread(list, *message(list, "<a2@t>"), std::nullopt);
    for (const char *id : {"<a2@t>", "<a3@t>"}) {
        SCOPED_TRACE(id);
        EXPECT_FALSE(message(list, id)->CustomHighlight());
        EXPECT_FALSE(highlightRow(id));
        EXPECT_FALSE(message(*myThreads, id)->CustomHighlight());
    }
}

TEST_F(WindowCommands, RemovingFoundThreadsLeavesTheOthers)
{
    TNewsgroup *group = subscribe(server, QStringLiteral("alt.found"));
    threads(group);
    // All five messages of the group are entered as found and then loaded, giving 5 found records.
    for (const char *id : {"<a1@t>", "<a2@t>", "<a3@t>", "<a4@t>", "<b1@t>"})
        found->Add(group->ID(), idOf(id));
    found->Load();
    ASSERT_EQ(found->Count(), 5);

    // Two selected messages of thread a remove it once.
    commands->RemoveFoundThreads({message(*found, "<a3@t>"), message(*found, "<a4@t>")});
    // a3 and a4 both belong to the thread under a1. Removing that thread takes out a1 through a4,
    // four entries, and leaves only b1.
    EXPECT_EQ(found->Count(), 1);
    EXPECT_NE(message(*found, "<b1@t>"), nullptr);
    EXPECT_EQ(countRows(QStringLiteral("FoundMessages")), 1);
    // The group's own messages stay.
    EXPECT_EQ(countRows(QStringLiteral("newsmessages"), QStringLiteral("GroupID = %1").arg(group->ID())), 5);

    // EmptyFound clears both the loaded found records and every FoundMessages row.
    commands->EmptyFound();
    EXPECT_EQ(found->Count(), 0);
    EXPECT_EQ(countRows(QStringLiteral("FoundMessages")), 0);
}

TEST_F(WindowCommands, OwnArticlesAreThoseFromAnIdentitysAddress)
{
    struct Address {
        const char *from;
        const char *address;
    };
    // The cases are a name with an angle-bracket address, an address followed by a parenthesised
    // comment, a bare address, and a quoted name that itself holds "<x>". The last expects the
    // real address, not x. A From with no address, or an empty one, yields an empty string.
    const Address addresses[] = {
        {"Jo Poster <jo@example.com>", "jo@example.com"},
        {"jo@example.com (Jo Poster)", "jo@example.com"},
        {"jo@example.com", "jo@example.com"},
        {"\"Jo <x>\" <jo@example.com>", "jo@example.com"},
        {"no address here", ""},
        {"", ""},
    };
    for (const Address &a : addresses)
        EXPECT_EQ(TCommands::SenderAddress(QString::fromLatin1(a.from)), QString::fromLatin1(a.address)) << a.from;

    TNewsgroup *group = subscribe(server, QStringLiteral("alt.own"));
    const auto stored = [&](const char *id, const char *from) {
        Header h;
        h.messageId = QString::fromLatin1(id);
        h.subject = QStringLiteral("mine?");
        h.from = QString::fromLatin1(from);
        ids[h.messageId] = insertHeader(group->ID(), h);
    };
    stored("<mine@t>", "Jo Poster <JO@Example.com>");
    stored("<theirs@t>", "Someone <someone@example.com>");
    stored("<lookalike@t>", "jo@example.com.evil <x@evil.test>");
    group->LoadMessages();
    TNewsMessages &list = *group->Messages();

    // Without identities nothing is the user's.
    EXPECT_FALSE(commands->IsOwnArticle(*message(list, "<mine@t>")));
    commands->AddIdentity(QStringLiteral("Jo"), TIdentityChanges{.email = QStringLiteral("jo@example.com")});
    // An identity with an empty email is present while the checks run, and theirs and lookalike
    // must still not count as own.
    commands->AddIdentity(QStringLiteral("Empty"), TIdentityChanges{.email = QString()});
    EXPECT_TRUE(commands->IsOwnArticle(*message(list, "<mine@t>")));
    EXPECT_FALSE(commands->IsOwnArticle(*message(list, "<theirs@t>")));
    EXPECT_FALSE(commands->IsOwnArticle(*message(list, "<lookalike@t>")));
}

TEST_F(WindowCommands, OnlineWorkOfAGroupKeepsItAndItsServer)
{
    TNewsgroup *group = subscribe(server, QStringLiteral("alt.busy"));
    subscribe(server, QStringLiteral("alt.idle"));
    const qint64 busyId = group->ID();
    // busyId is saved before the reset, because the group pointer goes with its collection. The
    // fixture's commands and servers are dropped so that the session works only on its own
    // collections loaded from the tables.
    commands.reset();
    servers.reset();

    // The session's own collections; its timer does not run, so queued
    // items wait.
    TSession session;
    TCommands &c = session.Commands();
    // The busy group is found again by its stored ID in the session's collections.
    TNewsgroup *busy = session.Servers().FindGroupByID(busyId);
    ASSERT_NE(busy, nullptr);
    TNewsgroup *idle = session.Servers().Items(0)->Newsgroups()->Find(QStringLiteral("alt.idle"));
    ASSERT_NE(idle, nullptr);
    EXPECT_FALSE(c.GroupHasOnlineWork(*busy));
    EXPECT_FALSE(c.ServerHasOnlineWork(*session.Servers().Items(0)));
    // Queued header work makes the busy group and its server report online work, but not the idle
    // group on the same server.
    c.QueueHeaders(*busy);
    EXPECT_TRUE(c.GroupHasOnlineWork(*busy));
    EXPECT_FALSE(c.GroupHasOnlineWork(*idle));
    EXPECT_TRUE(c.ServerHasOnlineWork(*session.Servers().Items(0)));
    // Stopping online operations empties the queue, so the group reports no work. FinishUp then
    // ends the session.
    session.StopOnlineOperations();
    EXPECT_FALSE(c.GroupHasOnlineWork(*busy));
    session.FinishUp();
}

} // namespace
