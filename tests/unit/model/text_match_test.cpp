/*
 * Tests for the text matching used by filters. A parameter table runs each case through
 * MatchesText and through a prepared TTextMatcher, and both must give the same answer. Wildcard
 * patterns match anywhere in the text, ignoring letter case, with ?, *, [set] and [!set]. Regular
 * expressions also match anywhere but keep letter case, and invalid patterns of either kind never
 * match. MatchesMask is checked separately, since it must cover the whole text.
 */
#include "model/text_match.h"

#include <gtest/gtest.h>

namespace vantor {
namespace {

// One row of the table: the text, the pattern, whether the pattern is a regular expression, and
// the expected answer.
struct MatchCase {
    const char *text;
    const char *pattern;
    bool regex;
    bool expected;
};

class MatchesTextTest : public ::testing::TestWithParam<MatchCase> {};

TEST_P(MatchesTextTest, Matches)
{
    const MatchCase &c = GetParam();
    // Both strings are read as UTF-8 so that rows such as "Ärger" compare as letters.
    const QString text = QString::fromUtf8(c.text);
    const QString pattern = QString::fromUtf8(c.pattern);
    EXPECT_EQ(MatchesText(text, pattern, c.regex), c.expected) << c.text << " / " << c.pattern;
    // The prepared form answers the same as the one-off test.
    EXPECT_EQ(TTextMatcher(pattern, c.regex).Matches(text), c.expected);
}

// A pattern of blanks only sets no condition even as a regular expression, yet a regular
// expression with other characters keeps its blanks, so " b" fails on "ab". "Z" matches "[a-z]"
// because letter case is ignored. The row of many stars against a long run of "a" with no "b" must
// come out false.
const MatchCase kMatchCases[] = {
    // Blank patterns set no condition.
    {"anything", "", false, true},
    {"anything", "   ", true, true},
    {"", "", false, true},
    // Wildcards match anywhere, letter case ignored.
    {"HELLO WORLD", "world", false, true},
    {"Hello World", "lo wo", false, true},
    {"Hello World", "planet", false, false},
    {"", "a", false, false},
    {"Hello World", "hello?world", false, true},
    {"Hello-World", "hello?world", false, true},
    {"HelloWorld", "hello?world", false, false},
    {"xx Hello+World yy", "hello?world", false, true},
    {"Hello big World", "hello*world", false, true},
    {"World Hello", "hello*world", false, false},
    {"abc", "*", false, true},
    {"abc", "***b**", false, true},
    {"abc", "[abc]", false, true},
    {"xyz", "[abc]", false, false},
    {"file7.rar", "file[0-9].rar", false, true},
    {"FILE7.RAR", "file[0-9].rar", false, true},
    {"filex.rar", "file[0-9].rar", false, false},
    {"filex.rar", "file[!0-9].rar", false, true},
    {"file7.rar", "file[!0-9].rar", false, false},
    {"Z", "[a-z]", false, true},
    {"Ärger", "ärger", false, true},
    {"aaaaaaaaaaaaaaaaaaaaaaaaaaaaab", "a*a*a*a*a*a*b", false, true},
    {"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaa", "a*a*a*a*a*a*b", false, false},
    // Invalid masks never match.
    {"[abc", "[abc", false, false},
    {"abc", "[]", false, false},
    {"a-", "[a-]", false, false},
    // Regular expressions: anywhere, letter case counts unless asked.
    {"HELLO WORLD", "world", true, false},
    {"hello world", "world", true, true},
    {"HELLO WORLD", "(?i)world", true, true},
    {"Re: yEnc (01/20)", "\\(\\d+/\\d+\\)$", true, true},
    {"spam spam", "^spam$", true, false},
    {"abc", "[", true, false},
    {"abc", "(", true, false},
    // A regular expression is used as written, blanks included.
    {"a b", " b", true, true},
    {"ab", " b", true, false},
};

INSTANTIATE_TEST_SUITE_P(Table, MatchesTextTest, ::testing::ValuesIn(kMatchCases));

// An empty regular expression is valid. An unbalanced parenthesis, or an unclosed bracket in a
// wildcard, makes the matcher invalid.
TEST(TextMatcher, ReportsValidity)
{
    EXPECT_TRUE(TTextMatcher(QString(), true).IsValid());
    EXPECT_TRUE(TTextMatcher(QStringLiteral("a(b)"), true).IsValid());
    EXPECT_FALSE(TTextMatcher(QStringLiteral("a(b"), true).IsValid());
    EXPECT_FALSE(TTextMatcher(QStringLiteral("[ab"), false).IsValid());
    EXPECT_TRUE(TTextMatcher(QStringLiteral("a?b"), false).IsValid());
}

// Unlike MatchesText, the mask must cover the whole text, so "binaries" alone fails and an empty
// mask matches only empty text.
TEST(WildcardMask, MatchesWholeText)
{
    EXPECT_TRUE(MatchesMask(QStringLiteral("comp.binaries.misc"), QStringLiteral("*binaries*")));
    EXPECT_FALSE(MatchesMask(QStringLiteral("comp.binaries.misc"), QStringLiteral("binaries")));
    EXPECT_TRUE(MatchesMask(QStringLiteral("abc"), QStringLiteral("a?c")));
    EXPECT_FALSE(MatchesMask(QStringLiteral("abcd"), QStringLiteral("a?c")));
    EXPECT_TRUE(MatchesMask(QString(), QStringLiteral("*")));
    EXPECT_TRUE(MatchesMask(QString(), QString()));
    EXPECT_FALSE(MatchesMask(QStringLiteral("x"), QString()));
    // "?" takes one character, even one outside the basic plane.
    EXPECT_TRUE(MatchesMask(QString::fromUtf8("a\xF0\x9F\x98\x80" "b"), QStringLiteral("a?b")));
}

} // namespace
} // namespace vantor
