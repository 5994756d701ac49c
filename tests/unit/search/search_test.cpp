/*
 * Exercises the search index end to end. TIndexer writes documents and their word counts, and
 * QuickSearch looks phrases up in them and fills the Found Messages list. TIndexSelectedThread
 * holds offered messages in a pending list, indexes them on its own thread and saves what is still
 * undone to the work table when it stops or is freed. A later indexer loads that table back.
 * RebuildIndex and TIndexThread clear the whole index and index every stored message again.
 * Messages come from the fixture's addMessage, and the index arguments are server, group and
 * message IDs.
 */
#include "base/thread_handover.h"
#include "search/index_threads.h"
#include "search/indexer.h"
#include "search/message_search.h"
#include "search_fixture.h"

#include "store/database.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <algorithm>

namespace vantor {
namespace {

using test::SearchTest;

// Turns a document's word rows into "word:count" texts ordered by word, so one comparison checks
// both the words and their counts.
QStringList wordsOf(qint64 document)
{
    Query q(QStringLiteral("wordlist"),
            QStringLiteral("select Word, WordCount from wordlist where Document = :D order by Word"));
    q.Bind(QStringLiteral(":D"), document);
    QStringList out;
    while (q.Next())
        out << q.AsString(0) + u':' + QString::number(q.AsInteger(1));
    return out;
}

QList<qint64> sorted(QList<qint64> ids)
{
    std::sort(ids.begin(), ids.end());
    return ids;
}

TEST_F(SearchTest, IndexingStoresEachDistinctWordOnce)
{
    TIndexer indexer;
    // Subject and body count together: "again" occurs once in the subject and twice in the body,
    // giving 3. The quoted line adds nothing.
    const qint64 doc = indexer.IndexDocument(1, 2, 3, QStringLiteral("Hello again"),
                                             QStringLiteral("Hello, World\r\n> quoted text\r\nagain and again"));
    EXPECT_EQ(wordsOf(doc),
              (QStringList{QStringLiteral("again:3"), QStringLiteral("and:1"), QStringLiteral("hello:2"),
                           QStringLiteral("world:1")}));
    EXPECT_EQ(countRows(QStringLiteral("documents")), 1);
}

TEST_F(SearchTest, ReindexingReplacesTheWordsOfTheSameDocument)
{
    TIndexer indexer;
    const qint64 doc = indexer.IndexDocument(1, 2, 3, QStringLiteral("old words"), QString());
    const qint64 other = indexer.IndexDocument(1, 2, 4, QStringLiteral("old stays"), QString());
    // The same server, group and message triple returns the document it already has and replaces
    // its words, so "old" and "words" are gone.
    EXPECT_EQ(indexer.IndexDocument(1, 2, 3, QStringLiteral("new text"), QString()), doc);
    EXPECT_EQ(countRows(QStringLiteral("documents")), 2);
    EXPECT_EQ(wordsOf(doc), (QStringList{QStringLiteral("new:1"), QStringLiteral("text:1")}));
    EXPECT_EQ(wordsOf(other), (QStringList{QStringLiteral("old:1"), QStringLiteral("stays:1")}));
    // The same message number under another group is another document.
    EXPECT_NE(indexer.IndexDocument(1, 9, 3, QStringLiteral("x"), QString()), doc);
}

TEST_F(SearchTest, ABatchCommitsOrDropsItsDocumentsTogether)
{
    TIndexer indexer;
    indexer.BeginBatch();
    indexer.IndexDocument(1, 1, 1, QStringLiteral("dropped one"), QString());
    indexer.IndexDocument(1, 1, 2, QStringLiteral("dropped two"), QString());
    EXPECT_EQ(indexer.BatchSize(), 2);
    // A rollback removes both the document rows and the word rows written in the batch.
    indexer.RollbackBatch();
    EXPECT_EQ(countRows(QStringLiteral("documents")), 0);
    EXPECT_EQ(countRows(QStringLiteral("wordlist")), 0);

    indexer.BeginBatch();
    const qint64 doc = indexer.IndexDocument(1, 1, 1, QStringLiteral("kept one"), QString());
    // Re-indexed inside the same batch: still one document with the new words.
    EXPECT_EQ(indexer.IndexDocument(1, 1, 1, QStringLiteral("kept again"), QString()), doc);
    indexer.CommitBatch();
    EXPECT_FALSE(indexer.InBatch());
    EXPECT_EQ(countRows(QStringLiteral("documents")), 1);
    EXPECT_EQ(wordsOf(doc), (QStringList{QStringLiteral("again:1"), QStringLiteral("kept:1")}));
}

TEST_F(SearchTest, QuickSearchFindsOnlyMessagesWithEveryWord)
{
    const qint64 both = addMessage(groupA, QStringLiteral("Red apples"), QStringLiteral("and green pears"));
    const qint64 onlyRed = addMessage(groupA, QStringLiteral("Red cars"));
    const qint64 otherGroup = addMessage(groupC, QStringLiteral("pears and APPLES"));
    TIndexer indexer;
    indexer.IndexDocument(first->ID(), groupA->ID(), both, QStringLiteral("Red apples"), QStringLiteral("and green pears"));
    indexer.IndexDocument(first->ID(), groupA->ID(), onlyRed, QStringLiteral("Red cars"), QString());
    indexer.IndexDocument(second->ID(), groupC->ID(), otherGroup, QStringLiteral("pears and APPLES"), QString());

    struct Case {
        QString phrase;
        QList<qint64> expected;
    };
    const Case cases[] = {
        {QStringLiteral("red"), {both, onlyRed}},
        {QStringLiteral("RED apples"), {both}},
        {QStringLiteral("apples, pears"), {both, otherGroup}},
        {QStringLiteral("pears green red"), {both}},
        {QStringLiteral("red green cars"), {}},
        // A word that no message has empties the result: the others had hits.
        {QStringLiteral("apples bananas"), {}},
    };
    for (const Case &c : cases) {
        const TQuickSearchResult r = QuickSearch(c.phrase, servers.get(), found.get());
        EXPECT_TRUE(r.Searched);
        // Every phrase in the table matches at least one indexed word.
        EXPECT_TRUE(r.AnyHits) << c.phrase.toStdString();
        EXPECT_EQ(sorted(r.Messages), sorted(c.expected)) << c.phrase.toStdString();
        EXPECT_EQ(foundIds(), sorted(c.expected)) << c.phrase.toStdString();
        // The table is refilled rather than extended: its row count always equals the current
        // expected hits.
        EXPECT_EQ(countRows(QStringLiteral("FoundMessages")), c.expected.size());
    }
}

TEST_F(SearchTest, QuickSearchAddsHitsInTheTextOrderOfTheirDocuments)
{
    // Documents 1 to 11: as texts "10" and "11" come between "1" and "2".
    TIndexer indexer;
    QList<qint64> messages;
    for (int i = 0; i < 11; ++i) {
        messages << addMessage(groupA, QStringLiteral("common %1").arg(i));
        ASSERT_EQ(indexer.IndexDocument(first->ID(), groupA->ID(), messages.last(), QStringLiteral("common"), QString()),
                  i + 1);
    }
    // Document IDs sorted as text run 1, 10, 11, 2 and so on to 9. That puts messages 9 and 10
    // (documents 10 and 11) right after message 0.
    const QList<qint64> expected = {messages[0], messages[9], messages[10], messages[1], messages[2], messages[3],
                                    messages[4], messages[5],  messages[6],  messages[7], messages[8]};
    EXPECT_EQ(QuickSearch(QStringLiteral("common"), servers.get(), found.get()).Messages, expected);
    Query q(QStringLiteral("FoundMessages"), QStringLiteral("select MessageID from FoundMessages order by ID"));
    QList<qint64> rows;
    while (q.Next())
        rows << q.AsInteger(0);
    // The rows are inserted in that same order, so ordering by row ID gives it back.
    EXPECT_EQ(rows, expected);
}

TEST_F(SearchTest, APhraseWithoutIndexedWordsLeavesTheFoundMessages)
{
    const qint64 id = addMessage(groupA, QStringLiteral("Kept result"));
    TIndexer indexer;
    indexer.IndexDocument(first->ID(), groupA->ID(), id, QStringLiteral("Kept result"), QString());
    // A null servers list is accepted here and in the tests below.
    ASSERT_EQ(QuickSearch(QStringLiteral("kept"), nullptr, found.get()).Messages, QList<qint64>{id});

    // Each phrase finds no indexed word: one has unknown words, one has only punctuation, one only
    // blanks. All three leave the earlier result in place.
    for (const QString &phrase : {QStringLiteral("nothing matches"), QStringLiteral("?!*()"), QStringLiteral("   ")}) {
        const TQuickSearchResult r = QuickSearch(phrase, nullptr, found.get());
        EXPECT_FALSE(r.AnyHits);
        EXPECT_EQ(foundIds(), QList<qint64>{id}) << phrase.toStdString();
    }
    // Only the blank phrase counts as no search at all; the punctuation phrase still counts as
    // searched.
    EXPECT_FALSE(QuickSearch(QStringLiteral("   "), nullptr, found.get()).Searched);
    EXPECT_TRUE(QuickSearch(QStringLiteral("?!"), nullptr, found.get()).Searched);
}

TEST_F(SearchTest, QuickSearchSkipsDocumentsWhoseMessageIsGone)
{
    const qint64 kept = addMessage(groupA, QStringLiteral("common word"));
    const qint64 gone = addMessage(groupA, QStringLiteral("common word"));
    TIndexer indexer;
    indexer.IndexDocument(first->ID(), groupA->ID(), kept, QStringLiteral("common word"), QString());
    indexer.IndexDocument(first->ID(), groupA->ID(), gone, QStringLiteral("common word"), QString());
    Query del(QStringLiteral("newsmessages"), QStringLiteral("delete from newsmessages where ID = :ID"));
    del.Bind(QStringLiteral(":ID"), gone);
    // Only the message row is deleted, so the document for gone stays in the index.
    del.Exec();
    EXPECT_EQ(QuickSearch(QStringLiteral("common"), nullptr, found.get()).Messages, QList<qint64>{kept});
}

TEST_F(SearchTest, LongWordsAreFoundByTheirFirst25Characters)
{
    const QString word26 = QStringLiteral("abcdefghijklmnopqrstuvwxyz");
    const qint64 id = addMessage(groupA, word26);
    TIndexer indexer;
    indexer.IndexDocument(first->ID(), groupA->ID(), id, word26, QString());
    // The 26-letter phrase is cut to 25 characters just as the stored word was, so it finds the
    // message.
    EXPECT_EQ(QuickSearch(word26, nullptr, found.get()).Messages, QList<qint64>{id});
    EXPECT_EQ(QuickSearch(word26.left(25), nullptr, found.get()).Messages, QList<qint64>{id});
    // Words match whole, not by prefix: 24 characters are not the stored 25.
    EXPECT_TRUE(QuickSearch(word26.left(24), nullptr, found.get()).Messages.isEmpty());
}

// Each indexer keeps its own pending list: what is offered to one is never
// indexed or saved by another living at the same time.
TEST_F(SearchTest, TwoIndexersDoNotShareTheirPendingLists)
{
    const qint64 id = addMessage(groupA, QStringLiteral("mine alone"));
    TIndexSelectedThread one;
    TIndexSelectedThread other;
    one.Offer(first->ID(), groupA->ID(), id, QStringLiteral("mine alone"), QString());
    // The offer goes only to its own indexer's list.
    EXPECT_EQ(one.PendingCount(), 1);
    EXPECT_EQ(other.PendingCount(), 0);
    other.start();
    // The other indexer runs until idle with nothing to do, and writes no document.
    EXPECT_TRUE(other.WaitUntilIdle(20000));
    other.Stop();
    EXPECT_EQ(countRows(QStringLiteral("documents")), 0);
    EXPECT_EQ(one.PendingCount(), 1);
}

TEST_F(SearchTest, ThePendingListSurvivesAStopAndIsIndexedAtTheNextStart)
{
    QList<qint64> ids;
    for (int i = 0; i < 10; ++i)
        ids << addMessage(groupA, QStringLiteral("pending number%1").arg(i));
    {
        // Never started: everything offered is still pending when it goes.
        TIndexSelectedThread indexer;
        for (int i = 0; i < 10; ++i)
            indexer.Offer(first->ID(), groupA->ID(), ids[i], QStringLiteral("pending number%1").arg(i), QString());
        // Never started, the indexer still holds every offer; freeing it at the end of this block
        // writes them to work.
        EXPECT_EQ(indexer.PendingCount(), 10);
    }
    EXPECT_EQ(countRows(QStringLiteral("work")), 10);
    EXPECT_EQ(countRows(QStringLiteral("documents")), 0);

    restartStore();
    {
        TIndexSelectedThread indexer;
        // A new indexer after the restart loads the ten saved rows as its pending list.
        EXPECT_EQ(indexer.PendingCount(), 10);
        indexer.start(QThread::LowPriority);
        EXPECT_TRUE(indexer.WaitUntilIdle(20000));
    }
    // Once idle and freed, the indexer has indexed everything and emptied work.
    EXPECT_EQ(countRows(QStringLiteral("work")), 0);
    EXPECT_EQ(countRows(QStringLiteral("documents")), 10);
    // Both words must match, so only message 7 is found.
    EXPECT_EQ(QuickSearch(QStringLiteral("number7 pending"), nullptr, found.get()).Messages, QList<qint64>{ids[7]});
}

TEST_F(SearchTest, ARunningIndexerSavesWhatItHasNotDone)
{
    auto indexer = std::make_unique<TIndexSelectedThread>();
    indexer->start(QThread::LowPriority);
    for (int i = 0; i < 200; ++i) {
        const qint64 id = addMessage(groupB, QStringLiteral("bulk item%1").arg(i));
        indexer->Offer(first->ID(), groupB->ID(), id, QStringLiteral("bulk item%1").arg(i), QString());
    }
    // Stop can land at any point of the 200 offers, so the test checks only the sum of documents
    // and saved rows.
    indexer->Stop();
    // Whatever it did not reach waits in work; nothing is lost or done twice.
    EXPECT_EQ(countRows(QStringLiteral("documents")) + countRows(QStringLiteral("work")), 200);
    // Offers to a stopped indexer (a download still ending at shut-down)
    // wait in its list and go to work when it is freed.
    const qint64 late = addMessage(groupB, QStringLiteral("late item"));
    indexer->Offer(first->ID(), groupB->ID(), late, QStringLiteral("late item"), QString());
    // Freeing the stopped indexer writes the late offer to work, where the next indexer picks it
    // up.
    indexer.reset();
    indexer = std::make_unique<TIndexSelectedThread>();
    indexer->start(QThread::LowPriority);
    EXPECT_TRUE(indexer->WaitUntilIdle(20000));
    indexer.reset();
    // 200 bulk items plus the late one, each indexed once.
    EXPECT_EQ(countRows(QStringLiteral("documents")), 201);
    EXPECT_EQ(countRows(QStringLiteral("work")), 0);
}

// Held still around a rebuild and started again: what its stop saved to
// work and what was offered meanwhile are both indexed, each once, and the
// work rows go.
TEST_F(SearchTest, ARestartedIndexerTakesUpTheSavedAndTheNewlyOffered)
{
    TIndexSelectedThread indexer;
    indexer.start(QThread::LowPriority);
    QList<qint64> ids;
    for (int i = 0; i < 200; ++i) {
        ids << addMessage(groupB, QStringLiteral("restart item%1").arg(i));
        indexer.Offer(first->ID(), groupB->ID(), ids.last(), QStringLiteral("restart item%1").arg(i), QString());
    }
    indexer.Stop();
    const qint64 saved = countRows(QStringLiteral("work"));
    // The split between indexed and saved depends on timing; only the total is fixed.
    EXPECT_EQ(countRows(QStringLiteral("documents")) + saved, 200);
    // A row left in work for certain (the stop may have found nothing to save).
    const qint64 left = addMessage(groupB, QStringLiteral("left over"));
    {
        // Inserted by hand, so at least one saved row is certain to be taken up by the restart.
        Query q(QStringLiteral("work"), QStringLiteral("insert into work(GroupID, ServerID, MessageID, Subject, Body) "
                                                       "values(:G, :S, :M, 'left over', '')"));
        q.Bind(QStringLiteral(":G"), groupB->ID());
        q.Bind(QStringLiteral(":S"), first->ID());
        q.Bind(QStringLiteral(":M"), left);
        q.Exec();
    }
    const qint64 late = addMessage(groupB, QStringLiteral("while still"));
    indexer.Offer(first->ID(), groupB->ID(), late, QStringLiteral("while still"), QString());

    indexer.Restart();
    ASSERT_TRUE(indexer.isRunning());
    indexer.Restart(); // running: nothing more
    EXPECT_TRUE(indexer.WaitUntilIdle(20000));
    // 200 items plus the hand-made row plus the offer made while stopped.
    EXPECT_EQ(countRows(QStringLiteral("documents")), 202);
    EXPECT_EQ(countRows(QStringLiteral("work")), 0);
    EXPECT_EQ(QuickSearch(QStringLiteral("left over"), nullptr, found.get()).Messages, QList<qint64>{left});
    EXPECT_EQ(QuickSearch(QStringLiteral("still"), nullptr, found.get()).Messages, QList<qint64>{late});
    EXPECT_EQ(QuickSearch(QStringLiteral("item199"), nullptr, found.get()).Messages, QList<qint64>{ids.last()});
    indexer.Stop();
}

// Asked to stop mid-way, the indexer returns at once and ends by its
// finished signal within the time-out; what it indexed stays, the rest waits.
TEST_F(SearchTest, AStoppedIndexerEndsBySignalAndKeepsWhatItDid)
{
    constexpr int kItems = 2000;
    auto owned = std::make_unique<TIndexSelectedThread>();
    TIndexSelectedThread *indexer = owned.get();
    indexer->start(QThread::LowPriority);
    // Delivered on this thread, as a window would get it.
    QObject receiver;
    bool ended = false;
    // The receiver lives on the test thread and the signal comes from the indexer's thread, so the
    // slot runs as a queued call on the test thread.
    QObject::connect(indexer, &QThread::finished, &receiver, [&ended] { ended = true; });
    for (int i = 0; i < kItems; ++i)
        indexer->Offer(first->ID(), groupB->ID(), 100000 + i, QStringLiteral("stopped item%1").arg(i), QString());
    QElapsedTimer timer;
    timer.start();
    indexer->RequestStop();
    // The stop request has to return within a second even with thousands of items still pending.
    EXPECT_LT(timer.elapsed(), 1000);
    ASSERT_TRUE(test::WaitUntil([&ended] { return ended; }, 10000));
    EXPECT_FALSE(indexer->isRunning());
    owned.reset();
    // Freeing the indexer saves what it did not reach, so documents and work together account for
    // every item.
    EXPECT_EQ(countRows(QStringLiteral("documents")) + countRows(QStringLiteral("work")), kItems);
}

TEST_F(SearchTest, RebuildIndexesEveryMessageOfEveryGroup)
{
    const qint64 a = addMessage(groupA, QStringLiteral("Alpha subject"), QStringLiteral("unique bodyword here"));
    const qint64 b = addMessage(groupB, QStringLiteral("Beta subject"));
    const qint64 c = addMessage(groupC, QStringLiteral("Gamma subject"), QStringLiteral("> quoted bodyword\r\nown text"));
    // Left-overs that a rebuild makes pointless.
    Query(QStringLiteral("work"), QStringLiteral("insert into work(GroupID, ServerID, MessageID, Subject, Body) "
                                                 "values(1, 1, 999, 'stale', '')")).Exec();
    // A document with no message behind it, which the rebuild has to drop.
    TIndexer().IndexDocument(7, 7, 7, QStringLiteral("stale"), QString());

    QString error;
    // The three stored messages are expected back as the count, with no error text.
    EXPECT_EQ(RebuildIndex(&error), 3);
    EXPECT_TRUE(error.isEmpty()) << error.toStdString();
    EXPECT_EQ(countRows(QStringLiteral("documents")), 3);
    EXPECT_EQ(countRows(QStringLiteral("work")), 0);
    EXPECT_EQ(sorted(QuickSearch(QStringLiteral("subject"), nullptr, found.get()).Messages), (QList<qint64>{a, b, c}));
    // Only a has "bodyword" in its own text; in c it sits on a quoted line, and b has no body.
    EXPECT_EQ(QuickSearch(QStringLiteral("bodyword"), nullptr, found.get()).Messages, QList<qint64>{a});
    // Both the stale work row and the stale document are gone after the rebuild.
    EXPECT_FALSE(QuickSearch(QStringLiteral("stale"), nullptr, found.get()).AnyHits);
    EXPECT_EQ(TIndexThread::GroupCount(), 3);
}

TEST_F(SearchTest, TheRebuildReportsItsLines)
{
    addMessage(groupA, QStringLiteral("one"));
    addMessage(groupA, QStringLiteral("two"));
    TIndexThread thread;
    QStringList lines;
    int groupsDone = 0;
    // These connections have no context object, so the handlers run directly on the rebuild
    // thread.
    QObject::connect(&thread, &TIndexThread::LineAdded, [&](const QString &text, bool) { lines << text; });
    QObject::connect(&thread, &TIndexThread::GroupDone, [&] { ++groupsDone; });
    thread.start();
    thread.wait();
    // The handlers ran on the thread (direct connections); its end, seen
    // through wait(), hands what they wrote to this one.
    HandOverAcquire(&thread);
    // Delivers anything the thread posted to this thread's queue before the results are checked.
    QCoreApplication::processEvents();
    EXPECT_FALSE(thread.Cancelled());
    // One GroupDone for each of the three groups, including alt.c, which has no messages.
    EXPECT_EQ(groupsDone, 3);
    EXPECT_TRUE(lines.contains(QStringLiteral("Deleting old indexes")));
    EXPECT_TRUE(lines.contains(QStringLiteral("alt.a (2 messages)")));
    EXPECT_TRUE(lines.contains(QStringLiteral("alt.c (0 messages)")));
}

} // namespace
} // namespace vantor
