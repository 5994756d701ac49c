/*
 * Checks header-word decoding and encoding against tables of inputs and expected strings.
 * DecodeHeaderText must leave text outside encoded words alone and join encoded words that only
 * whitespace or a fold separates. Bytes of neighbouring words of one charset are decoded together,
 * so a character split between them comes out whole, and a malformed word is kept as written.
 * DecodeHeaderBytes reads raw bytes outside words in a given charset, and EncodeHeaderQ must
 * produce words that decode back to their input.
 */
#include "content/charset.h"
#include "content/rfc2047.h"

#include <gtest/gtest.h>

#include <QList>
#include <QString>

using namespace vantor;

namespace {

// One table row; the label goes into each failure message, so a failing row is found without
// counting rows.
struct DecodeCase {
    const char *label;
    QString input;
    QString expected;
};

TEST(Rfc2047, DecodesEncodedWords)
{
    const DecodeCase cases[] = {
        {"plain text untouched", QStringLiteral("Hello world"), QStringLiteral("Hello world")},
        {"Q word", QStringLiteral("=?ISO-8859-1?Q?Caf=E9?="), QStringLiteral(u"Café")},
        {"q in lower case, hex in lower case", QStringLiteral("=?iso-8859-1?q?caf=e9?="), QStringLiteral(u"café")},
        {"underscore is a blank", QStringLiteral("=?UTF-8?Q?a_b?="), QStringLiteral("a b")},
        {"B word", QStringLiteral("=?UTF-8?B?w6l0w6k=?="), QStringLiteral(u"été")},
        {"b in lower case", QStringLiteral("=?utf-8?b?w6l0w6k=?="), QStringLiteral(u"été")},
        {"B without padding", QStringLiteral("=?UTF-8?B?w6l0w6k?="), QStringLiteral(u"été")},
        {"text around a word", QStringLiteral("Re: =?ISO-8859-2?Q?=BFaba?= (was: x)"), QStringLiteral(u"Re: żaba (was: x)")},
        {"adjacent words lose the blank between",
         QStringLiteral("=?ISO-8859-1?Q?a?= =?ISO-8859-1?Q?b?="), QStringLiteral("ab")},
        {"adjacent words across a fold",
         QStringLiteral("=?UTF-8?Q?one?=\r\n =?UTF-8?Q?_two?="), QStringLiteral("one two")},
        {"words apart keep the text between",
         QStringLiteral("=?ISO-8859-1?Q?a?= x =?ISO-8859-1?Q?b?="), QStringLiteral("a x b")},
        {"character split over two words",
         QStringLiteral("=?UTF-8?B?w6k=?= =?UTF-8?Q?=C3?= =?UTF-8?Q?=A9?="), QStringLiteral(u"éé")},
        {"character split over two Shift_JIS words",
         QStringLiteral("=?Shift_JIS?Q?=93?= =?Shift_JIS?Q?=FA=96=7B=8C=EA?="), QStringLiteral(u"日本語")},
        {"adjacent ISO-2022-JP words, each back in ASCII at its end",
         QStringLiteral("=?iso-2022-jp?B?GyRCRnxLXBsoQg==?= =?iso-2022-jp?B?GyRCOGwbKEI=?="), QStringLiteral(u"日本語")},
        {"ISO-2022-JP words across a fold, text after them",
         QStringLiteral("Re: =?ISO-2022-JP?B?GyRCRnxLXBsoQg==?=\r\n =?ISO-2022-JP?B?GyRCOGwbKEI=?= (1/2)"),
         QStringLiteral(u"Re: 日本語 (1/2)")},
        {"different charsets side by side",
         QStringLiteral("=?ISO-8859-2?Q?=B1?= =?KOI8-R?Q?=F0?="), QStringLiteral(u"ąП")},
        {"unknown charset reads as ISO-8859-1", QStringLiteral("=?x-klingon?Q?=E9?="), QStringLiteral(u"é")},
        {"language suffix", QStringLiteral("=?ISO-8859-1*fr?Q?=E9t=E9?="), QStringLiteral(u"été")},
        {"word touching text", QStringLiteral("Re:=?UTF-8?Q?=C3=A9?="), QStringLiteral(u"Re:é")},
        {"bad base64 stays", QStringLiteral("=?UTF-8?B?w6!0?="), QStringLiteral("=?UTF-8?B?w6!0?=")},
        {"base64 of impossible length stays", QStringLiteral("=?UTF-8?B?w6l0w?="), QStringLiteral("=?UTF-8?B?w6l0w?=")},
        {"padding in the middle stays", QStringLiteral("=?UTF-8?B?w6=0?="), QStringLiteral("=?UTF-8?B?w6=0?=")},
        {"broken Q escape kept literally", QStringLiteral("=?UTF-8?Q?100=?="), QStringLiteral("100=")},
        {"unknown encoding letter stays", QStringLiteral("=?UTF-8?X?abc?="), QStringLiteral("=?UTF-8?X?abc?=")},
        {"no end stays", QStringLiteral("=?UTF-8?Q?abc"), QStringLiteral("=?UTF-8?Q?abc")},
        {"blank inside a word stays", QStringLiteral("=?UTF-8?Q?a b?="), QStringLiteral("=?UTF-8?Q?a b?=")},
        {"empty charset stays", QStringLiteral("=?" "?Q?a?="), QStringLiteral("=?" "?Q?a?=")},
        {"empty encoded text", QStringLiteral("x=?UTF-8?Q?" "?=y"), QStringLiteral("xy")},
        {"a bad word does not join its neighbours",
         QStringLiteral("=?UTF-8?Q?a?= =?UTF-8?B?!!?= =?UTF-8?Q?b?="), QStringLiteral("a =?UTF-8?B?!!?= b")},
        {"lone marker", QStringLiteral("=?"), QStringLiteral("=?")},
        {"non-ASCII text around words kept", QStringLiteral(u"Grüße =?UTF-8?Q?aus?="), QStringLiteral(u"Grüße aus")},
    };
    // EXPECT rather than ASSERT reports every failing row in one run.
    for (const auto &c : cases)
        EXPECT_EQ(DecodeHeaderText(c.input), c.expected) << c.label;
}

TEST(Rfc2047, PlainValuesAreSharedNotCopied)
{
    const QString subject = QStringLiteral("Re: nothing encoded here");
    // Equal constData pointers mean the result shares the input's buffer, so a value with no
    // encoded word costs no copy; once a word is decoded the result must be a new string.
    EXPECT_EQ(DecodeHeaderText(subject).constData(), subject.constData());
    const QString encoded = QStringLiteral("Re: =?UTF-8?Q?x?=");
    EXPECT_NE(DecodeHeaderText(encoded).constData(), encoded.constData());
}

TEST(Rfc2047, RawBytesOutsideWordsAreReadInTheGivenCharset)
{
    // The bytes before the blank are read as ISO-8859-2, while the encoded word after them still
    // decodes by its own UTF-8 label.
    const QByteArray raw("\xbf\xf3\xb3w =?UTF-8?Q?=C3=A9?=");
    EXPECT_EQ(DecodeHeaderBytes(raw, CharsetISO8859_2), QStringLiteral(u"żółw é"));
    EXPECT_EQ(DecodeHeaderBytes(QByteArray("\xbf"), CharsetISO8859_1), QStringLiteral(u"¿"));
    // A charset that cannot carry ASCII is not used for header bytes.
    EXPECT_EQ(DecodeHeaderBytes(QByteArray("plain \xc3\xa9"), CharsetUCS2), QStringLiteral(u"plain é"));
}

TEST(Rfc2047, QEncoderRoundTripsAndKeepsWordsShort)
{
    // One text needs non-ASCII letters escaped, one holds '?', '=' and '_', which Q encoding must
    // not leave bare, and one is long enough to need several words and ends in characters outside
    // the Basic Multilingual Plane.
    const QString texts[] = {
        QStringLiteral(u"Grüße aus München"),
        QStringLiteral(u"A question? = yes_no"),
        QStringLiteral(u"Ein sehr langer Betreff mit Umlauten äöü, der mehrere kodierte Wörter braucht, "
                       u"weil er länger als fünfundsiebzig Zeichen ist 😀😀😀"),
    };
    for (const QString &text : texts) {
        const QByteArray encoded = EncodeHeaderQ(text, CharsetUTF8);
        for (const QByteArray &word : encoded.split(' ')) {
            // 75 characters is the limit RFC 2047 sets for one encoded word.
            EXPECT_LE(word.size(), 75) << word.constData();
            EXPECT_TRUE(word.startsWith("=?UTF-8?Q?")) << word.constData();
            // mid(10, size - 12) drops the 10-character prefix "=?UTF-8?Q?" and the 2-character
            // "?="; a '?' left inside would end the word early.
            EXPECT_FALSE(word.mid(10, word.size() - 12).contains('?')) << word.constData();
        }
        // The round trip holds only because the blanks between adjacent encoded words are dropped
        // on decoding.
        EXPECT_EQ(DecodeHeaderText(QString::fromLatin1(encoded)), text);
    }
    // In ISO-8859-1, é is the byte 0xE9, so it becomes =E9, and the blank becomes an underscore.
    EXPECT_EQ(EncodeHeaderQ(QStringLiteral(u"é x"), CharsetISO8859_1), QByteArray("=?ISO-8859-1?Q?=E9_x?="));
}

} // namespace
