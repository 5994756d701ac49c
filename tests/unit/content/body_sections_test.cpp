/*
 * Checks how TBodySections splits an article body into typed sections and what each section
 * reports: kind, text, charset, display text and line count. Input is built from CRLF-terminated
 * lines, and most expectations compare one compact layout string, so a single check covers the
 * order, kind and text of every section. In these cases, kind 0 is plain text, 6 is uuencoded, 7
 * is yEnc, 2 is decoded MIME text, 3 is HTML and 4 is base64 lines kept as they are. The tests
 * also fix the precedence between recognisers and the limits on where their start lines may
 * appear.
 */
#include "content/article_lines.h"
#include "content/body_sections.h"
#include "content/charset.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QStringList>

using namespace vantor;

namespace {

// Appends CRLF after every entry, including the last, so {"a", "b"} gives "a\r\nb\r\n" and an
// empty list gives an empty array.
QByteArray lines(std::initializer_list<const char *> list)
{
    QByteArray out;
    for (const char *l : list) {
        out += l;
        out += "\r\n";
    }
    return out;
}

// "kind:line|line" per section, so a failure shows the whole layout.
std::string layout(const TBodySections &s)
{
    QStringList parts;
    for (const TBodySection &section : s.Sections()) {
        // Latin-1 maps each byte to one character, so a decoded byte such as 0xE9 from "=E9"
        // reaches the expected string as its two UTF-8 bytes after toStdString. A lone "\n" is not
        // replaced and stays visible in the layout.
        QString text = QString::fromLatin1(section.Text);
        text.replace(QStringLiteral("\r\n"), QStringLiteral("|"));
        parts << QString::number(int(section.Kind)) + u':' + text;
    }
    return parts.join(QStringLiteral(" / ")).toStdString();
}

// One table row: a label printed on failure, the raw body bytes, and the expected layout string.
struct SectionCase {
    const char *label;
    QByteArray text;
    const char *layout;
};

TEST(BodySections, RecognisersAndTheirOrder)
{
    // The expectations show several rules. Text before a begin line stays plain, blank lines
    // included. Blank lines inside a uuencoded or yEnc block are dropped. Lines after the end line
    // open another section of the same kind. An empty plain section comes first even when nothing
    // precedes the block. Any line starting with "end" closes a uuencoded block. uuencode is
    // detected before MIME, and MIME before yEnc, which is why the yEnc lines end up as MIME text
    // content.
    const SectionCase cases[] = {
        {"plain text is one section, unchanged", QByteArray("no markers\nat all"), "0:no markers\nat all"},
        {"empty text", QByteArray(), "0:"},
        {"uuencode: text before, blank lines dropped, text after the end line is encoded",
         lines({"hello", "", "begin 644 a.txt", "M86)C", "", "`", "end", "", "after"}),
         "0:hello|| / 6:begin 644 a.txt|M86)C|`|end| / 6:after|"},
        {"uuencode with nothing before gives an empty plain section", lines({"begin 644 a", "end"}),
         "0: / 6:begin 644 a|end|"},
        {"uuencode: two files", lines({"begin 644 a", "end", "begin 644 b", "x", "end"}),
         "0: / 6:begin 644 a|end| / 6:begin 644 b|x|end|"},
        {"uuencode: a line that merely starts with end closes the block", lines({"begin 644 a", "endless", "x"}),
         "0: / 6:begin 644 a|endless| / 6:x|"},
        {"yEnc", lines({"intro", "=ybegin line=128 size=3 name=a", "abc", "", "=yend size=3", "tail"}),
         "0:intro| / 7:=ybegin line=128 size=3 name=a|abc|=yend size=3| / 7:tail|"},
        {"uuencode wins over MIME", lines({"--boundary-line", "Content-Type: text/plain", "", "begin 644 x", "end"}),
         "0:--boundary-line|Content-Type: text/plain|| / 6:begin 644 x|end|"},
        {"MIME wins over yEnc",
         lines({"--boundary-x", "Content-Type: text/plain", "", "=ybegin size=1", "=yend", "--boundary-x--", "", ""}),
         "2:=ybegin size=1|=yend|"},
    };
    // Streaming the label makes a failing row name itself.
    for (const auto &c : cases)
        EXPECT_EQ(layout(TBodySections(c.text)), std::string(c.layout)) << c.label;
}

TEST(BodySections, UUBeginLineNeedsANumericMode)
{
    // The cases accept "begin" followed by a single space, any further spaces, then digits, with
    // or without a file name. A tab, a capital B, letters or a minus sign in the mode, or no
    // digits at all, are rejected.
    const struct {
        const char *line;
        bool begin;
    } cases[] = {
        {"begin 644 file.bin", true}, {"begin 0644 file.bin", true}, {"begin  64 f", true},  {"begin   6 f", true},
        {"begin 6", true},            {"begin rw-r f", false},      {"begin 6x4 f", false}, {"begin    f", false},
        {"begin ", false},            {"Begin 644 f", false},       {"begin\t644 f", false}, {"begin -64 f", false},
    };
    for (const auto &c : cases) {
        // Each begin line is followed by "end", so an accepted begin line always forms a complete
        // block.
        const TBodySections s(lines({c.line, "end"}));
        EXPECT_EQ(s.Contains(UUEncoded), c.begin) << c.line;
    }
}

TEST(BodySections, BeginLinesAreOnlyLookedForNearTheTop)
{
    QByteArray text;
    // 150 filler lines put the begin line at zero-based index 150, the last place where it is
    // still recognised.
    for (int i = 0; i < 150; ++i)
        text += "filler\r\n";
    EXPECT_TRUE(TBodySections(text + lines({"begin 644 a", "end"})).Contains(UUEncoded)); // line 150
    EXPECT_TRUE(TBodySections(text + lines({"=ybegin size=1", "=yend"})).Contains(YEncoded));
    // The extra line moves both begin lines to index 151, past the limit for uuencode and yEnc
    // alike.
    text += "one more\r\n";
    EXPECT_FALSE(TBodySections(text + lines({"begin 644 a", "end"})).Contains(UUEncoded)); // line 151
    EXPECT_FALSE(TBodySections(text + lines({"=ybegin size=1", "=yend"})).Contains(YEncoded));
}

TEST(BodySections, MimeNeedsAMarkerInTheFirstFourLines)
{
    // A complete part: delimiter, header, blank line, content, closing delimiter and two trailing
    // empty lines.
    const QByteArray part = lines({"--boundary-x", "Content-Type: text/plain", "", "body", "--boundary-x--", "", ""});
    EXPECT_TRUE(TBodySections(part).Contains(MimeText));
    // The preamble sentence is recognised with or without the hyphen and in any letter case, and
    // it does not count against the delimiter's position.
    EXPECT_TRUE(TBodySections(lines({"This is a multi-part message in MIME format.", "", "x"}) + part).Contains(MimeText));
    EXPECT_TRUE(TBodySections(lines({"THIS IS A MULTIPART MESSAGE IN MIME FORMAT"}) + part).Contains(MimeText));
    // Four ordinary lines push the delimiter to the fifth line, so MIME is not recognised; with
    // three lines it is the fourth and still counts.
    EXPECT_FALSE(TBodySections(lines({"a", "b", "c", "d"}) + part).Contains(MimeText));
    EXPECT_TRUE(TBodySections(lines({"a", "b", "c"}) + part).Contains(MimeText));
    // Without "in MIME format" the sentence is not a marker, and the delimiter then sits on the
    // fifth line.
    EXPECT_FALSE(TBodySections(lines({"This is a multipart message", "b", "c", "d"}) + part).Contains(MimeText));
}

TEST(BodySections, MimeParts)
{
    // The expected layouts show how parts are classified. text/plain, 7bit, 8bit and other types
    // with content give 2; text/html in any case gives 3; base64 in any case gives 4.
    // Quoted-printable content is decoded, soft breaks included. An unknown transfer encoding or
    // blank content drops the part. Preamble and epilogue are dropped. Header continuation lines
    // are folded in. "-- ", short dashes and a dashed line not followed by a part header are no
    // delimiters. When the delimiter is the next-to-last line, the scan stops and the text stays
    // plain.
    const SectionCase cases[] = {
        {"plain and html parts with their own charsets",
         lines({"This is a multi-part message in MIME format.", "------=_Part_1",
                "Content-Type: text/plain; charset=\"utf-8\"", "", "hello", "------=_Part_1",
                "Content-Type: text/html;", "\tcharset=iso-8859-1", "Content-Transfer-Encoding: quoted-printable", "",
                "<p>caf=E9</p>", "------=_Part_1--", ""}),
         "2:hello| / 3:<p>caf\xc3\xa9</p>|"},
        {"base64 part keeps its lines", lines({"--=_b_1234", "Content-Type: image/png", "Content-Transfer-Encoding: base64",
                                               "", "iVBORw0KGgo=", "--=_b_1234--", "", ""}),
         "4:iVBORw0KGgo=|"},
        {"BASE64 in capitals counts", lines({"--=_b_1234", "Content-Transfer-Encoding: BASE64", "", "QUJD", "--=_b_1234--"}),
         "4:QUJD|"},
        {"Base64 in mixed case counts", lines({"--=_b_1234", "Content-Transfer-Encoding: Base64", "", "QUJD", "--=_b_1234--"}),
         "4:QUJD|"},
        {"8bit part is text", lines({"--=_b_1234", "Content-Transfer-Encoding: 8bit", "", "x", "--=_b_1234--", "", ""}),
         "2:x|"},
        {"7BIT in capitals is text", lines({"--=_b_1234", "Content-Transfer-Encoding: 7BIT", "", "x", "--=_b_1234--"}),
         "2:x|"},
        {"Quoted-Printable in capitals is decoded",
         lines({"--=_b_1234", "Content-Type: Text/Plain", "Content-Transfer-Encoding: Quoted-Printable", "", "a=3Db",
                "--=_b_1234--"}),
         "2:a=b|"},
        {"skipped part, then a text part",
         lines({"--=_b_1234", "Content-Transfer-Encoding: x-unknown", "", "x", "--=_b_1234", "Content-Type: text/plain", "",
                "y", "--=_b_1234--"}),
         "2:y|"},
        {"other type with content is text", lines({"--=_b_1234", "Content-Type: application/x-foo", "", "data",
                                                   "--=_b_1234--"}),
         "2:data|"},
        {"other type with blank content is nothing",
         lines({"--=_b_1234", "Content-Type: application/x-foo", "", "  ", "--=_b_1234", "Content-Type: text/plain", "",
                "z", "--=_b_1234--"}),
         "2:z|"},
        {"media types ignore letter case", lines({"--=_b_1234", "Content-Type: TEXT/HTML", "", "<b>x</b>", "--=_b_1234--"}),
         "3:<b>x</b>|"},
        {"signature separator is no delimiter", lines({"-- ", "sig line here", "more", "x"}), "0:-- |sig line here|more|x|"},
        {"short dashes are no delimiter", lines({"--abc", "Content-Type: text/plain", "", "x"}),
         "0:--abc|Content-Type: text/plain||x|"},
        {"a part without an end runs to the end of the text",
         lines({"--=_b_1234", "Content-Type: text/plain", "", "one", "two"}), "2:one|two|"},
        {"a header that reaches the end gives no content",
         lines({"--=_b_1234", "Content-Type: text/plain", "Content-Transfer-Encoding: 7bit"}), "2:"},
        {"delimiter as next-to-last line stops the scan", lines({"--=_b_1234", "Content-Type: text/plain"}),
         "0:--=_b_1234|Content-Type: text/plain|"},
        {"text after the closing delimiter opens no part",
         lines({"--=_b_1234", "Content-Type: text/plain", "", "first", "--=_b_1234--", "", "epilogue"}),
         "2:first|"},
        {"a dashed line followed by text is text",
         lines({"Yes, see you there.", "", "-----Original Message-----", "From: Kim <kim@example.org>", "Subject: Lunch",
                "", "Lunch at noon?"}),
         "0:Yes, see you there.||-----Original Message-----|From: Kim <kim@example.org>|Subject: Lunch||Lunch at noon?|"},
        {"a part header without a blank before the content is still a part",
         lines({"-----Original Message-----", "", "quoted", "--=_b_1234", "Content-Type: text/plain", "", "x",
                "--=_b_1234--"}),
         "2:x|"},
        {"quoted-printable part with a soft break",
         lines({"--=_b_1234", "Content-Transfer-Encoding: quoted-printable", "", "inter=", "national =3D ok",
                "--=_b_1234--"}),
         "2:international = ok|"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(layout(TBodySections(c.text)), std::string(c.layout)) << c.label;
}

TEST(BodySections, MimePartCharsetComesFromItsHeader)
{
    // The three parts take their charset from a plain value followed by another parameter, from a
    // quoted value on a folded continuation line, and from no parameter at all.
    const TBodySections s(lines({"--=_b_1234", "Content-Type: text/plain; charset=KOI8-R; format=flowed", "", "x",
                                 "--=_b_1234", "Content-Type: text/plain;", " charset=\"iso-8859-2\"", "", "y",
                                 "--=_b_1234", "Content-Type: text/plain", "", "z", "--=_b_1234--"}));
    ASSERT_EQ(s.Count(), 3);
    EXPECT_EQ(s[0].Charset, QByteArray("KOI8-R"));
    EXPECT_EQ(s[1].Charset, QByteArray("iso-8859-2"));
    EXPECT_EQ(s[2].Charset, QByteArray());
    // Each part is read in its own charset; one that names none in the article's.
    EXPECT_EQ(s[2].DisplayText(CharsetUTF8), QStringLiteral("z\r\n"));
}

TEST(BodySections, DisplayTextUsesThePartCharset)
{
    const TBodySections s(lines({"--=_b_1234", "Content-Type: text/plain; charset=koi8-r", "", "\xf0\xd2\xc9",
                                 "--=_b_1234", "Content-Type: text/plain", "", "\xe9", "--=_b_1234--"}));
    ASSERT_EQ(s.Count(), 2);
    // The part's own charset wins over the argument, so the bytes decode the same whichever
    // article charset is passed.
    EXPECT_EQ(s[0].DisplayText(CharsetISO8859_2), QStringLiteral(u"При\r\n"));
    // A part without a charset follows the argument, so the same byte gives a different character
    // under each charset.
    EXPECT_EQ(s[1].DisplayText(CharsetISO8859_1), QStringLiteral(u"é\r\n"));
    EXPECT_EQ(s[1].DisplayText(CharsetISO8859_2), QStringLiteral(u"é\r\n"));
    EXPECT_EQ(s[1].DisplayText(CharsetKOI8R), QStringLiteral(u"И\r\n"));
}

TEST(BodySections, CharsetParameter)
{
    EXPECT_EQ(CharsetParameter("Content-Type: text/plain; charset=iso-8859-2"), QByteArray("iso-8859-2"));
    EXPECT_EQ(CharsetParameter("Content-Type: text/plain; CHARSET=\"utf-8\""), QByteArray("utf-8"));
    // In these expectations a charset followed by another parameter comes back under its preferred
    // name, and an unknown one comes back as ISO-8859-1.
    EXPECT_EQ(CharsetParameter("Content-Type: text/plain; charset=\"utf-8\"; format=flowed"), QByteArray("UTF-8"));
    EXPECT_EQ(CharsetParameter("Content-Type: text/plain; charset=x-bogus; format=flowed"), QByteArray("ISO-8859-1"));
    // Without a charset parameter the result is an empty array.
    EXPECT_EQ(CharsetParameter("Content-Type: text/plain"), QByteArray());
}

TEST(BodySections, LineCount)
{
    const TBodySections s(lines({"a", "begin 644 x", "M", "end"}));
    ASSERT_EQ(s.Count(), 2);
    // Lines are counted by their CRLF terminators, so the plain "a" counts 1 and the block
    // "begin", "M", "end" counts 3.
    EXPECT_EQ(s[0].LineCount(), 1);
    EXPECT_EQ(s[1].LineCount(), 3);
}

} // namespace
