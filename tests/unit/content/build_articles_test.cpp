/*
 * Checks how outgoing articles are put together: the RFC 822 date and MIME boundary helpers, the
 * choice of charset for outgoing text, and BuildArticles producing headers, body, signature and
 * uuencoded, MIME or yEnc attachments, including splitting into numbered parts. The fixture fills
 * in a default message, identity and a fixed build context, so dates and boundaries come out the
 * same on every run. It also points TMPDIR into its own temporary directory, so TearDown can check
 * that the build leaves no temporary files behind. Encoded attachments are fed back through the
 * matching decoders to prove the bytes survive the round trip.
 */
#include "content/build_articles.h"
#include "content/charset.h"
#include "content/compose_charset.h"
#include "content/uuencode.h"
#include "content/yenc_decoder.h"
#include "content/yenc_encoder.h"
#include "test_support.h"
#include "yenc_test_support.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTimeZone>
#include <gtest/gtest.h>

using namespace vantor;
using namespace vantor::test;
using namespace Qt::Literals::StringLiterals;

namespace {

std::string Text(const ArticleLines &lines)
{
    // Joins with "\n" so that a failing comparison prints the article as readable lines.
    return lines.join("\n").toStdString();
}

QByteArray SubjectOf(const ArticleLines &lines)
{
    // Returns the first Subject header line, or an empty array if there is none.
    for (const QByteArray &l : lines)
        if (l.startsWith("Subject: "))
            return l;
    return {};
}

TEST(Rfc822Date, Form)
{
    // The day of the month is not zero-padded, and the offset comes from the zone's seconds: 3600
    // gives +0100 and -19800, which is 5 hours 30 minutes, gives -0530.
    EXPECT_EQ(Rfc822Date(QDateTime(QDate(2024, 1, 3), QTime(14, 5, 9), QTimeZone(3600))),
              QByteArray("Wed, 3 Jan 2024 14:05:09 +0100"));
    EXPECT_EQ(Rfc822Date(QDateTime(QDate(1999, 12, 31), QTime(23, 59, 0), QTimeZone(-19800))),
              QByteArray("Fri, 31 Dec 1999 23:59:00 -0530"));
    // The number is zero-padded to seven digits after "-=", so 42 becomes "-=0000042".
    EXPECT_EQ(MimeBoundary(42), QByteArray("-=0000042"));
}

TEST(BestFitCharset, PicksACharsetThatCarriesTheText)
{
    struct Case {
        QString text;
        int expected;
    } cases[] = {
        {QString(), CharsetISO8859_1},
        {u"plain ascii"_s, CharsetISO8859_1},
        {u"Grüße aus Köln, schöne Straße"_s, CharsetISO8859_1},
        {u"Příliš žluťoučký kůň úpěl ďábelské ódy"_s, CharsetISO8859_2},
        {u"Съешь же ещё этих мягких французских булок"_s, CharsetISO8859_5},
        {u"Ξεσκεπάζω την ψυχοφθόρα βδελυγμία"_s, CharsetISO8859_7},
        {u"10 € or 40 zł"_s, CharsetUTF8}, // no ISO-8859-1..10 has both
        {u"日本語のテキスト"_s, CharsetUTF8},
    };
    for (const Case &c : cases)
        EXPECT_EQ(CharsetName(BestFitCharset(c.text)).toStdString(), CharsetName(c.expected).toStdString())
            << c.text.toStdString();
}

class BuildArticlesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Temporary folders of the build land here, so the test can see that
        // none is left behind.
        oldTmp = qgetenv("TMPDIR");
        // The directory must exist before TMPDIR points at it, or the build would have nowhere to
        // put its temporary folders.
        QDir().mkpath(dir.path() + u"/tmp"_s);
        qputenv("TMPDIR", (dir.path() + u"/tmp"_s).toUtf8());
        message.Subject = u"Test post"_s;
        message.Newsgroups = u"alt.test"_s;
        message.Body = {u"Hello world."_s, QString(), u"Second paragraph."_s};
        // The third value is the signature text that ends a plain post; the last two control
        // reading the signature from a file.
        identity = OutgoingIdentity{u"Jo Tester"_s, u"jo@example.invalid"_s, u"Jo"_s, false, QString()};
        // A fixed time and boundary make the Date header and the multipart boundary predictable.
        context.Now = QDateTime(QDate(2024, 1, 3), QTime(14, 5, 9), QTimeZone(3600));
        context.Boundary = 42;
    }
    void TearDown() override
    {
        // Checked before TMPDIR is restored, while the variable still points at the directory
        // being inspected.
        EXPECT_TRUE(QDir(dir.path() + u"/tmp"_s).isEmpty()) << "temporary files left behind";
        qputenv("TMPDIR", oldTmp);
    }
    // Writes the data under the fixture's directory and returns the path, for use as an attachment
    // or a signature file.
    QString attachment(const QString &name, const QByteArray &data)
    {
        const QString p = dir.path() + u'/' + name;
        WriteFile(p, data);
        return p;
    }
    // Reads the fixture fields at call time, so a test changes them first and then builds.
    QList<ArticleLines> build() { return BuildArticles(message, identity, settings, context); }

    QTemporaryDir dir;
    QByteArray oldTmp;
    OutgoingMessage message;
    // Optional: reset() means no From header and no signature.
    std::optional<OutgoingIdentity> identity;
    TComposeSettings settings;
    TBuildContext context;
};

TEST_F(BuildArticlesTest, PlainAsciiPostHasNoMimeHeaders)
{
    const QList<ArticleLines> a = build();
    ASSERT_EQ(a.size(), 1);
    // An ASCII body gets no MIME headers, and the signature follows a bare "--" line.
    const ArticleLines expected = {"From: \"Jo Tester\" <jo@example.invalid>",
                                   "Date: Wed, 3 Jan 2024 14:05:09 +0100",
                                   "Newsgroups: alt.test",
                                   "Subject: Test post",
                                   "User-Agent: Brackwell Vantor 2.1",
                                   "",
                                   "Hello world.",
                                   "",
                                   "Second paragraph.",
                                   "",
                                   "--",
                                   "Jo"};
    EXPECT_EQ(Text(a[0]), Text(expected));
}

TEST_F(BuildArticlesTest, HeaderOrderWithEveryOptionalLine)
{
    message.References = u"<a@b> <c@d>"_s;
    message.FollowUpTo = u"alt.test.d"_s;
    message.Cancel = true;
    message.CancelTarget = u"<x@y>"_s;
    message.Headers = {u"X-One: 1"_s, u"X-Two: 2"_s};
    identity.reset();
    const ArticleLines a = build().at(0);
    // The header is every line before the first empty line.
    const ArticleLines head(a.begin(), a.begin() + a.indexOf(QByteArray()));
    // Without an identity there is no From line, and the optional headers appear between Subject
    // and User-Agent in this fixed order.
    EXPECT_EQ(Text(head), Text({"Date: Wed, 3 Jan 2024 14:05:09 +0100", "Newsgroups: alt.test", "Subject: Test post",
                                "References: <a@b> <c@d>", "Followup-to: alt.test.d", "Control: cancel <x@y>",
                                "X-One: 1", "X-Two: 2", "User-Agent: Brackwell Vantor 2.1"}));
    EXPECT_FALSE(a.contains("--")); // no identity, no signature
}

TEST_F(BuildArticlesTest, EightBitBodyQuotedPrintableOr8bit)
{
    message.Body = {u"Café = good"_s, u"plain"_s};
    message.Subject = u"Grüße"_s;
    // Quoted-printable allowed.
    ArticleLines a = build().at(0);
    // When quoted-printable is allowed, Content-Type comes before Content-Transfer-Encoding and
    // MIME-Version.
    qsizetype ct = a.indexOf("Content-Type: text/plain; charset=ISO-8859-1");
    ASSERT_GE(ct, 0) << Text(a);
    EXPECT_EQ(a.at(ct + 1), QByteArray("Content-Transfer-Encoding: quoted-printable"));
    EXPECT_EQ(a.at(ct + 2), QByteArray("MIME-Version: 1.0"));
    // Both the 8-bit character and a literal "=" are escaped, as =E9 and =3D.
    EXPECT_TRUE(a.contains("Caf=E9 =3D good")) << Text(a);
    EXPECT_TRUE(a.contains("plain"));
    // The subject becomes a UTF-8 Q encoded word even though the body is ISO-8859-1.
    EXPECT_EQ(SubjectOf(a), QByteArray("Subject: =?UTF-8?Q?Gr=C3=BC=C3=9Fe?="));
    // The server never takes quoted-printable.
    context.QuotedPrintableAllowed = false;
    a = build().at(0);
    // Without quoted-printable the order changes: MIME-Version first, then Content-Type, then an
    // 8bit encoding.
    const qsizetype mv = a.indexOf("MIME-Version: 1.0");
    ASSERT_GE(mv, 0);
    EXPECT_EQ(a.at(mv + 1), QByteArray("Content-Type: text/plain; charset=ISO-8859-1"));
    EXPECT_EQ(a.at(mv + 2), QByteArray("Content-Transfer-Encoding: 8bit"));
    EXPECT_TRUE(a.contains("Caf\xE9 = good"));
    // The subject is then left unencoded.
    EXPECT_EQ(SubjectOf(a), QByteArray("Subject: Grüße"));
}

TEST_F(BuildArticlesTest, TabNeedsEncodingAndCharsetSetting)
{
    // A tab forces encoding even in an ASCII body; it becomes =09.
    message.Body = {u"a\tb"_s};
    // The default encoding setting picks the charset the body is labelled with.
    settings.DefaultEncoding = CharsetISO8859_2;
    ArticleLines a = build().at(0);
    EXPECT_TRUE(a.contains("Content-Type: text/plain; charset=ISO-8859-2")) << Text(a);
    EXPECT_TRUE(a.contains("a=09b"));
    settings.DefaultEncoding = 77; // outside the list: ISO-8859-1
    a = build().at(0);
    EXPECT_TRUE(a.contains("Content-Type: text/plain; charset=ISO-8859-1")) << Text(a);
}

TEST_F(BuildArticlesTest, LongLinesAreWrapped)
{
    message.Body = {QString(100, u'x')};
    const ArticleLines a = build().at(0);
    // 100 characters wrap into a line of 80 followed by one of 20.
    const qsizetype at = a.indexOf(QByteArray(80, 'x'));
    ASSERT_GE(at, 0);
    EXPECT_EQ(a.at(at + 1), QByteArray(20, 'x'));
}

TEST_F(BuildArticlesTest, SignatureFromFile)
{
    identity->ReadFromFile = true;
    identity->Filename = attachment(u"sig.txt"_s, "line one\nline two");
    ArticleLines a = build().at(0);
    // The file's lines come back as a single entry joined by CRLF, placed after the "--"
    // separator.
    EXPECT_EQ(a.last(), QByteArray("line one\r\nline two"));
    EXPECT_EQ(a.at(a.size() - 2), QByteArray("--"));
    // A missing file falls back to the typed text.
    identity->Filename = dir.path() + u"/none.txt"_s;
    a = build().at(0);
    EXPECT_EQ(a.last(), QByteArray("Jo"));
    // Blank text: no signature at all.
    identity->ReadFromFile = false;
    identity->Text = u"  "_s;
    a = build().at(0);
    // With blank text, both the separator and the signature are omitted, so the body's last line
    // ends the article.
    EXPECT_EQ(a.last(), QByteArray("Second paragraph."));
}

TEST_F(BuildArticlesTest, UuencodedAttachment)
{
    const QByteArray data = RandomBytes(5000, 1);
    message.Attachments = {attachment(u"pic.bin"_s, data)};
    const ArticleLines a = build().at(0);
    const qsizetype begin = a.indexOf("begin 644 pic.bin");
    // Greater than zero, because the block must follow the headers and the body.
    ASSERT_GT(begin, 0) << Text(a);
    EXPECT_EQ(a.last(), QByteArray("end"));
    // No line from the begin line to the end is blank.
    for (qsizetype i = begin; i < a.size(); ++i)
        EXPECT_FALSE(a.at(i).trimmed().isEmpty()) << i;
    QBuffer in;
    // The block is joined again with CRLF, plus a final CRLF, so UUDecode gets complete lines.
    in.setData(ArticleLines(a.begin() + begin, a.end()).join("\r\n") + "\r\n");
    in.open(QIODevice::ReadOnly);
    QBuffer out;
    out.open(QIODevice::WriteOnly);
    UUDecode(in, out);
    EXPECT_EQ(out.data(), data);
}

TEST_F(BuildArticlesTest, MimeAttachmentsAreAProperMultipart)
{
    const QByteArray one = RandomBytes(1000, 2);
    const QByteArray two = RandomBytes(100, 3);
    message.Attachments = {attachment(u"one.bin"_s, one), attachment(u"two.bin"_s, two)};
    message.Body = {u"Body with é"_s};
    // Going by these tests, attachment type 1 is uuencode, 2 is MIME multipart and 3 is yEnc.
    settings.AttachmentType = 2;
    const ArticleLines a = build().at(0);
    const std::string text = Text(a);
    EXPECT_TRUE(a.contains("MIME-Version: 1.0")) << text;
    EXPECT_TRUE(a.contains("Content-Type: multipart/mixed; boundary=\"-=0000042\"")) << text;
    // Quoted-printable may appear inside the text part but not among the top-level headers before
    // the first empty line.
    EXPECT_FALSE(a.contains("Content-Transfer-Encoding: quoted-printable") && a.indexOf("Content-Transfer-Encoding: quoted-printable") < a.indexOf(QByteArray()));
    const qsizetype body = a.indexOf(QByteArray());
    // The preamble sentence is at body+1, an empty line at body+2 and the first delimiter, "--"
    // plus the boundary, at body+3.
    EXPECT_EQ(a.at(body + 1), QByteArray("This is a multi-part message in MIME format"));
    EXPECT_EQ(a.at(body + 3), QByteArray("---=0000042"));
    EXPECT_TRUE(a.at(body + 4).startsWith("Content-Type: text/plain; charset=ISO-8859-")) << a.at(body + 4).constData();
    EXPECT_EQ(a.at(body + 5), QByteArray("Content-Transfer-Encoding: quoted-printable"));
    EXPECT_TRUE(a.contains("Body with =E9"));
    EXPECT_TRUE(a.contains("Content-Disposition: attachment; filename=\"one.bin\"")) << text;
    EXPECT_TRUE(a.contains("Content-Type: application/octet-stream; name=\"two.bin\""));
    // count() matches whole lines, so there are three opening delimiters (text and two
    // attachments) and one closing delimiter.
    EXPECT_EQ(a.count("---=0000042"), 3);
    EXPECT_EQ(a.count("---=0000042--"), 1);
    // The base64 of the first attachment, in lines of 76.
    const qsizetype start = a.indexOf("Content-Disposition: attachment; filename=\"one.bin\"") + 2;
    QByteArray b64;
    // Collects lines up to the next delimiter; each must be at most 76 characters long.
    for (qsizetype i = start; !a.at(i).startsWith("---="); ++i) {
        EXPECT_LE(a.at(i).size(), 76);
        b64 += a.at(i);
    }
    EXPECT_EQ(QByteArray::fromBase64(b64), one);
}

TEST_F(BuildArticlesTest, YencAttachmentWithoutSplitting)
{
    const QByteArray data = RandomBytes(3000, 4);
    message.Attachments = {attachment(u"y.bin"_s, data)};
    settings.AttachmentType = 3;
    const ArticleLines a = build().at(0);
    // The exact match includes the trailing space after the file name.
    const qsizetype begin = a.indexOf("=ybegin line=80 size=3000 name=y.bin ");
    ASSERT_GT(begin, 0) << Text(a);
    QTemporaryDir work;
    WriteFile(work.path() + u"/in.txt"_s, ArticleLines(a.begin() + begin, a.end()).join("\r\n") + "\r\n");
    TyDecoder dec;
    dec.SetOutputPath(work.path());
    dec.InputFileList = {work.path() + u"/in.txt"_s};
    // The checks right after this call expect the decoded file to be written already.
    dec.SetActive(true);
    EXPECT_FALSE(dec.FileCorrupt());
    EXPECT_EQ(ReadFile(work.path() + u"/y.bin"_s), data);
}

TEST_F(BuildArticlesTest, SplitYencPartsNumberedAcrossFilesWithPartZero)
{
    settings.AttachmentType = 3;
    settings.SplitAttachments = true;
    settings.SplitSize = 1; // 1024 bytes a part
    settings.ZeroPartAttachment = true;
    message.Attachments = {attachment(u"a.bin"_s, RandomBytes(3000, 5)), attachment(u"b.bin"_s, RandomBytes(2000, 6))};
    const QList<ArticleLines> a = build();
    // At 1024 bytes a part, 3000 bytes give 3 parts and 2000 bytes give 2. With part zero that
    // makes 6 articles, numbered 0/5 to 5/5, because the total leaves out part zero.
    ASSERT_EQ(a.size(), 6);
    for (int k = 0; k < 6; ++k) {
        // In split articles the Subject is the first line, and each piece carries its own Date
        // header.
        EXPECT_EQ(a[k].first(), "Subject: Test post (" + QByteArray::number(k) + "/5)") << k;
        EXPECT_EQ(a[k].count("Date: Wed, 3 Jan 2024 14:05:09 +0100"), 1);
    }
    EXPECT_TRUE(a[0].contains("Hello world."));
    EXPECT_FALSE(a[0].contains("=ybegin"));
    // Later parts: the part header, an empty line, the part's lines.
    const qsizetype gap = a[1].indexOf(QByteArray());
    EXPECT_EQ(a[1].at(gap - 1), QByteArray("User-Agent: Brackwell Vantor 2.1"));
    // yEnc part numbers and totals count per file: b.bin starts again at part 1 of 2 in article 4,
    // which comes after part zero and a.bin's three parts.
    EXPECT_TRUE(a[1].at(gap + 1).startsWith("=ybegin part=1 total=3 line=80 size=3000 name=a.bin"));
    EXPECT_TRUE(a[4].at(a[4].indexOf(QByteArray()) + 1).startsWith("=ybegin part=1 total=2 line=80 size=2000 name=b.bin"));
    EXPECT_FALSE(a[1].contains("Hello world."));
}

TEST_F(BuildArticlesTest, SplitWithoutPartZeroPutsTheBodyInPartOne)
{
    settings.AttachmentType = 1;
    settings.SplitAttachments = true;
    settings.SplitSize = 10; // lines
    message.Attachments = {attachment(u"u.bin"_s, RandomBytes(1000, 7))};
    const QList<ArticleLines> a = build();
    // 1000 bytes: begin, 23 data lines, "`", end = 26 lines -> 3 pieces.
    ASSERT_EQ(a.size(), 3);
    EXPECT_EQ(a[0].first(), QByteArray("Subject: Test post (1/3)"));
    EXPECT_TRUE(a[0].contains("Hello world."));
    EXPECT_TRUE(a[0].contains("begin 644 u.bin"));
    EXPECT_EQ(a[2].first(), QByteArray("Subject: Test post (3/3)"));
    EXPECT_EQ(a[2].last(), QByteArray("end"));
    // Joined in order, the pieces are the whole uuencoded file again.
    QByteArray uu;
    for (const ArticleLines &art : a) {
        // The first piece starts at its begin line, after the body; later pieces start right after
        // the blank line that ends their header.
        const qsizetype from = art.contains("begin 644 u.bin") ? art.indexOf("begin 644 u.bin") : art.indexOf(QByteArray()) + 1;
        uu += ArticleLines(art.begin() + from, art.end()).join("\r\n") + "\r\n";
    }
    QBuffer in;
    in.setData(uu);
    in.open(QIODevice::ReadOnly);
    QBuffer out;
    out.open(QIODevice::WriteOnly);
    UUDecode(in, out);
    EXPECT_EQ(out.data(), RandomBytes(1000, 7));
}

TEST_F(BuildArticlesTest, UnreadableAttachmentRaisesAndLeavesNothing)
{
    message.Attachments = {dir.path() + u"/missing.bin"_s};
    settings.AttachmentType = 1;
    // Each attachment type reports a missing file with its own exception type.
    EXPECT_THROW(build(), EUUCode);
    settings.AttachmentType = 2;
    EXPECT_THROW(build(), EAttachmentError);
    settings.AttachmentType = 3;
    try {
        build();
        ADD_FAILURE();
    } catch (const EyEncoder &e) {
        // The yEnc error names the missing path in its message.
        EXPECT_EQ(e.text(), u"Input file not found: "_s + dir.path() + u"/missing.bin"_s);
    }
}

TEST(TEncodedFile, DeletesItsFiles)
{
    QTemporaryDir dir;
    const QString a = dir.path() + u"/a"_s;
    WriteFile(a, "x");
    {
        TEncodedFile f;
        f.Add(a);
        // A path that was never created still counts as an item, and destruction does not throw
        // because of it.
        f.Add(dir.path() + u"/never-made"_s);
        EXPECT_EQ(f.Count(), 2);
        EXPECT_EQ(f.Items(0), a);
    }
    // Leaving the scope destroys f, which deletes the files it holds.
    EXPECT_FALSE(QFile::exists(a));
}

} // namespace
