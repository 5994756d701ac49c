/*
 * Exercises TOnlineQueue over a real temporary store and three real groups. The header, stop and
 * marked-download hooks are lambdas that only record what was asked, so each test drives
 * completions by hand through HandleQueueItemComplete. The tests cover adding and removing items,
 * one running item per kind, dropping items of deleted groups, marking a group read before its
 * header download, marked items with nothing to fetch, failing starts, found-message updates, the
 * new-headers notice, the automatic timer, and stopping everything. Message rows go straight into
 * newsmessages through SQL, which sets their unread and marked state.
 */
#include "nntp/online_queue.h"

#include "base/log.h"

#include "model/found_messages.h"
#include "model/newsgroups.h"
#include "model/online_hooks.h"
#include "model/servers.h"
#include "model/sync.h"
#include "store/data_module.h"
#include "store/database.h"
#include "store/settings.h"
#include "test_support.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <gtest/gtest.h>
#include <memory>

namespace vantor {
namespace {

// The queue over a real store and real groups; the online operations are
// replaced by recording hooks so that each transition can be driven by hand.
class OnlineQueueTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        root = std::make_unique<test::TempRoot>();
        dm = std::make_unique<TDM>();
        servers = std::make_unique<TServers>();
        servers->SetHooks(&hooks);
        // Three groups under one account are enough to show waiting, running and dropped items
        // side by side.
        TServer *server = servers->Add(QStringLiteral("news.example.com"));
        for (const char *name : {"alt.one", "alt.two", "alt.three"}) {
            TNewsgroup *g = server->Newsgroups()->Add(QString::fromLatin1(name));
            g->SetDoPurge(0);
            groups << g;
        }
        // Records the start and the group's unread count at that moment. The mark-read test
        // compares that count.
        hooks.startHeaderDownload = [this](TNewsgroup &g, std::unique_ptr<TServer>) {
            started << QStringLiteral("headers:") + g.GroupName();
            unreadAtStart << g.UnreadCount();
        };
        hooks.stopHeaderDownload = [this](TNewsgroup &g) {
            started << QStringLiteral("stop:") + g.GroupName();
            // Clears the group's header download the way a real stop would, so the group stops
            // reporting it as running.
            g.ClearHeaderDownload();
        };
        hooks.startMarkedDownload = [this](TNewsMessages &list, QList<TNewsMessage *> work,
                                           std::unique_ptr<TServer>) {
            started << QStringLiteral("marked:") + list.Group()->GroupName();
            // The work list is kept and its messages are deleted in TearDown.
            pendingWork = work;
        };
        queue = std::make_unique<TOnlineQueue>(servers.get());
        queue->InstallHooks(hooks);
        // Each Changed signal appends its argument, so tests can check the number and order of
        // notifications.
        QObject::connect(queue.get(), &TOnlineQueue::Changed, [this](int c) { changes << c; });
        QObject::connect(queue.get(), &TOnlineQueue::NewHeadersNotice,
                         [this](const QString &text, int, const QString &) { notices << text; });
    }
    void TearDown() override
    {
        // The queue is destroyed before the kept work and the servers it was built over.
        queue.reset();
        qDeleteAll(pendingWork);
        servers.reset();
        dm.reset();
        root.reset();
    }

    qint64 addMessage(TNewsgroup *g, bool read = false)
    {
        Query q(QStringLiteral("newsmessages"),
                QStringLiteral("insert into newsmessages(GroupID, ServerID, MessageID, Subject, Date, \"From\", Read, "
                               "Downloaded, Watch) values(:G, :N, :M, 'subject', 'Mon, 01 Jan 2024 10:00:00 +0000', "
                               "'a@b', :R, 0, 0)"));
        q.Bind(QStringLiteral(":G"), g->ID());
        // number gives each row its own article number and message ID: the first call binds 1 and
        // "<1@x>", the second 2 and "<2@x>".
        q.Bind(QStringLiteral(":N"), ++number);
        q.Bind(QStringLiteral(":M"), QStringLiteral("<%1@x>").arg(number));
        q.Bind(QStringLiteral(":R"), read);
        q.Exec();
        // Returns the new row's ID, which tests use to find or mark that message.
        return q.LastInsertId();
    }
    // Collects titles only of items flagged Running, in queue order.
    QStringList runningTitles() const
    {
        QStringList out;
        for (int i = 0; i < queue->Count(); ++i) {
            if (queue->Items(i)->Running)
                out << queue->Items(i)->Title;
        }
        return out;
    }

    std::unique_ptr<test::TempRoot> root;
    std::unique_ptr<TDM> dm;
    TOnlineHooks hooks;
    std::unique_ptr<TServers> servers;
    std::unique_ptr<TOnlineQueue> queue;
    QList<TNewsgroup *> groups;
    QStringList started;
    QList<int> unreadAtStart;
    QList<int> changes;
    QStringList notices;
    QList<TNewsMessage *> pendingWork;
    int number = 0;
};

TEST_F(OnlineQueueTest, AddRemoveAndClearNotify)
{
    TQueueItem *a = queue->Add(QStringLiteral("a"), QStringLiteral("hint a"), QueueItemKind::Headers, groups[0]);
    queue->Add(QStringLiteral("b"), QStringLiteral("hint b"), QueueItemKind::Marked, groups[0]);
    EXPECT_EQ(a->Hint, QStringLiteral("hint a"));
    EXPECT_FALSE(a->Running);
    queue->Remove(a);
    EXPECT_EQ(queue->Count(), 1);
    queue->Clear();
    EXPECT_TRUE(queue->IsEmpty());
    // One notification per call: two adds, one remove and one clear, with the values shown.
    EXPECT_EQ(changes, (QList<int>{0, 0, 1, 2}));
}

TEST_F(OnlineQueueTest, OneItemOfEachKindRunsAtATime)
{
    Settings().SetMarkReadOnDownload(false);
    queue->QueueAllHeaders();
    // QueueAllHeaders adds alt.one, alt.two and alt.three. This call adds a second alt.one item,
    // giving four header items.
    queue->QueueHeaders(*groups[0]); // never merged with the item already there
    ASSERT_EQ(queue->CountOf(QueueItemKind::Headers), 4);
    EXPECT_EQ(queue->Items(0)->Title, QStringLiteral("Get Headers for alt.one"));
    EXPECT_EQ(queue->Items(0)->Hint, QStringLiteral("Download new headers for the group alt.one"));

    addMessage(groups[1]);
    groups[1]->LoadMessages();
    // Marking one message in alt.two gives QueueAllMarkedDownloads exactly one marked item, at
    // index 4 after the four header items.
    groups[1]->Messages()->MarkForDownload(groups[1]->Messages()->Items(0));
    queue->QueueAllMarkedDownloads();
    ASSERT_EQ(queue->CountOf(QueueItemKind::Marked), 1);
    EXPECT_EQ(queue->Items(4)->Title, QStringLiteral("Download messages for alt.two"));
    changes.clear();

    // One RunNext starts the first waiting item of each kind: the alt.one headers and the alt.two
    // marked download.
    queue->RunNext();
    EXPECT_EQ(started, (QStringList{QStringLiteral("headers:alt.one"), QStringLiteral("marked:alt.two")}));
    EXPECT_EQ(changes, (QList<int>{3, 3}));
    // While one item of each kind is running, a second RunNext starts nothing.
    queue->RunNext();
    EXPECT_EQ(started.size(), 2);
    EXPECT_EQ(queue->RunningCountOf(QueueItemKind::Headers), 1);

    // Completion of a header item lets the next one start.
    queue->HandleQueueItemComplete(QueueItemKind::Headers, 0, QStringLiteral("alt.one"));
    // The completed alt.one item is removed, leaving the duplicate alt.one, alt.two and alt.three.
    // The next RunNext starts alt.two, which shows the duplicate was taken out with the item that
    // completed.
    EXPECT_EQ(queue->CountOf(QueueItemKind::Headers), 3);
    queue->RunNext();
    EXPECT_EQ(started.last(), QStringLiteral("headers:alt.two"));
    EXPECT_EQ(runningTitles(),
              (QStringList{QStringLiteral("Get Headers for alt.two"), QStringLiteral("Download messages for alt.two")}));

    // A completion with nothing running of its kind removes nothing.
    queue->Clear();
    queue->HandleQueueItemComplete(QueueItemKind::Headers, 0, QStringLiteral("alt.two"));
    EXPECT_TRUE(queue->IsEmpty());
}

TEST_F(OnlineQueueTest, AWaitingItemOfADeletedGroupIsDroppedNotStarted)
{
    Settings().SetMarkReadOnDownload(false);
    queue->QueueHeaders(*groups[0]);
    queue->QueueHeaders(*groups[1]);
    queue->QueueHeaders(*groups[2]);
    queue->RunNext();
    ASSERT_EQ(started, QStringList{QStringLiteral("headers:alt.one")});
    // Deletes alt.two while its item is still waiting. Its pointer is also taken out of groups,
    // since it no longer names a live group.
    ASSERT_TRUE(servers->Items(0)->Newsgroups()->Delete(QStringLiteral("alt.two")));
    groups.removeAt(1);
    queue->HandleQueueItemComplete(QueueItemKind::Headers, 0, QStringLiteral("alt.one"));
    queue->RunNext();
    // The item of the deleted group never starts.
    EXPECT_EQ(started, (QStringList{QStringLiteral("headers:alt.one"), QStringLiteral("headers:alt.three")}));
    // Only the alt.three item remains, and it is running.
    EXPECT_EQ(queue->Count(), 1);
}

TEST_F(OnlineQueueTest, HeaderItemsMarkTheGroupReadFirstWhenAsked)
{
    addMessage(groups[0]);
    addMessage(groups[0]);
    // Trace: two unread rows exist. Pass one (markRead) adds a third, and all three are marked
    // read before the start, so 0 are unread. Pass two adds one more unread row beside the three
    // read ones, so 1.
    for (bool markRead : {true, false}) {
        Settings().SetMarkReadOnDownload(markRead);
        addMessage(groups[0]);
        // Recounts the group so the unread count includes the row just inserted through SQL.
        groups[0]->ResetCounts();
        queue->QueueHeaders(*groups[0]);
        queue->RunNext();
        ASSERT_FALSE(unreadAtStart.isEmpty());
        EXPECT_EQ(unreadAtStart.last(), markRead ? 0 : 1) << markRead;
        // Completing the item clears the running header slot, so the next pass's RunNext can start
        // again.
        queue->HandleQueueItemComplete(QueueItemKind::Headers, 0, QString());
    }
}

TEST_F(OnlineQueueTest, AMarkedItemWithoutMarksCompletesAtOnce)
{
    queue->QueueMarkedDownload(*groups[0]);
    queue->QueueDownloadRequest(*groups[2]);
    EXPECT_EQ(queue->Items(1)->Hint, QStringLiteral("Download marked messages for group alt.three"));
    queue->RunNext();
    // Right after RunNext the empty alt.one item is still counted, because its completion only
    // takes effect once the event loop runs.
    EXPECT_EQ(queue->Count(), 2); // its completion is handled as an event
    QCoreApplication::processEvents();
    ASSERT_EQ(queue->Count(), 1);
    EXPECT_EQ(queue->Items(0)->Newsgroup, groups[2]);
    EXPECT_FALSE(queue->Items(0)->Running);
    // The alt.three request has no marked messages either, so it also completes without calling
    // the marked-download hook.
    queue->RunNext();
    QCoreApplication::processEvents();
    EXPECT_TRUE(queue->IsEmpty());
    EXPECT_TRUE(started.isEmpty()); // nothing needed the server
}

// An item whose start fails (the store cannot be read, say) ends as failed
// with its reason in the error log; it never stays running, so the next item
// of its kind starts.
TEST_F(OnlineQueueTest, AnItemWhoseStartFailsEndsAndTheQueueGoesOn)
{
    while (TakePendingError()) {
    }
    // Only alt.one fails. The marked hook below always fails, so one RunNext ends both running
    // items.
    hooks.startHeaderDownload = [this](TNewsgroup &g, std::unique_ptr<TServer>) {
        if (g.GroupName() == QStringLiteral("alt.one"))
            throw StoreError(QStringLiteral("disk I/O error"));
        started << QStringLiteral("headers:") + g.GroupName();
    };
    hooks.startMarkedDownload = [](TNewsMessages &, QList<TNewsMessage *>, std::unique_ptr<TServer>) {
        throw StoreError(QStringLiteral("table locked"));
    };
    const qint64 marked = addMessage(groups[2]);
    groups[2]->LoadMessages();
    // Marks one alt.three message, so the marked item has work to hand to the failing hook.
    groups[2]->Messages()->MarkForDownload(groups[2]->Messages()->FindByID(marked));
    queue->QueueHeaders(*groups[0]);
    queue->QueueHeaders(*groups[1]);
    queue->QueueMarkedDownload(*groups[2]);
    QList<QueueItemKind> ended;
    QObject::connect(queue.get(), &TOnlineQueue::ItemCompleted,
                     [&ended](QueueItemKind kind, int, const QString &) { ended << kind; });
    queue->RunNext();
    QCoreApplication::processEvents();
    // One ItemCompleted per failed start, delivered once events have been processed.
    EXPECT_EQ(ended.size(), 2);
    EXPECT_FALSE(groups[0]->HeaderDownloadRunning());
    EXPECT_FALSE(groups[2]->Messages()->MarkedDownloadRunning());
    // On failure the marks are cleared, not left pending.
    EXPECT_EQ(groups[2]->Messages()->MarkedCount(), 0);
    EXPECT_FALSE(groups[2]->Messages()->FindByID(marked)->MarkedForDownload());
    QStringList errors;
    while (std::optional<QString> e = TakePendingError())
        errors << *e;
    // The reasons arrive in start order: the header item first, then the marked item.
    EXPECT_EQ(errors, (QStringList{QStringLiteral("disk I/O error"), QStringLiteral("table locked")}));
    // Only alt.two is left, still waiting. The next RunNext starts it because nothing of its kind
    // is running.
    ASSERT_EQ(queue->Count(), 1);
    EXPECT_EQ(queue->Items(0)->Newsgroup, groups[1]);
    queue->RunNext();
    EXPECT_EQ(started, QStringList{QStringLiteral("headers:alt.two")});
    EXPECT_EQ(runningTitles(), QStringList{QStringLiteral("Get Headers for alt.two")});
}

TEST_F(OnlineQueueTest, AFinishedMarkedDownloadUpdatesFoundMessages)
{
    const qint64 id = addMessage(groups[0]);
    TFoundMessages found;
    hooks.foundMessages = &found;
    // The message is both in the found list and in Sync, so one completion can be checked against
    // both.
    found.Add(groups[0]->ID(), id);
    Sync().Add(QString::number(id));
    queue->QueueMarkedDownload(*groups[0]);
    // Set by hand because HandleQueueItemComplete works on a running item, and no RunNext was
    // done.
    queue->Items(0)->Running = true;
    queue->HandleQueueItemComplete(QueueItemKind::Marked, 0, groups[0]->DisplayName());
    // The hook is cleared before found goes out of scope at the end of the test.
    hooks.foundMessages = nullptr;
    ASSERT_EQ(found.Count(), 1);
    EXPECT_TRUE(found.Items(0)->Downloaded());
    EXPECT_EQ(Sync().Count(), 0);
    EXPECT_TRUE(queue->IsEmpty());
}

TEST_F(OnlineQueueTest, NewHeadersAreAnnouncedOnlyWhenThereAreSome)
{
    struct Case {
        int count;
        bool popup;
        QString expected;
    };
    // A notice appears only when the count is above zero and popups are on. The text uses the
    // count and the group name.
    const Case cases[] = {
        {3, true, QStringLiteral("3 new headers for alt.one")},
        {0, true, QString()},
        {5, false, QString()},
    };
    for (const Case &c : cases) {
        notices.clear();
        Settings().SetShowPopup(c.popup);
        queue->HandleQueueItemComplete(QueueItemKind::Headers, c.count, QStringLiteral("alt.one"));
        EXPECT_EQ(notices, c.expected.isEmpty() ? QStringList() : QStringList{c.expected}) << c.count;
    }
}

TEST_F(OnlineQueueTest, TheTimerQueuesAutomaticDownloadsWhenDue)
{
    Settings().SetAutoHeaders(true);
    Settings().SetAutoHeadersDelay(10);
    Settings().SetMarkReadOnDownload(false);
    // With a ten-minute delay, nine minutes since the last automatic run is not yet due, so the
    // tick queues nothing.
    queue->SetLastAutoHeaders(QDateTime::currentDateTime().addSecs(-9 * 60));
    queue->Tick();
    EXPECT_TRUE(queue->IsEmpty());
    queue->SetLastAutoHeaders(QDateTime::currentDateTime().addSecs(-10 * 60));
    // At exactly ten minutes the tick queues all three groups and runs the queue, starting
    // alt.one.
    queue->Tick();
    EXPECT_EQ(queue->CountOf(QueueItemKind::Headers), 3);
    EXPECT_EQ(started, QStringList{QStringLiteral("headers:alt.one")}); // the same tick runs the queue
    // The tick just ran, so another at once adds nothing.
    queue->Tick();
    EXPECT_EQ(queue->CountOf(QueueItemKind::Headers), 3);
    // Ten minutes on, the groups come again, beside the items still waiting.
    queue->SetLastAutoHeaders(QDateTime::currentDateTime().addSecs(-601));
    queue->Tick();
    EXPECT_EQ(queue->CountOf(QueueItemKind::Headers), 6);

    Settings().SetAutoHeaders(false);
    queue->Clear();
    // Even an hour past due, nothing is queued once automatic headers are off.
    queue->SetLastAutoHeaders(QDateTime::currentDateTime().addSecs(-3600));
    queue->Tick();
    EXPECT_TRUE(queue->IsEmpty());
}

TEST_F(OnlineQueueTest, TheSecondTickOffersARebuildOfNewIndexTables)
{
    ASSERT_TRUE(dm->IndexTablesCreated); // a new home folder made them
    int offers = 0;
    int firstTicks = 0;
    QObject::connect(queue.get(), &TOnlineQueue::RebuildOffer, [&] { ++offers; });
    QObject::connect(queue.get(), &TOnlineQueue::FirstTick, [&] { ++firstTicks; });
    // The first tick emits FirstTick but makes no offer. The second emits the rebuild offer, and
    // later ticks repeat neither.
    queue->Tick();
    EXPECT_EQ(offers, 0);
    queue->Tick();
    queue->Tick();
    EXPECT_EQ(offers, 1);
    EXPECT_EQ(firstTicks, 1);
    // The flag is cleared after the offer, which is why the third tick offers nothing more.
    EXPECT_FALSE(dm->IndexTablesCreated);
}

TEST_F(OnlineQueueTest, StopOnlineOperationsEmptiesTheQueueAndStopsTheWork)
{
    Settings().SetMarkReadOnDownload(false);
    queue->QueueHeaders(*groups[1]);
    queue->QueueHeaders(*groups[2]);
    queue->RunNext();
    ASSERT_TRUE(groups[1]->HeaderDownloadRunning());
    // alt.two is running and alt.three is waiting. Stopping empties the queue but calls the stop
    // hook only for the running group.
    queue->StopOnlineOperations();
    EXPECT_TRUE(queue->IsEmpty());
    EXPECT_TRUE(started.contains(QStringLiteral("stop:alt.two")));
    EXPECT_FALSE(started.contains(QStringLiteral("stop:alt.three")));
    queue->RunNext();
    // After the stop, RunNext finds nothing to start, so only the first header start was ever
    // recorded.
    EXPECT_EQ(started.filter(QStringLiteral("headers:")).size(), 1); // nothing further starts
}

TEST_F(OnlineQueueTest, TheTimerRunsTheQueue)
{
    Settings().SetMarkReadOnDownload(false);
    queue->QueueHeaders(*groups[0]);
    queue->StartTimer();
    EXPECT_TRUE(queue->TimerActive());
    // Waits up to five seconds in steps of up to 50 ms for a timer tick to start the waiting item.
    QDeadlineTimer deadline(5000);
    while (started.isEmpty() && !deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    }
    queue->StopTimer();
    EXPECT_EQ(started, QStringList{QStringLiteral("headers:alt.one")});
    EXPECT_GE(queue->Ticks(), 1);
}

} // namespace
} // namespace vantor
