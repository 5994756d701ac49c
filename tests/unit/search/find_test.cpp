/*
 * Checks FindMessages, the scan of stored subjects and bodies by a wildcard pattern or a regular
 * expression. SetUp puts four messages in three groups across two accounts. Each test sets
 * TFindOptions and reads the Added ids through run, which clears the Found Messages list first so
 * earlier tests leave nothing behind. The last test calls FindMessages directly, to see its
 * progress callback and how it adds to a list that is already filled.
 */
#include "search/message_search.h"
#include "search_fixture.h"

#include <algorithm>

namespace vantor {
namespace {

using test::SearchTest;

class FindTest : public SearchTest {
protected:
    void SetUp() override
    {
        SearchTest::SetUp();
        // a1 is the only message whose body contains "BEACH"; c1 is on the second account, so
        // account scope leaves it out.
        a1 = addMessage(groupA, QStringLiteral("Holiday photos 2024"), QStringLiteral("Pictures from the BEACH"));
        a2 = addMessage(groupA, QStringLiteral("Question about [brackets]"));
        b1 = addMessage(groupB, QStringLiteral("holiday plans"));
        c1 = addMessage(groupC, QStringLiteral("Other account holiday"), QStringLiteral("beach again"));
    }
    QList<qint64> run(TFindOptions o)
    {
        // Without this clear, a message already in the list would be missing from Added, as
        // AddsToFoundMessagesWithoutDuplicates shows.
        found->ClearAll();
        TFindResult r = FindMessages(o, *servers, {}, found.get());
        // Every run here, including the bad expression and the empty scopes, is expected to end
        // without error text.
        EXPECT_TRUE(r.ErrorText.isEmpty());
        QList<qint64> ids = r.Added;
        std::sort(ids.begin(), ids.end());
        return ids;
    }
    qint64 a1 = 0, a2 = 0, b1 = 0, c1 = 0;
};

TEST_F(FindTest, ScansTheChosenGroupsWithAPatternOrAnExpression)
{
    TFindOptions o;
    o.Text = QStringLiteral("HOLIDAY");
    // A plain pattern ignores letter case and matches anywhere in the subject, so "HOLIDAY" finds
    // all three holiday subjects.
    EXPECT_EQ(run(o), (QList<qint64>{a1, b1, c1}));
    o.Regex = true;
    EXPECT_TRUE(run(o).isEmpty()); // letter case counts in an expression
    o.Text = QStringLiteral("^[Hh]oliday");
    EXPECT_EQ(run(o), (QList<qint64>{a1, b1}));
    o.Text = QStringLiteral("([unclosed");
    // An expression that does not compile finds nothing, and run still expects no error text.
    EXPECT_TRUE(run(o).isEmpty());

    o = TFindOptions();
    o.Text = QStringLiteral("photos ????");
    // Each ? stands for one character, so the four of them match "2024".
    EXPECT_EQ(run(o), QList<qint64>{a1});
    o.Text = QStringLiteral("[brackets]"); // a set: one of those letters
    EXPECT_EQ(run(o), (QList<qint64>{a1, a2, b1, c1}));
}

TEST_F(FindTest, BodiesAndSubjectsAreChosenSeparately)
{
    TFindOptions o;
    o.Text = QStringLiteral("beach");
    // By default only subjects are scanned, and "beach" appears only in bodies.
    EXPECT_TRUE(run(o).isEmpty());
    o.Bodies = true;
    EXPECT_EQ(run(o), (QList<qint64>{a1, c1}));
    o.Subjects = false;
    o.Text = QStringLiteral("holiday");
    // "holiday" appears only in subjects, so with subjects off nothing is found.
    EXPECT_TRUE(run(o).isEmpty());
}

TEST_F(FindTest, ScopesNarrowTheGroups)
{
    TFindOptions o;
    o.Text = QStringLiteral("holiday");
    o.Scope = FindScope::Account;
    o.Server = first;
    // Account scope on the first account covers groups A and B only.
    EXPECT_EQ(run(o), (QList<qint64>{a1, b1}));
    o.Scope = FindScope::Group;
    o.Group = groupB;
    EXPECT_EQ(run(o), QList<qint64>{b1});
    o.Server = nullptr; // nothing chosen: nothing scanned
    EXPECT_TRUE(run(o).isEmpty());
    o.Scope = FindScope::Account;
    EXPECT_TRUE(run(o).isEmpty());
}

TEST_F(FindTest, AddsToFoundMessagesWithoutDuplicates)
{
    TFindOptions o;
    o.Text = QStringLiteral("holiday");
    o.Scope = FindScope::Group;
    o.Server = first;
    o.Group = groupA;
    found->ClearAll();
    int calls = 0;
    // One group in scope gives exactly one progress call, reporting 1 of 1.
    EXPECT_EQ(FindMessages(o, *servers, [&](int done, int total) {
                  ++calls;
                  EXPECT_EQ(total, 1);
                  EXPECT_EQ(done, 1);
              }, found.get()).Added,
              QList<qint64>{a1});
    EXPECT_EQ(calls, 1);
    o.Scope = FindScope::All;
    const TFindResult again = FindMessages(o, *servers, {}, found.get());
    // All scope scans all three groups, but a1 is already in the list, so only b1 and c1 count as
    // added.
    EXPECT_EQ(again.GroupsScanned, 3);
    EXPECT_EQ(again.Added.size(), 2); // a1 is already there
    EXPECT_EQ(foundIds(), (QList<qint64>{a1, b1, c1}));
    // The table has one row per listed message, with no duplicate row for a1.
    EXPECT_EQ(countRows(QStringLiteral("FoundMessages")), 3);
}

TEST_F(FindTest, ABlankTextIsRefused)
{
    TFindOptions o;
    o.Text = QStringLiteral("  ");
    const TFindResult r = FindMessages(o, *servers, {}, found.get());
    EXPECT_EQ(r.ErrorText, QStringLiteral("You need to enter a search phrase"));
    // The refusal comes before any group is scanned.
    EXPECT_EQ(r.GroupsScanned, 0);
}

} // namespace
} // namespace vantor
