// Articles in the shapes common mail and news programs write (tests/data/shapes),
// read as the message list, the preview and "Decode attachments" read them.
#include "content/article.h"
#include "content/charset.h"
#include "content/decode_thread.h"
#include "content/mime_header.h"

#include "test_support.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <map>

using namespace vantor;
using vantor::test::ReadFile;
using vantor::test::TestDataPath;

namespace {

// 512 bytes: every byte value 0 to 255, twice over, the content expected for the report
// attachment.
QByteArray pdfBytes()
{
    QByteArray b;
    for (int r = 0; r < 2; ++r)
        for (int i = 0; i < 256; ++i)
            b.append(char(i));
    return b;
}

// file is a name under tests/data/shapes; subject, from and text are what the display shows, with
// text taken with HTML view off; attachments maps each decoded file name to its bytes.
struct Shape {
    const char *file;
    QString subject;
    QString from;
    QString text; // ViewHTML off
    std::map<QString, QByteArray> attachments;
};

// Built once on first use and shared by the tests below, which pick shapes by their index in it.
const QList<Shape> &shapes()
{
    static const QList<Shape> table = {
        {"mime-nested-mixed-alternative-attachment.txt", QStringLiteral("Quarterly report"),
         QStringLiteral("Anna Sample <anna@example.org>"),
         QStringLiteral(u"The report is attached. Köln figures below.\r\n--- a/figures.txt\r\n+++ b/figures.txt\r\n"
                        u"-- \r\nAnna\r\n"),
         {{QStringLiteral("report.pdf"), pdfBytes()}}},
        {"mime-pgp-signed.txt", QStringLiteral("Signed announcement"), QStringLiteral("Bob Signer <bob@example.org>"),
         QStringLiteral("Version 2.0 is out.\r\n"), {}},
        {"mime-text-attachment-after-text.txt", QStringLiteral("Patch for the parser"),
         QStringLiteral("Carl Coder <carl@example.org>"),
         QStringLiteral("Here is the fix, and the log as a file.\r\n--b1x is not the boundary\r\n--\r\nCarl\r\n"),
         {{QStringLiteral("fix.diff"), "--- a/parser.c\r\n+++ b/parser.c\r\n-old line\r\n+new line"}}},
        {"mime-forwarded-message.txt", QStringLiteral("Fwd: Meeting moved"),
         QStringLiteral("Dora Forward <dora@example.org>"), QStringLiteral("See the message below.\r\n"),
         {{QStringLiteral("Meeting moved.eml"),
           "From: Eve Original <eve@example.org>\r\nSubject: Meeting moved\r\nContent-Type: text/plain; "
           "charset=utf-8\r\n\r\nThe meeting is on Friday now."}}},
        {"mime-rfc2231-and-rfc2047-names.txt", QStringLiteral("Files with names"),
         QStringLiteral("Frank Names <frank@example.org>"), QStringLiteral("Four files.\r\n"),
         {{QStringLiteral(u"Grüße.pdf"), QByteArray("\x00\x01\x02", 3)},
          {QStringLiteral(u"日本.txt"), QStringLiteral(u"日本").toUtf8()},
          {QStringLiteral(u"été.bin"), "\x03\x04\x05"},
          {QStringLiteral(u"Ünïcödé.bin"), "\x06\x07\x08"}}},
        {"charset-folded-parameter.txt", QStringLiteral("Folded charset"),
         QStringLiteral("Gleb Folded <gleb@example.org>"), QStringLiteral(u"Привет, мир\r\n"), {}},
        {"windows1252-labelled-latin1.txt", QStringLiteral("Smart quotes"), QStringLiteral("Hank Quotes <hank@example.org>"),
         QStringLiteral(u"“Quoted” – it’s café € 5\r\n"), {}},
        {"gbk-labelled-gb2312.txt", QStringLiteral("GBK text"), QStringLiteral("Ivy Chen <ivy@example.org>"),
         QStringLiteral(u"朱镕基 中文\r\n"), {}},
        {"raw-koi8r-headers.txt", QStringLiteral(u"Привет мир"), QStringLiteral(u"Иван Петров <sender@example.org>"),
         QStringLiteral(u"Текст письма\r\n"), {}},
        {"raw-cp1251-headers.txt", QStringLiteral(u"Здравствуй, мир"), QStringLiteral(u"Ольга <sender@example.org>"),
         QStringLiteral(u"Съешь же ещё этих булок\r\n"), {}},
        {"raw-shift-jis-headers.txt", QStringLiteral(u"日本語の件名"), QStringLiteral(u"山田太郎 <sender@example.org>"),
         QStringLiteral(u"本文です\r\n"), {}},
        {"raw-big5-headers.txt", QStringLiteral(u"中文標題"), QStringLiteral(u"陳大文 <sender@example.org>"),
         QStringLiteral(u"內文\r\n"), {}},
        {"iso-2022-jp-words.txt", QStringLiteral(u"日本語"), QStringLiteral(u"山田 <yamada@example.org>"),
         QStringLiteral(u"こんにちは\r\n"), {}},
        {"top-posted-reply-original-message.txt", QStringLiteral("Re: Lunch"), QStringLiteral("Jack Reply <jack@example.org>"),
         QStringLiteral("Yes, see you there.\r\n\r\n-----Original Message-----\r\nFrom: Kim <kim@example.org>\r\n"
                        "Sent: Monday\r\nSubject: Lunch\r\n\r\nLunch at noon?\r\n"),
         {}},
        {"qp-soft-break-trailing-blank.txt", QStringLiteral("Soft breaks"), QStringLiteral("Lena Wrap <lena@example.org>"),
         QStringLiteral("A long line that was wrapped with a blank after the equals sign and a tab.\r\n"), {}},
    };
    return table;
}

// ViewHTML is off so Body() yields the plain text that the table lists.
TDisplayOptions plainOptions()
{
    TDisplayOptions o;
    o.DisplayEncoding = -1;
    o.ViewHTML = false;
    return o;
}

QByteArray shapeBytes(const Shape &shape)
{
    // An empty read fails the check with the file's name, so a missing data file is reported and
    // not mistaken for an empty article.
    const QByteArray raw = ReadFile(TestDataPath(QStringLiteral("shapes/") + QString::fromLatin1(shape.file)));
    EXPECT_FALSE(raw.isEmpty()) << shape.file;
    return raw;
}

// Decodes into a temporary folder removed on return, so only names and contents survive, keyed by
// file name.
std::map<QString, QByteArray> decodedAttachments(const QByteArray &raw)
{
    QTemporaryDir dir;
    const TDecodeOutcome outcome = DecodeArticles({TDecodeArticle{1, raw, std::nullopt}}, dir.path());
    EXPECT_TRUE(outcome.Error.isEmpty()) << outcome.Error.toStdString();
    std::map<QString, QByteArray> files;
    for (const QString &path : outcome.AttachmentFiles) {
        // Every written file must lie directly in the decode folder, not in a subfolder or outside
        // it.
        EXPECT_EQ(QFileInfo(path).absolutePath(), QFileInfo(dir.path()).absoluteFilePath());
        // Two files of the same name would collapse into one entry here, which the size check in
        // the caller would catch.
        files[QFileInfo(path).fileName()] = ReadFile(path);
    }
    return files;
}

TEST(RealWorldShapes, SubjectSenderTextAndAttachments)
{
    for (const Shape &shape : shapes()) {
        SCOPED_TRACE(shape.file);
        const TArticle article(shapeBytes(shape), plainOptions());
        EXPECT_EQ(article.DisplaySubject().toStdString(), shape.subject.toStdString());
        EXPECT_EQ(article.DisplayFrom().toStdString(), shape.from.toStdString());
        const TBodyText body = article.Body();
        EXPECT_EQ(body.Text.toStdString(), shape.text.toStdString());
        // The body and the article must agree on HasAttachments, and both follow whether the table
        // lists any files.
        EXPECT_EQ(body.HasAttachments, !shape.attachments.empty());
        EXPECT_EQ(article.HasAttachments(), !shape.attachments.empty());
        // Decoding starts from RawText(), so the parsed article must still give back the
        // attachments' encoded text.
        const std::map<QString, QByteArray> files = decodedAttachments(article.RawText());
        EXPECT_EQ(files.size(), shape.attachments.size());
        for (const auto &[name, bytes] : shape.attachments) {
            const auto found = files.find(name);
            ASSERT_NE(found, files.end()) << name.toStdString();
            // Comparing as hex makes a mismatch in binary content readable in the failure output.
            EXPECT_EQ(found->second.toHex().toStdString(), bytes.toHex().toStdString()) << name.toStdString();
        }
    }
}

// The message list reads the Subject and From that the header download stored
// as the server sent them: raw 8-bit bytes in the article's charset, the same
// text as the article's own header lines give.
TEST(RealWorldShapes, StoredRawHeaderBytesReadAsTheArticleReadsThem)
{
    for (const Shape &shape : shapes()) {
        SCOPED_TRACE(shape.file);
        const QByteArray raw = shapeBytes(shape);
        const TArticle article(raw, plainOptions());
        const QList<THeaderField> fields = ParseHeaderFields(article.HeaderBytes());
        const QByteArray subject = HeaderField(fields, "Subject");
        const QByteArray from = HeaderField(fields, "From");
        // The charset is derived from the header bytes and the options, as the message list does
        // before any article body is at hand.
        const int charset = ArticleCharset(article.HeaderBytes(), plainOptions());
        EXPECT_EQ(DisplaySubjectText(subject, charset).toStdString(), shape.subject.toStdString());
        EXPECT_EQ(DisplayFromText(from, charset).toStdString(), shape.from.toStdString());

        TArticle stored(raw, plainOptions());
        // Replacing Subject and From with the stored raw bytes must not change what is displayed,
        // and the header block must begin with the From line.
        stored.SetHeaderFieldBytes(subject, from);
        EXPECT_EQ(stored.DisplaySubject().toStdString(), shape.subject.toStdString());
        EXPECT_TRUE(stored.DisplayHeaderBlock().startsWith(QStringLiteral("From: ") + shape.from + QStringLiteral("\r\n")));
    }
    // Before the article is there, raw bytes that are not UTF-8 read as
    // browsers read unlabelled text, or in the charset the reader chose.
    const QByteArray koi8 = QByteArray("\xf0\xd2\xc9\xd7\xc5\xd4");
    // With UTF-8 chosen but bytes that are not valid UTF-8, each byte reads as the Latin-1 code
    // point of the same value.
    EXPECT_EQ(DisplaySubjectText(koi8, CharsetUTF8), QString::fromLatin1("\xf0\xd2\xc9\xd7\xc5\xd4"));
    EXPECT_EQ(DisplaySubjectText(koi8, CharsetKOI8R), QStringLiteral(u"Привет"));
    // Valid UTF-8 is read as UTF-8 even when the chosen charset is KOI8-R.
    EXPECT_EQ(DisplaySubjectText(QByteArray("Caf\xc3\xa9"), CharsetKOI8R), QStringLiteral(u"Café"));
}

TEST(RealWorldShapes, HtmlAlternativeIsShownWhenAsked)
{
    TDisplayOptions o = plainOptions();
    o.ViewHTML = true;
    const TArticle article(shapeBytes(shapes().first()), o);
    const TBodyText body = article.Body();
    EXPECT_TRUE(body.HasHTML);
    // The HTML body keeps the ö as an HTML entity.
    EXPECT_TRUE(body.Text.startsWith(QStringLiteral(u"<html><body><p>The report is attached. K&ouml;ln"))) << body.Text.toStdString();
    // The picture the HTML shows belongs to it; only the report is listed.
    EXPECT_EQ(decodedAttachments(article.RawText()).size(), 1u);
    const TArticle plain(shapeBytes(shapes().first()), plainOptions());
    // HasHTML reports the HTML alternative even when the plain view is chosen.
    EXPECT_TRUE(plain.Body().HasHTML);
}

// Usenet's own binaries posted inside a MIME text part: the block is an
// attachment there too, and the text around it is the message.
TEST(RealWorldShapes, BinaryBlockInsideATextPartIsAnAttachment)
{
    // A multipart article whose only part is text/plain, with the binary block appended after its
    // text.
    const QByteArray head = "Subject: x\r\nContent-Type: multipart/mixed; boundary=b\r\n\r\n--b\r\n"
                            "Content-Type: text/plain\r\n\r\nHere it is.\r\n";
    const struct {
        const char *label;
        QByteArray block;
    } cases[] = {
        {"uuencode", "begin 644 a.bin\r\n#86)C\r\n`\r\nend\r\n"},
        {"yEnc", "=ybegin line=128 size=3 name=a.bin\r\nabc\r\n=yend size=3\r\n"},
    };
    for (const auto &c : cases) {
        // The closing boundary follows the block directly, so the block ends the text part.
        const TArticle a(head + c.block + "--b--\r\n", plainOptions());
        const TBodyText body = a.Body();
        EXPECT_EQ(body.Text.toStdString(), "Here it is.\r\n") << c.label;
        EXPECT_TRUE(body.HasAttachments) << c.label;
        EXPECT_TRUE(a.HasAttachments()) << c.label;
    }
}

// Lists only each section's Kind, so the tests compare the structure without the content.
QList<BodySectionKind> sectionKinds(const TArticle &article)
{
    const TBodySections sections = article.Sections();
    QList<BodySectionKind> kinds;
    for (const TBodySection &s : sections.Sections())
        kinds.append(s.Kind);
    return kinds;
}

TEST(RealWorldShapes, SectionsFollowTheStructure)
{
    // The first shape gives its text and HTML alternatives and two base64 parts, the picture and
    // the report.
    EXPECT_EQ(sectionKinds(TArticle(shapeBytes(shapes().first()), plainOptions())),
              (QList<BodySectionKind>{MimeText, MimeHTML, MimeBase64, MimeBase64}));
    // The third shape gives its text and then the diff as a MimeAttachment.
    EXPECT_EQ(sectionKinds(TArticle(shapeBytes(shapes().at(2)), plainOptions())),
              (QList<BodySectionKind>{MimeText, MimeAttachment}));
    // A signature is neither text nor attachment.
    EXPECT_EQ(sectionKinds(TArticle(shapeBytes(shapes().at(1)), plainOptions())), QList<BodySectionKind>{MimeText});
}

} // namespace
