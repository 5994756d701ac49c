/*
 * Tests quoted-printable. DecodeQuotedPrintableLine decodes one line and reports, through its bool
 * pointer, whether the line ended with a soft break. DecodeQuotedPrintableLines joins the lines a
 * soft break split. EncodeQuotedPrintableLine escapes every byte that needs it, checked by a round
 * trip over all 256 byte values.
 */
#include "content/article_lines.h"
#include "content/quoted_printable.h"

#include <gtest/gtest.h>

using namespace vantor;

namespace {

TEST(QuotedPrintable, DecodesOneLine)
{
    // Malformed escapes such as "=4" or "=G1" are kept literally. Trailing blanks and tabs are
    // dropped, after a soft-break "=" too, but an encoded "=20" stays a blank.
    const struct {
        const char *in;
        QByteArray out;
        bool soft;
    } cases[] = {
        {"plain", "plain", false},
        {"caf=E9", "caf\xe9", false},
        {"caf=e9", "caf\xe9", false},
        {"a=3Db", "a=b", false},
        {"wrapped=", "wrapped", true},
        {"=", "", true},
        {"=4", "=4", false},
        {"=G1x", "=G1x", false},
        {"100% =", "100% ", true},
        {"=00nul", QByteArray("\0nul", 4), false},
        // Blanks a transport added at the end of a line are not text.
        {"wrapped= ", "wrapped", true},
        {"wrapped=\t \t", "wrapped", true},
        {"end of line   ", "end of line", false},
        {"=20", " ", false},
    };
    for (const auto &c : cases) {
        bool soft = false;
        EXPECT_EQ(DecodeQuotedPrintableLine(QByteArrayView(c.in), &soft), c.out) << c.in;
        EXPECT_EQ(soft, c.soft) << c.in;
    }
}

TEST(QuotedPrintable, SoftBreaksJoinLines)
{
    // "last=" ends the text with a soft break, yet the joined output still ends with CRLF.
    const QByteArray text("inter=\r\nnational\r\nnext=20line\r\nlast=");
    EXPECT_EQ(DecodeQuotedPrintableLines(SplitLines(text)), QByteArray("international\r\nnext line\r\nlast\r\n"));
}

TEST(QuotedPrintable, EncodesEveryByteThatNeedsIt)
{
    EXPECT_EQ(EncodeQuotedPrintableLine("a=b"), QByteArray("a=3Db"));
    EXPECT_EQ(EncodeQuotedPrintableLine("tab\there"), QByteArray("tab=09here"));
    EXPECT_EQ(EncodeQuotedPrintableLine("caf\xe9\x7f"), QByteArray("caf=E9=7F"));
    const QByteArray all = [] {
        QByteArray b;
        for (int i = 0; i < 256; ++i)
            b.append(char(i));
        return b;
    }();
    const QByteArray encoded = EncodeQuotedPrintableLine(all);
    // soft starts true, so the check proves the decoder clears it on a line without a soft break.
    bool soft = true;
    EXPECT_EQ(DecodeQuotedPrintableLine(encoded, &soft), all);
    EXPECT_FALSE(soft);
}

} // namespace
