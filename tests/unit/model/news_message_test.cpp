/*
 * Unit tests for one news message record built from a stored row. They cover how the References
 * column splits into message IDs, how a part counter is read from the end of the subject, how
 * Internet dates are parsed and stored as a local day count, and how encoded headers are decoded
 * and kept. Records are made with TNewsMessage::Create from a NewsMessageRow. The thread tests
 * link records with AppendChild or LinkChild and read the result back through the root, whose
 * member list must follow later additions and detachments.
 */
#include "model/internet_date.h"
#include "model/news_message.h"

#include <QDateTime>
#include <gtest/gtest.h>

using namespace vantor;

namespace {

// Builds a record with a fixed id 1 and message ID, so each test varies only the subject,
// References and Date columns. The defaults leave those columns empty.
std::unique_ptr<TNewsMessage> record(const QByteArray &subject, const QByteArray &refs = QByteArray(),
                                     const QByteArray &date = QByteArray())
{
    NewsMessageRow row;
    row.id = 1;
    row.messageId = "<self@x>";
    row.subject = subject;
    row.references = refs;
    row.date = date;
    return TNewsMessage::Create(row);
}

// One References column as stored, with the list of pieces References() must return for it.
struct RefCase {
    const char *column;
    QStringList expected;
};

} // namespace

TEST(NewsMessageRecord, ReferencesAreCutFromTheRightAtEachAngleBracket)
{
    // A new piece starts at each '<', and whitespace between pieces is dropped. So "junk <a@x>"
    // gives "junk" and "<a@x>", and "<<a@x>" gives a lone "<" then "<a@x>". Text with no '<' at
    // all, as in "a@x> b@x>", stays one piece, an unclosed last ID is kept as written, and an
    // empty column gives an empty list.
    const RefCase cases[] = {
        {"<a@x> <b@x>", {QStringLiteral("<a@x>"), QStringLiteral("<b@x>")}},
        {"<a@x><b@x>", {QStringLiteral("<a@x>"), QStringLiteral("<b@x>")}},
        {"  <a@x>\t\r\n <b@x>  ", {QStringLiteral("<a@x>"), QStringLiteral("<b@x>")}},
        {"junk only", {QStringLiteral("junk only")}},
        {"junk <a@x>", {QStringLiteral("junk"), QStringLiteral("<a@x>")}},
        {"<a@x> <b@x", {QStringLiteral("<a@x>"), QStringLiteral("<b@x")}},
        {"a@x> b@x>", {QStringLiteral("a@x> b@x>")}},
        {"<<a@x>", {QStringLiteral("<"), QStringLiteral("<a@x>")}},
        {"<a@x>>> <", {QStringLiteral("<a@x>>>"), QStringLiteral("<")}},
        {"", {}},
    };
    // Streaming the column into the failure message names the failing case.
    for (const RefCase &c : cases)
        EXPECT_EQ(record("s", c.column)->References(), c.expected) << c.column;
}

TEST(NewsMessageRecord, ThousandsOfReferencesKeepTheirOrderAndNewestComesFirst)
{
    QByteArray refs;
    // Builds 5000 IDs in the order id0 to id4999. References() must keep that order, while the
    // newest-first walk must start from id4999.
    for (int i = 0; i < 5000; ++i)
        refs += "<id" + QByteArray::number(i) + "@host> ";
    auto m = record("s", refs);
    const QStringList list = m->References();
    ASSERT_EQ(list.size(), 5000);
    EXPECT_EQ(list.first(), QStringLiteral("<id0@host>"));
    EXPECT_EQ(list.last(), QStringLiteral("<id4999@host>"));
    QByteArray first;
    // The callback overwrites first on every call, so the expectation of id4999 holds only if
    // returning true ends the walk after the first, newest reference.
    m->ForEachReferenceNewestFirst([&first](QByteArrayView v) {
        first = v.toByteArray();
        return true;
    });
    EXPECT_EQ(first, "<id4999@host>");
}

TEST(NewsMessageRecord, PartCounterAtTheEndOfTheSubject)
{
    // A counter is read only when it ends the subject. It may use ( ) or [ ], even mixed as in
    // "(2/7]", and "(03/12)" reads as 3 of 12. Both sides need digits, and a number beyond the int
    // range, as in 12345678901, gives -1 for both, as do empty and truncated subjects.
    struct Case {
        const char *subject;
        int number;
        int total;
    } cases[] = {
        {"pic.jpg (1/3)", 1, 3},
        {"pic.jpg (03/12)", 3, 12},
        {"archive [1/5]", 1, 5},
        {"mixed (2/7]", 2, 7},
        {"file (1/5) more words", -1, -1},
        {"empty []", -1, -1},
        {"empty counter [/]", -1, -1},
        {"no number (/5)", -1, -1},
        {"(1/2)", 1, 2},
        {"huge (12345678901/2)", -1, -1},
        {"", -1, -1},
        {")", -1, -1},
        {"/)", -1, -1},
    };
    for (const Case &c : cases) {
        auto m = record(c.subject);
        EXPECT_EQ(m->PartNumber(), c.number) << c.subject;
        EXPECT_EQ(m->PartTotal(), c.total) << c.subject;
    }
}

TEST(NewsMessageRecord, InternetDatesAreReadLeniently)
{
    const qint64 base = 1704103200; // 2024-01-01 10:00:00 UTC
    // Every readable case is the same instant. The offset is subtracted, so 11:30 at +0130 and
    // 05:00 at -0500 both land on 10:00 UTC, and EST counts as -0500. A missing zone or Z counts
    // as UTC, year 24 means 2024 and 70 gives epoch 0. The ctime form and a missing seconds field
    // are accepted, and a parenthesised comment after the zone is ignored. Day 32, 29 Feb of a
    // non-leap year, an unknown month, hour 25 or a missing time give nullopt.
    struct Case {
        const char *text;
        std::optional<qint64> utc;
    } cases[] = {
        {"Mon, 01 Jan 2024 10:00:00 +0000", base},
        {"Mon, 1 Jan 2024 11:30:00 +0130", base},
        {"1 Jan 2024 05:00:00 -0500", base},
        {"Mon, 01 Jan 2024 05:00:00 EST", base},
        {"Mon, 01 Jan 2024 10:00:00 GMT (UTC)", base},
        {"Mon, 01 Jan 2024 10:00 +0000", base},
        {"Mon, 01 Jan 24 10:00:00 +0000", base},
        {"Mon, 01 January 2024 10:00:00", base},
        {"Mon Jan  1 10:00:00 2024", base},
        {"  Monday,   01  Jan   2024   10:00:00   Z  ", base},
        {"Thu, 01 Jan 70 00:00:00 +0000", 0},
        {"", std::nullopt},
        {"yesterday", std::nullopt},
        {"Mon, 32 Jan 2024 10:00:00 +0000", std::nullopt},
        {"Mon, 29 Feb 2023 10:00:00 +0000", std::nullopt},
        {"Mon, 01 Foo 2024 10:00:00 +0000", std::nullopt},
        {"Mon, 01 Jan 2024 25:00:00 +0000", std::nullopt},
        {"01 Jan 2024", std::nullopt},
        {"<<<>>> ::: +99999 (", std::nullopt},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ParseInternetDate(QByteArrayView(c.text)), c.utc) << c.text;
}

TEST(NewsMessageRecord, DateIsLocalTimeAndAnUnreadableDateIsKnownAsSuch)
{
    // A readable date sets DateKnown() true.
    auto good = record("s", {}, "Mon, 01 Jan 2024 10:00:00 +0000");
    EXPECT_TRUE(good->DateKnown());
    const QDateTime local = QDateTime::fromSecsSinceEpoch(1704103200).toLocalTime();
    // The expected value is the local date as days from 1899-12-30, plus the time as a fraction of
    // a day, so local noon adds 0.5. It is built from the system time zone, so the test holds in
    // any zone.
    const double expected = double(QDate(1899, 12, 30).daysTo(local.date()))
                            + double(local.time().msecsSinceStartOfDay()) / 86400000.0;
    EXPECT_NEAR(good->Date(), expected, 1e-9);

    // An unreadable Date column leaves DateKnown() false and Date() at 0.0, so a caller must check
    // DateKnown() before trusting the value.
    auto bad = record("s", {}, "not a date at all");
    EXPECT_FALSE(bad->DateKnown());
    EXPECT_EQ(bad->Date(), 0.0);
}

TEST(NewsMessageRecord, DisplayTextsOfPlainHeadersAreTheStoredText)
{
    NewsMessageRow row;
    row.subject = "Plain subject";
    // The stored From text has a backslash before each quote; DisplayFrom() drops the backslashes,
    // giving Name "Nick" <a@b>.
    row.from = "Name \\\"Nick\\\" <a@b>";
    auto m = TNewsMessage::Create(row);
    EXPECT_EQ(m->DisplaySubject(), QStringLiteral("Plain subject"));
    EXPECT_EQ(m->DisplayFrom(), QStringLiteral("Name \"Nick\" <a@b>"));
}

TEST(NewsMessageRecord, EncodedDisplayTextsAreDecodedOnceAndKept)
{
    NewsMessageRow row;
    // The encoded word is decoded while the plain text around it, including the (1/2) counter,
    // stays as it is.
    row.subject = "Re: =?UTF-8?B?R3LDvMOfZQ==?= (1/2)";
    row.from = "=?ISO-8859-1?Q?J=F6rg?= \\ <j@x>";
    auto m = TNewsMessage::Create(row);
    const QString first = m->DisplaySubject();
    EXPECT_EQ(first, QStringLiteral("Re: Gr\u00fc\u00dfe (1/2)"));
    // The second call hands out the kept text, not a new decoding.
    EXPECT_EQ(m->DisplaySubject().constData(), first.constData());
    // The backslash in From is dropped as in the plain case, which leaves the two spaces that
    // surrounded it.
    EXPECT_EQ(m->DisplayFrom(), QStringLiteral("J\u00f6rg  <j@x>"));
    // The same data pointer on two calls shows that From is also decoded once and kept.
    EXPECT_EQ(m->DisplayFrom().constData(), m->DisplayFrom().constData());
    // The part counter is still read from the encoded subject, giving part 1 of 2.
    EXPECT_EQ(m->PartNumber(), 1);
    EXPECT_EQ(m->PartTotal(), 2);
}

TEST(NewsMessageRecord, ThreadMembersAreDepthFirstAndFollowChanges)
{
    std::vector<std::unique_ptr<TNewsMessage>> m;
    for (int i = 0; i < 5; ++i) {
        NewsMessageRow row;
        row.id = i;
        // Five records with IDs 0 to 4, of which only record 3 is unread.
        row.read = i != 3;
        m.push_back(TNewsMessage::Create(row));
    }
    m[0]->AppendChild(m[1].get());
    m[1]->AppendChild(m[2].get());
    m[0]->AppendChild(m[3].get());
    // ThreadMembers lists the root, then each child's whole subtree before the next child: 0, 1,
    // 2, then 3.
    const QList<TNewsMessage *> expected{m[0].get(), m[1].get(), m[2].get(), m[3].get()};
    EXPECT_EQ(m[0]->ThreadMembers(), expected);
    // The root's replies hold one unread record, record 3. Record 1's own thread, 1 and 2, has
    // none.
    EXPECT_EQ(m[0]->UnreadReplies(), 1);
    EXPECT_TRUE(m[0]->ThreadHasUnread());
    EXPECT_FALSE(m[1]->ThreadHasUnread());
    // A reply added deep down shows in the root's cached members.
    m[2]->AppendChild(m[4].get());
    // Record 4 joins under 2, so it comes right after 2 at index 3 and pushes 3 to the end.
    EXPECT_EQ(m[0]->ThreadMembers().size(), 5);
    EXPECT_EQ(m[0]->ThreadMembers().at(3), m[4].get());
    // Detaching 1 takes its subtree, 1, 2 and 4, with it, and leaves the root with only child 3.
    m[1]->DetachFromParent();
    EXPECT_EQ(m[0]->ThreadMembers(), (QList<TNewsMessage *>{m[0].get(), m[3].get()}));
    EXPECT_EQ(m[0]->ChildCount(), 1);
}

TEST(NewsMessageRecord, AVeryDeepChainDoesNotExhaustTheStack)
{
    std::vector<std::unique_ptr<TNewsMessage>> m;
    // A chain 200000 deep, each record linked under the one before it. Both ThreadMembers and
    // ThreadHasUnread must reach every member without running out of stack.
    const int depth = 200000;
    for (int i = 0; i < depth; ++i) {
        NewsMessageRow row;
        row.id = i;
        row.read = true;
        m.push_back(TNewsMessage::Create(row));
        if (i > 0)
            m[size_t(i) - 1]->LinkChild(m.back().get());
    }
    EXPECT_EQ(m[0]->ThreadMembers().size(), depth);
    // Every record is read, so the thread has nothing unread.
    EXPECT_FALSE(m[0]->ThreadHasUnread());
}
