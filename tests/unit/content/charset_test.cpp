/*
 * Checks the charset module: mapping names to identifiers through aliases and fallbacks, mapping
 * identifiers back to preferred names, identifiers handed out for other charsets ICU knows, the
 * mapping from setting indexes, and conversion in both directions. It also checks the module's own
 * converters for CP-895 and modified UTF-7, and the rules ConvertCharset and DecodeUnlabelled use
 * to decide what to do with 8-bit or unlabelled bytes.
 */
#include "content/charset.h"

#include <gtest/gtest.h>

#include <QString>

using namespace vantor;

namespace {

// One alias and the identifier it must map to.
struct NameCase {
    const char *name;
    int id;
};

class CharsetLookup : public ::testing::TestWithParam<NameCase> {};

TEST_P(CharsetLookup, NameGivesIdentifier)
{
    const NameCase c = GetParam();
    EXPECT_EQ(CharsetFromName(QString::fromLatin1(c.name)), c.id) << c.name;
    // The QString and QByteArrayView overloads must give the same answer for every name.
    EXPECT_EQ(CharsetFromName(QByteArrayView(c.name)), c.id) << c.name;
}

INSTANTIATE_TEST_SUITE_P(
    Aliases, CharsetLookup,
    ::testing::Values(NameCase{"ISO-8859-1", CharsetISO8859_1}, NameCase{"iso-8859-1", CharsetISO8859_1},
                      NameCase{"latin1", CharsetISO8859_1}, NameCase{"ISO_8859-2", CharsetISO8859_2},
                      NameCase{"iso-8859-2", CharsetISO8859_2}, NameCase{"ISO-8859-15", CharsetISO8859_15},
                      NameCase{"windows-1250", CharsetCP1250}, NameCase{"CP1251", CharsetCP1251},
                      NameCase{"Windows-1252", CharsetCP1252}, NameCase{"koi8-r", CharsetKOI8R},
                      NameCase{"ibm852", CharsetCP852}, NameCase{"cp852", CharsetCP852},
                      NameCase{"utf-8", CharsetUTF8}, NameCase{"UTF8", CharsetUTF8}, NameCase{"utf-7", CharsetUTF7},
                      NameCase{"  UTF-8  ", CharsetUTF8},
                      // The two markers win over everything else.
                      NameCase{"x-kamenicky", CharsetCP895}, NameCase{"Kamenicky", CharsetCP895},
                      NameCase{"cp895", CharsetCP895}, NameCase{"CP-895", CharsetCP895},
                      NameCase{"x-mutf-7", CharsetModifiedUTF7}, NameCase{"mUTF-7", CharsetModifiedUTF7},
                      // Unknown, empty and odd names read as ISO-8859-1.
                      NameCase{"x-unknown-charset", CharsetISO8859_1}, NameCase{"", CharsetISO8859_1},
                      NameCase{"unknown-8bit", CharsetISO8859_1}, NameCase{"us-ascii", CharsetISO8859_1}));

TEST(Charset, ReverseLookupGivesPreferredNames)
{
    const struct {
        int id;
        const char *name;
    } cases[] = {{CharsetISO8859_1, "ISO-8859-1"}, {CharsetISO8859_2, "ISO-8859-2"}, {CharsetCP1250, "WINDOWS-1250"},
                 {CharsetKOI8R, "KOI8-R"},         {CharsetUTF8, "UTF-8"},           {CharsetCP895, "CP-895"},
                 {CharsetModifiedUTF7, "mUTF-7"},  {CharsetUTF7, "UTF-7"},           {-5, "ISO-8859-1"},
                 {12345, "ISO-8859-1"}};
    // Preferred names are upper case except "mUTF-7", and a negative or unknown identifier falls
    // back to ISO-8859-1.
    for (const auto &c : cases)
        EXPECT_EQ(CharsetName(c.id), QString::fromLatin1(c.name)) << c.id;
}

TEST(Charset, EveryNumberedCharsetSurvivesNameAndBack)
{
    // Every identifier from 0 to CharsetModifiedUTF7 has a name that maps back to it, so no two
    // numbered charsets share a name.
    for (int id = 0; id <= CharsetModifiedUTF7; ++id)
        EXPECT_EQ(CharsetFromName(CharsetName(id)), id) << CharsetName(id).toStdString();
}

TEST(Charset, OtherCharsetsIcuKnowsGetTheirOwnIdentifier)
{
    const int sjis = CharsetFromName(QStringLiteral("Shift_JIS"));
    // Charsets outside the numbered list get identifiers from CharsetFirstDynamicId upwards.
    EXPECT_GE(sjis, CharsetFirstDynamicId);
    // Looking the name up again in another letter case must return the same identifier, not a new
    // one.
    EXPECT_EQ(CharsetFromName(QStringLiteral("shift_jis")), sjis);
    EXPECT_EQ(CharsetName(sjis), QStringLiteral("SHIFT_JIS"));
    EXPECT_EQ(CharsetFromName(CharsetName(sjis)), sjis);
    const QString text = QStringLiteral(u"日本語のテキスト");
    EXPECT_EQ(ToUnicode(FromUnicode(text, sjis), sjis), text);

    // ISO-2022-JP is all 7-bit: it must still be converted, not shown raw.
    const int jis = CharsetFromName(QStringLiteral("ISO-2022-JP"));
    EXPECT_FALSE(IsAsciiCompatible(jis));
    const QByteArray encoded = FromUnicode(text, jis);
    // The escape byte shows that the encoding switches state and is not plain ASCII.
    EXPECT_TRUE(encoded.contains('\x1b'));
    EXPECT_EQ(ToUnicode(encoded, jis), text);
    EXPECT_TRUE(IsAsciiCompatible(CharsetFromName(QStringLiteral("big5"))));
}

TEST(Charset, SystemCharsetsAreUtf8)
{
    EXPECT_EQ(SystemCharset(), CharsetUTF8);
    EXPECT_EQ(DefaultDisplayCharset(), CharsetUTF8);
    // -1 selects UTF-8 and indexes 1 to 28 select listed charsets; 29 and -2 fall outside and give
    // ISO-8859-1.
    EXPECT_EQ(CharsetFromSetting(-1), CharsetUTF8);
    EXPECT_EQ(CharsetFromSetting(1), CharsetISO8859_2);
    EXPECT_EQ(CharsetFromSetting(28), CharsetUTF7);
    EXPECT_EQ(CharsetFromSetting(29), CharsetISO8859_1);
    EXPECT_EQ(CharsetFromSetting(-2), CharsetISO8859_1);
}

// One conversion row: label, charset identifier, encoded bytes and the expected text.
struct ConvertCase {
    const char *label;
    int charset;
    QByteArray bytes;
    QString text;
};

TEST(Charset, ToUnicodeReadsEachCharset)
{
    // The rows show that an invalid UTF-8 byte becomes U+FFFD, that UCS-2 and UCS-4 are read
    // big-endian, that ASCII passes through a KOI8-R conversion unchanged, and that empty input
    // gives an empty string.
    const ConvertCase cases[] = {
        {"latin1", CharsetISO8859_1, QByteArray("caf\xe9"), QStringLiteral(u"café")},
        {"latin2", CharsetISO8859_2, QByteArray("\xbf\xf3\xb3\xe6"), QStringLiteral(u"żółć")},
        {"cp1250", CharsetCP1250, QByteArray("\x9a\x9e"), QStringLiteral(u"šž")},
        {"cp1251", CharsetCP1251, QByteArray("\xcf\xf0\xe8"), QStringLiteral(u"При")},
        {"koi8r", CharsetKOI8R, QByteArray("\xf0\xd2\xc9"), QStringLiteral(u"При")},
        {"cp852", CharsetCP852, QByteArray("\xa5\x86"), QStringLiteral(u"ąć")},
        {"utf8", CharsetUTF8, QByteArray("\xc3\xa9t\xc3\xa9"), QStringLiteral(u"été")},
        {"utf8 invalid", CharsetUTF8, QByteArray("a\xff"), QStringLiteral(u"a\uFFFD")},
        {"ucs2", CharsetUCS2, QByteArray("\x00h\x00\xe9", 4), QStringLiteral(u"hé")},
        {"ucs4", CharsetUCS4, QByteArray("\x00\x00\x00h", 4), QStringLiteral(u"h")},
        {"utf7", CharsetUTF7, QByteArray("a+AOk-b"), QStringLiteral(u"aéb")},
        {"cp895 czech", CharsetCP895, QByteArray("\x80\x87\xa0\x9b\xa8"), QStringLiteral(u"ČčáŠš")},
        {"cp895 box", CharsetCP895, QByteArray("\xc4\xb3\xe1"), QStringLiteral(u"─│ß")},
        {"mutf7", CharsetModifiedUTF7, QByteArray("Entw&APw-rfe &- x"), QStringLiteral(u"Entwürfe & x")},
        {"ascii fast path", CharsetKOI8R, QByteArray("plain"), QStringLiteral(u"plain")},
        {"empty", CharsetISO8859_2, QByteArray(), QString()},
    };
    for (const auto &c : cases)
        EXPECT_EQ(ToUnicode(c.bytes, c.charset), c.text) << c.label;
}

TEST(Charset, FromUnicodeWritesEachCharset)
{
    EXPECT_EQ(FromUnicode(QStringLiteral(u"żółć"), CharsetISO8859_2), QByteArray("\xbf\xf3\xb3\xe6"));
    EXPECT_EQ(FromUnicode(QStringLiteral(u"При"), CharsetKOI8R), QByteArray("\xf0\xd2\xc9"));
    EXPECT_EQ(FromUnicode(QStringLiteral(u"Čč"), CharsetCP895), QByteArray("\x80\x87"));
    EXPECT_EQ(FromUnicode(QStringLiteral(u"Entwürfe & x"), CharsetModifiedUTF7), QByteArray("Entw&APw-rfe &- x"));
    // Modified UTF-7 writes non-ASCII text as base64 between "&" and "-", and a literal "&" as
    // "&-".
    EXPECT_EQ(FromUnicode(QStringLiteral(u"日本"), CharsetModifiedUTF7), QByteArray("&ZeVnLA-"));
    // A character the charset lacks becomes its substitute.
    EXPECT_EQ(FromUnicode(QStringLiteral(u"a€b"), CharsetISO8859_1), QByteArray("a?b"));
    EXPECT_EQ(FromUnicode(QStringLiteral(u"a日b"), CharsetISO8859_2), QByteArray("a?b"));
    EXPECT_EQ(FromUnicode(QStringLiteral(u"a日b"), CharsetCP895), QByteArray("a?b"));
}

TEST(Charset, OwnConvertersRoundTrip)
{
    QByteArray all;
    for (int b = 0; b < 256; ++b)
        all.append(char(b));
    // All 256 bytes must survive CP-895 to Unicode and back, so its converter maps bytes one to
    // one.
    EXPECT_EQ(FromUnicode(ToUnicode(all, CharsetCP895), CharsetCP895), all);
    const QString text = QStringLiteral(u"Ordner &Entwürfe/日本語 😀 ~end");
    // The emoji exercises a surrogate pair through modified UTF-7.
    EXPECT_EQ(ToUnicode(FromUnicode(text, CharsetModifiedUTF7), CharsetModifiedUTF7), text);
}

TEST(Charset, ConvertCharsetOnlyTouchesEightBitText)
{
    // Same identifier: unchanged even with 8-bit bytes.
    EXPECT_EQ(ConvertCharset(QByteArray("\xbf\xf3"), u"ISO-8859-2", CharsetISO8859_2), QByteArray("\xbf\xf3"));
    // Plain ASCII: unchanged whatever the charsets.
    EXPECT_EQ(ConvertCharset(QByteArray("plain text"), u"KOI8-R", CharsetUTF8), QByteArray("plain text"));
    // 8-bit: converted.
    EXPECT_EQ(ConvertCharset(QByteArray("\xbf\xf3"), u"iso-8859-2", CharsetUTF8), QByteArray("\xc5\xbc\xc3\xb3"));
    // An unknown source name is read as ISO-8859-1, matching the name lookup's fallback.
    EXPECT_EQ(ConvertCharset(QByteArray("\xe9"), u"no-such-charset", CharsetUTF8), QByteArray("\xc3\xa9"));
    // A NUL byte also makes the text worth converting.
    EXPECT_EQ(ConvertCharset(QByteArray("a\0b", 3), u"UTF-8", CharsetUCS2), QByteArray("\x00\x61\x00\x00\x00\x62", 6));
}

TEST(Charset, UnlabelledBytesPreferUtf8)
{
    EXPECT_EQ(DecodeUnlabelled(QByteArray("ascii")), QStringLiteral("ascii"));
    // Valid UTF-8 is decoded as UTF-8.
    EXPECT_EQ(DecodeUnlabelled(QByteArray("\xc3\xa9")), QStringLiteral(u"é"));
    // Invalid UTF-8, including a sequence cut off at the end, makes the whole text read as
    // Latin-1, one character per byte.
    EXPECT_EQ(DecodeUnlabelled(QByteArray("caf\xe9")), QStringLiteral(u"café"));
    EXPECT_EQ(DecodeUnlabelled(QByteArray("trunc\xc3")), QStringLiteral(u"trunc\u00c3"));
}

} // namespace
