/*
 * Tests the Send Queued run, which posts each outbox message through the account it names and
 * moves the posted ones to Sent Items. The fixture builds on PostingTest, whose news server
 * records each session. It turns TOnlineEvents signals into lists of header counts and panel
 * texts, so a test can see what the main window would receive. sendQueued starts a run through
 * TSendQueuedRuns and runs the event loop until the completion callback fires. The cases cover
 * order and routing, refusals and unknown accounts, an unreachable server that ends a run, a
 * failing e-mail copy, SendMessageNow and a stopped run.
 */
#include "base/log.h"
#include "model/folders.h"
#include "model/model_texts.h"
#include "nntp/online_worker.h"
#include "nntp/send_queued.h"
#include "post_article_fixture.h"
#include "store/settings.h"

#include <QCoreApplication>

using namespace vantor;
using namespace vantor::test;

namespace {

class SendQueuedTest : public PostingTest {
protected:
    void SetUp() override
    {
        PostingTest::SetUp();
        // The lambdas capture this and write the fixture's lists; TearDown destroys events and
        // receiver, which ends these connections before the fixture goes away.
        receiver = std::make_unique<QObject>();
        events = std::make_unique<TOnlineEvents>();
        runs = std::make_unique<TSendQueuedRuns>(events.get());
        QObject::connect(events.get(), &TOnlineEvents::HeaderCount, receiver.get(),
                         [this](qint64 n) { headerCounts << n; });
        QObject::connect(events.get(), &TOnlineEvents::PanelMessage, receiver.get(),
                         [this](const TWMPanelMessage &m) { panels << m.panel0; });
    }
    void TearDown() override
    {
        // The runs object is destroyed first because it was built with a pointer to events.
        runs.reset();
        events.reset();
        receiver.reset();
        PostingTest::TearDown();
    }

    // Starts the main window's Send Queued and waits for its completion step.
    struct Result {
        bool started = false;
        int posted = 0;
        int left = 0;
        QString error;
    };
    Result sendQueued(TFolders &folders)
    {
        Result result;
        bool done = false;
        // Start returns null when there is nothing to start, for example with an empty outbox. In
        // that case done would never become true, so the wait is skipped.
        const TSendQueued *run = runs->Start(folders, [&](const TSendQueued &r) {
            result.posted = r.PostedCount();
            result.left = r.LeftCount();
            result.error = r.ErrorText();
            done = true;
        });
        result.started = run != nullptr;
        if (run)
            WaitWithEvents([&] { return done; });
        // Lets signals queued around the completion reach the receiver before the test reads
        // headerCounts and panels.
        QCoreApplication::processEvents();
        return result;
    }
    static QStringList subjects(const TFolder *folder)
    {
        QStringList list;
        for (int i = 0; i < folder->MessageCount(); ++i)
            list << folder->Messages(i)->Subject();
        return list;
    }
    static QStringList postedSubjects(const PostingNewsServer &news)
    {
        QStringList list;
        // Subjects are collected across sessions in session order, so the list shows the order in
        // which articles were posted.
        for (const PostingNewsServer::Session &s : news.sessions()) {
            for (const QList<QByteArray> &article : s.articles)
                list << QString::fromUtf8(HeaderOf(article, "Subject"));
        }
        return list;
    }

    std::unique_ptr<QObject> receiver;
    std::unique_ptr<TOnlineEvents> events;
    std::unique_ptr<TSendQueuedRuns> runs;
    QList<qint64> headerCounts;
    QStringList panels;
};

TEST_F(SendQueuedTest, TheOutboxGoesFromLastToFirstEachThroughItsOwnAccount)
{
    TFolders folders;
    outboxMessage(folders, QStringLiteral("news.example"), QStringLiteral("first"), {QStringLiteral("1")});
    outboxMessage(folders, QStringLiteral("other.example"), QStringLiteral("second"), {QStringLiteral("2")});
    outboxMessage(folders, QStringLiteral("news.example"), QStringLiteral("third"), {QStringLiteral("3")});
    TFolder *outbox = folders.FolderByName(QStringLiteral("Outbox"));
    TFolder *sent = folders.FolderByName(QStringLiteral("Sent Items"));

    // The run on its own, to see the main thread's lists between its end
    // and the completion step.
    auto *run = new TSendQueued;
    // The run is launched directly rather than through runs, so the end handler can sample the
    // outbox before Finish reloads the folders.
    run->SetEvents(events.get());
    bool ended = false;
    int outboxListAtEnd = -1;
    run->SetEndHandler([&] {
        outboxListAtEnd = outbox->MessageCount();
        // Finish is the completion step; the outbox count above is taken before it runs.
        runs->Finish(*run, folders);
        ended = true;
    });
    run->Launch();
    WaitWithEvents([&] { return ended; });
    QCoreApplication::processEvents();

    // One session per message, in reverse order, each to its own server.
    const QList<PostingNewsServer::Session> sessions = news.sessions();
    ASSERT_EQ(sessions.size(), 3);
    EXPECT_EQ(sessions.at(0).host, QStringLiteral("news.example"));
    EXPECT_EQ(sessions.at(1).host, QStringLiteral("other.example"));
    EXPECT_EQ(sessions.at(2).host, QStringLiteral("news.example"));
    EXPECT_EQ(postedSubjects(news), (QStringList{QStringLiteral("third"), QStringLiteral("second"), QStringLiteral("first")}));

    EXPECT_EQ(run->PostedCount(), 3);
    EXPECT_EQ(run->LeftCount(), 0);
    EXPECT_TRUE(run->ErrorText().isEmpty());
    // The worker left the main thread's objects alone; the completion step reloaded them.
    EXPECT_EQ(outboxListAtEnd, 3);
    EXPECT_EQ(outbox->MessageCount(), 0);
    EXPECT_EQ(sent->MessageCount(), 3);
    EXPECT_EQ(folderRows(QStringLiteral("Sent Items")), 3);
    // A single HeaderCount signal of 3, equal to the posted count.
    EXPECT_EQ(headerCounts, QList<qint64>{3});
    EXPECT_EQ(panels, QStringList{FinishedSendingMessage()});
    EXPECT_TRUE(pendingErrors().isEmpty());
    delete run;
}

TEST_F(SendQueuedTest, MessagesThatCannotBePostedStayForTheNextRun)
{
    TFolders folders;
    outboxMessage(folders, QStringLiteral("news.example"), QStringLiteral("refused"), {QStringLiteral("1")});
    outboxMessage(folders, QStringLiteral("nowhere.example"), QStringLiteral("lost"), {QStringLiteral("2")});
    outboxMessage(folders, QString(), QStringLiteral("no server"), {QStringLiteral("3")});
    outboxMessage(folders, QStringLiteral("other.example"), QStringLiteral("fine"), {QStringLiteral("4")});
    // Walking backwards, "fine" is posted first and gets 240. "no server" and "lost" have no
    // account and open no session. "refused" comes last and gets 441, so there are two sessions in
    // all.
    news.finalReplies = {"240 ok", "441 duplicate"};

    const Result result = sendQueued(folders);
    ASSERT_TRUE(result.started);
    EXPECT_EQ(result.posted, 1);
    EXPECT_EQ(result.left, 3);
    // A 441 carries no error text of its own.
    EXPECT_TRUE(result.error.isEmpty()) << result.error.toStdString();
    EXPECT_EQ(subjects(folders.FolderByName(QStringLiteral("Outbox"))),
              (QStringList{QStringLiteral("refused"), QStringLiteral("lost"), QStringLiteral("no server")}));
    EXPECT_EQ(subjects(folders.FolderByName(QStringLiteral("Sent Items"))), QStringList{QStringLiteral("fine")});
    EXPECT_EQ(news.sessions().size(), 2);

    // Each message that names no account gets its own clear line.
    const QStringList errors = pendingErrors();
    ASSERT_EQ(errors.size(), 2);
    // Errors follow the run's reverse order, so the message with the empty host comes first, and
    // its empty name shows as a pair of quotes.
    EXPECT_TRUE(errors.at(0).contains(QStringLiteral("\"\"")) && errors.at(0).endsWith(QStringLiteral("(no server)")))
        << errors.at(0).toStdString();
    EXPECT_TRUE(errors.at(1).contains(QStringLiteral("nowhere.example")) && errors.at(1).endsWith(QStringLiteral("(lost)")))
        << errors.at(1).toStdString();
    EXPECT_EQ(panels, (QStringList{SendingQueuedMessage(), FinishedSendingMessage()}));
}

TEST_F(SendQueuedTest, AServerThatCannotBeReachedEndsTheRun)
{
    // In reverse order, "posted" goes out first. The connect to other.example then fails and ends
    // the run before "never tried" is reached.
    news.failConnectHosts = {QStringLiteral("other.example")};
    TFolders folders;
    outboxMessage(folders, QStringLiteral("news.example"), QStringLiteral("never tried"), {QStringLiteral("1")});
    outboxMessage(folders, QStringLiteral("other.example"), QStringLiteral("unreachable"), {QStringLiteral("2")});
    outboxMessage(folders, QStringLiteral("news.example"), QStringLiteral("posted"), {QStringLiteral("3")});

    const Result result = sendQueued(folders);
    EXPECT_EQ(result.posted, 1);
    EXPECT_EQ(result.left, 2);
    // The connect error names the account in parentheses rather than the host.
    EXPECT_EQ(result.error, ServerTexts().ServerConnectError + QStringLiteral(" (Other News)"));
    // Two sessions: the successful one and the failed attempt at other.example.
    EXPECT_EQ(news.sessions().size(), 2);
    EXPECT_EQ(subjects(folders.FolderByName(QStringLiteral("Outbox"))),
              (QStringList{QStringLiteral("never tried"), QStringLiteral("unreachable")}));
    // The completion step handed the run's error text to the error log.
    EXPECT_EQ(pendingErrors(), QStringList{result.error});
}

TEST_F(SendQueuedTest, AFailedMailCopyIsReportedAndThePostedMessageStillMoves)
{
    addIdentity(QStringLiteral("Poster"), QStringLiteral("poster@example.com"), true);
    Settings().SetSMTP(QStringLiteral("127.0.0.1:1")); // nothing listens there
    TFolders folders;
    TLocalMessage *message =
        outboxMessage(folders, QStringLiteral("news.example"), QStringLiteral("with copy"), {QStringLiteral("1")});
    // A CC asks for an e-mail copy, which then fails against the SMTP setting above.
    message->SetCC(QStringLiteral("friend@example.com"));

    Result result = sendQueued(folders);
    EXPECT_EQ(result.posted, 1);
    EXPECT_EQ(result.left, 0);
    // The failed copy goes only to the error log, not into the run's error text, and the post
    // still counts.
    EXPECT_TRUE(result.error.isEmpty());
    EXPECT_EQ(subjects(folders.FolderByName(QStringLiteral("Sent Items"))), QStringList{QStringLiteral("with copy")});
    const QStringList errors = pendingErrors();
    ASSERT_EQ(errors.size(), 1);
    EXPECT_TRUE(errors.first().startsWith(QStringLiteral("Could not send the e-mail copy: "))) << errors.first().toStdString();

    // Nothing is left to post a second time.
    result = sendQueued(folders);
    // The outbox is now empty, so Start returns null and no new session is opened.
    EXPECT_FALSE(result.started);
    EXPECT_EQ(news.sessions().size(), 1);
}

TEST_F(SendQueuedTest, SendNowMovesAPostedMessageAndKeepsARefusedOne)
{
    TFolders folders;
    TFolder *outbox = folders.FolderByName(QStringLiteral("Outbox"));
    TFolder *sent = folders.FolderByName(QStringLiteral("Sent Items"));
    const TPostingAccount account = TPostingAccount::From(*server);

    TLocalMessage *message = outboxMessage(folders, QStringLiteral("news.example"), QStringLiteral("now"),
                                           {QStringLiteral("1")});
    message->SetCC(QStringLiteral("cc@example.com")); // no SMTP setting: no copy
    QString error;
    qint64 sentId = -1;
    // sentId receives the ID that the moved message has in Sent Items.
    EXPECT_TRUE(SendMessageNow(account, message, *outbox, sent, error, &sentId));
    EXPECT_TRUE(error.isEmpty());
    EXPECT_EQ(outbox->MessageCount(), 0);
    ASSERT_EQ(sent->MessageCount(), 1);
    EXPECT_EQ(sent->Messages(0)->ID(), sentId);

    // The next article is refused with 441, so SendMessageNow returns false and the message stays
    // in the outbox.
    news.finalReplies = {"441 no"};
    message = outboxMessage(folders, QStringLiteral("news.example"), QStringLiteral("refused"), {QStringLiteral("2")});
    EXPECT_FALSE(SendMessageNow(account, message, *outbox, sent, error, &sentId));
    EXPECT_EQ(outbox->MessageCount(), 1);
    EXPECT_EQ(sent->MessageCount(), 1);
}

} // namespace

namespace {

TEST_F(SendQueuedTest, AStoppedRunEndsByItsCompletionAndLosesNoMessage)
{
    TFolders folders;
    // Twenty messages give the run enough work that Stop can arrive part-way through; the checks
    // below hold whatever number got through.
    for (int i = 0; i < 20; ++i)
        outboxMessage(folders, QStringLiteral("news.example"), QStringLiteral("m%1").arg(i), {QStringLiteral("x")});
    int posted = -1;
    int left = -1;
    ASSERT_NE(runs->Start(folders, [&](const TSendQueued &r) {
                  posted = r.PostedCount();
                  left = r.LeftCount();
              }),
              nullptr);
    EXPECT_EQ(runs->Running(), 1);
    runs->Stop();
    // The stop only asks: the run's completion step follows.
    ASSERT_TRUE(test::WaitUntil([this] { return runs->Running() == 0; }, 10000));
    // Whatever was posted before the stop moved; the rest stayed.
    EXPECT_EQ(posted + left, 20);
    EXPECT_EQ(folderRows(QStringLiteral("Outbox")), left);
    EXPECT_EQ(folderRows(QStringLiteral("Sent Items")), posted);
}

} // namespace
