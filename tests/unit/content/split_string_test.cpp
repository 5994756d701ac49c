#include "content/split_string.h"
#include "yenc_test_support.h"

#include <QRandomGenerator>
#include <gtest/gtest.h>

using namespace vantor;
using namespace vantor::test;
using namespace Qt::Literals::StringLiterals;

namespace {

TEST(TSplitString, Cases)
{
    struct Case {
        QStringList lines;
        int width;
        QStringList expected;
    } cases[] = {
        {{u"hello world"_s}, 8, {u"hello "_s, u"world"_s}},
        {{QString(100, u'x')}, 80, {QString(80, u'x'), QString(20, u'x')}},
        {{QString()}, 80, {QString()}},
        {{u"a"_s, QString(), u"b"_s}, 80, {u"a"_s, QString(), u"b"_s}},
        {{u"a b c"_s}, 80, {u"a b c"_s}},
        {{u"ab cdefghijkl"_s}, 5, {u"ab "_s, u"cdefg"_s, u"hijkl"_s}},
        // A word joins only while the line stays shorter than the width; the
        // last word joins when the line is at most the width.
        {{u"aaaa bbbb cccc"_s}, 10, {u"aaaa "_s, u"bbbb cccc"_s}},
        {{u"aaaa bbbbb"_s}, 10, {u"aaaa bbbbb"_s}},
        {{u"aaaa bbbbbb"_s}, 10, {u"aaaa "_s, u"bbbbbb"_s}},
        // The first blank lies beyond the width: the line is cut.
        {{u"abcdefghij k"_s}, 5, {u"abcde"_s, u"fghij"_s, u" k"_s}},
        {{u"trailing blanks   "_s}, 80, {u"trailing blanks   "_s}},
    };
    for (const Case &c : cases) {
        const TSplitString s(c.lines, c.width);
        EXPECT_EQ(Joined(s.Lines()), Joined(c.expected)) << Joined(c.lines);
        EXPECT_EQ(s.Count(), c.expected.size());
    }
}

TEST(TSplitString, NeverLongerThanWidthAndLosesNothing)
{
    QRandomGenerator gen(5);
    for (int round = 0; round < 200; ++round) {
        QString line;
        const int n = int(gen.bounded(300));
        for (int i = 0; i < n; ++i)
            line += gen.bounded(6) == 0 ? u' ' : QChar(u'a' + char16_t(gen.bounded(26)));
        const int width = 1 + int(gen.bounded(90));
        const TSplitString s({line}, width);
        QString joined;
        for (const QString &out : s.Lines()) {
            EXPECT_LE(out.size(), width);
            joined += out;
        }
        EXPECT_EQ(joined, line);
    }
    EXPECT_EQ(TSplitString({u"abc"_s}, 0).Count(), 3); // a width below 1 counts as 1
}

} // namespace
