// The editor's text rules: follow-up subjects, quoting cut at the
// signature, attribution and caret, References chains, Followup-To, and the
// quoting check's threshold.
#include "content/reply_rules.h"

#include "test_support.h"

#include <gtest/gtest.h>

using namespace vantor;

namespace {

// "Re: " is added only when the subject does not already start with "re:" in any letter case, with
// or without a space after it, so "Re Hello" still gets a prefix.
TEST(ReplyRules, SubjectGetsReUnlessItAlreadyStartsWithIt)
{
    const struct {
        const char *subject;
        const char *expected;
    } cases[] = {
        {"Hello", "Re: Hello"},
        {"Re: Hello", "Re: Hello"},
        {"RE: Hello", "RE: Hello"},
        {"re:Hello", "re:Hello"},
        {"rE: x", "rE: x"},
        {"Reply", "Re: Reply"}, // "Rep" is not "re:"
        {"", "Re: "},
        {"Re Hello", "Re: Re Hello"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(ReplySubject(QString::fromUtf8(c.subject)), QString::fromUtf8(c.expected)) << c.subject;
}

// A separator is "--" or "-- " with any blanks or tabs around it, and only the last one cuts the
// quote. Each kept line gets ">" with no space, even before an existing ">".
TEST(ReplyRules, QuoteIsCutAtTheLastSignatureSeparatorAndPrefixed)
{
    const struct {
        const char *name;
        QStringList body;
        QStringList expected;
    } cases[] = {
        {"no signature", test::Strings({"one", "", "> quoted", "two"}), test::Strings({">one", ">", ">> quoted", ">two"})},
        {"signature cut", test::Strings({"text", "-- ", "Sig", "more sig"}), test::Strings({">text"})},
        {"two separators: only the last counts", test::Strings({"a", "--", "b", "-- ", "sig"}),
         test::Strings({">a", ">--", ">b"})},
        {"separator with blanks and a tab", test::Strings({"a", " \t-- \t", "sig"}), test::Strings({">a"})},
        {"three dashes are text", test::Strings({"a", "---", "b"}), test::Strings({">a", ">---", ">b"})},
        {"separator first", test::Strings({"--", "sig"}), QStringList()},
        {"empty body", QStringList(), QStringList()},
    };
    for (const auto &c : cases)
        EXPECT_EQ(QuoteBody(c.body), c.expected) << c.name;
}

TEST(ReplyRules, AttributionFillsEveryPlaceholder)
{
    const QString date = QStringLiteral("17/12/2026");
    const QString sender = QStringLiteral("Ann Example <ann@example.com>");
    const struct {
        const char *pattern;
        const char *expected;
    } cases[] = {
        {"On %%DATE%% %%SENDER%% wrote:", "On 17/12/2026 Ann Example <ann@example.com> wrote:"},
        {"%%SENDER%% (%%DATE%%), %%SENDER%% again",
         "Ann Example <ann@example.com> (17/12/2026), Ann Example <ann@example.com> again"},
        {"No placeholders", "No placeholders"},
    };
    // Every occurrence of each placeholder is replaced, and a pattern without placeholders comes
    // back unchanged.
    for (const auto &c : cases)
        EXPECT_EQ(Attribution(QString::fromUtf8(c.pattern), date, sender), QString::fromUtf8(c.expected));
}

TEST(ReplyRules, ReplyTextLeavesRoomAboveOrBelowTheQuote)
{
    const QStringList quoted = test::Strings({">one", ">two"});
    // Without the top flag the text is the attribution, then the quote, then a final newline, and
    // the caret is not put at the start; with it, two empty lines come first and the caret goes to
    // the start.
    const TReplyText bottom = ReplyText(QStringLiteral("On x y wrote:"), quoted, false);
    EXPECT_EQ(bottom.text, QStringLiteral("On x y wrote:\n>one\n>two\n"));
    EXPECT_FALSE(bottom.caretAtStart);
    const TReplyText top = ReplyText(QStringLiteral("On x y wrote:"), quoted, true);
    EXPECT_EQ(top.text, QStringLiteral("\n\nOn x y wrote:\n>one\n>two"));
    EXPECT_TRUE(top.caretAtStart);
    // What the editor stores from them: the lines the user ended.
    EXPECT_EQ(TextLines(bottom.text), test::Strings({"On x y wrote:", ">one", ">two"}));
    EXPECT_EQ(TextLines(top.text), test::Strings({"", "", "On x y wrote:", ">one", ">two"}));
}

// A four-digit zero-padded number and forty 'x' make a 64-character ID, 65 characters with the
// blank before it.
QString longId(int i)
{
    return QStringLiteral("<%1.%2@long.example.com>").arg(i, 4, 10, QChar(u'0')).arg(QString(40, u'x'));
}

TEST(ReplyRules, ReferencesChainEndsWithTheParentAndStaysWithin500)
{
    // An empty chain yields just the parent, while a missing parent yields an empty line even with
    // a chain.
    EXPECT_EQ(ReplyReferences({}, QStringLiteral("<p@x>")), QStringLiteral("<p@x>"));
    EXPECT_EQ(ReplyReferences(test::Strings({"<a@x>", "<b@x>"}), QStringLiteral("<p@x>")),
              QStringLiteral("<a@x> <b@x> <p@x>"));
    EXPECT_EQ(ReplyReferences(test::Strings({"<a@x>"}), QString()), QString());

    // Twenty IDs of 64 characters: the oldest go one by one.
    QStringList chain;
    for (int i = 0; i < 20; ++i)
        chain << longId(i);
    const QString parent = QStringLiteral("<parent@example.com>");
    const QString refs = ReplyReferences(chain, parent);
    EXPECT_LE(refs.size(), 500);
    EXPECT_TRUE(refs.endsWith(parent));
    const QStringList kept = refs.split(u' ');
    // 7 long IDs and the parent fit (7 * 65 + 20 = 475); an 8th would pass 500.
    ASSERT_EQ(kept.size(), 8);
    EXPECT_EQ(kept.first(), longId(13));
    EXPECT_EQ(kept.at(6), longId(19));
    // Adding the next-oldest ID (with its blank) would push the line past 500, so 13 is the oldest
    // ID kept.
    EXPECT_GT((longId(12) + u' ' + refs).size(), 500);
}

TEST(ReplyRules, FollowupToOverridesTheNewsgroupsLine)
{
    const QString block = QStringLiteral("From: A <a@x>\r\nSubject: S\r\nNewsgroups: alt.test,comp.misc\r\n");
    // NewsgroupsLine returns the value of the Newsgroups header, or an empty string when there is
    // none.
    EXPECT_EQ(NewsgroupsLine(block), QStringLiteral("alt.test,comp.misc"));
    EXPECT_EQ(NewsgroupsLine(QStringLiteral("From: A\r\nSubject: S\r\n")), QString());

    const QString fallback = QStringLiteral("alt.test,comp.misc");
    const struct {
        const char *name;
        const char *headers;
        const char *expected;
    } cases[] = {
        {"none", "From: a\r\nNewsgroups: alt.test\r\n", "alt.test,comp.misc"},
        {"one", "From: a\r\nFollowup-To: alt.other\r\n", "alt.other"},
        {"the last of two", "Followup-To: first.group\r\nX: y\r\nFOLLOWUP-TO: second.group,third", "second.group,third"},
        {"value taken as it stands", "followup-to: poster ", "poster "},
        {"the name is not case-sensitive, other lines are no help", "X-Followup: no\r\nfOLLOWUP-tO: yes",
         "yes"},
    };
    // FollowupGroups takes the value of the last Followup-To, with the name in any letter case and
    // the value untrimmed, and falls back to the given groups when there is none, not to the
    // block's Newsgroups line.
    for (const auto &c : cases)
        EXPECT_EQ(FollowupGroups(QString::fromUtf8(c.headers), fallback), QString::fromUtf8(c.expected)) << c.name;
}

// The first quoted lines are "> quoted" and the rest "own text", out of all lines.
QStringList quotedAmong(int quoted, int all)
{
    QStringList out;
    for (int i = 0; i < all; ++i)
        out << (i < quoted ? QStringLiteral("> quoted") : QStringLiteral("own text"));
    return out;
}

TEST(ReplyRules, ExcessiveQuotingNeedsMoreThanTenLinesAndMoreThan74Percent)
{
    // The cases show more than 10 quoted lines and a whole-number percentage above 74. Thus 299 of
    // 400 is 74.75 percent, read as 74, and is not asked about, while 300 of 400 is. An empty list
    // is never asked about.
    const struct {
        int quoted;
        int all;
        bool asked;
    } cases[] = {
        {11, 14, true},   // 78 percent
        {10, 10, false},  // not more than 10 lines
        {11, 15, false},  // 73 percent
        {11, 11, true},
        {300, 400, true}, // 75 percent
        {299, 400, false},
        {0, 0, false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(ExcessiveQuoting(quotedAmong(c.quoted, c.all)), c.asked) << c.quoted << " of " << c.all;
    // A blank before the ">" makes it the user's own line.
    QStringList indented = quotedAmong(0, 3);
    // The twelve indented lines start with a blank, so none of them counts as quoted.
    for (int i = 0; i < 12; ++i)
        indented << QStringLiteral(" > indented");
    EXPECT_FALSE(ExcessiveQuoting(indented));
}

} // namespace
