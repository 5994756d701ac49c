/*
 * Exercises TFilters and TFilter against the fixture's database: the defaults of a new filter,
 * setters that reach storage, the name and priority orders, and removal. Persistence is shown by
 * building a second TFilters, which reads the table rather than the first object's memory.
 */
#include "filters/filters.h"
#include "filters_fixture.h"

#include "base/datetime.h"

#include <QDateTime>

namespace vantor {
namespace {

using test::FiltersTest;

// Collects the names from the priority list or the name list, in that list's order.
QStringList names(const TFilters &f, bool byPriority)
{
    QStringList out;
    const int n = byPriority ? f.PriorityCount() : f.Count();
    for (int i = 0; i < n; ++i)
        out << (byPriority ? f.ByPriority(i) : f.ByName(i))->Name();
    return out;
}

TEST_F(FiltersTest, NewFilterHasTheDefaults)
{
    TFilters filters;
    // Taken before Add, so the default from and to dates must lie within 1/24 of this moment.
    const double before = ToDateTimeValue(QDateTime::currentDateTime());
    TFilter *f = filters.Add(QStringLiteral("Spam"));
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->Name(), QStringLiteral("Spam"));
    EXPECT_TRUE(f->QueryString().isEmpty());
    EXPECT_FALSE(f->FromRegex() || f->SubjectRegex() || f->MessageRegex() || f->DateRange() || f->FullThread());
    EXPECT_NEAR(f->FromDate(), before, 1.0 / 24);
    EXPECT_NEAR(f->ToDate(), before, 1.0 / 24);
    EXPECT_EQ(f->Priority(), 1);
    EXPECT_FALSE(f->ActionDelete() || f->ActionIgnore() || f->ActionMarkRead() || f->ActionDownload()
                 || f->ActionMarkDownload() || f->ActionWatch() || f->ActionHighlight());
    EXPECT_EQ(f->HighlightColour(), 65280);
    EXPECT_EQ(f->Scope(), 0);
    EXPECT_EQ(f->ServerID(), -1);
    EXPECT_EQ(f->GroupID(), -1);
    EXPECT_EQ(filters.Count(), 1);
    EXPECT_EQ(filters.PriorityCount(), 1);
    // Add writes a row at once, with no separate save.
    EXPECT_EQ(countRows(QStringLiteral("filters")), 1);
}

TEST_F(FiltersTest, SettersWriteThroughAndSurviveAReload)
{
    TFilters filters;
    TFilter *f = filters.Add(QStringLiteral("One"));
    f->SetQueryString(JoinQueryString(QStringLiteral("a@b"), QStringLiteral("subj"), QString()));
    f->SetSubjectRegex(true);
    f->SetDateRange(true);
    f->SetFromDate(100.5);
    f->SetToDate(200.25);
    f->SetPriority(42);
    f->SetActionDelete(true);
    f->SetActionHighlight(true);
    f->SetHighlightColour(255);
    f->SetScope(2);
    f->SetServerID(server->ID());
    f->SetGroupID(group->ID());
    // The rename comes after all the other setters, and the reload still shows it, so a rename
    // does not undo earlier changes.
    f->SetName(QStringLiteral("Renamed"));

    TFilters again;
    ASSERT_EQ(again.Count(), 1);
    const TFilter *g = again.ByName(0);
    EXPECT_EQ(g->Name(), QStringLiteral("Renamed"));
    EXPECT_EQ(g->QueryString(), QStringLiteral("a@b\r\nsubj\r\n"));
    EXPECT_TRUE(g->SubjectRegex());
    EXPECT_FALSE(g->FromRegex());
    EXPECT_TRUE(g->DateRange());
    EXPECT_DOUBLE_EQ(g->FromDate(), 100.5);
    EXPECT_DOUBLE_EQ(g->ToDate(), 200.25);
    EXPECT_EQ(g->Priority(), 42);
    EXPECT_TRUE(g->ActionDelete());
    EXPECT_TRUE(g->ActionHighlight());
    EXPECT_FALSE(g->ActionWatch());
    EXPECT_EQ(g->HighlightColour(), 255);
    EXPECT_EQ(g->Scope(), 2);
    EXPECT_EQ(g->ServerID(), server->ID());
    EXPECT_EQ(g->GroupID(), group->ID());
    // Scope 2 with this group's IDs matches this group only, not the other group of the same
    // account.
    EXPECT_TRUE(g->AppliesTo(*group));
    EXPECT_FALSE(g->AppliesTo(*other));
}

TEST_F(FiltersTest, NamesWithQuotesAreStoredAsTheyAre)
{
    TFilters filters;
    // The name holds a quote and SQL text. Getting it back unchanged, with exactly one row, shows
    // it was stored as data.
    const QString name = QStringLiteral("x'); delete from filters; --");
    filters.Add(name);
    TFilters again;
    ASSERT_EQ(again.Count(), 1);
    EXPECT_EQ(again.ByName(0)->Name(), name);
}

TEST_F(FiltersTest, KeepsANameOrderAndAPriorityOrder)
{
    TFilters filters;
    filters.Add(QStringLiteral("beta"))->SetPriority(5);
    filters.Add(QStringLiteral("Alpha"))->SetPriority(5);
    filters.Add(QStringLiteral("gamma"))->SetPriority(1);
    filters.Add(QStringLiteral("delta"))->SetPriority(9);
    // Added filters join the end of the name list until a reload.
    EXPECT_EQ(names(filters, false),
              (QStringList{QStringLiteral("beta"), QStringLiteral("Alpha"), QStringLiteral("gamma"),
                           QStringLiteral("delta")}));
    // The priority list is rebuilt only here, after all four adds and priority changes.
    filters.ReloadPriority();
    // Equal priorities keep row order; a lower priority comes first.
    EXPECT_EQ(names(filters, true),
              (QStringList{QStringLiteral("gamma"), QStringLiteral("beta"), QStringLiteral("Alpha"),
                           QStringLiteral("delta")}));
    // A reload sorts the name list alphabetically: Alpha, beta, delta, gamma.
    filters.Reload();
    EXPECT_EQ(names(filters, false),
              (QStringList{QStringLiteral("Alpha"), QStringLiteral("beta"), QStringLiteral("delta"),
                           QStringLiteral("gamma")}));
    // Records come in priority order, so gamma (priority 1) is first.
    const QList<TFilterRecord> records = filters.PriorityRecords();
    ASSERT_EQ(records.size(), 4);
    EXPECT_EQ(records.first().Name, QStringLiteral("gamma"));
    // The two lists hold distinct objects.
    EXPECT_NE(filters.ByName(3), filters.ByPriority(0));
}

TEST_F(FiltersTest, RemoveDeletesTheRowAndReloadsThePriorityList)
{
    TFilters filters;
    TFilter *a = filters.Add(QStringLiteral("a"));
    filters.Add(QStringLiteral("b"));
    // Removing "a" drops its row and the entry in both lists, so each count falls from 2 to 1 and
    // FindByName misses it.
    filters.Remove(a);
    EXPECT_EQ(filters.Count(), 1);
    EXPECT_EQ(filters.PriorityCount(), 1);
    EXPECT_EQ(filters.ByPriority(0)->Name(), QStringLiteral("b"));
    EXPECT_EQ(countRows(QStringLiteral("filters")), 1);
    EXPECT_EQ(filters.FindByName(QStringLiteral("a")), nullptr);
    EXPECT_NE(filters.FindByName(QStringLiteral("b")), nullptr);
}

} // namespace
} // namespace vantor
