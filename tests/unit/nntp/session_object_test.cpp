/*
 * Tests a whole news session built the way the programs build it, against the fixture's scripted
 * server or a fake server on loopback. The tests cover queued header, marked-article and
 * group-list downloads, stopping them, finishing up, two sessions side by side, filter passes,
 * dropped connections and store errors. SessionTest adjusts settings in SetUp, and the tests give
 * the script its replies before startSession or startSessionOnLoopback builds the session and
 * connects the fixture's listeners. The tests then share the session, account, group and finished
 * members with the fixture's progress and headerCounts. Most checks compare the group's
 * LastMessage with the highest DownloadMessageID stored for it.
 */
#include "online_fixture.h"

#include "app/session.h"
#include "base/filter_lock.h"
#include "base/log.h"
#include "base/paths.h"
#include "fake_news_server.h"
#include "filters/filters.h"
#include "model/news_message.h"
#include "nntp/online_operations.h"
#include "nntp/online_queue.h"
#include "store/database.h"
#include "store/settings.h"
#include "store_faults.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QSignalSpy>

namespace vantor::test {
namespace {

// Builds one tab-separated overview line in the XOVER field order: number, subject, poster, date,
// message-id, empty references, bytes and lines. For example, overviewLine(7) gives "7\tSubject
// 7\t…\t<7@example>\t\t1000\t10", and isRead looks messages up by that "Subject N" text.
QByteArray overviewLine(qint64 number)
{
    return QByteArray::number(number) + "\tSubject " + QByteArray::number(number) +
           "\tPoster <p@example.com>\tMon, 01 Jan 2024 10:00:00 +0000\t<" + QByteArray::number(number) +
           "@example>\t\t1000\t10";
}

// The session made over the fixture's account, the way the programs make it.
class SessionTest : public OnlineTest {
protected:
    void SetUp() override
    {
        OnlineTest::SetUp();
        // These run before startSession, and no test here relies on marking read while
        // downloading, so read state in the filter tests comes from the filters alone.
        Settings().SetMarkReadOnDownload(false);
        Settings().SetDownloadHeaderCount(-1);
        server->SetNNTPTimeout(30);
        addGroup(QStringLiteral("alt.test"))->SetDoPurge(0);
    }
    void TearDown() override
    {
        // The session goes first, so it is destroyed while the fixture whose listeners it reports
        // to still exists.
        session.reset();
        OnlineTest::TearDown();
    }
    void startSession()
    {
        session = std::make_unique<TSession>();
        // Connects the fixture's progress and header-count collectors to this session's events
        // only.
        listenTo(session->Events());
        group = session->Servers().Find(QStringLiteral("news.example"))->Newsgroups()->Find(QStringLiteral("alt.test"));
        // An ASSERT in a void helper only leaves the helper, so the calling test goes on after a
        // failure here.
        ASSERT_NE(group, nullptr);
    }
    qint64 highestStored() const
    {
        // coalesce yields -1 when the group has no rows, so an empty group still gives a number to
        // compare with LastMessage.
        Query q(QStringLiteral("newsmessages"),
                QStringLiteral("select coalesce(max(DownloadMessageID), -1) from newsmessages where GroupID = :G"));
        q.Bind(QStringLiteral(":G"), group->ID());
        return q.Scalar();
    }

    // The session's account on loopback, for a fake server beneath the
    // real transport.
    void startSessionOnLoopback(int port)
    {
        // With no script, the session's connections go through the real transport to the port
        // given.
        UseScript(nullptr);
        // The account is set up through this temporary object; account and group below point into
        // the session's own server list, not at local.
        TServer local(QStringLiteral("127.0.0.1"), true);
        local.SetNNTPPort(port);
        local.SetNNTPTimeout(30);
        local.Newsgroups()->Add(QStringLiteral("alt.test"))->SetDoPurge(0);
        session = std::make_unique<TSession>();
        listenTo(session->Events());
        account = session->Servers().Find(QStringLiteral("127.0.0.1"));
        ASSERT_NE(account, nullptr);
        group = account->Newsgroups()->Find(QStringLiteral("alt.test"));
        ASSERT_NE(group, nullptr);
    }
    void watchFinished()
    {
        // Records the count argument of each OperationFinished. The session is the context object,
        // so the connection ends with the session.
        QObject::connect(session.get(), &TSession::OperationFinished, session.get(),
                         [this](QueueItemKind, int n, const QString &) { finished << n; });
    }
    TFilter *addFilter(const QString &name, const QString &subject)
    {
        TFilter *f = session->Filters().Add(name);
        f->SetQueryString(JoinQueryString(QString(), subject, QString()));
        // Priority is the count after Add, so the first filter gets 1 and each later one comes
        // after it; callers then run ReloadPriority.
        f->SetPriority(session->Filters().Count());
        return f;
    }
    bool isRead(qint64 number) const
    {
        // Linear search by subject; a missing message records a test failure and reads as unread.
        for (const TNewsMessage *m : group->Messages()->Messages()) {
            if (m->Subject() == QStringLiteral("Subject %1").arg(number))
                return m->Read();
        }
        ADD_FAILURE() << "no message " << number;
        return false;
    }

    std::unique_ptr<TSession> session;
    TServer *account = nullptr;
    TNewsgroup *group = nullptr;
    // Counts from OperationFinished in arrival order, filled only after watchFinished.
    QList<int> finished;
};

// The main thread reads the group's list and counts while the download
// stores rows: the group's LastMessage only moves with the download's result,
// never ahead of what is stored.
TEST_F(SessionTest, TheMainThreadReadsTheGroupWhileHeadersArrive)
{
    // Enough articles that storing them spans several polling rounds, so the checks below run
    // while rows are still arriving.
    constexpr int kArticles = 3000;
    opening(*script, "alt.test", "211 3000 1 3000 alt.test");
    script->expectClient("XOVER 1-3000").serverSays("224 ok");
    QByteArray lines;
    for (int n = 1; n <= kArticles; ++n)
        lines += overviewLine(n) + "\r\n";
    script->serverSaysRaw(lines + ".\r\n");
    startSession();
    watchFinished();
    session->Queue().QueueHeaders(*group);
    session->Queue().StartTimer();
    int rounds = 0;
    const bool done = WaitUntil(
        [&] {
            // Each round reloads the messages and recounts them from the main thread while the
            // worker writes.
            group->LoadMessages();
            const int unread = group->UnreadCount();
            group->ResetCounts();
            EXPECT_GE(unread, 0);
            // LastMessage may trail the stored rows but must never pass them.
            EXPECT_LE(group->LastMessage(), highestStored());
            ++rounds;
            return !finished.isEmpty();
        },
        30000);
    ASSERT_TRUE(done);
    // More than one round shows that the checks ran mid-download, not only after it.
    EXPECT_GT(rounds, 1);
    EXPECT_EQ(finished, QList<int>{kArticles});
    EXPECT_EQ(group->LastMessage(), kArticles);
    EXPECT_EQ(group->Messages()->Count(), kArticles);
    EXPECT_EQ(rowIds(group->ID()).size(), kArticles);
}

// Stopping returns at once; the end arrives as a signal, with the rows
// stored so far kept.
TEST_F(SessionTest, AStoppedHeaderDownloadEndsBySignalAndKeepsItsRows)
{
    opening(*script, "alt.test", "211 9 1 9 alt.test");
    // Two overview lines and no terminating dot: the client keeps waiting for more.
    script->expectClient("XOVER 1-9").serverSays("224 ok").serverSays(overviewLine(1)).serverSays(overviewLine(2));
    script->stayQuiet();
    startSession();
    session->Queue().QueueHeaders(*group);
    session->Queue().StartTimer();
    // Stopped once the client has read both lines and waits for more.
    ASSERT_TRUE(WaitUntil([this] { return !progress.isEmpty() && script->remaining() == 0; }));
    QSignalSpy stopped(session.get(), &TSession::OnlineStopped);
    QElapsedTimer timer;
    timer.start();
    session->StopOnlineOperations();
    // The stop must not wait for the blocked read; completion is reported later through
    // OnlineStopped.
    EXPECT_LT(timer.elapsed(), 1000);
    // The queue is emptied within the stop call itself.
    EXPECT_TRUE(session->Queue().IsEmpty());
    ASSERT_TRUE(stopped.wait(5000));
    EXPECT_FALSE(group->HeaderDownloadRunning());
    EXPECT_EQ(rowIds(group->ID()).size(), 2);
    // The two rows read before the stop stay, and LastMessage matches them.
    EXPECT_EQ(group->LastMessage(), 2);
}

TEST_F(SessionTest, AStoppedMarkedDownloadEndsBySignal)
{
    // The first phase only loads headers 1 and 2, so there are messages to mark.
    opening(*script, "alt.test", "211 9 1 9 alt.test");
    script->expectClient("XOVER 1-2").serverSays("224 ok").serverSays(overviewLine(1)).serverSays(overviewLine(2));
    script->serverSays(".");
    startSession();
    session->Queue().QueueHeaders(*group);
    ASSERT_TRUE(session->RunUntilIdle(10000));
    ASSERT_EQ(group->Messages()->Count(), 2);

    // A fresh script serves the new connection that the marked download opens.
    script = std::make_shared<Script>();
    UseScript(script);
    opening(*script, "alt.test", "211 9 1 9 alt.test");
    // Article 1 starts to arrive and then the server goes quiet, leaving the download mid-article.
    script->expectClient("ARTICLE 1").serverSays("220 1 <1@example>").serverSays("Subject: x");
    script->stayQuiet();
    group->Messages()->MarkForDownload(group->Messages()->Items(0));
    group->Messages()->MarkForDownload(group->Messages()->Items(1));
    session->Queue().QueueMarkedDownload(*group);
    session->Queue().StartTimer();
    // Waits until the marked download runs and the fixture has seen a header count, so the stop
    // comes mid-transfer.
    ASSERT_TRUE(WaitUntil([this] { return group->Messages()->MarkedDownloadRunning() && !headerCounts.isEmpty(); }));
    QSignalSpy stopped(session.get(), &TSession::OnlineStopped);
    QElapsedTimer timer;
    timer.start();
    session->StopOnlineOperations();
    EXPECT_LT(timer.elapsed(), 1000);
    ASSERT_TRUE(stopped.wait(5000));
    EXPECT_FALSE(group->Messages()->MarkedDownloadRunning());
    for (const TNewsMessage *m : group->Messages()->Messages())
        EXPECT_FALSE(m->Downloaded());
    // The stop ends the run before the second marked article is asked for.
    EXPECT_FALSE(script->sent().contains("ARTICLE 2"));
}

TEST_F(SessionTest, AStoppedGroupListDownloadEndsBySignal)
{
    script->serverSays("200 hi").expectClient("MODE READER").serverSays("200 ok").expectClient("LIST");
    // One list line then silence, so the list download stays open.
    script->serverSays("215 list").serverSays("a.b 1 1 y").stayQuiet();
    startSession();
    TServer *account = session->Servers().Find(QStringLiteral("news.example"));
    account->StartGroupListDownload(false);
    ASSERT_TRUE(account->GroupListDownloadRunning());
    QSignalSpy stopped(session.get(), &TSession::OnlineStopped);
    session->StopOnlineOperations();
    ASSERT_TRUE(stopped.wait(5000));
    EXPECT_FALSE(account->GroupListDownloadRunning());
    // A list cut short by the stop is not kept, not even its single received line.
    EXPECT_TRUE(account->GetGroupList().isEmpty());
}

// The start-up and finish-up of the core log their steps in order, and a
// finish-up while a download hangs ends within its deadline.
TEST_F(SessionTest, StartUpAndFinishUpInOrderWithinTheDeadline)
{
    // DEBUG is set before the log file opens, so the steps checked below are written.
    SetCommandLineParameters({QStringLiteral("DEBUG")});
    OpenLogFile();
    // Silence after MODE READER leaves the header download hanging.
    script->serverSays("200 hi").expectClient("MODE READER").stayQuiet();
    startSession();
    session->Queue().QueueHeaders(*group);
    // RunNext starts the item at once instead of waiting for the queue timer.
    session->Queue().RunNext();
    ASSERT_TRUE(group->HeaderDownloadRunning());
    QElapsedTimer timer;
    timer.start();
    session->FinishUp(5000);
    // FinishUp gets 5000 ms; the extra second allows for its own work after the deadline.
    EXPECT_LT(timer.elapsed(), 6000);
    EXPECT_TRUE(session->Finished());
    CloseLogFile();
    SetCommandLineParameters({});

    QFile file(CreateHomeDir() + QStringLiteral("vantor.log"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString log = QString::fromUtf8(file.readAll());
    const QStringList steps = {QStringLiteral("Vantor start-up sequence starting"),
                               QStringLiteral("Vantor start-up sequence ending"),
                               QStringLiteral("Vantor finish-up sequence starting"),
                               QStringLiteral("Stopping online operations"),
                               QStringLiteral("Stopping indexing thread"),
                               QStringLiteral("Destroying messages, folders and servers"),
                               QStringLiteral("Vantor finish-up sequence ending")};
    // at moves past each step found, so a later step only matches after the earlier one; a missing
    // step fails and leaves at unchanged.
    qsizetype at = 0;
    for (const QString &step : steps) {
        const qsizetype found = log.indexOf(step, at);
        EXPECT_GE(found, 0) << step.toStdString() << "\n" << log.toStdString();
        if (found >= 0)
            at = found + step.size();
    }
}

// Two sessions in one process each keep their own hooks, events, queue and
// workers: a download in one reaches nothing of the other.
TEST_F(SessionTest, TwoSessionsDoNotSeeEachOthersWork)
{
    opening(*script, "alt.test", "211 2 1 2 alt.test");
    script->expectClient("XOVER 1-2").serverSays("224 ok").serverSays(overviewLine(1)).serverSays(overviewLine(2));
    script->serverSays(".");
    startSession();
    // A second session on the stack, over the same account and group in the store.
    TSession other;
    TNewsgroup *otherGroup =
        other.Servers().Find(QStringLiteral("news.example"))->Newsgroups()->Find(QStringLiteral("alt.test"));
    ASSERT_NE(otherGroup, nullptr);
    // Each session has its own group object even for the same newsgroup.
    ASSERT_NE(otherGroup, group);
    QSignalSpy finished(session.get(), &TSession::OperationFinished);
    QSignalSpy otherFinished(&other, &TSession::OperationFinished);
    QSignalSpy otherProgress(&other, &TSession::Progress);
    QSignalSpy otherStatus(&other, &TSession::StatusText);
    QSignalSpy otherChanged(&other, &TSession::GroupChanged);
    QSignalSpy otherQueue(&other, &TSession::QueueChanged);
    QSignalSpy otherHeaderCount(&other.Events(), &TOnlineEvents::HeaderCount);

    session->Queue().QueueHeaders(*group);
    ASSERT_TRUE(session->RunUntilIdle(10000));
    ASSERT_EQ(finished.count(), 1);
    // The second signal argument is the count; 2 for the two articles served.
    EXPECT_EQ(finished.at(0).at(1).toInt(), 2);
    EXPECT_EQ(group->Messages()->Count(), 2);
    // What this session's workers posted reached its own events.
    EXPECT_EQ(headerCounts.size(), 1);
    for (const QSignalSpy *spy : {&otherFinished, &otherProgress, &otherStatus, &otherChanged, &otherQueue,
                                  &otherHeaderCount})
        EXPECT_EQ(spy->count(), 0);
    EXPECT_FALSE(otherGroup->HeaderDownloadRunning());
    EXPECT_FALSE(otherGroup->Messages()->IsLoaded());
    EXPECT_TRUE(other.Queue().IsEmpty());
    EXPECT_EQ(other.Operations().Running(), 0);
    // Finishing the other session must not finish or disturb the first.
    other.FinishUp(5000);
    // The first session goes on as before.
    EXPECT_FALSE(session->Finished());
    EXPECT_TRUE(session->Idle());
}

// A filter pass still running when the stop comes: the stop returns at once,
// and OnlineStopped waits for the pass, whose work is kept (the emptied
// queue announces no completion).
TEST_F(SessionTest, AStopWhileAFilterPassRunsEndsBySignalAfterThePass)
{
    opening(*script, "alt.test", "211 3 1 3 alt.test");
    // Three overview lines in one reply, ended by the dot.
    script->expectClient("XOVER 1-3").serverSays("224 ok").serverSaysRaw(FakeNewsServer::Overview(1, 3) + ".\r\n");
    startSession();
    watchFinished();
    // Only "Subject 2" matches, so articles 1 and 3 stay unread.
    addFilter(QStringLiteral("read two"), QStringLiteral("Subject 2"))->SetActionMarkRead(true);
    session->Filters().ReloadPriority();
    QSignalSpy stopped(session.get(), &TSession::OnlineStopped);
    {
        // Held here, the lock catches the pass mid-way: after the download
        // stored its rows, before the filters ran.
        QMutexLocker hold(&FilterLock());
        session->Queue().QueueHeaders(*group);
        session->Queue().StartTimer();
        // The rows are stored and no network operation runs, yet the item has not ended: the pass
        // is blocked on the lock.
        ASSERT_TRUE(WaitUntil([this] { return rowIds(group->ID()).size() == 3 && session->Operations().Running() == 0; }));
        // The download still counts as running while its filter pass waits.
        ASSERT_TRUE(group->HeaderDownloadRunning());
        QElapsedTimer timer;
        timer.start();
        session->StopOnlineOperations();
        EXPECT_LT(timer.elapsed(), 1000);
        // Not over while the pass waits.
        EXPECT_FALSE(WaitUntil([&] { return !stopped.isEmpty(); }, 200));
    }
    // Leaving the block released the lock, so the pass finishes and the stop completes.
    ASSERT_TRUE(WaitUntil([&] { return !stopped.isEmpty(); }, 5000));
    EXPECT_FALSE(group->HeaderDownloadRunning());
    EXPECT_EQ(group->LastMessage(), 3);
    EXPECT_EQ(rowIds(group->ID()).size(), 3);
    EXPECT_TRUE(isRead(2));
    // The pass ran to the end after the stop: article 2 is read and article 1 is not.
    EXPECT_FALSE(isRead(1));
}

// A pattern that does not compile matches nothing; the pass, the queue item
// and the next download go on.
TEST_F(SessionTest, AFilterWithAnInvalidPatternDoesNotStopThePassOrTheSession)
{
    opening(*script, "alt.test", "211 3 1 3 alt.test");
    script->expectClient("XOVER 1-3").serverSays("224 ok").serverSaysRaw(FakeNewsServer::Overview(1, 3) + ".\r\n");
    startSession();
    watchFinished();
    // An unbalanced parenthesis, which cannot compile as a regular expression.
    TFilter *bad = addFilter(QStringLiteral("bad"), QStringLiteral("(Subject"));
    bad->SetSubjectRegex(true);
    bad->SetActionDelete(true);
    addFilter(QStringLiteral("good"), QStringLiteral("Subject 3"))->SetActionMarkRead(true);
    session->Filters().ReloadPriority();
    session->Queue().QueueHeaders(*group);
    ASSERT_TRUE(session->RunUntilIdle(10000));
    EXPECT_EQ(finished, QList<int>{2});
    // The delete action of the broken filter removed nothing.
    EXPECT_EQ(group->Messages()->Count(), 3);
    EXPECT_TRUE(isRead(3));

    // A second download continues from article 4 with the filters still loaded.
    script = std::make_shared<Script>();
    UseScript(script);
    opening(*script, "alt.test", "211 5 1 5 alt.test");
    script->expectClient("XOVER 4-5").serverSays("224 ok").serverSaysRaw(FakeNewsServer::Overview(4, 5) + ".\r\n");
    session->Queue().QueueHeaders(*group);
    ASSERT_TRUE(session->RunUntilIdle(10000));
    EXPECT_EQ(finished, (QList<int>{2, 2}));
    EXPECT_EQ(group->LastMessage(), 5);
    EXPECT_EQ(group->Messages()->Count(), 5);
}

// A server that says nothing while the stop is asked for: part-way through
// the overview, or slow with every reply. The stop still ends the download
// by signal, long before the connection's time-out, with the stored rows and
// LastMessage in step; the next download from a working server completes.
struct SilentCase {
    const char *name;
    // With stallAfter 0 the test computes a stall point part-way through the overview.
    NewsKnobs knobs; // stallAfter 0: half-way through the overview
    // When true, the stop waits for progress first, so it lands after headers have arrived.
    bool midOverview; // stopped once headers arrived
};

class SessionSilentServer : public SessionTest, public ::testing::WithParamInterface<SilentCase> {};

TEST_P(SessionSilentServer, DoesNotHoldUpAStop)
{
    constexpr int kArticles = 400;
    const NewsContent content{"alt.test", kArticles, FakeNewsServer::Overview(1, kArticles)};
    NewsKnobs knobs = GetParam().knobs;
    if (knobs.stallAfter == 0)
        knobs.stallAfter = 200 + content.overview.size() / 2;
    FakeNewsServer silent(content, knobs);
    startSessionOnLoopback(silent.port());
    watchFinished();
    session->Queue().QueueHeaders(*group);
    session->Queue().StartTimer();
    // The stop comes only once the server has a connection, and for midOverview also after some
    // progress.
    ASSERT_TRUE(WaitUntil([&] { return (!GetParam().midOverview || !progress.isEmpty()) && silent.connections() == 1; }));
    QSignalSpy stopped(session.get(), &TSession::OnlineStopped);
    QElapsedTimer timer;
    timer.start();
    session->StopOnlineOperations();
    EXPECT_LT(timer.elapsed(), 1000);
    ASSERT_TRUE(WaitUntil([&] { return !stopped.isEmpty(); }, 10000));
    // Ten seconds, well below the 30-second time-out SetUp and the loopback account give the
    // connection.
    EXPECT_LT(timer.elapsed(), 10000);
    EXPECT_FALSE(group->HeaderDownloadRunning());
    EXPECT_LT(group->LastMessage(), kArticles);
    // LastMessage must equal the highest stored number, whatever part of the overview arrived.
    EXPECT_EQ(group->LastMessage(), highestStored());

    FakeNewsServer working(content);
    // Points the same account at a server that answers normally.
    account->SetNNTPPort(working.port());
    session->Queue().QueueHeaders(*group);
    ASSERT_TRUE(session->RunUntilIdle(20000));
    // One connection to the new server, and all 400 rows follow the partial run.
    EXPECT_EQ(working.connections(), 1);
    EXPECT_EQ(group->LastMessage(), kArticles);
    EXPECT_EQ(rowIds(group->ID()).size(), kArticles);
}

// The parameter's name becomes the test-name suffix, so each case reports on its own.
INSTANTIATE_TEST_SUITE_P(Stops, SessionSilentServer,
                         ::testing::Values(SilentCase{"stalled_mid_overview", NewsKnobs{0, -1, 0}, true},
                                           SilentCase{"slow_to_reply", NewsKnobs{20000, -1, -1}, false}),
                         [](const ::testing::TestParamInfo<SilentCase> &info) { return std::string(info.param.name); });

// The connection drops part-way through the overview: the download ends
// with that error, keeps what it stored and LastMessage stays in step.
TEST_F(SessionTest, AConnectionDroppedPartWayKeepsTheStoredRows)
{
    constexpr int kArticles = 400;
    const NewsContent content{"alt.test", kArticles, FakeNewsServer::Overview(1, kArticles)};
    NewsKnobs drop;
    // Drops the connection at the byte where the stall case stops talking.
    drop.dropAfter = 200 + content.overview.size() / 2;
    FakeNewsServer dropping(content, drop);
    startSessionOnLoopback(dropping.port());
    watchFinished();
    session->Queue().QueueHeaders(*group);
    ASSERT_TRUE(session->RunUntilIdle(20000));
    EXPECT_EQ(finished.size(), 1);
    const QStringList errors = pendingErrors();
    ASSERT_EQ(errors.size(), 1);
    // The single error reported is the closed connection.
    EXPECT_TRUE(errors[0].contains(QStringLiteral("Connection closed"))) << errors[0].toStdString();
    EXPECT_GT(group->LastMessage(), 0);
    EXPECT_LT(group->LastMessage(), kArticles);
    EXPECT_EQ(group->LastMessage(), highestStored());
    // Numbers are contiguous from 1, so the row count equals LastMessage.
    EXPECT_EQ(rowIds(group->ID()).size(), group->LastMessage());
}

// The download's worker meets a store fault (a full disk) and throws: the
// operation ends with the fault's text for the user, and the session goes on.
TEST_F(SessionTest, AWorkerThatThrowsEndsItsOperationWithItsErrorText)
{
    // Installs the store's fault hook, which the trigger below calls.
    InstallStoreFaults();
    opening(*script, "alt.test", "211 5 1 5 alt.test");
    script->expectClient("XOVER 1-5").serverSays("224 ok").serverSaysRaw(FakeNewsServer::Overview(1, 5) + ".\r\n");
    const QString table = QStringLiteral("newsmessages");
    // The trigger fires only when inserting article 3, so articles 1 and 2 may already be stored.
    AddFaultTrigger(table, QStringLiteral("disk_full"), QStringLiteral("before insert"),
                    QStringLiteral("new.DownloadMessageID = 3"), QStringLiteral("select vantor_fault('full', 1)"));
    startSession();
    watchFinished();
    session->Queue().QueueHeaders(*group);
    ASSERT_TRUE(session->RunUntilIdle(10000));
    DropFaultTrigger(table, QStringLiteral("disk_full"));
    EXPECT_EQ(finished.size(), 1);
    EXPECT_EQ(pendingErrors(), QStringList{QStringLiteral("The table file %1 cannot be written: no space left on the device")
                                               .arg(Store::TableFilePath(table))});
    const qint64 kept = rowIds(group->ID()).size();
    // Whether rows 1 and 2 were kept depends on how the worker commits, so only fewer than 3 is
    // required.
    EXPECT_LT(kept, 3);

    script = std::make_shared<Script>();
    UseScript(script);
    opening(*script, "alt.test", "211 5 1 5 alt.test");
    // The next XOVER starts after the kept rows: kept 2 gives "XOVER 3-5", kept 0 gives "XOVER
    // 1-5".
    script->expectClient(kept == 0 ? QByteArray("XOVER 1-5") : "XOVER " + QByteArray::number(kept + 1) + "-5");
    script->serverSays("224 ok").serverSaysRaw(FakeNewsServer::Overview(kept + 1, 5) + ".\r\n");
    session->Queue().QueueHeaders(*group);
    ASSERT_TRUE(session->RunUntilIdle(10000));
    EXPECT_EQ(finished.size(), 2);
    EXPECT_TRUE(pendingErrors().isEmpty());
    // The second run completes the group up to 5 with no error left over.
    EXPECT_EQ(group->LastMessage(), 5);
    EXPECT_EQ(rowIds(group->ID()).size(), 5);
}

} // namespace
} // namespace vantor::test
