/*
 * Tests the filter pass that runs after a header download. The fixture stores headers in a test
 * group, adds filters on demand and builds a pass input with MakeFilterPassInput; a TFilterPass
 * then runs, and ApplyFilterPassResult applies its result back to the group. Every request the
 * pass makes goes through a sink into `requests`, and handleRequests later dispatches them through
 * headless handlers, as the user-interface thread would. Other tests run the pass on TFilterThread
 * with posting sinks and wait for its finish callback. Filters must be added, and ReloadPriority
 * called, before the input is built.
 */
#include "filters/filter_pass.h"
#include "filters/filters.h"
#include "filters_fixture.h"

#include "base/datetime.h"
#include "base/filter_lock.h"
#include "base/log.h"
#include "model/blocked_senders.h"
#include "model/model_texts.h"
#include "model/my_threads.h"
#include "model/online_hooks.h"
#include "store/settings.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThread>

namespace vantor {
namespace {

using test::WaitUntil;

// Adds to the filters fixture a filter list made on demand, hooks attached to the fixture's
// servers, and an ordered record of the requests that passes emit.
class FilterPassTest : public test::FiltersTest {
protected:
    void SetUp() override
    {
        FiltersTest::SetUp();
        // TakePendingError yields a value while an error is pending, so this loop empties the
        // queue; StepsRunInOrder can then expect exactly the error its own pass recorded.
        while (TakePendingError()) {
        }
        // StepsRunInOrder turns auto sync back on and then expects a panel request carrying
        // SyncMessage, so every other test runs without that step.
        Settings().SetMTAutoSync(false);
        servers->SetHooks(&hooks);
    }
    void TearDown() override
    {
        // Detached before the hooks are reset and before the base teardown, so the servers never
        // call into a hooks object that is being cleared.
        servers->SetHooks(nullptr);
        hooks = TOnlineHooks();
        filters.reset();
        FiltersTest::TearDown();
    }

    TFilter *addFilter(const QString &name, const QString &from, const QString &subject, const QString &message,
                       int priority = 1)
    {
        // Created lazily, so a test that adds no filter hands a null filter list to
        // MakeFilterPassInput; WithoutFiltersNothingIsLoadedForFiltering depends on that.
        if (!filters)
            filters = std::make_unique<TFilters>();
        TFilter *f = filters->Add(name);
        f->SetQueryString(JoinQueryString(from, subject, message));
        f->SetPriority(priority);
        return f;
    }

    // Builds a download result from the given new ids, their senders and an error text, then turns
    // it into pass input for the fixture's group.
    TFilterPassInput inputFor(const QList<qint64> &newIds = {}, const QStringList &senders = {},
                              const QString &error = {})
    {
        // Filters added since the last build are only put in priority order here; the guard skips
        // tests that have no filter list.
        if (filters)
            filters->ReloadPriority();
        THeaderDownloadResult download;
        download.newIds = newIds;
        download.newSenders = senders;
        download.errorText = error;
        return MakeFilterPassInput(*group, download, filters.get());
    }

    // Runs a pass and applies its result on this thread, and keeps what it
    // asked for.
    void runPass(const QList<qint64> &newIds = {}, const QStringList &senders = {}, const QString &error = {})
    {
        // The same sink serves both the pass and the applying of its result, so `requests` holds
        // the requests of both stages in the order they were made.
        const TFilterRequestSink keep = [this](const TFilterRequest &r) { requests.append(r); };
        TFilterPass pass(inputFor(newIds, senders, error), keep);
        // Applied on the test thread, where threaded tests instead do it inside TFilterThread's
        // finish callback.
        ApplyFilterPassResult(*group, pass.Run(), keep);
    }

    // Handles the kept requests in order on this thread, as the
    // user-interface thread does once they arrive (a reload deletes the
    // marked messages); gives the new unread count the completion reported,
    // -1 without one.
    int handleRequests()
    {
        // The headless handlers make requests act as they would in the application; a reload, for
        // example, deletes the marked messages.
        InstallHeadlessFilterHandlers(hooks, *servers, nullptr);
        int reported = -1;
        // Captures a local by reference, so the hook is cleared again before the function returns;
        // otherwise a later dispatch would write to a dead variable.
        hooks.queueItemComplete = [&reported](QueueItemKind, int n, const QString &) { reported = n; };
        // Dispatched in the order the pass emitted them, so a reload is handled before the
        // completion that reports the count.
        for (const TFilterRequest &r : std::as_const(requests))
            DispatchFilterRequest(hooks, r);
        hooks.queueItemComplete = nullptr;
        return reported;
    }

    // Two old unread messages and an ignored root, then what a header
    // download stored: a thread that a filter deletes (matched deep down), a
    // thread that a filter marks read, a blocked sender's message, a reply to
    // the ignored thread and a thread of two that stays. Two new unread
    // messages remain once the pass's deletions are done.
    THeaderDownloadResult mixedDownload()
    {
        // Two unread messages of the old thread; the ignored root below is stored read, so it does
        // not raise the unread count.
        addChain(group, QStringLiteral("old"), {QStringLiteral("Old one"), QStringLiteral("Re: Old one")});
        Header h;
        h.messageId = QStringLiteral("<ign@x>");
        h.subject = QStringLiteral("Ignored");
        h.watch = 2;
        h.read = true;
        addHeader(group, h);
        group->ResetCounts(); // the rows were stored behind the group's back
        group->StartHeaderDownload(); // no download hook: only takes the unread-before count
        // Only the two old messages count: the ignored root is read, and nothing from the download
        // is stored yet.
        EXPECT_EQ(group->UnreadBeforeDownload(), 2);

        THeaderDownloadResult input;
        // Each id gets its sender appended beside it, so newIds and newSenders stay parallel lists
        // of equal length.
        auto add = [&input](const QList<qint64> &ids, const QString &from) {
            for (qint64 id : ids) {
                input.newIds << id;
                input.newSenders << from;
            }
        };
        // The sender that a default Header carries, used for every new message that is not meant
        // to be blocked.
        const QString someone = Header().from;
        add(addChain(group, QStringLiteral("d"),
                     {QStringLiteral("Question"), QStringLiteral("Re: Question"),
                      QStringLiteral("Re: Question - buy SPAM now")}),
            someone);
        add(addChain(group, QStringLiteral("r"), {QStringLiteral("Announcement"), QStringLiteral("Re: Announcement")}),
            someone);
        h = Header();
        h.messageId = QStringLiteral("<blocked@x>");
        h.subject = QStringLiteral("Hello");
        h.from = QStringLiteral("Spammer <spam@example.com>");
        add({addHeader(group, h)}, h.from);
        h = Header();
        h.messageId = QStringLiteral("<ign-reply@x>");
        h.subject = QStringLiteral("Re: Ignored");
        h.references = QStringLiteral("<ign@x>");
        add({addHeader(group, h)}, h.from);
        add(addChain(group, QStringLiteral("k"), {QStringLiteral("Kept"), QStringLiteral("Re: Kept")}), someone);

        // Blocked after the rows are stored but before the input is built. The count traced out:
        // nine new messages, minus three deleted by the spam filter, one blocked, one reply to the
        // ignored thread and two marked read, leaves the two of "Kept".
        TBlockedSenders().Block(QStringLiteral("Spammer <spam@example.com>"));
        addFilter(QStringLiteral("spam"), QString(), QStringLiteral("spam"), QString())->SetActionDelete(true);
        addFilter(QStringLiteral("news"), QString(), QStringLiteral("announcement"), QString())->SetActionMarkRead(true);
        return input;
    }

    // Request kinds in the order the sink received them.
    QList<TFilterRequest::Kind> kinds() const
    {
        QList<TFilterRequest::Kind> out;
        for (const TFilterRequest &r : requests)
            out << r.kind;
        return out;
    }
    int count(TFilterRequest::Kind kind) const
    {
        int n = 0;
        for (const TFilterRequest &r : requests)
            n += r.kind == kind ? 1 : 0;
        return n;
    }
    // Looks the id up in the group's in-memory list, so it reflects marks made on loaded records.
    TNewsMessage *loaded(qint64 id) const { return group->Messages()->FindByID(id); }
    // Reads the stored Watch column; in these tests 1 stands on a watched thread's messages and 2
    // on an ignored one's.
    int watchOf(qint64 id) const { return columnOf(QStringLiteral("newsmessages"), QStringLiteral("Watch"), id).toInt(); }
    bool exists(qint64 id) const
    {
        // True only when exactly one row with this ID is stored.
        return countRows(QStringLiteral("newsmessages"), QStringLiteral("ID = ") + QString::number(id)) == 1;
    }

    // Null until addFilter first runs; TearDown frees it before the base fixture tears down.
    std::unique_ptr<TFilters> filters;
    // The hooks of the fixture's accounts, and the object that stands for
    // their owner on this thread.
    TOnlineHooks hooks;
    QObject owner;
    // Filled by the keep sinks. Only ALoadedListJoinsTheRowsThePassReadAhead clears it between
    // rounds.
    QList<TFilterRequest> requests;
};

// The spam word sits only in the fourth, deepest message of the chain, yet the delete action marks
// all four, leaves the other thread alone and asks for one reload and no download.
TEST_F(FilterPassTest, DeleteMatchingADeepReplyTakesTheWholeThread)
{
    const QList<qint64> thread = addChain(group, QStringLiteral("t"),
                                          {QStringLiteral("Question"), QStringLiteral("Re: Question"),
                                           QStringLiteral("Re: Question"), QStringLiteral("Re: Question - buy SPAM now")});
    const QList<qint64> kept = addChain(group, QStringLiteral("k"), {QStringLiteral("Other"), QStringLiteral("Re: Other")});
    addFilter(QStringLiteral("spam"), QString(), QStringLiteral("spam"), QString())->SetActionDelete(true);
    // All six messages are passed as new, so the filter's scope is the thread and not merely the
    // matching message.
    runPass(thread + kept);

    for (qint64 id : thread)
        EXPECT_TRUE(loaded(id)->MarkedForDeletion()) << id;
    for (qint64 id : kept)
        EXPECT_FALSE(loaded(id)->MarkedForDeletion()) << id;
    EXPECT_EQ(count(TFilterRequest::GroupReload), 1);
    EXPECT_EQ(count(TFilterRequest::MarkedDownload), 0);

    // The reload request's handling removes the thread, rows and memory.
    group->Messages()->DeleteMarked();
    for (qint64 id : thread)
        EXPECT_FALSE(exists(id));
    for (qint64 id : kept)
        EXPECT_TRUE(exists(id));
}

// "KEYWORD" matches "Re: Root keyword" despite the different case, and the mark-read and highlight
// actions reach all three messages of the thread, both in the stored rows and in the loaded
// records.
TEST_F(FilterPassTest, MarkReadAndHighlightCoverEveryMessageOfTheThread)
{
    const QList<qint64> thread = addChain(group, QStringLiteral("t"),
                                          {QStringLiteral("Root"), QStringLiteral("Re: Root keyword"), QStringLiteral("Re: Root")});
    const QList<qint64> kept = addChain(group, QStringLiteral("k"), {QStringLiteral("Unrelated")});
    TFilter *f = addFilter(QStringLiteral("hl"), QString(), QStringLiteral("KEYWORD"), QString());
    f->SetActionMarkRead(true);
    f->SetActionHighlight(true);
    f->SetHighlightColour(255);
    // No new ids are given, yet the filter still reaches messages already stored in the group.
    runPass();

    for (qint64 id : thread) {
        EXPECT_TRUE(columnOf(QStringLiteral("newsmessages"), QStringLiteral("Read"), id).toBool());
        EXPECT_TRUE(columnOf(QStringLiteral("newsmessages"), QStringLiteral("CustomHighlight"), id).toBool());
        EXPECT_EQ(columnOf(QStringLiteral("newsmessages"), QStringLiteral("CustomColour"), id).toInt(), 255);
        EXPECT_TRUE(loaded(id)->Read());
    }
    EXPECT_FALSE(columnOf(QStringLiteral("newsmessages"), QStringLiteral("Read"), kept[0]).toBool());
    EXPECT_FALSE(columnOf(QStringLiteral("newsmessages"), QStringLiteral("CustomHighlight"), kept[0]).toBool());
}

// A from pattern of "alice" matches Alice's root. Watching covers Bob's reply, since it references
// the root, while the unrelated thread stays at 0.
TEST_F(FilterPassTest, WatchAndDownloadActions)
{
    const QList<qint64> thread = addChain(group, QStringLiteral("t"), {QStringLiteral("Pictures"), QStringLiteral("Re: Pictures")});
    TFilter *f = addFilter(QStringLiteral("w"), QStringLiteral("alice"), QString(), QString());
    f->SetActionWatch(true);
    f->SetActionDownload(true);
    Header h;
    h.messageId = QStringLiteral("<a@x>");
    h.from = QStringLiteral("Alice <alice@example.com>");
    h.subject = QStringLiteral("Hello");
    const qint64 alice = addHeader(group, h);
    h.messageId = QStringLiteral("<b@x>");
    h.references = QStringLiteral("<a@x>");
    h.from = QStringLiteral("Bob <bob@example.com>");
    h.downloaded = true;
    const qint64 bob = addHeader(group, h);
    runPass();

    EXPECT_EQ(watchOf(alice), 1);
    EXPECT_EQ(watchOf(bob), 1);
    EXPECT_EQ(watchOf(thread[0]), 0);
    EXPECT_TRUE(loaded(alice)->MarkedForDownload());
    // A downloaded message is not marked again.
    EXPECT_FALSE(loaded(bob)->MarkedForDownload());
    EXPECT_EQ(group->Messages()->MarkedCount(), 1);
    // The filter asks once; the watched-thread step finds the new watched
    // thread with an article still to fetch and asks again.
    EXPECT_EQ(count(TFilterRequest::MarkedDownload), 2);
}

// The mark-download action sets marks on both messages but emits no MarkedDownload request; only
// the download action asks for one.
TEST_F(FilterPassTest, MarkForDownloadAloneAsksForNothing)
{
    addChain(group, QStringLiteral("t"), {QStringLiteral("Files"), QStringLiteral("Re: Files")});
    addFilter(QStringLiteral("m"), QString(), QStringLiteral("files"), QString())->SetActionMarkDownload(true);
    runPass();
    EXPECT_EQ(group->Messages()->MarkedCount(), 2);
    EXPECT_EQ(count(TFilterRequest::MarkedDownload), 0);
}

// One round of the priority test: the priorities of an ignore filter and a watch filter matching
// the same thread, and the Watch value expected afterwards.
struct PriorityCase {
    int ignorePriority;
    int watchPriority;
    int expectedWatch;
};

TEST_F(FilterPassTest, FiltersApplyInPriorityOrder)
{
    // Lower numbers run first and the later action wins. With {1,2,1}, ignore runs and then watch
    // sets 1; with {2,1,2}, watch runs and then ignore sets 2; with {5,5,1}, ignore was made
    // first, so watch runs last and sets 1.
    const PriorityCase cases[] = {{1, 2, 1}, {2, 1, 2}, {5, 5, 1}};
    int n = 0;
    for (const PriorityCase &c : cases) {
        // Each round gets its own thread and subject, because the earlier rounds' filters stay in
        // the list and run again; "case 0" cannot match "Case 1".
        const QList<qint64> thread = addChain(group, QStringLiteral("p%1").arg(n), {QStringLiteral("Case %1").arg(n)});
        // Equal priorities: the one made first runs first.
        addFilter(QStringLiteral("i%1").arg(n), QString(), QStringLiteral("case %1").arg(n), QString(), c.ignorePriority)
            ->SetActionIgnore(true);
        addFilter(QStringLiteral("w%1").arg(n), QString(), QStringLiteral("case %1").arg(n), QString(), c.watchPriority)
            ->SetActionWatch(true);
        runPass();
        EXPECT_EQ(watchOf(thread[0]), c.expectedWatch) << n;
        ++n;
    }
}

// "(thing" is not a valid regular expression and "[thing" is not a valid mask, so neither deletes
// anything. The third filter, with no regex flag, matches "(thing" as plain text, and the pass
// still ends with its completion request.
TEST_F(FilterPassTest, AnInvalidPatternMatchesNothingAndTheRestStillRuns)
{
    const QList<qint64> thread = addChain(group, QStringLiteral("t"), {QStringLiteral("Some (thing")});
    TFilter *bad = addFilter(QStringLiteral("bad"), QString(), QStringLiteral("(thing"), QString(), 1);
    bad->SetSubjectRegex(true);
    bad->SetActionDelete(true);
    addFilter(QStringLiteral("badmask"), QString(), QStringLiteral("[thing"), QString(), 2)->SetActionDelete(true);
    addFilter(QStringLiteral("good"), QString(), QStringLiteral("(thing"), QString(), 3)->SetActionMarkRead(true);
    runPass();
    EXPECT_FALSE(loaded(thread[0])->MarkedForDeletion());
    EXPECT_TRUE(loaded(thread[0])->Read());
    EXPECT_EQ(kinds().last(), TFilterRequest::QueueItemComplete);
}

// One filter names this server with an unknown group, the other an unknown server; with no filter
// left that applies, the list is never loaded and no reload is requested.
TEST_F(FilterPassTest, AFilterScopedToAMissingGroupLoadsNothing)
{
    addChain(group, QStringLiteral("t"), {QStringLiteral("Anything")});
    TFilter *f = addFilter(QStringLiteral("gone"), QString(), QString(), QString());
    f->SetScope(2);
    f->SetServerID(server->ID());
    f->SetGroupID(99999);
    f->SetActionDelete(true);
    TFilter *g = addFilter(QStringLiteral("gone account"), QString(), QString(), QString());
    g->SetScope(1);
    g->SetServerID(424242);
    g->SetActionDelete(true);
    runPass();
    EXPECT_FALSE(group->Messages()->IsLoaded());
    EXPECT_EQ(count(TFilterRequest::GroupReload), 0);
}

// The range runs from 1 March 12:00 to 3 March 00:00. A message dated 3 March 23:59 still counts
// as inside and one at 4 March 00:01 does not, so the end date covers its whole day.
TEST_F(FilterPassTest, FiltersAndDatesMatchOnlyInsideTheRange)
{
    Header h;
    h.messageId = QStringLiteral("<in@x>");
    h.date = dateText(QDateTime(QDate(2023, 3, 3), QTime(23, 59)));
    const qint64 inside = addHeader(group, h);
    h.messageId = QStringLiteral("<out@x>");
    h.date = dateText(QDateTime(QDate(2023, 3, 4), QTime(0, 1)));
    const qint64 outside = addHeader(group, h);
    TFilter *f = addFilter(QStringLiteral("dates"), QString(), QString(), QString());
    f->SetDateRange(true);
    f->SetFromDate(ToDateTimeValue(QDateTime(QDate(2023, 3, 1), QTime(12, 0))));
    f->SetToDate(ToDateTimeValue(QDateTime(QDate(2023, 3, 3), QTime(0, 0))));
    f->SetActionMarkRead(true);
    runPass();
    EXPECT_TRUE(loaded(inside)->Read());
    EXPECT_FALSE(loaded(outside)->Read());
}

// The message pattern is tested against the stored article text; the header-only message with the
// same subject is not marked.
TEST_F(FilterPassTest, MessagePatternsTestTheDownloadedBody)
{
    Header h;
    h.messageId = QStringLiteral("<body@x>");
    h.downloaded = true;
    h.raw = "From: a@b\r\nSubject: A subject\r\nMessage-ID: <body@x>\r\n\r\nThe secret word is xylophone.\r\n";
    const qint64 withBody = addHeader(group, h);
    h.messageId = QStringLiteral("<nobody@x>");
    h.downloaded = false;
    h.raw.clear();
    const qint64 header = addHeader(group, h);
    addFilter(QStringLiteral("body"), QString(), QString(), QStringLiteral("XYLOPHONE"))->SetActionMarkRead(true);
    runPass();
    EXPECT_TRUE(loaded(withBody)->Read());
    EXPECT_FALSE(loaded(header)->Read());
}

// Sets out the order of the requests made by one pass that has a deletion, a sync and a download
// error.
TEST_F(FilterPassTest, StepsRunInOrder)
{
    Settings().SetMTAutoSync(true);
    const QList<qint64> ids = addChain(group, QStringLiteral("t"), {QStringLiteral("spam")});
    addFilter(QStringLiteral("spam"), QString(), QStringLiteral("spam"), QString())->SetActionDelete(true);
    // One new message, one sender and an error text, standing for a download that was cut off.
    runPass(ids, {QStringLiteral("x")}, QStringLiteral("Connection lost (news.example.com)"));

    // The reload waits until the pass is done with the message list: the
    // user-interface thread's DeleteMarked must not free records it still uses.
    const QList<TFilterRequest::Kind> expected = {
        TFilterRequest::Panel, TFilterRequest::Panel, TFilterRequest::Panel, TFilterRequest::Panel,
        TFilterRequest::GroupReload, TFilterRequest::GroupFiltered, TFilterRequest::QueueItemComplete};
    ASSERT_EQ(kinds(), expected);
    EXPECT_EQ(requests[0].text, GroupsTexts().FilteringMessage);
    EXPECT_TRUE(requests[1].text.isEmpty());
    EXPECT_EQ(requests[2].text, GroupsTexts().SyncMessage);
    EXPECT_TRUE(requests[3].text.isEmpty() && requests[3].text2.isEmpty());
    EXPECT_EQ(requests[4].groupId, group->ID());
    EXPECT_EQ(requests[5].groupId, group->ID());
    EXPECT_EQ(requests.last().groupName, group->DisplayName());
    // Until the reload is handled the message is only marked for deletion.
    EXPECT_TRUE(exists(ids[0]));
    // The download's error text reaches the pending-error queue that SetUp emptied.
    EXPECT_EQ(TakePendingError().value_or(QString()), QStringLiteral("Connection lost (news.example.com)"));
    // Counted after the reload: the deleted message is not new any more.
    EXPECT_EQ(handleRequests(), 0);
    EXPECT_FALSE(exists(ids[0]));
}

// When the user-interface thread gets to the pass's requests: after the pass
// (busy), each as it is made (at once), or as posted from the pass's own
// thread. The reported count must not depend on it.
enum class Handling { AfterThePass, AtOnce, FromItsThread };

// Runs the count test once for each way of handling requests that Handling lists.
class FilterPassCountTest : public FilterPassTest, public ::testing::WithParamInterface<Handling> {};

TEST_P(FilterPassCountTest, TheCountLeavesOutWhatThePassDeleted)
{
    // mixedDownload adds the filters itself, so `filters` is not null here.
    const THeaderDownloadResult download = mixedDownload();
    // Called directly because the input is built without inputFor.
    filters->ReloadPriority();
    TFilterPassInput input = MakeFilterPassInput(*group, download, filters.get());
    QList<int> counts;
    switch (GetParam()) {
    case Handling::AfterThePass: {
        const TFilterRequestSink keep = [this](const TFilterRequest &r) { requests.append(r); };
        TFilterPass pass(std::move(input), keep);
        ApplyFilterPassResult(*group, pass.Run(), keep);
        counts << handleRequests();
        break;
    }
    // DispatchingSink handles each request as soon as it is made, during Run and during the
    // applying of the result.
    case Handling::AtOnce: {
        InstallHeadlessFilterHandlers(hooks, *servers, nullptr);
        hooks.queueItemComplete = [&counts](QueueItemKind, int n, const QString &) { counts << n; };
        TFilterPass pass(std::move(input), DispatchingSink(hooks));
        ApplyFilterPassResult(*group, pass.Run(), DispatchingSink(hooks));
        break;
    }
    // The pass runs on its own thread and posts its requests to `context`; the finish callback
    // applies the result, and the wait ends once it has run.
    case Handling::FromItsThread: {
        InstallHeadlessFilterHandlers(hooks, *servers, nullptr);
        hooks.queueItemComplete = [&counts](QueueItemKind, int n, const QString &) { counts << n; };
        bool finished = false;
        QObject context;
        TFilterThread::Start(std::move(input), &context, PostingSink(hooks, &context), [&](const TFilterPassResult &result) {
            ApplyFilterPassResult(*group, result, DispatchingSink(hooks));
            finished = true;
        });
        ASSERT_TRUE(WaitUntil([&finished] { return finished; }));
        break;
    }
    }
    // Exactly one completion, with the two kept new messages, however the requests were handled.
    EXPECT_EQ(counts, QList<int>{2});
    // Old two, the ignored root, the thread marked read and the kept thread.
    EXPECT_EQ(countRows(QStringLiteral("newsmessages"), QStringLiteral("GroupID = %1").arg(group->ID())), 7);
}

INSTANTIATE_TEST_SUITE_P(Handlings, FilterPassCountTest,
                         ::testing::Values(Handling::AfterThePass, Handling::AtOnce, Handling::FromItsThread));

// A shown list gets the download's rows from the pass's thread: threaded
// into the list, with the pass's marks and marks made meanwhile.
// When the list read rows itself in between, the read-ahead is refused and
// nothing comes twice.
TEST_F(FilterPassTest, ALoadedListJoinsTheRowsThePassReadAhead)
{
    // The tags "a" and "b" keep the message ids of the two rounds apart, since rows from the first
    // round stay stored.
    for (const bool loadedMeanwhile : {false, true}) {
        SCOPED_TRACE(loadedMeanwhile);
        const QString tag = loadedMeanwhile ? QStringLiteral("b") : QStringLiteral("a");
        const QList<qint64> old = addChain(group, tag + QStringLiteral("old"), {QStringLiteral("Old"), QStringLiteral("Re: Old")});
        group->LoadMessages();
        TNewsMessages *list = group->Messages();
        const int before = list->Count();

        Header reply;
        reply.messageId = u'<' + tag + QStringLiteral("reply@example.com>");
        reply.subject = QStringLiteral("Re: Old");
        // References both old messages, so in the list the reply sits under the old reply, which
        // sits under the old root.
        reply.references = QStringLiteral("<%1old.1@example.com> <%1old.2@example.com>").arg(tag);
        const qint64 replyId = addHeader(group, reply);
        const QList<qint64> spam = addChain(group, tag + QStringLiteral("spam"), {QStringLiteral("Buy SPAM now")});
        const QList<qint64> fresh = addChain(group, tag + QStringLiteral("new"), {QStringLiteral("New"), QStringLiteral("Re: New")});
        // Dropped so the first round's spam filter is not added a second time.
        filters.reset();
        addFilter(QStringLiteral("spam"), QString(), QStringLiteral("SPAM"), QString())->SetActionDelete(true);

        const QList<qint64> newIds = QList<qint64>{replyId} + spam + fresh;
        const TFilterPassInput input = inputFor(newIds);
        // The pass reads ahead only rows newer than the last one the shown list holds.
        EXPECT_EQ(input.readAheadAbove, list->LastLoadedID());
        const TFilterRequestSink keep = [this](const TFilterRequest &r) { requests.append(r); };
        TFilterPass pass(input, keep);
        const TFilterPassResult result = pass.Run();
        ASSERT_TRUE(result.readAhead);
        QList<qint64> read;
        for (const TNewsMessage *m : result.readAhead->rows.kept)
            read << m->ID();
        // The deleted spam message is among the kept rows, in the same order as newIds.
        EXPECT_EQ(read, newIds);

        // A mark made while the pass ran, on a row the list has not loaded.
        list->MarkIDsForDownload({fresh.at(1)});
        // The list reads the new rows itself, so the read-ahead must be refused when it is
        // applied.
        if (loadedMeanwhile)
            group->LoadMessages();
        ApplyFilterPassResult(*group, result, keep);

        // Reply, spam and both new messages, four in all, whichever source supplied them; the loop
        // below checks that no id appears twice.
        EXPECT_EQ(list->Count(), before + 4);
        // The filter's deletion mark reaches the joined record.
        ASSERT_TRUE(list->FindByID(spam.at(0)));
        EXPECT_TRUE(list->FindByID(spam.at(0))->MarkedForDeletion());
        QSet<qint64> ids;
        for (const TNewsMessage *m : list->Messages()) {
            EXPECT_FALSE(ids.contains(m->ID())) << m->ID();
            ids.insert(m->ID());
        }
        TNewsMessage *root = list->FindByID(old.at(0));
        ASSERT_TRUE(root);
        ASSERT_EQ(root->ChildCount(), 1);
        EXPECT_EQ(root->Children().at(0)->ChildCount(), 1);
        EXPECT_EQ(root->Children().at(0)->Children().at(0)->ID(), replyId);
        TNewsMessage *marked = list->FindByID(fresh.at(1));
        ASSERT_TRUE(marked);
        EXPECT_TRUE(marked->MarkedForDownload());
        EXPECT_EQ(marked->Parent(), list->FindByID(fresh.at(0)));
        // Unloaded and cleared so the second round starts from an unloaded list and no requests.
        group->Unload();
        requests.clear();
    }
}

// With a null filter list the pass only reports: one GroupFiltered and a completion counting the
// two unread messages.
TEST_F(FilterPassTest, WithoutFiltersNothingIsLoadedForFiltering)
{
    addChain(group, QStringLiteral("t"), {QStringLiteral("a"), QStringLiteral("Re: a")});
    runPass();
    EXPECT_FALSE(group->Messages()->IsLoaded());
    EXPECT_EQ(kinds(), (QList<TFilterRequest::Kind>{TFilterRequest::GroupFiltered, TFilterRequest::QueueItemComplete}));
    EXPECT_EQ(handleRequests(), 2);
}

// With purging on, the group is unloaded after the pass; the count is 0 because the only message
// was marked read.
TEST_F(FilterPassTest, PurgeHeadersUnloadsTheGroupAfterwards)
{
    Settings().SetPurgeHeaders(true);
    addChain(group, QStringLiteral("t"), {QStringLiteral("a")});
    addFilter(QStringLiteral("any"), QString(), QStringLiteral("a"), QString())->SetActionMarkRead(true);
    runPass();
    EXPECT_FALSE(group->Messages()->IsLoaded());
    EXPECT_EQ(handleRequests(), 0);
}

TEST_F(FilterPassTest, BlockedSendersLoseTheirNewHeaders)
{
    // Blocked senders are matched only on the exact text: the encoded-word form of the same name
    // and the lower-case variant both stay.
    TBlockedSenders blocked;
    blocked.Block(QStringLiteral("Spammer <spam@example.com>"));
    // The list holds display forms; the pass compares the text as received.
    blocked.Block(QString::fromUtf8("J\xC3\xB6rg <j@example.com>"));
    Header h;
    h.messageId = QStringLiteral("<1@x>");
    h.from = QStringLiteral("Spammer <spam@example.com>");
    const qint64 spam = addHeader(group, h);
    h.messageId = QStringLiteral("<2@x>");
    h.from = QStringLiteral("Friend <friend@example.com>");
    const qint64 friendly = addHeader(group, h);
    h.messageId = QStringLiteral("<3@x>");
    h.from = QStringLiteral("=?UTF-8?Q?J=C3=B6rg?= <j@example.com>");
    const qint64 encoded = addHeader(group, h);
    h.messageId = QStringLiteral("<4@x>");
    h.from = QStringLiteral("spammer <spam@example.com>");
    const qint64 otherCase = addHeader(group, h);
    runPass({spam, friendly, encoded, otherCase},
            {QStringLiteral("Spammer <spam@example.com>"), QStringLiteral("Friend <friend@example.com>"),
             QStringLiteral("=?UTF-8?Q?J=C3=B6rg?= <j@example.com>"), QStringLiteral("spammer <spam@example.com>")});
    EXPECT_FALSE(exists(spam));
    EXPECT_TRUE(exists(friendly));
    EXPECT_TRUE(exists(encoded));
    EXPECT_TRUE(exists(otherCase));
}

// The root is watched and already downloaded. Its new reply is watched and marked, the root is not
// marked, and the stranger with another subject stays unwatched.
TEST_F(FilterPassTest, NewRepliesToWatchedThreadsAreWatchedAndMarked)
{
    Header h;
    h.messageId = QStringLiteral("<root@x>");
    h.subject = QStringLiteral("Watched");
    h.watch = 1;
    h.downloaded = true;
    const qint64 rootId = addHeader(group, h);
    h.messageId = QStringLiteral("<reply@x>");
    h.references = QStringLiteral("<root@x>");
    h.watch = 0;
    h.downloaded = false;
    const qint64 reply = addHeader(group, h);
    h.messageId = QStringLiteral("<stranger@x>");
    h.references.clear();
    h.subject = QStringLiteral("Different");
    const qint64 stranger = addHeader(group, h);
    group->LoadMessages();
    runPass({reply, stranger});
    EXPECT_EQ(watchOf(reply), 1);
    EXPECT_EQ(watchOf(stranger), 0);
    // The group's own record shows the change at once.
    EXPECT_TRUE(loaded(reply)->Watched());
    // The reply was not downloaded, so the watched-thread step marks it and asks once for a
    // download.
    EXPECT_TRUE(loaded(reply)->MarkedForDownload());
    EXPECT_FALSE(loaded(rootId)->MarkedForDownload());
    EXPECT_EQ(group->Messages()->MarkedCount(), 1);
    EXPECT_EQ(count(TFilterRequest::MarkedDownload), 1);
}

// The group is not loaded here; after the pass, loading shows the reply's mark on the record.
TEST_F(FilterPassTest, WatchedRepliesOfAnUnloadedGroupAreMarkedOnce)
{
    Header h;
    h.messageId = QStringLiteral("<root@x>");
    h.watch = 1;
    addHeader(group, h);
    h.messageId = QStringLiteral("<reply@x>");
    h.references = QStringLiteral("<root@x>");
    h.watch = 0;
    const qint64 reply = addHeader(group, h);
    runPass({reply});
    // Root and reply are both without their articles.
    EXPECT_EQ(group->Messages()->MarkedCount(), 2);
    group->LoadMessages();
    EXPECT_TRUE(loaded(reply)->MarkedForDownload());
}

// The ignored root itself stays; only its new reply is deleted, the free message is kept and no
// download is asked for.
TEST_F(FilterPassTest, NewRepliesToIgnoredThreadsAreDeleted)
{
    Header h;
    h.messageId = QStringLiteral("<root@x>");
    h.watch = 2;
    const qint64 rootId = addHeader(group, h);
    h.messageId = QStringLiteral("<reply@x>");
    h.references = QStringLiteral("<root@x>");
    h.watch = 0;
    const qint64 reply = addHeader(group, h);
    h.messageId = QStringLiteral("<free@x>");
    h.references.clear();
    const qint64 free = addHeader(group, h);
    runPass({reply, free});
    EXPECT_TRUE(exists(rootId));
    EXPECT_FALSE(exists(reply));
    EXPECT_TRUE(exists(free));
    EXPECT_EQ(count(TFilterRequest::MarkedDownload), 0);
}

TEST_F(FilterPassTest, TheThreadReportsOnTheUserInterfaceThread)
{
    addChain(group, QStringLiteral("t"), {QStringLiteral("one"), QStringLiteral("Re: one")});
    addFilter(QStringLiteral("del"), QString(), QStringLiteral("one"), QString())->SetActionDelete(true);
    filters->ReloadPriority();

    // Each recording hook notes whether it ran off this thread, and `seen` keeps what they
    // received, in order.
    const Qt::HANDLE mainThread = QThread::currentThreadId();
    QStringList seen;
    bool offThread = false;
    hooks.panelText = [&](int panel, const QString &text) {
        offThread = offThread || QThread::currentThreadId() != mainThread;
        seen << QStringLiteral("panel%1:%2").arg(panel).arg(text);
    };
    hooks.queueItemComplete = [&](QueueItemKind kind, int n, const QString &name) {
        offThread = offThread || QThread::currentThreadId() != mainThread;
        seen << QStringLiteral("complete:%1:%2:%3").arg(int(kind)).arg(n).arg(name);
    };
    hooks.groupReload = [&](qint64 s, qint64 g) {
        offThread = offThread || QThread::currentThreadId() != mainThread;
        seen << QStringLiteral("reload:%1:%2").arg(s).arg(g);
    };
    bool finished = false;
    // A no-op download hook lets StartHeaderDownload mark the download as running without fetching
    // anything.
    hooks.startHeaderDownload = [](TNewsgroup &, std::unique_ptr<TServer>) {};
    group->StartHeaderDownload();
    ASSERT_TRUE(group->HeaderDownloadRunning());
    // Wraps whichever completion hook is in place after InstallFilterHooks, so the recording still
    // happens and `finished` is set as well.
    InstallFilterHooks(hooks, &owner, filters.get());
    const auto complete = hooks.queueItemComplete;
    hooks.queueItemComplete = [&](QueueItemKind kind, int n, const QString &name) {
        complete(kind, n, name);
        finished = true;
    };
    // Ending the download starts the pass through the installed filter hooks.
    group->HeaderDownloadFinished(THeaderDownloadResult());
    ASSERT_TRUE(WaitUntil([&] { return finished; }));
    EXPECT_FALSE(offThread);
    EXPECT_FALSE(group->HeaderDownloadRunning());
    ASSERT_FALSE(seen.isEmpty());
    EXPECT_EQ(seen.first(), QStringLiteral("panel0:") + GroupsTexts().FilteringMessage);
    EXPECT_TRUE(seen.contains(QStringLiteral("reload:%1:%2").arg(server->ID()).arg(group->ID())));
    EXPECT_EQ(seen.last(), QStringLiteral("complete:0:2:comp.test"));
    // The recording reload hook deletes nothing, so the marked rows go only at this point.
    group->Messages()->DeleteMarked();
    EXPECT_EQ(countRows(QStringLiteral("newsmessages"), QStringLiteral("GroupID = %1").arg(group->ID())), 0);
}

// The pass works on a copy of its own: the user-interface thread may load,
// free and reload the group's list while it runs, and the result still lands.
TEST_F(FilterPassTest, TheGroupsListChangesFreelyWhileAPassRuns)
{
    // Forty two-message spam threads, eighty rows in all, plus one message that the filter leaves
    // alone.
    QList<qint64> thread;
    for (int i = 0; i < 40; ++i)
        thread << addChain(group, QStringLiteral("c%1").arg(i), {QStringLiteral("spam %1").arg(i), QStringLiteral("Re: spam")});
    const QList<qint64> kept = addChain(group, QStringLiteral("k"), {QStringLiteral("Kept")});
    addFilter(QStringLiteral("spam"), QString(), QStringLiteral("spam"), QString())->SetActionDelete(true);
    InstallHeadlessFilterHandlers(hooks, *servers, nullptr);
    int reported = -1;
    hooks.queueItemComplete = [&reported](QueueItemKind, int n, const QString &) { reported = n; };
    TFilterPassInput input = inputFor(thread + kept);
    bool finished = false;
    QObject context;
    TFilterThread::Start(std::move(input), &context, PostingSink(hooks, &context), [&](const TFilterPassResult &result) {
        ApplyFilterPassResult(*group, result, DispatchingSink(hooks));
        finished = true;
    });
    // Gives up after 20 seconds. Each round loads and unloads the list and processes events, which
    // delivers the posted requests and the finish callback.
    QDeadlineTimer deadline(20000);
    int rounds = 0;
    while (!finished && !deadline.hasExpired()) {
        group->LoadMessages();
        group->Unload();
        QCoreApplication::processEvents();
        ++rounds;
    }
    ASSERT_TRUE(finished);
    EXPECT_GT(rounds, 0);
    for (qint64 id : thread)
        EXPECT_FALSE(exists(id)) << id;
    EXPECT_TRUE(exists(kept[0]));
    // Only the kept message still counts as new.
    EXPECT_EQ(reported, 1);
}

// A group unsubscribed while its pass runs is never touched again; the queue
// item still completes.
TEST_F(FilterPassTest, AGroupDeletedDuringItsPassIsLeftAlone)
{
    addChain(group, QStringLiteral("t"), {QStringLiteral("one"), QStringLiteral("Re: one")});
    addFilter(QStringLiteral("read"), QString(), QStringLiteral("one"), QString())->SetActionMarkRead(true);
    filters->ReloadPriority();
    InstallFilterHooks(hooks, &owner, filters.get());
    QList<int> counts;
    QStringList names;
    hooks.queueItemComplete = [&](QueueItemKind, int n, const QString &name) {
        counts << n;
        names << name;
    };
    // Taken now, because the group is freed before the completion arrives.
    const QString name = group->DisplayName();
    {
        // The pass waits for the lock: the group goes before it can start.
        QMutexLocker lock(&FilterLock());
        group->HeaderDownloadFinished(THeaderDownloadResult());
        ASSERT_TRUE(server->Newsgroups()->Delete(group->GroupName()));
        // Nulled so nothing later reaches the freed group through the fixture's pointer.
        group = nullptr;
    }
    ASSERT_TRUE(WaitUntil([&] { return !counts.isEmpty(); }));
    // One completion, with 0 and the deleted group's name, although the pass never touched the
    // group.
    EXPECT_EQ(counts, QList<int>{0});
    EXPECT_EQ(names, QStringList{name});
}

} // namespace
} // namespace vantor
