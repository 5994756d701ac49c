/*
 * Checks the per-user message lists against a real store. SetUp makes a server and group, inserts
 * six headers and loads them. Five of the headers form one thread and one stands alone. The checks
 * then drive TMyThreads, TFoundMessages and the watch and ignore lists, and compare their
 * in-memory counts with the rows in their tables. TearDown empties Sync(), which holds state that
 * outlives a single test, before it drops the server.
 */
#include "model/found_messages.h"
#include "model/my_threads.h"
#include "model/newsgroups.h"
#include "model/servers.h"
#include "model/sync.h"
#include "model/watch_lists.h"
#include "model_fixture.h"

using namespace vantor;
using namespace vantor::test;

namespace {

class MyThreadsTest : public ModelTest {
protected:
    void SetUp() override
    {
        ModelTest::SetUp();
        server = std::make_unique<TServer>(QStringLiteral("news.example.com"), true);
        group = server->Newsgroups()->Add(QStringLiteral("comp.lang.misc"));
        // A thread of five: a <- b <- c, a <- d <- e
        const char *rows[][3] = {{"<a@x>", "Topic", ""},
                                 {"<b@x>", "Re: Topic", "<a@x>"},
                                 {"<c@x>", "Re: Topic", "<a@x> <b@x>"},
                                 {"<d@x>", "Re: Topic", "<a@x>"},
                                 {"<e@x>", "Re: Topic", "<a@x> <d@x>"},
                                 {"<f@x>", "Else", ""}};
        for (const auto &r : rows)
            ids << insertHeader(group->ID(), Header{QLatin1String(r[0]), QLatin1String(r[1]), QLatin1String(r[2])});
        group->LoadMessages();
        // The root is <a@x>, the top of the five-message thread.
        root = group->Messages()->FindByID(ids[0]);
    }
    void TearDown() override
    {
        Sync().Clear();
        server.reset();
        ModelTest::TearDown();
    }
    std::unique_ptr<TServer> server;
    TNewsgroup *group = nullptr;
    TNewsMessage *root = nullptr;
    QList<qint64> ids;
};

} // namespace

TEST_F(MyThreadsTest, AddingAThreadInsertsEveryMemberOnceLoaded)
{
    TMyThreads my;
    my.AddThread(root, server->ID(), group->ID());
    // All five members go into the table at once, but the list shows them only after Load.
    EXPECT_EQ(countRows(QStringLiteral("MyThreads")), 5);
    EXPECT_EQ(my.Count(), 0); // shown at the next load
    my.Load();
    EXPECT_EQ(my.Count(), 5);
    ASSERT_EQ(my.RootCount(), 1);
    EXPECT_EQ(my.Roots(0)->ThreadMembers().size(), 5);
    // Adding the same thread again adds no rows.
    my.AddThread(root, server->ID(), group->ID());
    EXPECT_EQ(countRows(QStringLiteral("MyThreads")), 5);
    EXPECT_NE(my.ContainsID(ids[2]), nullptr);
    EXPECT_EQ(my.Contains(group->Messages()->FindByID(ids[5])), nullptr);
    EXPECT_EQ(my.GroupIDOf(ids[1]), group->ID());
    EXPECT_EQ(my.ServerIDOf(ids[1]), server->ID());
    // Message f belongs to no added thread, so its lookups give -1.
    EXPECT_EQ(my.GroupIDOf(ids[5]), -1);
    EXPECT_EQ(my.ServerIDOf(ids[5]), -1);
    EXPECT_EQ(my.GroupOf(ids[1]), group->ID());
    // A second Load with nothing new keeps the count at 5 rather than doubling it.
    my.Load(); // nothing new
    EXPECT_EQ(my.Count(), 5);
}

TEST_F(MyThreadsTest, RowsWhoseMessageIsGoneAreSkippedAndKept)
{
    TMyThreads my;
    my.AddThread(root, server->ID(), group->ID());
    // Message e is deleted while its MyThreads row stays.
    group->Messages()->DeleteMessage(ids[4]);
    my.Load();
    EXPECT_EQ(my.Count(), 4);
    EXPECT_EQ(countRows(QStringLiteral("MyThreads")), 5);
    // In a fresh table the fifth row's ID is 5, so loading moved past the row whose message was
    // skipped.
    EXPECT_EQ(my.LastLoadedID(), 5);
}

TEST_F(MyThreadsTest, RemovingARootRemovesTheWholeThread)
{
    TMyThreads my;
    my.AddThread(root, server->ID(), group->ID());
    my.AddThread(group->Messages()->FindByID(ids[5]), server->ID(), group->ID());
    my.Load();
    // Removing a drops its five rows, which leaves only the row for f.
    my.RemoveThread(my.ContainsID(ids[0]));
    EXPECT_EQ(countRows(QStringLiteral("MyThreads")), 1);
    EXPECT_EQ(my.Count(), 1);
    EXPECT_EQ(my.RootCount(), 1);
    EXPECT_EQ(my.ContainsID(ids[3]), nullptr);
    // Removing a reply in the middle keeps the rest of the thread.
    my.AddThread(root, server->ID(), group->ID());
    my.Load();
    // There are 6 members after re-adding: f plus the five. Removing d also drops e, which leaves
    // 4, and a's thread keeps a, b and c.
    my.RemoveThread(my.ContainsID(ids[3]));
    EXPECT_EQ(my.Count(), 4);
    EXPECT_EQ(my.ContainsID(ids[0])->ThreadMembers().size(), 3);
    // A null message is accepted without effect.
    my.RemoveThread(nullptr);
}

TEST_F(MyThreadsTest, FoundMessagesLoadClearAndCarryDownloads)
{
    TFoundMessages found;
    found.Add(group, root);
    // A member can be added by message or by group ID and message ID.
    found.Add(group->ID(), ids[5]);
    found.Load();
    EXPECT_EQ(found.Count(), 2);
    // Adding an existing member writes no second row.
    found.Add(group, root); // already a member
    EXPECT_EQ(countRows(QStringLiteral("FoundMessages")), 2);
    EXPECT_EQ(found.ServerIDOf(ids[0]), server->ID());
    // Message b was never added, so it has no server.
    EXPECT_EQ(found.ServerIDOf(ids[1]), -1);
    EXPECT_EQ(found.GroupIDOf(ids[5]), group->ID());

    TNewsMessage *hit = found.ContainsID(ids[5]);
    found.MarkForDownload(hit);
    EXPECT_TRUE(hit->MarkedForDownload());
    // Marking sets the message's own flag, while MarkedCount stays 0 here.
    EXPECT_EQ(found.MarkedCount(), 0);
    Sync().Add(QString::number(ids[5]));
    // Message c is queued in Sync() but is not a found message.
    Sync().Add(QString::number(ids[2])); // not a hit
    found.ApplyDownloaded();
    EXPECT_TRUE(hit->Downloaded());
    EXPECT_FALSE(hit->MarkedForDownload());
    // ApplyDownloaded empties Sync() entirely, including the entry that matched no member.
    EXPECT_EQ(Sync().Count(), 0);

    found.Remove(found.Contains(root));
    EXPECT_EQ(found.Count(), 1);
    EXPECT_EQ(countRows(QStringLiteral("FoundMessages")), 1);
    found.ClearAll();
    EXPECT_EQ(found.Count(), 0);
    // Load after ClearAll finds nothing, so the rows are gone as well.
    found.Load();
    EXPECT_EQ(found.Count(), 0);
}

TEST_F(MyThreadsTest, WatchListsHoldOneGroupsWatchedOrIgnoredMessages)
{
    // Watching the thread from d covers d and its reply e, and f is ignored. That gives the 2
    // watched and 1 ignored below.
    group->Messages()->ApplyToThread(group->Messages()->FindByID(ids[3]), MessageAction::Watch);
    group->Messages()->Apply(group->Messages()->FindByID(ids[5]), MessageAction::Ignore);
    TWatchedMessages watched(group->ID());
    EXPECT_EQ(watched.Count(), 2);
    watched.AddByID(ids[3]); // held already
    watched.AddByID(ids[0]);
    // The ID 999999 has no row, so it adds nothing, and the count is 3: d, e and a.
    watched.AddByID(999999); // gone
    EXPECT_EQ(watched.Count(), 3);
    watched.Rethread();
    // After rethreading, e sits under d and d under a, which makes a single root.
    EXPECT_EQ(watched.RootCount(), 1);
    TIgnoredMessages ignored(group->ID());
    EXPECT_EQ(ignored.Count(), 1);
    ignored.AddByID(ids[5]);
    EXPECT_EQ(ignored.Count(), 2);
    // A group ID with no messages gives an empty list.
    TWatchedMessages none(group->ID() + 1);
    EXPECT_EQ(none.Count(), 0);
}
