/*
 * Tests for a newsgroup's message list backed by the newsmessages table: incremental loading and
 * threading, purging by age or by server start number, thread-wide watch and download actions,
 * deletion marks, record setters, and the hand-off of marked and header downloads. A fixture
 * builds a server with hooks and one group. Each test inserts rows directly with insertHeader or
 * raw queries, calls Load(), and checks both the records and the table columns. Callbacks set on
 * TOnlineHooks capture what the group hands over. The tests then feed results back with
 * HeaderDownloadFinished or MarkedDownloadFinished.
 */
#include "model/found_messages.h"
#include "model/my_threads.h"
#include "model/newsgroups.h"
#include "model/online_hooks.h"
#include "model/servers.h"
#include "model/sync.h"
#include "model_fixture.h"

using namespace vantor;
using namespace vantor::test;

namespace {

// Fixture owning one server, with hooks attached, and one group, comp.lang.misc, whose message
// list every test drives.
class NewsMessagesTest : public ModelTest {
protected:
    void SetUp() override
    {
        ModelTest::SetUp();
        server = std::make_unique<TServer>(QStringLiteral("news.example.com"), true);
        server->SetHooks(&hooks);
        group = server->Newsgroups()->Add(QStringLiteral("comp.lang.misc"));
    }
    void TearDown() override
    {
        // Clears the Sync list before the server goes, so items queued by one test do not show in
        // the next. The hooks are reset only after the server that points at them is gone.
        Sync().Clear();
        server.reset();
        hooks = TOnlineHooks();
        ModelTest::TearDown();
    }
    // Inserts a header row into this group with the next article number and returns the row ID
    // from insertHeader.
    qint64 add(const QString &id, const QString &subject, const QString &refs = QString())
    {
        Header h;
        h.messageId = id;
        h.subject = subject;
        h.references = refs;
        h.articleNumber = ++number;
        return insertHeader(group->ID(), h);
    }
    TNewsMessages &list() { return *group->Messages(); }

    // Hooks handed to the server in SetUp; tests assign callbacks here.
    TOnlineHooks hooks;
    std::unique_ptr<TServer> server;
    TNewsgroup *group = nullptr;
    // Article number counter for add(); the first header gets 101.
    qint64 number = 100;
};

} // namespace

TEST_F(NewsMessagesTest, LoadIsIncrementalAndRethreadsEverything)
{
    const qint64 a = add(QStringLiteral("<a@x>"), QStringLiteral("Hello"));
    // The first load reads a, and LastLoadedID moves to a's ID.
    list().Load();
    ASSERT_EQ(list().Count(), 1);
    EXPECT_EQ(list().LastLoadedID(), a);

    const qint64 b = add(QStringLiteral("<b@x>"), QStringLiteral("Re: Hello"), QStringLiteral("<a@x>"));
    // A row of another group is never read.
    Header other;
    other.messageId = QStringLiteral("<o@x>");
    // Row for a group ID 1000 higher, which this list must skip.
    insertHeader(group->ID() + 1000, other);
    // The second load reads only b, above LastLoadedID, yet b hangs under a from the first load,
    // so threading covers every record.
    list().Load();
    ASSERT_EQ(list().Count(), 2);
    EXPECT_EQ(list().Items(1)->ID(), b);
    ASSERT_EQ(list().RootCount(), 1);
    EXPECT_EQ(list().Roots(0)->Children().value(0), list().Items(1));

    list().Load(); // no new rows: same content, threaded again
    EXPECT_EQ(list().Count(), 2);
    EXPECT_EQ(list().RootCount(), 1);
    EXPECT_EQ(list().Roots(0)->ThreadMembers().size(), 2);
}

TEST_F(NewsMessagesTest, AWideIdRangeIsReadInPartsAndJoinedInOrder)
{
    // IDs far apart make the load split the range over several readers.
    const qint64 ids[] = {3, 7, 400000, 400001, 799999, 1200000, 1200001};
    // IDs are set explicitly. The other group's row at 600000 lies inside the range and must be
    // skipped.
    for (qint64 id : ids) {
        Header h;
        h.id = id;
        h.messageId = QStringLiteral("<%1@x>").arg(id);
        h.subject = QStringLiteral("S%1").arg(id);
        h.references = id == 1200001 ? QStringLiteral("<3@x>") : QString();
        insertHeader(group->ID(), h);
    }
    Header other;
    other.id = 600000;
    other.messageId = QStringLiteral("<other@x>");
    insertHeader(group->ID() + 1, other);
    // Records come out in ID order across parts, and LastLoadedID ends at the highest ID read.
    list().Load();
    ASSERT_EQ(list().Count(), int(std::size(ids)));
    for (int i = 0; i < list().Count(); ++i)
        EXPECT_EQ(list().Items(i)->ID(), ids[i]);
    EXPECT_EQ(list().LastLoadedID(), 1200001);
    // The reply in the last part hangs under its parent from the first.
    EXPECT_EQ(list().FindByID(1200001)->Parent(), list().FindByID(3));

    // The next load reads only IDs above 1200001, here 2000000.
    Header later;
    later.id = 2000000;
    later.messageId = QStringLiteral("<later@x>");
    insertHeader(group->ID(), later);
    list().Load();
    EXPECT_EQ(list().Count(), int(std::size(ids)) + 1);
    EXPECT_EQ(list().LastLoadedID(), 2000000);
}

TEST_F(NewsMessagesTest, PurgeByAgeKeepsWatchedMyThreadsUnknownAndFutureDates)
{
    // Age purge with a 30-day limit. The nearest cases bound the cut: 30.5 days old stays and 31.2
    // days old goes.
    group->SetDoPurge(PurgeMode::OlderThanDays);
    group->SetPurgeDays(30);
    // Watch 1 is watched and 2 is ignored. An ignored old message is purged, while a watched one,
    // one in My Threads, and one with an unreadable, empty or future date are kept.
    struct Case {
        const char *name;
        QString date;
        int watch;
        bool myThread;
        bool kept;
    } cases[] = {
        {"31 days", daysAgo(31.2), 0, false, false},
        {"30 days", daysAgo(30.5), 0, false, true},
        {"old but watched", daysAgo(400), 1, false, true},
        {"old but ignored", daysAgo(400), 2, false, false},
        {"old but in My Threads", daysAgo(400), 0, true, true},
        {"unreadable date", QStringLiteral("garbage"), 0, false, true},
        {"empty date", QString(), 0, false, true},
        {"far future", daysAgo(-400), 0, false, true},
    };
    QList<qint64> ids;
    for (const Case &c : cases) {
        Header h;
        // Spaces in the case name become dashes, so "31 days" gets the ID <31-days@x>.
        h.messageId = QStringLiteral("<%1@x>").arg(QLatin1String(c.name).toString().replace(u' ', u'-'));
        h.subject = QLatin1String(c.name);
        h.date = c.date;
        h.watch = c.watch;
        const qint64 id = insertHeader(group->ID(), h);
        ids << id;
        if (c.myThread) {
            // A MyThreads row with ServerID 1 for this group and message, which is what keeps the
            // 400-day-old message.
            Query q(QStringLiteral("MyThreads"), QStringLiteral("insert into MyThreads(ServerID, GroupID, MessageID) "
                                                                "values(1, :G, :M)"));
            q.Bind(QStringLiteral(":G"), group->ID());
            q.Bind(QStringLiteral(":M"), id);
            q.Exec();
        }
    }
    // A found-messages row of a purged message goes with it.
    TFoundMessages found;
    // The found-messages row points at the 31-day message, which the purge removes.
    found.Add(group->ID(), ids[0]);
    list().Load();
    // Each case is checked in both the list and the table, so a purged message must lose its row
    // and stay out of the list.
    for (size_t i = 0; i < std::size(cases); ++i) {
        const bool inList = list().FindByID(ids[qsizetype(i)]) != nullptr;
        const bool inTable = countRows(QStringLiteral("newsmessages"), QStringLiteral("ID = %1").arg(ids[qsizetype(i)])) == 1;
        EXPECT_EQ(inList, cases[i].kept) << cases[i].name;
        EXPECT_EQ(inTable, cases[i].kept) << cases[i].name;
    }
    EXPECT_EQ(countRows(QStringLiteral("FoundMessages")), 0);
    // LastLoadedID still reaches the last inserted row, the future-dated one, which is kept.
    EXPECT_EQ(list().LastLoadedID(), ids.last());
}

TEST_F(NewsMessagesTest, NoPurgeWithOtherModes)
{
    // With PurgeMode::Never even a 1000-day-old message is loaded.
    group->SetDoPurge(PurgeMode::Never);
    Header h;
    h.messageId = QStringLiteral("<old@x>");
    h.date = daysAgo(1000);
    insertHeader(group->ID(), h);
    list().Load();
    EXPECT_EQ(list().Count(), 1);
}

TEST_F(NewsMessagesTest, ThreadActionsWriteTheWatchColumnOfEveryMember)
{
    const qint64 a = add(QStringLiteral("<a@x>"), QStringLiteral("Topic"));
    const qint64 b = add(QStringLiteral("<b@x>"), QStringLiteral("Re: Topic"), QStringLiteral("<a@x>"));
    const qint64 c = add(QStringLiteral("<c@x>"), QStringLiteral("Re: Topic"), QStringLiteral("<a@x> <b@x>"));
    const qint64 other = add(QStringLiteral("<d@x>"), QStringLiteral("Other"));
    list().Load();
    TNewsMessage *root = list().FindByID(a);
    // Watch column values: 1 for watched, 2 for ignored, 0 for neither. Each action writes all of
    // a, b and c, since c's references tie it into the thread, while d keeps 0.
    struct Step {
        int action;
        int column;
        bool watched;
        bool ignored;
    } steps[] = {{MessageAction::Watch, 1, true, false},
                 {MessageAction::Ignore, 2, false, true},
                 {MessageAction::ClearWatch, 0, false, false}};
    for (const Step &s : steps) {
        list().ApplyToThread(root, s.action);
        for (qint64 id : {a, b, c}) {
            EXPECT_EQ(columnOf(QStringLiteral("newsmessages"), QStringLiteral("Watch"), id).toInt(), s.column);
            EXPECT_EQ(list().FindByID(id)->Watched(), s.watched);
            EXPECT_EQ(list().FindByID(id)->Ignored(), s.ignored);
        }
        EXPECT_EQ(columnOf(QStringLiteral("newsmessages"), QStringLiteral("Watch"), other).toInt(), 0);
    }
}

TEST_F(NewsMessagesTest, MarkingForDownloadKeepsCopiesAndSurvivesReload)
{
    const qint64 a = add(QStringLiteral("<a@x>"), QStringLiteral("Topic"));
    Header h;
    h.messageId = QStringLiteral("<b@x>");
    h.subject = QStringLiteral("Re: Topic");
    h.references = QStringLiteral("<a@x>");
    // The reply is stored as already downloaded, so marking the thread skips it.
    h.downloaded = true;
    const qint64 b = insertHeader(group->ID(), h);
    list().Load();
    list().ApplyToThread(list().FindByID(a), MessageAction::MarkForDownload);
    // The downloaded reply is not marked.
    ASSERT_EQ(list().MarkedCount(), 1);
    // Marked(0) is a separate copy carrying a's ID, not the list's own record.
    EXPECT_NE(list().Marked(0), list().FindByID(a));
    EXPECT_EQ(list().Marked(0)->ID(), a);
    EXPECT_TRUE(list().FindByID(a)->MarkedForDownload());
    EXPECT_FALSE(list().FindByID(b)->MarkedForDownload());
    // Marking again makes no second copy.
    list().MarkForDownload(list().FindByID(a));
    EXPECT_EQ(list().MarkedCount(), 1);

    // Clear then Load builds new records; a still shows its mark.
    list().Clear();
    list().Load();
    EXPECT_TRUE(list().FindByID(a)->MarkedForDownload());
    // Unmarking removes the copy and clears the record's flag.
    list().UnmarkForDownload(list().FindByID(a));
    EXPECT_EQ(list().MarkedCount(), 0);
    EXPECT_FALSE(list().FindByID(a)->MarkedForDownload());
}

TEST_F(NewsMessagesTest, DeleteMarkedRemovesRecordsFromTheTreeAndTheTable)
{
    const qint64 a = add(QStringLiteral("<a@x>"), QStringLiteral("Topic"));
    const qint64 b = add(QStringLiteral("<b@x>"), QStringLiteral("Re: Topic"), QStringLiteral("<a@x>"));
    const qint64 c = add(QStringLiteral("<c@x>"), QStringLiteral("Re: Topic"), QStringLiteral("<b@x>"));
    list().Load();
    TNewsMessage *root = list().FindByID(a);
    EXPECT_EQ(root->ThreadMembers().size(), 3);
    list().MarkForDeletion(list().FindByID(b));
    list().MarkForDeletion(root);
    // The root was marked, then unmarked. The second unmark finds nothing pending and changes
    // nothing.
    list().UnmarkForDeletion(root);
    list().UnmarkForDeletion(root); // not pending: nothing
    // PendingDeletion holds IDs as text, here only b's.
    EXPECT_EQ(list().PendingDeletion(), QStringList{QString::number(b)});
    // DeleteMarked removes b from the tree and the table. Its child c loses its parent, and the
    // root's thread shrinks to the root alone.
    list().DeleteMarked();
    EXPECT_TRUE(list().PendingDeletion().isEmpty());
    EXPECT_EQ(list().Count(), 2);
    EXPECT_EQ(root->ThreadMembers().size(), 1);
    EXPECT_EQ(list().FindByID(c)->Parent(), nullptr);
    EXPECT_EQ(countRows(QStringLiteral("newsmessages"), QStringLiteral("ID = %1").arg(b)), 0);
    // The reply comes back into the thread at the next load (it joins by subject).
    list().Load();
    EXPECT_EQ(list().RootCount(), 1);

    // DeleteMessage by ID removes a's record and row, leaving only c's row of the three.
    list().DeleteMessage(a);
    EXPECT_EQ(list().FindByID(a), nullptr);
    EXPECT_EQ(countRows(QStringLiteral("newsmessages")), 1);
}

// Rows marked for deletion by ID before the list loaded them (a filter pass
// over a group not shown, or over rows above the last loaded one) show the
// mark once loaded, and unmarking them takes them off the pending list.
TEST_F(NewsMessagesTest, RowsMarkedForDeletionBeforeTheyLoadShowTheMark)
{
    const qint64 a = add(QStringLiteral("<a@x>"), QStringLiteral("Topic"));
    const qint64 b = add(QStringLiteral("<b@x>"), QStringLiteral("Other"));
    // a is marked by ID while the list is still empty.
    list().MarkIDsForDeletion({a});
    list().Load();
    ASSERT_TRUE(list().FindByID(a));
    EXPECT_TRUE(list().FindByID(a)->MarkedForDeletion());
    EXPECT_FALSE(list().FindByID(b)->MarkedForDeletion());

    const qint64 c = add(QStringLiteral("<c@x>"), QStringLiteral("Re: Topic"), QStringLiteral("<a@x>"));
    // c is marked by ID after it is inserted but before the load that reads it.
    list().MarkIDsForDeletion({c});
    list().Load();
    ASSERT_TRUE(list().FindByID(c));
    EXPECT_TRUE(list().FindByID(c)->MarkedForDeletion());
    // Unmarking c's record takes c's ID off the pending list, leaving only a.
    list().UnmarkForDeletion(list().FindByID(c));
    EXPECT_EQ(list().PendingDeletion(), QStringList{QString::number(a)});
    // Only a is deleted; c, unmarked, stays.
    list().DeleteMarked();
    EXPECT_EQ(list().FindByID(a), nullptr);
    EXPECT_TRUE(list().FindByID(c));
}

TEST_F(NewsMessagesTest, PurgeBelowKeepsWatchedAndMyThreads)
{
    QList<qint64> ids;
    for (int i = 0; i < 4; ++i) {
        Header h;
        h.messageId = QStringLiteral("<%1@x>").arg(i);
        h.subject = QStringLiteral("S%1").arg(i);
        h.articleNumber = 998 + i; // 998, 999, 1000, 1001
        // Only article 999 is watched.
        h.watch = i == 1 ? 1 : 0;
        ids << insertHeader(group->ID(), h);
    }
    Header mine;
    mine.messageId = QStringLiteral("<mine@x>");
    // Article 5 lies far below the start number and is kept only through My Threads.
    mine.articleNumber = 5;
    const qint64 mineId = insertHeader(group->ID(), mine);
    TMyThreads myThreads;
    // Gives the group this My Threads list through the hooks before the thread is added.
    hooks.myThreads = &myThreads;
    list().Load();
    myThreads.AddThread(list().FindByID(mineId), server->ID(), group->ID());
    // A GoneFromServer purge runs when the header download reports serverStartNumber 1000.
    // Articles 998 and 999 are below it, but 999 is watched, so only 998 goes; 1000 and 1001 are
    // not below it.
    group->SetDoPurge(PurgeMode::GoneFromServer);
    THeaderDownloadResult download;
    download.serverStartNumber = 1000;
    group->HeaderDownloadFinished(download);
    EXPECT_EQ(list().FindByID(ids[0]), nullptr);
    EXPECT_NE(list().FindByID(ids[1]), nullptr);
    EXPECT_NE(list().FindByID(ids[2]), nullptr);
    EXPECT_NE(list().FindByID(mineId), nullptr);
    // Five rows were inserted and one was purged, leaving four.
    EXPECT_EQ(countRows(QStringLiteral("newsmessages")), 4);
}

TEST_F(NewsMessagesTest, CustomHighlightSpreadsOverTheThread)
{
    Header h;
    h.messageId = QStringLiteral("<a@x>");
    h.subject = QStringLiteral("Topic");
    // Only the root carries a custom highlight, with colour 255.
    h.highlight = true;
    h.colour = 255;
    const qint64 a = insertHeader(group->ID(), h);
    const qint64 b = add(QStringLiteral("<b@x>"), QStringLiteral("Re: Topic"), QStringLiteral("<a@x>"));
    const qint64 lone = add(QStringLiteral("<c@x>"), QStringLiteral("Other"));
    list().Load();
    // After Load, reply b has the highlight and colour, both on its record and written to its row.
    // The unrelated message does not.
    EXPECT_TRUE(list().FindByID(b)->CustomHighlight());
    EXPECT_EQ(list().FindByID(b)->CustomColour(), 255);
    EXPECT_EQ(columnOf(QStringLiteral("newsmessages"), QStringLiteral("CustomColour"), b).toInt(), 255);
    EXPECT_EQ(columnOf(QStringLiteral("newsmessages"), QStringLiteral("CustomHighlight"), b).toInt(), 1);
    EXPECT_FALSE(list().FindByID(lone)->CustomHighlight());
    EXPECT_EQ(list().FindByID(a)->CustomColour(), 255);
}

TEST_F(NewsMessagesTest, RecordSettersWriteOnlyChangedValues)
{
    const qint64 a = add(QStringLiteral("<a@x>"), QStringLiteral("Topic"));
    list().Load();
    TNewsMessage *m = list().FindByID(a);
    // Changed behind the list's back: an unchanged value must not overwrite it.
    Query q(QStringLiteral("newsmessages"), QStringLiteral("update newsmessages set Read = 1 where ID = :ID"));
    // The query sets Read to 1 without the record knowing.
    q.Bind(QStringLiteral(":ID"), a);
    q.Exec();
    // SetRead(false) matches the value the record loaded, so nothing is written and the 1 from the
    // query stays.
    m->SetRead(false);
    EXPECT_EQ(columnOf(QStringLiteral("newsmessages"), QStringLiteral("Read"), a).toInt(), 1);
    // Changing to true and back to false writes each change, so the column ends at 0.
    m->SetRead(true);
    m->SetRead(false);
    EXPECT_EQ(columnOf(QStringLiteral("newsmessages"), QStringLiteral("Read"), a).toInt(), 0);
    // Attachment paths are stored exactly as given, CRLF between them.
    m->SetDecodedAttachments(QStringLiteral("/tmp/a.jpg\r\n/tmp/b.jpg"));
    EXPECT_EQ(columnOf(QStringLiteral("newsmessages"), QStringLiteral("DecodedAttachments"), a).toString(),
              QStringLiteral("/tmp/a.jpg\r\n/tmp/b.jpg"));
    // DeleteRow removes this record's row, the only one in the table.
    m->DeleteRow();
    EXPECT_EQ(countRows(QStringLiteral("newsmessages")), 0);
}

TEST_F(NewsMessagesTest, MarkedDownloadHandsCopiesOverAndCarriesResultsBack)
{
    const qint64 a = add(QStringLiteral("<a@x>"), QStringLiteral("First"));
    const qint64 b = add(QStringLiteral("<b@x>"), QStringLiteral("Second"));
    list().Load();
    list().MarkForDownload(list().FindByID(a));
    list().MarkForDownload(list().FindByID(b));

    QList<TNewsMessage *> handedOver;
    QString panel;
    int completions = 0;
    // panelText gets the status text, and startMarkedDownload gets the work list and a server copy
    // of its own.
    hooks.panelText = [&](int, const QString &text) { panel = text; };
    hooks.startMarkedDownload = [&](TNewsMessages &, QList<TNewsMessage *> work, std::unique_ptr<TServer> srv) {
        EXPECT_EQ(srv->NNTP(), QStringLiteral("news.example.com"));
        handedOver = work;
    };
    hooks.queueItemComplete = [&](QueueItemKind kind, int, const QString &) {
        EXPECT_EQ(kind, QueueItemKind::Marked);
        ++completions;
    };
    // Starting hands both copies over, empties the marked list and keeps them as BeingRetrieved.
    group->StartMarkedDownload();
    EXPECT_EQ(panel, QStringLiteral("Downloading marked messages for comp.lang.misc"));
    ASSERT_EQ(handedOver.size(), 2);
    EXPECT_EQ(list().MarkedCount(), 0);
    EXPECT_EQ(list().BeingRetrieved().size(), 2);
    // A load meanwhile keeps the marks of what is being fetched.
    list().Clear();
    // The reload keeps a's mark while a is being retrieved.
    list().Load();
    EXPECT_TRUE(list().FindByID(a)->MarkedForDownload());

    handedOver[0]->SetDownloaded(true); // a fetched, b failed
    // Finishing carries a's Downloaded flag back onto the loaded record and clears both marks. It
    // also empties BeingRetrieved, adds a's ID to Sync and completes one queue item. b, which
    // failed, stays not downloaded.
    list().MarkedDownloadFinished(handedOver, QString());
    // The test deletes the handed-over copies once the finish call returns.
    qDeleteAll(handedOver);
    EXPECT_TRUE(list().FindByID(a)->Downloaded());
    EXPECT_FALSE(list().FindByID(a)->MarkedForDownload());
    EXPECT_FALSE(list().FindByID(b)->Downloaded());
    EXPECT_FALSE(list().FindByID(b)->MarkedForDownload());
    EXPECT_TRUE(list().BeingRetrieved().isEmpty());
    ASSERT_EQ(Sync().Count(), 1);
    EXPECT_EQ(Sync().Item(0), QString::number(a));
    EXPECT_EQ(completions, 1);

    // Nothing marked: the queue item completes at once.
    group->StartMarkedDownload();
    // Nothing is marked now, so the queue item completes at once.
    EXPECT_EQ(completions, 2);
}

TEST_F(NewsMessagesTest, HeaderDownloadStoresLastMessageAndStartsTheFilterPass)
{
    bool started = false, filtered = false;
    // The header download gets a server copy without newsgroups, and the group's ServerStartNumber
    // is -1 at that point.
    hooks.startHeaderDownload = [&](TNewsgroup &g, std::unique_ptr<TServer> srv) {
        started = true;
        EXPECT_EQ(srv->Newsgroups(), nullptr);
        EXPECT_EQ(g.ServerStartNumber(), -1);
    };
    // The filter pass receives the finished result, including its new IDs.
    hooks.startFilterPass = [&](TNewsgroup &, const THeaderDownloadResult &r) {
        filtered = true;
        EXPECT_EQ(r.newIds, QList<qint64>({7, 8}));
    };
    group->StartHeaderDownload();
    EXPECT_TRUE(started);
    EXPECT_TRUE(group->HeaderDownloadRunning());
    // The group's LastMessage moves only when the download hands its result over.
    EXPECT_EQ(group->LastMessage(), -1);
    THeaderDownloadResult download;
    download.lastMessage = 4242;
    download.newIds = {7, 8};
    // Finishing stores 4242 on the group and in its newsgroups row, then starts the filter pass.
    group->HeaderDownloadFinished(download);
    EXPECT_TRUE(filtered);
    EXPECT_EQ(group->LastMessage(), 4242);
    EXPECT_EQ(columnOf(QStringLiteral("newsgroups"), QStringLiteral("LastMessage"), group->ID()).toLongLong(), 4242);
}

TEST_F(NewsMessagesTest, StoredArticleTextAndTheAttachmentFlag)
{
    const qint64 plain = add(QStringLiteral("<p@x>"), QStringLiteral("Plain"));
    const qint64 binary = add(QStringLiteral("<b@x>"), QStringLiteral("Binary"));
    const qint64 header = add(QStringLiteral("<h@x>"), QStringLiteral("Header only"));
    // Two rows get stored bodies; the third stays header only.
    const struct {
        qint64 id;
        QString body;
    } stored[] = {
        {plain, QStringLiteral("From: a@x\r\nSubject: Plain\r\n\r\nHello there.\r\n")},
        {binary, QStringLiteral("From: a@x\r\nSubject: Binary\r\n\r\nSee below.\r\nbegin 644 a.bin\r\n#86)C\r\n`\r\nend\r\n")},
    };
    for (const auto &s : stored) {
        Query q(QStringLiteral("newsmessages"),
                QStringLiteral("update newsmessages set Downloaded = 1, SavedRaw = 0, Body = :Body where ID = :ID"));
        q.Bind(QStringLiteral(":Body"), s.body);
        q.Bind(QStringLiteral(":ID"), s.id);
        q.Exec();
    }
    list().Load();
    TNewsMessage *p = list().FindByID(plain);
    // BodyText is the part after the blank line that ends the headers.
    EXPECT_EQ(p->BodyText(), QStringLiteral("Hello there.\r\n"));
    EXPECT_FALSE(p->HasAttachments());
    TNewsMessage *b = list().FindByID(binary);
    // The body holding a begin/end block reports attachments, and the answer is then marked as
    // known.
    EXPECT_TRUE(b->HasAttachments());
    EXPECT_TRUE(b->AttachmentsKnown());
    // Known answers are kept: the row changing does not show until the flag is cleared.
    Query q(QStringLiteral("newsmessages"), QStringLiteral("update newsmessages set Body = 'x' where ID = :ID"));
    q.Bind(QStringLiteral(":ID"), binary);
    q.Exec();
    EXPECT_TRUE(b->HasAttachments());
    // Clearing the known flag makes the next call read the changed row, whose body is now 'x'.
    b->SetAttachmentsKnown(false);
    EXPECT_FALSE(b->HasAttachments());
    TNewsMessage *h = list().FindByID(header);
    // A header-only message is not downloaded and has an empty body.
    EXPECT_FALSE(h->Article().Downloaded());
    EXPECT_TRUE(h->BodyText().isEmpty());
}

TEST_F(NewsMessagesTest, RowsDeletedBehindTheListsBackAreHarmless)
{
    const qint64 a = add(QStringLiteral("<a@x>"), QStringLiteral("Topic"));
    const qint64 b = add(QStringLiteral("<b@x>"), QStringLiteral("Re: Topic"), QStringLiteral("<a@x>"));
    list().Load();
    // Every row is deleted after the load, so the records outlive their rows.
    Query q(QStringLiteral("newsmessages"), QStringLiteral("delete from newsmessages"));
    q.Exec();
    TNewsMessage *root = list().FindByID(a);
    // Marking needs the row: nothing is marked, nothing breaks.
    list().ApplyToThread(root, MessageAction::MarkForDownload);
    EXPECT_EQ(list().MarkedCount(), 0);
    EXPECT_FALSE(root->MarkedForDownload());
    // Watch still sets the flag on the records with no rows to write.
    list().ApplyToThread(root, MessageAction::Watch);
    EXPECT_TRUE(list().FindByID(b)->Watched());
    // SetRead on a missing row adds no row.
    root->SetRead(true);
    EXPECT_EQ(countRows(QStringLiteral("newsmessages")), 0);
    list().Load(); // nothing new
    EXPECT_EQ(list().Count(), 2);
    // DeleteMessage still removes the record from the list.
    list().DeleteMessage(b);
    EXPECT_EQ(list().Count(), 1);
    // A fresh load of the group finds nothing.
    list().Clear();
    // The fresh load finds no rows, so the list stays empty.
    list().Load();
    EXPECT_EQ(list().Count(), 0);
}

TEST_F(NewsMessagesTest, TextsThatLookLikeNumbersStayTexts)
{
    // Subjects that could parse as numbers, including " 42 " with its spaces, must come back
    // exactly as stored text.
    const QString subjects[] = {QStringLiteral("007"), QStringLiteral("1.50"), QStringLiteral("1e3"),
                                QStringLiteral(" 42 ")};
    // Message IDs use the trimmed text, so " 42 " gets <42@x>.
    for (const QString &s : subjects)
        add(QStringLiteral("<%1@x>").arg(s.trimmed()), s);
    list().Load();
    // Records come out in insertion order, so subject i matches item i.
    ASSERT_EQ(list().Count(), int(std::size(subjects)));
    for (int i = 0; i < list().Count(); ++i)
        EXPECT_EQ(list().Items(i)->Subject(), subjects[i]);
}
