/*
 * Tests TViews and TView, saved views over one group's messages. A view selects messages by query
 * and state conditions and arranges them into threads: either the matches alone or the whole
 * threads they belong to. The fixture adds two chains, and makeView builds a fresh TViews with one
 * view of a subject query. TearDown frees the views before the fixture frees the group.
 */
#include "filters/views.h"
#include "filters_fixture.h"

#include "base/datetime.h"
#include "store/settings.h"

namespace vantor {
namespace {

class ViewsTest : public test::FiltersTest {
protected:
    void SetUp() override
    {
        FiltersTest::SetUp();
        // Two threads: Q1 <- R1a <- R1b (deep, mentions "needle"), Q2 <- R2a.
        q1 = addChain(group, QStringLiteral("q1"),
                      {QStringLiteral("First question"), QStringLiteral("Re: First question"),
                       QStringLiteral("Re: First question - needle")});
        q2 = addChain(group, QStringLiteral("q2"), {QStringLiteral("Second"), QStringLiteral("Re: Second")});
    }

    // Views must not outlive their group.
    void TearDown() override
    {
        views.reset();
        FiltersTest::TearDown();
    }

    TView *makeView(const QString &subject, bool fullThread)
    {
        // Replaces any earlier TViews, so each call starts from a single stored view.
        views = std::make_unique<TViews>(group);
        TView *v = views->AddView();
        v->SetQueryString(JoinQueryString(QString(), subject, QString()));
        v->SetFullThread(fullThread);
        views->Reload();
        return views->Items(0);
    }

    // The view's threads as "ID ID ..." lines, one per root, depth first.
    static QStringList shape(TView *v)
    {
        // One line per root, with members in ForEachThreadMember order. A whole chain gives the
        // same text as ids() of its insert order.
        QStringList out;
        for (TNewsMessage *root : v->RootList()) {
            QStringList ids;
            root->ForEachThreadMember([&](TNewsMessage *m) { ids << QString::number(m->ID()); });
            out << ids.join(u' ');
        }
        return out;
    }
    static QString ids(const QList<qint64> &list)
    {
        QStringList out;
        for (qint64 id : list)
            out << QString::number(id);
        return out.join(u' ');
    }

    QList<qint64> q1;
    QList<qint64> q2;
    std::unique_ptr<TViews> views;
};

TEST_F(ViewsTest, ANewViewShowsTheWholeGroupAsWholeThreads)
{
    views = std::make_unique<TViews>(group);
    TView *v = views->AddView();
    // A new view is named "New View" and shows full threads.
    EXPECT_EQ(v->Name(), QStringLiteral("New View"));
    EXPECT_TRUE(v->FullThread());
    views->Reload();
    ASSERT_EQ(views->Count(), 1);
    TView *full = views->Items(0);
    EXPECT_NE(dynamic_cast<TFullView *>(full), nullptr);
    full->Load();
    // An empty query keeps both chains whole: two lines, q1 then q2.
    EXPECT_EQ(shape(full), (QStringList{ids(q1), ids(q2)}));
}

TEST_F(ViewsTest, APlainViewShowsAMatchingReplyAsARoot)
{
    // Only q1[2] mentions "needle". Without full threads it stands alone as a root: one line, and
    // a count of 1.
    TView *v = makeView(QStringLiteral("needle"), false);
    EXPECT_EQ(dynamic_cast<TFullView *>(v), nullptr);
    v->Load();
    EXPECT_EQ(shape(v), QStringList{QString::number(q1[2])});
    EXPECT_EQ(v->Count(), 1);
}

TEST_F(ViewsTest, AFullViewShowsTheWholeThreadRootFirst)
{
    // With full threads, the same single match brings in all of q1, starting at its root q1[0].
    TView *v = makeView(QStringLiteral("needle"), true);
    v->Load();
    EXPECT_EQ(shape(v), QStringList{ids(q1)});
}

TEST_F(ViewsTest, TheGroupKeepsItsOwnThreadsAfterAView)
{
    TView *v = makeView(QStringLiteral("question"), false);
    v->Load();
    // Among the kept messages the thread is whole again: all three match.
    EXPECT_EQ(shape(v), QStringList{ids(q1)});
    v->Clear();
    // After Clear, the group again has its own two roots and whole chains, so a view does not
    // leave its own threading behind.
    EXPECT_EQ(group->Messages()->RootCount(), 2);
    QStringList groupShape;
    for (TNewsMessage *root : group->Messages()->RootList()) {
        QStringList members;
        root->ForEachThreadMember([&](TNewsMessage *m) { members << QString::number(m->ID()); });
        groupShape << members.join(u' ');
    }
    EXPECT_EQ(groupShape, (QStringList{ids(q1), ids(q2)}));
}

struct StateCase {
    bool unreadOnly;
    bool watchedOnly;
    bool downloadedOnly;
    int expected; // number of messages kept
};

TEST_F(ViewsTest, StateConditionsNarrowTheView)
{
    // q1 root: read and watched; q1 reply 1: unread and watched; q2 root: downloaded.
    Query(QStringLiteral("newsmessages"),
          QStringLiteral("update newsmessages set Read = 1, Watch = 1 where ID = %1").arg(q1[0])).Exec();
    Query(QStringLiteral("newsmessages"),
          QStringLiteral("update newsmessages set Watch = 1 where ID = %1").arg(q1[1])).Exec();
    Query(QStringLiteral("newsmessages"),
          QStringLiteral("update newsmessages set Downloaded = 1 where ID = %1").arg(q2[0])).Exec();
    // From the five messages: unread-only drops the read q1 root, leaving 4. Watched-only keeps
    // q1[0] and q1[1], so 2. Unread and watched leaves q1[1], so 1. Downloaded-only keeps q2[0],
    // so 1. All three together give 0.
    const StateCase cases[] = {
        {false, false, false, 5}, {true, false, false, 4}, {false, true, false, 2},
        {true, true, false, 1},   {false, false, true, 1}, {true, true, true, 0},
    };
    for (const StateCase &c : cases) {
        TView *v = makeView(QString(), false);
        v->SetUnreadOnly(c.unreadOnly);
        v->SetWatchedOnly(c.watchedOnly);
        v->SetDownloadedOnly(c.downloadedOnly);
        v->Load();
        EXPECT_EQ(v->Count(), c.expected) << c.unreadOnly << c.watchedOnly << c.downloadedOnly;
        // Frees each case's view before the next makeView builds a new one.
        views.reset();
    }
}

TEST_F(ViewsTest, AnInvalidPatternSelectsNothing)
{
    // "(question" has an unbalanced bracket. As a pattern it selects no message and no root, with
    // no error.
    TView *v = makeView(QStringLiteral("(question"), false);
    v->SetSubjectRegex(true);
    v->Load();
    EXPECT_EQ(v->Count(), 0);
    EXPECT_EQ(v->RootCount(), 0);
}

TEST_F(ViewsTest, AViewOfAnEmptyGroupIsEmpty)
{
    // The other group has no headers, so a default view there keeps nothing.
    views = std::make_unique<TViews>(other);
    TView *v = views->AddView();
    v->Load();
    EXPECT_EQ(v->Count(), 0);
}

TEST_F(ViewsTest, DeletingThroughTheViewDeletesTheGroupsRecords)
{
    // Lowercase "second" matches the "Second" subjects, so matching ignores case; full threads
    // give q2 as one root.
    TView *v = makeView(QStringLiteral("second"), true);
    v->Load();
    ASSERT_EQ(v->RootCount(), 1);
    v->ApplyToThread(v->Roots(0), MessageAction::MarkForDeletion);
    v->DeleteMarked();
    EXPECT_EQ(v->RootCount(), 0);
    // Deleting the marked q2 thread removes both messages from the group and the table, leaving 3
    // of 5.
    EXPECT_EQ(group->Messages()->Count(), 3);
    EXPECT_EQ(countRows(QStringLiteral("newsmessages")), 3);
    // A group message outside the view can still be acted on; marking q1's root marks all 3
    // messages of its thread.
    v->ApplyToThread(group->Messages()->FindByID(q1[0]), MessageAction::MarkForDownload);
    EXPECT_EQ(group->Messages()->MarkedCount(), 3);
}

TEST_F(ViewsTest, ViewsAreSortedByNameAndSettersPersist)
{
    views = std::make_unique<TViews>(group);
    // "zeta" is added before "Alpha", yet after the reload Items(0) is "Alpha", so views are
    // sorted by name.
    views->AddView()->SetName(QStringLiteral("zeta"));
    TView *a = views->AddView();
    a->SetName(QStringLiteral("Alpha"));
    a->SetDateRange(true);
    a->SetFromDate(10.0);
    a->SetToDate(20.0);
    a->SetBinaryOnly(true);
    views->Reload();
    ASSERT_EQ(views->Count(), 2);
    EXPECT_EQ(views->Items(0)->Name(), QStringLiteral("Alpha"));
    // Record() returns the stored values, so the date range and binary-only settings survived the
    // reload.
    EXPECT_TRUE(views->Items(0)->Record().DateRange);
    EXPECT_DOUBLE_EQ(views->Items(0)->Record().FromDate, 10.0);
    EXPECT_TRUE(views->Items(0)->Record().BinaryOnly);
    views->DeleteView(views->Items(0));
    EXPECT_EQ(views->Count(), 1);
    // DeleteView removes the row as well, leaving one row in views.
    EXPECT_EQ(countRows(QStringLiteral("views")), 1);
    // Another group's views are its own.
    TViews others(other);
    // A TViews for the other group sees none of this group's views.
    EXPECT_EQ(others.Count(), 0);
}

} // namespace
} // namespace vantor
