// Header downloads from the test news server through the online queue, with
// the filter pass, blocked senders, watched and ignored threads, My Threads
// and the search index all running as they do in the newsreader.
#include "news_peer.h"

#include "filters/filter_pass.h"
#include "filters/filters.h"
#include "model/blocked_senders.h"
#include "model/found_messages.h"
#include "model/my_threads.h"
#include "model/newsgroups.h"
#include "model/online_hooks.h"
#include "model/servers.h"
#include "nntp/get_headers.h"
#include "nntp/online_operations.h"
#include "nntp/online_queue.h"
#include "search/index_threads.h"
#include "search/message_search.h"
#include "store/data_module.h"
#include "store/database.h"
#include "store/settings.h"
#include "test_support.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThread>
#include <QUuid>
#include <gtest/gtest.h>
#include <algorithm>
#include <memory>

namespace vantor {
namespace {

using test::NewsPeer;
using test::PostedArticle;

// The tests run side by side (each in a process of its own), and an article
// posted to a group is new to every test that reads that group: so that the
// counts a test checks are its own, each test has a group to itself.
QString groupOfThisTest()
{
    // Maps each test's name to its own group; a name not listed falls back to kMisc.
    static const QHash<QString, QString> groups = {
        {QStringLiteral("FiltersAndBlockedSendersActOnNewHeaders"), NewsPeer::kFilters},
        {QStringLiteral("LaterRepliesFollowWatchedIgnoredAndFollowedThreads"), NewsPeer::kThreads},
        {QStringLiteral("QuickSearchFindsDownloadedBodiesWithEveryWord"), NewsPeer::kSearch},
    };
    // Called from SetUp, the current test info is the TEST_F being set up, so its name picks the
    // group.
    const QString name = QString::fromUtf8(::testing::UnitTest::GetInstance()->current_test_info()->name());
    return groups.value(name, NewsPeer::kMisc);
}

class FiltersPeerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        peer = NewsPeer::Load();
        // dm stays null on this path; TearDown uses that to skip cleanup, and VANTOR_REQUIRE_PEER
        // in the test body reports the missing peer.
        if (!peer.Problem().isEmpty())
            return; // each test reports the missing peer itself
        root = std::make_unique<test::TempRoot>();
        dm = std::make_unique<TDM>();
        servers = std::make_unique<TServers>();
        // Hooks are set on the servers before any server or group is added.
        servers->SetHooks(&hooks);
        server = servers->Add(peer.host);
        server->SetNNTPPort(peer.port);
        groupName = groupOfThisTest();
        group = server->Newsgroups()->Add(groupName);
        group->SetDoPurge(0);
        // Only what this test posts is new to the account.
        group->SetLastMessage(test::LastArticle(peer, groupName));
        // A short random tag: subjects, filter words and Message-IDs of this run then match none
        // of the older articles in the group.
        tag = QStringLiteral("t") + QUuid::createUuid().toString(QUuid::Id128).left(8);

        // The pieces a session wires together, over this test's accounts.
        myThreads = std::make_unique<TMyThreads>();
        hooks.myThreads = myThreads.get();
        found = std::make_unique<TFoundMessages>();
        hooks.foundMessages = found.get();
        filters = std::make_unique<TFilters>();
        context = std::make_unique<QObject>();
        indexer = std::make_unique<TIndexSelectedThread>();
        TIndexSelectedThread *ix = indexer.get();
        // Each body the operations hand over is offered to the indexer thread. The indexer must
        // outlive operations, which TearDown ensures by resetting operations first.
        operations = std::make_unique<TOnlineOperations>(
            nullptr, [ix](qint64 s, qint64 g, qint64 m, const QString &subject, const QString &body) {
                ix->Offer(s, g, m, subject, body);
            });
        operations->Install(hooks);
        queue = std::make_unique<TOnlineQueue>(servers.get());
        queue->SetOperations(operations.get());
        InstallFilterHooks(hooks, context.get(), filters.get());
        queue->InstallHooks(hooks);
        TOnlineQueue *q = queue.get();
        // When the filter pass asks for a download, the request goes into this fixture's queue for
        // the group given.
        InstallHeadlessFilterHandlers(hooks, *servers, [q](TNewsgroup &g) { q->QueueDownloadRequest(g); });
        // Collects the count reported by each finished header item; the first test expects exactly
        // one such item, with 2 new headers.
        QObject::connect(q, &TOnlineQueue::ItemCompleted, [this](QueueItemKind kind, int count, const QString &) {
            if (kind == QueueItemKind::Headers)
                newCounts << count;
        });
        // The indexer runs on its own thread; the search test waits for it to go idle before
        // searching.
        indexer->start(QThread::LowPriority);
    }
    void TearDown() override
    {
        if (!dm)
            return;
        // Teardown runs in reverse of use: the queue before the servers and operations it holds,
        // and operations before the indexer its callback calls.
        queue.reset();
        servers.reset();
        operations.reset();
        indexer.reset();
        context.reset();
        filters.reset();
        found.reset();
        myThreads.reset();
        // Resets hooks to default-constructed so no stored pointer refers to the objects freed
        // above; dm and root are reset last.
        hooks = TOnlineHooks();
        dm.reset();
        root.reset();
    }

    QByteArray id(const QString &name) const { return "<" + name.toUtf8() + "." + tag.toUtf8() + "@vantor.test>"; }

    void post(const QString &name, const QByteArray &subject, const QString &parent = QString(),
              const QByteArray &from = "Tester <tester@vantor.test>", const QList<QByteArray> &body = {"Body text."})
    {
        PostedArticle a;
        a.group = groupName;
        a.from = from;
        a.subject = subject;
        a.messageId = id(name);
        if (!parent.isEmpty())
            a.references = referencesOf(parent) + (referencesOf(parent).isEmpty() ? "" : " ") + id(parent);
        // Roots are stored too, with empty references, so a reply to them starts its chain from
        // nothing.
        refs.insert(name, a.references);
        a.body = body;
        test::Post(peer, a);
    }
    QByteArray referencesOf(const QString &name) const { return refs.value(name); }

    // The online queue and everything it starts, until all is quiet.
    void runQueue()
    {
        queue->StartTimer();
        // Idle over a few checks: the end of one step queues the next.
        int quiet = 0;
        // One idle check can fall between two steps, because the end of one step queues the next;
        // only three idle checks in a row, within 120 s, count as done.
        ASSERT_TRUE(test::WaitUntil(
            [&] {
                const bool idle = queue->IsEmpty() && operations->Running() == 0 && !group->HeaderDownloadRunning()
                                  && !group->Messages()->MarkedDownloadRunning();
                quiet = idle ? quiet + 1 : 0;
                return quiet >= 3;
            },
            120000))
            << "the online work did not end";
        queue->StopTimer();
    }
    void downloadHeaders()
    {
        // Queues one header download for the group and runs the queue until all follow-up work
        // ends.
        queue->QueueHeaders(*group);
        runQueue();
    }

    // The newsmessages row of a posted article, -1 when there is none.
    qint64 rowOf(const QString &name) const
    {
        // A missing row (-1) means a filter or a blocked sender removed the article, or it was
        // never downloaded.
        Query q(QStringLiteral("newsmessages"),
                QStringLiteral("select ID from newsmessages where GroupID = :G and MessageID = :M"));
        q.Bind(QStringLiteral(":G"), group->ID());
        q.Bind(QStringLiteral(":M"), QString::fromUtf8(id(name)));
        return q.Next() ? q.AsInteger(0) : -1;
    }
    QVariant column(const QString &name, const QString &col) const
    {
        // The column name goes into the statement text, and the row comes from rowOf. An invalid
        // QVariant means no row, which reads as 0 or false in the checks.
        Query q(QStringLiteral("newsmessages"), QStringLiteral("select \"%1\" from newsmessages where ID = :ID").arg(col));
        q.Bind(QStringLiteral(":ID"), rowOf(name));
        return q.Next() ? q.Value(col) : QVariant();
    }
    TNewsMessage *loaded(const QString &name)
    {
        // Reloads first, so messages stored by a download that has just run can be found.
        group->LoadMessages();
        return group->Messages()->FindByID(rowOf(name));
    }

    NewsPeer peer;
    std::unique_ptr<test::TempRoot> root;
    std::unique_ptr<TDM> dm;
    TOnlineHooks hooks;
    std::unique_ptr<TMyThreads> myThreads;
    std::unique_ptr<TFoundMessages> found;
    std::unique_ptr<TFilters> filters;
    std::unique_ptr<QObject> context;
    std::unique_ptr<TIndexSelectedThread> indexer;
    std::unique_ptr<TOnlineOperations> operations;
    std::unique_ptr<TServers> servers;
    std::unique_ptr<TOnlineQueue> queue;
    TServer *server = nullptr;
    TNewsgroup *group = nullptr;
    QString groupName;
    QString tag;
    QHash<QString, QByteArray> refs;
    QList<int> newCounts;
};

TEST_F(FiltersPeerTest, FiltersAndBlockedSendersActOnNewHeaders)
{
    VANTOR_REQUIRE_PEER(peer.Problem());
    // The first filter matches the tag-specific "deepspam" word, and the next line gives it the
    // delete action.
    filters->Add(QStringLiteral("deep"))->SetQueryString(JoinQueryString(QString(), tag + QStringLiteral("-deepspam"), QString()));
    filters->ByName(0)->SetActionDelete(true);
    TFilter *watch = filters->Add(QStringLiteral("watch"));
    watch->SetQueryString(JoinQueryString(QString(), tag + QStringLiteral("-watchme"), QString()));
    watch->SetActionWatch(true);
    watch->SetActionMarkDownload(true);
    // Priorities are reloaded after adding the filters and before any headers arrive.
    filters->ReloadPriority();
    const QByteArray blockedFrom = "Blocked Person <blocked-" + tag.toUtf8() + "@vantor.test>";
    TBlockedSenders().Block(QString::fromUtf8(blockedFrom));

    const QByteArray thread = tag.toUtf8() + " thread one";
    post(QStringLiteral("r1"), thread);
    post(QStringLiteral("r1a"), "Re: " + thread, QStringLiteral("r1"));
    // Only r1b carries the word, yet r1 and r1a are expected gone too: the deletion reaches the
    // whole thread.
    post(QStringLiteral("r1b"), "Re: " + thread + " " + tag.toUtf8() + "-deepspam", QStringLiteral("r1a"));
    post(QStringLiteral("w"), tag.toUtf8() + "-watchme please");
    post(QStringLiteral("b"), "hello from the blocked", QString(), blockedFrom);
    post(QStringLiteral("n"), tag.toUtf8() + " ordinary");
    downloadHeaders();

    // Checks that the deleted thread and the blocked sender's message are not stored at all.
    EXPECT_EQ(rowOf(QStringLiteral("r1")), -1);
    EXPECT_EQ(rowOf(QStringLiteral("r1a")), -1);
    EXPECT_EQ(rowOf(QStringLiteral("r1b")), -1);
    EXPECT_EQ(rowOf(QStringLiteral("b")), -1);
    ASSERT_NE(rowOf(QStringLiteral("n")), -1);
    ASSERT_NE(rowOf(QStringLiteral("w")), -1);
    EXPECT_EQ(column(QStringLiteral("w"), QStringLiteral("Watch")).toInt(), 1);
    EXPECT_EQ(column(QStringLiteral("n"), QStringLiteral("Watch")).toInt(), 0);
    // Marked by the filter; the watched-thread step of the same pass then
    // asks for the group's marked download, which fetched it.
    EXPECT_TRUE(column(QStringLiteral("w"), QStringLiteral("Downloaded")).toBool());
    EXPECT_FALSE(column(QStringLiteral("n"), QStringLiteral("Downloaded")).toBool());
    // Six stored; the deleted thread and the blocked sender's message are not
    // new headers any more: w and n remain.
    EXPECT_EQ(newCounts, QList<int>{2});
}

TEST_F(FiltersPeerTest, LaterRepliesFollowWatchedIgnoredAndFollowedThreads)
{
    VANTOR_REQUIRE_PEER(peer.Problem());
    // Both settings are on before the first download, so the later replies to the followed thread
    // are handled as they arrive.
    Settings().SetMTAutoSync(true);
    Settings().SetMTWatched(true);
    post(QStringLiteral("wt"), tag.toUtf8() + " watched thread");
    post(QStringLiteral("it"), tag.toUtf8() + " ignored thread");
    post(QStringLiteral("mt"), tag.toUtf8() + " my thread");
    downloadHeaders();
    // Guards the dereferences below; if the root is missing, the test stops instead of crashing.
    ASSERT_NE(loaded(QStringLiteral("wt")), nullptr);
    group->Messages()->ApplyToThread(loaded(QStringLiteral("wt")), MessageAction::Watch);
    group->Messages()->ApplyToThread(loaded(QStringLiteral("it")), MessageAction::Ignore);
    {
        // A short-lived TMyThreads adds the thread; the checks below read the MyThreads table, not
        // this object.
        TMyThreads my;
        my.AddThread(loaded(QStringLiteral("mt")), server->ID(), group->ID());
    }

    post(QStringLiteral("wr"), "Re: " + tag.toUtf8() + " watched thread", QStringLiteral("wt"));
    post(QStringLiteral("ir"), "Re: " + tag.toUtf8() + " ignored thread", QStringLiteral("it"));
    post(QStringLiteral("mr1"), "Re: " + tag.toUtf8() + " my thread", QStringLiteral("mt"));
    // mr2 answers mr1, so its references hold both mt's and mr1's IDs; it must join My Threads
    // through the thread it belongs to.
    post(QStringLiteral("mr2"), "Re: Re: " + tag.toUtf8() + " my thread", QStringLiteral("mr1"));
    downloadHeaders();

    // The watched thread's reply is watched and was fetched by the queued download.
    EXPECT_EQ(column(QStringLiteral("wr"), QStringLiteral("Watch")).toInt(), 1);
    EXPECT_TRUE(column(QStringLiteral("wr"), QStringLiteral("Downloaded")).toBool());
    // The ignored thread's reply is not stored, while the thread's root, downloaded earlier,
    // stays.
    EXPECT_EQ(rowOf(QStringLiteral("ir")), -1);
    EXPECT_NE(rowOf(QStringLiteral("it")), -1);
    // Both replies joined My Threads, and the followed thread was fetched.
    for (const QString &name : {QStringLiteral("mr1"), QStringLiteral("mr2")}) {
        Query q(QStringLiteral("MyThreads"), QStringLiteral("select count(*) from MyThreads where MessageID = :M"));
        q.Bind(QStringLiteral(":M"), rowOf(name));
        EXPECT_EQ(q.Scalar(), 1) << name.toStdString();
        EXPECT_TRUE(column(name, QStringLiteral("Downloaded")).toBool()) << name.toStdString();
    }
    EXPECT_TRUE(column(QStringLiteral("mt"), QStringLiteral("Downloaded")).toBool());
}

TEST_F(FiltersPeerTest, QuickSearchFindsDownloadedBodiesWithEveryWord)
{
    VANTOR_REQUIRE_PEER(peer.Problem());
    // The words are prefixed with the tag, so only this run's messages can match them.
    const QByteArray alpha = tag.toUtf8() + "alpha";
    const QByteArray beta = tag.toUtf8() + "beta";
    post(QStringLiteral("s1"), tag.toUtf8() + " search one", QString(), "Tester <tester@vantor.test>",
         {"First line", "the " + alpha + " and " + beta + " words", "> " + tag.toUtf8() + "quoted"});
    post(QStringLiteral("s2"), tag.toUtf8() + " search two", QString(), "Tester <tester@vantor.test>",
         {alpha + " only"});
    downloadHeaders();
    // Bodies are fetched only for marked messages, so both are marked and then the marked download
    // is queued.
    for (const QString &name : {QStringLiteral("s1"), QStringLiteral("s2")})
        group->Messages()->MarkForDownload(loaded(name));
    queue->QueueMarkedDownload(*group);
    runQueue();
    ASSERT_TRUE(column(QStringLiteral("s1"), QStringLiteral("Downloaded")).toBool());
    // Bodies are indexed on the indexer's thread, so searching before it goes idle could miss
    // them.
    ASSERT_TRUE(indexer->WaitUntilIdle(60000));

    auto search = [&](const QString &phrase) {
        QList<qint64> ids = QuickSearch(phrase, servers.get(), found.get()).Messages;
        std::sort(ids.begin(), ids.end());
        return ids;
    };
    QList<qint64> both = {rowOf(QStringLiteral("s1")), rowOf(QStringLiteral("s2"))};
    std::sort(both.begin(), both.end());
    // Both words are required: only s1 contains alpha and beta, so only s1 is found.
    EXPECT_EQ(search(QString::fromUtf8(alpha + " " + beta)), QList<qint64>{rowOf(QStringLiteral("s1"))});
    EXPECT_EQ(search(QString::fromUtf8(alpha)), both);
    EXPECT_EQ(search(tag + QStringLiteral(" search")), both); // subjects are indexed too
    EXPECT_FALSE(QuickSearch(tag + QStringLiteral("quoted")).AnyHits); // quoted lines are not
    // Every search made through the lambda hit only s1 and s2, so found holds those two.
    EXPECT_EQ(found->Count(), 2);
}

} // namespace
} // namespace vantor
