/*
 * Checks the filter rule helpers without a database: date-range matching, which groups a filter's
 * scope covers, and splitting a query string into its three lines. Each test runs a table of cases
 * through one helper and streams the failing input into the assertion message.
 */
#include "filters/filters.h"

#include "base/datetime.h"

#include <QDateTime>
#include <gtest/gtest.h>

namespace vantor {
namespace {

// Turns local calendar parts into the stored date value through ToDateTimeValue, so the cases read
// as dates.
double at(int year, int month, int day, int hour, int minute)
{
    return ToDateTimeValue(QDateTime(QDate(year, month, day), QTime(hour, minute)));
}

struct DateCase {
    double date;
    bool expected;
};

TEST(DateRange, ComparesDateParts)
{
    // The bounds carry times, yet 1 March 00:00 and 3 March 23:59 are expected inside, so only the
    // date part counts; 28 February 23:59 and 4 March 00:00 fall outside.
    const double from = at(2023, 3, 1, 15, 0);
    const double to = at(2023, 3, 3, 8, 0);
    const DateCase cases[] = {
        {at(2023, 2, 28, 23, 59), false},
        {at(2023, 3, 1, 0, 0), true},
        {at(2023, 3, 2, 12, 0), true},
        {at(2023, 3, 3, 23, 59), true},
        {at(2023, 3, 4, 0, 0), false},
    };
    for (const DateCase &c : cases) {
        EXPECT_EQ(DateInRange(true, from, to, c.date), c.expected) << FromDateTimeValue(c.date).toString().toStdString();
        // With the range switched off (first argument false), every date passes, whatever the
        // bounds.
        EXPECT_TRUE(DateInRange(false, from, to, c.date));
    }
}

struct ScopeCase {
    int scope;
    qint64 serverId;
    qint64 groupId;
    bool expected;
};

TEST(FilterScope, CoversGroups)
{
    // The group under test: account 7, group 70.
    const ScopeCase cases[] = {
        {0, -1, -1, true},  {0, 3, 4, true},     {1, 7, -1, true}, {1, 7, 99, true}, {1, 8, 70, false},
        {2, 7, 70, true},   {2, 7, 71, false},   {2, 8, 70, false}, {2, -1, -1, false}, {3, 7, 70, false},
        {-1, 7, 70, false},
    };
    // From the table: scope 0 covers everything, scope 1 needs account 7 whatever the group, scope
    // 2 needs account 7 and group 70, and scopes 3 and -1 cover nothing.
    for (const ScopeCase &c : cases) {
        TFilterRecord r;
        r.Scope = c.scope;
        r.ServerID = c.serverId;
        r.GroupID = c.groupId;
        EXPECT_EQ(r.AppliesTo(7, 70), c.expected) << c.scope << ' ' << c.serverId << ' ' << c.groupId;
    }
}

TEST(QueryString, SplitsIntoThreeLines)
{
    auto p = SplitQueryString(QStringLiteral("from\r\nsubject\r\nbody"));
    EXPECT_EQ(p[0], QStringLiteral("from"));
    EXPECT_EQ(p[1], QStringLiteral("subject"));
    EXPECT_EQ(p[2], QStringLiteral("body"));
    // A single line fills only the first part; the subject and body parts come back empty.
    p = SplitQueryString(QStringLiteral("only"));
    EXPECT_EQ(p[0], QStringLiteral("only"));
    EXPECT_TRUE(p[1].isEmpty());
    EXPECT_TRUE(p[2].isEmpty());
    // An empty first part survives a join and split, so "s" stays in the subject slot.
    p = SplitQueryString(JoinQueryString(QString(), QStringLiteral("s"), QString()));
    EXPECT_TRUE(p[0].isEmpty());
    EXPECT_EQ(p[1], QStringLiteral("s"));
}

} // namespace
} // namespace vantor
