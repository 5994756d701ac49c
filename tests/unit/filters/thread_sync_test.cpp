/*
 * Tests SyncMyThreads, which adds newly arrived replies of followed threads to the MyThreads
 * table. When the watched setting is on, it also marks those threads for download and reports one
 * request for the group. The fixture stores two two-message chains in one group, follows the root
 * of one, and points the online hooks at that followed list. TearDown detaches the hooks before
 * the list is destroyed.
 */
#include "filters/thread_sync.h"
#include "filters_fixture.h"

#include "model/my_threads.h"
#include "model/online_hooks.h"
#include "store/settings.h"

#include <QCoreApplication>

namespace vantor {
namespace {

class ThreadSyncTest : public test::FiltersTest {
protected:
    void SetUp() override
    {
        FiltersTest::SetUp();
        // Followed: f0 <- f1; also a thread nobody follows: o0 <- o1.
        followed = addChain(group, QStringLiteral("f"), {QStringLiteral("Followed"), QStringLiteral("Re: Followed")});
        others = addChain(group, QStringLiteral("o"), {QStringLiteral("Other"), QStringLiteral("Re: Other")});
        // Messages must be loaded before FindByID can hand AddThread the root.
        group->LoadMessages();
        my = std::make_unique<TMyThreads>();
        my->AddThread(group->Messages()->FindByID(followed[0]), server->ID(), group->ID());
        hooks.myThreads = my.get();
        servers->SetHooks(&hooks);
    }
    void TearDown() override
    {
        // Detaching first keeps servers from holding hooks that point at a list about to be freed.
        servers->SetHooks(nullptr);
        hooks = TOnlineHooks();
        my.reset();
        FiltersTest::TearDown();
    }

    // Two new replies to the followed thread's reply, then a synchronisation.
    QList<qint64> addRepliesAndSync()
    {
        QList<qint64> ids;
        Header h;
        h.messageId = QStringLiteral("<f.3@example.com>");
        // Both chain IDs are referenced, so f.3 replies to f.2 inside the followed thread; f.4
        // then extends f.3.
        h.references = QStringLiteral("<f.1@example.com> <f.2@example.com>");
        ids << addHeader(group, h);
        h.messageId = QStringLiteral("<f.4@example.com>");
        h.references += QStringLiteral(" <f.3@example.com>");
        ids << addHeader(group, h);
        // Reloading puts the new headers in memory, which the sync walks.
        group->LoadMessages();
        // The callback only records requests, so tests can count them afterwards.
        SyncMyThreads(*group, [this](const TFilterRequest &r) { requests.append(r); });
        return ids;
    }
    qint64 rowsFor(qint64 messageId) const
    {
        // Counts MyThreads rows whose MessageID column holds the given message row ID.
        return countRows(QStringLiteral("MyThreads"), QStringLiteral("MessageID = ") + QString::number(messageId));
    }

    QList<qint64> followed;
    QList<qint64> others;
    TOnlineHooks hooks;
    std::unique_ptr<TMyThreads> my;
    QList<TFilterRequest> requests;
};

TEST_F(ThreadSyncTest, NewRepliesJoinAWatchedFollowedThread)
{
    Settings().SetMTWatched(true);
    const QList<qint64> replies = addRepliesAndSync();
    for (qint64 id : replies)
        EXPECT_EQ(rowsFor(id), 1);
    for (qint64 id : followed)
        EXPECT_EQ(rowsFor(id), 1);
    for (qint64 id : others)
        EXPECT_EQ(rowsFor(id), 0);
    // The whole followed thread is marked; one request for the one thread.
    for (qint64 id : followed + replies)
        EXPECT_TRUE(group->Messages()->FindByID(id)->MarkedForDownload()) << id;
    EXPECT_FALSE(group->Messages()->FindByID(others[0])->MarkedForDownload());
    // Two new replies in one followed thread still give a single MarkedDownload request, carrying
    // this group and account.
    ASSERT_EQ(requests.size(), 1);
    EXPECT_EQ(requests[0].kind, TFilterRequest::MarkedDownload);
    EXPECT_EQ(requests[0].groupId, group->ID());
    EXPECT_EQ(requests[0].serverId, server->ID());
    // The list itself learns the rows at its next load.
    my->Load();
    EXPECT_NE(my->ContainsID(replies[1]), nullptr);
}

TEST_F(ThreadSyncTest, WithoutWatchingRowsAreAddedAndNothingIsMarked)
{
    Settings().SetMTWatched(false);
    const QList<qint64> replies = addRepliesAndSync();
    for (qint64 id : replies)
        EXPECT_EQ(rowsFor(id), 1);
    // With watching off, each reply still gets its row, but nothing is marked and no request is
    // made.
    EXPECT_EQ(group->Messages()->MarkedCount(), 0);
    EXPECT_TRUE(requests.isEmpty());
}

TEST_F(ThreadSyncTest, AThreadWithoutNewRepliesStillAsksForItsDownload)
{
    Settings().SetMTWatched(true);
    SyncMyThreads(*group, [this](const TFilterRequest &r) { requests.append(r); });
    // Two rows are the followed root and its reply, and one request is made even with no new
    // messages.
    EXPECT_EQ(countRows(QStringLiteral("MyThreads")), 2);
    EXPECT_EQ(requests.size(), 1);
}

TEST_F(ThreadSyncTest, RowsOfDeletedMessagesAreSkipped)
{
    Settings().SetMTWatched(false);
    group->Messages()->DeleteMessage(followed[1]);
    TMyThreads fresh;
    // followed[1] is deleted, so a freshly loaded list keeps only the root's entry: a count of 1.
    fresh.Load();
    EXPECT_EQ(fresh.Count(), 1);
    EXPECT_NE(fresh.ContainsID(followed[0]), nullptr);
}

TEST_F(ThreadSyncTest, OnlyThreadRootsAreLookedUp)
{
    Settings().SetMTWatched(false);
    // Follow only the reply of the other thread: its new replies are not pulled in.
    my->AddThread(group->Messages()->FindByID(others[1]), server->ID(), group->ID());
    Header h;
    h.messageId = QStringLiteral("<o.3@example.com>");
    h.references = QStringLiteral("<o.1@example.com> <o.2@example.com>");
    const qint64 reply = addHeader(group, h);
    group->LoadMessages();
    SyncMyThreads(*group, [](const TFilterRequest &) {});
    EXPECT_EQ(rowsFor(reply), 0);
}

TEST_F(ThreadSyncTest, TheGroupOperationRunsThroughTheHook)
{
    Settings().SetMTWatched(true);
    QObject owner;
    InstallFilterHooks(hooks, &owner, nullptr);
    Header h;
    h.messageId = QStringLiteral("<f.3@example.com>");
    h.references = QStringLiteral("<f.1@example.com> <f.2@example.com>");
    const qint64 reply = addHeader(group, h);
    int requestsSeen = 0;
    // Replaces the request hook after InstallFilterHooks, so the test counts the calls.
    hooks.markedDownloadRequest = [&](qint64, qint64 groupId) {
        EXPECT_EQ(groupId, group->ID());
        ++requestsSeen;
    };
    group->SyncGroupThreads();
    // The row is written before SyncGroupThreads returns; the request arrives only once events are
    // processed.
    EXPECT_EQ(rowsFor(reply), 1);
    // Requests travel as events, also from the user-interface thread.
    EXPECT_EQ(requestsSeen, 0);
    QCoreApplication::processEvents();
    EXPECT_EQ(requestsSeen, 1);
}

} // namespace
} // namespace vantor
