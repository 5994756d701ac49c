/*
 * Tests header parsing. ParseHeaderFields unfolds continuation lines and stops at the blank line,
 * and HeaderField finds a field with its name in any letter case. TStructuredField reads a field's
 * value and its parameters in the forms mail programs write, RFC 2231 and RFC 2047 included.
 * CharsetFromLabel and ToUnicode map charset labels and decode bytes. Each test loops over a table
 * of cases and labels any failure.
 */
#include "content/charset.h"
#include "content/mime_header.h"

#include <gtest/gtest.h>

using namespace vantor;

namespace {

TEST(MimeHeader, FieldsAreUnfolded)
{
    // A continuation line joins the line before it with its CRLF removed and its leading
    // whitespace kept (the tab stays in the Content-Type value). The "Body:" line after the blank
    // line is not a header.
    const QList<THeaderField> fields = ParseHeaderFields("Subject: one\r\n two\r\nContent-Type: text/plain;\r\n\tcharset=koi8-r\r\n"
                                                         "\r\nBody: no header\r\n");
    ASSERT_EQ(fields.size(), 2);
    EXPECT_EQ(HeaderField(fields, "subject"), QByteArray("one two"));
    EXPECT_EQ(HeaderField(fields, "CONTENT-TYPE"), QByteArray("text/plain;\tcharset=koi8-r"));
    // A field that is absent yields an empty QByteArray.
    EXPECT_EQ(HeaderField(fields, "Body"), QByteArray());
}

TEST(MimeHeader, ParametersAsMailProgramsWriteThem)
{
    const struct {
        const char *label;
        const char *field;
        const char *parameter;
        QString text;
    } cases[] = {
        {"quoted", "attachment; filename=\"a b.pdf\"", "filename", QStringLiteral("a b.pdf")},
        {"unquoted, any letter case", "inline; FileName=report.pdf", "filename", QStringLiteral("report.pdf")},
        {"quoted semicolon and escaped quote", "attachment; filename=\"x;\\\"y\\\".txt\"; size=3", "filename",
         QStringLiteral("x;\"y\".txt")},
        {"RFC 2231 with charset", "attachment; filename*=utf-8''Gr%C3%BC%C3%9Fe.pdf", "filename", QStringLiteral(u"Grüße.pdf")},
        {"RFC 2231 with language", "attachment; filename*=iso-8859-1'de'Gr%FC%DFe.pdf", "filename",
         QStringLiteral(u"Grüße.pdf")},
        {"RFC 2231 continuations out of order, plain and extended",
         "attachment; filename*1=\".txt\"; filename*0*=utf-8''%E6%97%A5%E6%9C%AC", "filename", QStringLiteral(u"日本.txt")},
        {"RFC 2231 form wins over the plain one", "attachment; filename=\"old.bin\"; filename*=utf-8''new.bin", "filename",
         QStringLiteral("new.bin")},
        {"RFC 2047 inside quotes", "application/octet-stream; name=\"=?UTF-8?B?w6l0w6kuYmlu?=\"", "name",
         QStringLiteral(u"été.bin")},
        {"raw UTF-8", "attachment; filename=\"\xc3\x9c" "ber.txt\"", "filename", QStringLiteral(u"Über.txt")},
        {"raw 8-bit in the fallback charset", "attachment; filename=\"\xf0\xd2\xc9.txt\"", "filename",
         QStringLiteral(u"При.txt")},
        {"missing", "attachment", "filename", QString()},
    };
    for (const auto &c : cases) {
        // CharsetKOI8R is the fallback for raw 8-bit names that are not UTF-8; valid raw UTF-8 is
        // still read as UTF-8.
        const TStructuredField f{QByteArrayView(c.field)};
        EXPECT_EQ(f.Text(c.parameter, CharsetKOI8R).toStdString(), c.text.toStdString()) << c.label;
    }
    // Value() lowercases the media type, Bytes() returns the quoted parameter without its quotes
    // and keeps the blank inside it, and Has() matches the parameter name in any letter case.
    const TStructuredField type("Multipart/Mixed;\r\n boundary=\"=_a b\"");
    EXPECT_EQ(type.Value(), QByteArray("multipart/mixed"));
    EXPECT_EQ(type.Bytes("boundary"), QByteArray("=_a b"));
    EXPECT_TRUE(type.Has("BOUNDARY"));
    EXPECT_FALSE(type.Has("charset"));
}

TEST(MimeHeader, CharsetLabelsReadAsBrowsersReadThem)
{
    // GBK has no named constant here, so its id is looked up by name and used for both gb2312
    // labels.
    const int gbk = CharsetFromName(QByteArrayView("GBK"));
    const struct {
        const char *label;
        int id;
    } cases[] = {
        {"iso-8859-1", CharsetCP1252}, {"ISO_8859-1", CharsetCP1252}, {"us-ascii", CharsetCP1252},
        {"latin1", CharsetCP1252},     {" Windows-1252 ", CharsetCP1252}, {"gb2312", gbk},
        {"GB_2312-80", gbk},           {"iso-8859-9", CharsetCP1254},     {"iso-8859-2", CharsetISO8859_2},
        {"utf-8", CharsetUTF8},        {"koi8-r", CharsetKOI8R},          {"x-unknown", CharsetISO8859_1},
    };
    for (const auto &c : cases)
        EXPECT_EQ(CharsetFromLabel(c.label), c.id) << c.label;
    // Windows-1252 gives its 0x80 to 0x9F bytes punctuation and the euro sign, and a byte it
    // leaves unassigned passes through as the code point of the same value.
    EXPECT_EQ(ToUnicode(QByteArrayView("\x93q\x94 \x80 \xe9 \x81"), CharsetCP1252), QStringLiteral(u"“q” € é \u0081"));
    EXPECT_EQ(ToUnicode(QByteArrayView("\xe9\x46"), gbk), QStringLiteral(u"镕"));
}

} // namespace
