/*
 * Runs SplitWords over a table of texts and checks the TWordTable it fills, in document mode and
 * in typed-phrase mode. describe turns the table into sorted "word:count" texts, so one comparison
 * covers the split, the case folding, the counts and the 25-character cut. The last two tests
 * check counting and lookup without letter case, and that the cut never leaves half a surrogate
 * pair.
 */
#include "search/index_words.h"

#include <gtest/gtest.h>

namespace vantor {
namespace {

struct SplitCase {
    const char *text;
    bool document;
    // Empty when the text should give no words at all.
    const char *expected; // "word:count" entries in sorted order, blank separated
};

QString describe(const TWordTable &table)
{
    QStringList parts;
    for (const auto &[word, count] : table.Sorted())
        parts << word + u':' + QString::number(count);
    return parts.join(u' ');
}

class SplitWordsTest : public ::testing::TestWithParam<SplitCase> {};

TEST_P(SplitWordsTest, Splits)
{
    const SplitCase &c = GetParam();
    TWordTable table;
    SplitWords(QString::fromUtf8(c.text), c.document, table);
    EXPECT_EQ(describe(table), QString::fromUtf8(c.expected)) << c.text;
}

const SplitCase kSplitCases[] = {
    {"Hello, World", true, "hello:1 world:1"},
    {"a.b", true, "a:1 b:1"},
    {"it's", true, "its:1"},
    {"don't STOP; don't", false, "dont:2 stop:1"},
    {"path/to:file", true, "file:1 path:1 to:1"},
    {"<b>bold</b>", true, "b:1 bbold:1"},
    {"(50%) off! #1 ~deal? $5 \xC2\xA3" "3 ^x^ a&b *star*", true, "1:1 3:1 5:1 50:1 ab:1 deal:1 off:1 star:1 x:1"},
    {"?!*()", false, ""},
    {"   ", true, ""},
    {"", false, ""},
    {"tab\tand\r\nlines", true, "and:1 lines:1 tab:1"},
    // Outside documents a tab is part of the word, as in the typed phrase.
    {"tab\tand", false, "tab\tand:1"},
    {"first line\n> quoted words\nlast line", true, "first:1 last:1 line:2"},
    {"> only a quote", true, ""},
    {"keep > this", true, "keep:1 this:1"},
    {"caf\xC3\xA9 CAF\xC3\x89 Stra\xC3\x9F" "e", true, "caf\xC3\xA9:2 stra\xC3\x9F" "e:1"},
    {"12345 2024-01-02", true, "12345:1 2024-01-02:1"},
    // Cut to 25 characters: 25 stays, 26 and 30 lose their tail, at the end too.
    {"abcdefghijklmnopqrstuvwxy", true, "abcdefghijklmnopqrstuvwxy:1"},
    {"abcdefghijklmnopqrstuvwxyz", true, "abcdefghijklmnopqrstuvwxy:1"},
    {"ABCDEFGHIJKLMNOPQRSTUVWXYZABCD end", true, "abcdefghijklmnopqrstuvwxy:1 end:1"},
    {"start ABCDEFGHIJKLMNOPQRSTUVWXYZABCD", true, "abcdefghijklmnopqrstuvwxy:1 start:1"},
};

INSTANTIATE_TEST_SUITE_P(Table, SplitWordsTest, ::testing::ValuesIn(kSplitCases));

TEST(WordTable, CountsAndLooksUpWithoutLetterCase)
{
    TWordTable table;
    SplitWords(QStringLiteral("Alpha beta ALPHA"), true, table);
    EXPECT_EQ(table.Count(), 2);
    EXPECT_EQ(table.CountOf(QStringLiteral("alpha")), 2);
    EXPECT_EQ(table.CountOf(QStringLiteral("ALPHA")), 2);
    EXPECT_EQ(table.CountOf(QStringLiteral("gamma")), 0);
    // Words are stored in lower case, whichever spelling came first.
    EXPECT_EQ(table.Words(), (QStringList{QStringLiteral("alpha"), QStringLiteral("beta")}));
}

TEST(WordTable, NeverCutsASurrogatePairInHalf)
{
    TWordTable table;
    // 24 letters, then a character outside the basic plane (two UTF-16 units).
    SplitWords(QStringLiteral("abcdefghijklmnopqrstuvwx") + QString::fromUtf8("\xF0\x9F\x98\x80"), true, table);
    ASSERT_EQ(table.Count(), 1);
    EXPECT_EQ(table.Words().first(), QStringLiteral("abcdefghijklmnopqrstuvwx"));
}

} // namespace
} // namespace vantor
