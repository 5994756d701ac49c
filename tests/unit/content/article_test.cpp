/*
 * Tests for TArticle, which parses raw article bytes with display options and answers for its
 * charset, transfer encoding, decoded body, attachment flags, header text, the display forms of
 * subject and sender, the part counter and the header block shown above the body. Articles come
 * either from fixture files or from lines joined with CRLF by a helper. Table-driven tests run
 * each case through a single call and print the case's label or input when a check fails. One test
 * swaps in a temporary language file and restores the default before it checks anything.
 */
#include "content/article.h"
#include "content/charset.h"

#include "base/lang.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QString>

using namespace vantor;
using vantor::test::ReadFile;
using vantor::test::TestDataPath;

namespace {

// ViewHTML chooses the HTML part of an alternative message; -1 leaves the charset to the article,
// and CharsetFromTheHeaders shows what other display encodings give.
TDisplayOptions options(bool viewHtml = true, int displayEncoding = -1)
{
    TDisplayOptions o;
    o.ViewHTML = viewHtml;
    o.DisplayEncoding = displayEncoding;
    return o;
}

TArticle fixture(const char *name, const TDisplayOptions &o = options())
{
    // An empty read marks the test as failed, but an article is still built so the remaining
    // checks run.
    const QByteArray raw = ReadFile(TestDataPath(QStringLiteral("articles/") + QString::fromLatin1(name)));
    EXPECT_FALSE(raw.isEmpty()) << name;
    return TArticle(raw, o);
}

// Each line gets CRLF after it, including the last one; an empty string therefore makes the blank
// line between the headers and the body.
QByteArray article(std::initializer_list<const char *> lines)
{
    QByteArray out;
    for (const char *l : lines) {
        out += l;
        out += "\r\n";
    }
    return out;
}

// Converting to std::string makes gtest print the text readably when a check fails.
std::string s(const QString &text)
{
    return text.toStdString();
}

TEST(Article, NotDownloadedGivesNothing)
{
    // A default-built article has no raw text: every query is empty or false, the charset falls
    // back to UTF-8 and the encoding is 0.
    const TArticle a;
    EXPECT_FALSE(a.Downloaded());
    EXPECT_TRUE(a.BodyText().isEmpty());
    EXPECT_TRUE(a.HeaderText().isEmpty());
    EXPECT_TRUE(a.RawSource().isEmpty());
    EXPECT_FALSE(a.HasAttachments());
    EXPECT_FALSE(a.HasBase64Parts());
    EXPECT_FALSE(a.HasUUEncodedParts());
    EXPECT_FALSE(a.HasYEncodedParts());
    EXPECT_EQ(a.Charset(), QStringLiteral("UTF-8"));
    EXPECT_EQ(a.TransferEncoding(), 0);
}

TEST(Article, CharsetFromTheHeaders)
{
    const struct {
        const char *label;
        QByteArray raw;
        int displayEncoding;
        const char *charset;
    } cases[] = {
        {"no Content-Type: the automatic default", article({"Subject: x", "", "b"}), -1, "UTF-8"},
        {"no Content-Type: the display setting", article({"Subject: x", "", "b"}), 1, "ISO-8859-2"},
        {"display setting out of range", article({"Subject: x", "", "b"}), 40, "ISO-8859-1"},
        {"plain parameter", article({"Content-Type: text/plain; charset=iso-8859-2", "", "b"}), -1, "ISO-8859-2"},
        {"quoted without semicolon", article({"Content-Type: text/plain; charset=\"utf-8\"", "", "b"}), -1, "UTF-8"},
        {"semicolon: looked up and named", article({"Content-Type: text/plain; charset=latin1; format=flowed", "", "b"}),
         -1, "ISO-8859-1"},
        {"unknown name with semicolon becomes ISO-8859-1",
         article({"Content-Type: text/plain; charset=x-bogus; format=flowed", "", "b"}), -1, "ISO-8859-1"},
        {"unknown name kept when nothing follows", article({"Content-Type: text/plain; charset=x-bogus", "", "b"}), -1,
         "X-BOGUS"},
        {"a later line overrides", article({"Content-Type: text/plain; charset=iso-8859-2",
                                            "Content-Type: text/plain; charset=koi8-r", "", "b"}),
         -1, "KOI8-R"},
        {"folded parameter is found", article({"Content-Type: text/plain;", "\tcharset=koi8-r", "", "b"}), -1,
         "KOI8-R"},
        {"folded quoted parameter before another",
         article({"Content-Type: text/plain;", " charset=\"windows-1251\";", " format=flowed", "", "b"}), -1,
         "WINDOWS-1251"},
        {"body lines are not headers", article({"Subject: x", "", "Content-Type: text/plain; charset=koi8-r"}), -1,
         "UTF-8"},
    };
    // The cases show the rules: a known name is looked up and upper-cased; an unknown name
    // followed by a semicolon becomes ISO-8859-1 but is kept upper-cased when nothing follows it;
    // a later Content-Type wins; folded lines are joined; and the body is never searched.
    for (const auto &c : cases) {
        const TArticle a(c.raw, options(true, c.displayEncoding));
        EXPECT_EQ(s(a.Charset()), c.charset) << c.label;
    }
}

TEST(Article, TransferEncoding)
{
    const struct {
        QByteArray raw;
        int encoding;
    } cases[] = {
        {article({"Subject: x", "", "b"}), 0},
        {article({"Content-Transfer-Encoding: quoted-printable", "", "b"}), 1},
        {article({"content-transfer-encoding: Base64", "", "b"}), 2},
        {article({"Content-Transfer-Encoding: 8bit", "Content-Transfer-Encoding: base64", "", "b"}), 2},
        {article({"Content-Transfer-Encoding: base64", "Content-Transfer-Encoding: quoted-printable", "", "b"}), 2},
        {article({"Subject: x", "", "Content-Transfer-Encoding: base64"}), 0},
    };
    // 0 means no encoding, 1 quoted-printable and 2 base64. The header name's case does not
    // matter, base64 replaces an earlier 8bit, and a later quoted-printable does not replace an
    // earlier base64.
    for (const auto &c : cases)
        EXPECT_EQ(TArticle(c.raw, options()).TransferEncoding(), c.encoding) << c.raw.constData();
}

TEST(Article, PlainArticleIsReadInItsCharset)
{
    const TArticle a = fixture("plain-iso8859-2.txt");
    EXPECT_EQ(a.Charset(), QStringLiteral("ISO-8859-2"));
    const TBodyText body = a.Body();
    // The ISO-8859-2 bytes must decode to Polish letters, which would come out wrong if read as
    // Latin-1.
    EXPECT_EQ(s(body.Text), s(QStringLiteral(u"Zażółć gęślą jaźń\r\n\r\n--\r\nJan\r\n")));
    EXPECT_FALSE(body.HasHTML);
    EXPECT_FALSE(body.HasAttachments);
    EXPECT_FALSE(a.HasAttachments());
}

TEST(Article, QuotedPrintableArticle)
{
    const TArticle a = fixture("qp-article.txt");
    EXPECT_EQ(a.TransferEncoding(), 1);
    // The charset comes from the fixture's header, and the decoded body joins the soft-broken
    // lines into one.
    EXPECT_EQ(a.Charset(), QStringLiteral("WINDOWS-1252"));
    EXPECT_EQ(s(a.BodyText()),
              s(QStringLiteral(u"Résumé of “quotes” – and a long line that is encoded with soft line breaks so "
                               u"that it stays short.\r\n")));
}

TEST(Article, Base64Article)
{
    const TArticle a = fixture("base64-article.txt");
    EXPECT_EQ(a.TransferEncoding(), 2);
    EXPECT_EQ(s(a.BodyText()), s(QStringLiteral(u"Ünïcödé body\r\nsecond line\r\n")));
}

TEST(Article, AlternativePartsFollowViewHtml)
{
    const TArticle on = fixture("multipart-alternative.txt", options(true));
    const TBodyText html = on.Body();
    EXPECT_TRUE(html.HasHTML);
    // The HTML part is read in its own charset (ISO-8859-1), not the plain part's.
    // The line break before a delimiter belongs to the delimiter.
    EXPECT_EQ(s(html.Text), s(QStringLiteral(u"<html><body><p>Grüße aus München</p></body></html>\r\n")));

    // With ViewHTML off the plain part is shown, yet HasHTML stays true because the article still
    // holds an HTML part.
    const TArticle off = fixture("multipart-alternative.txt", options(false));
    const TBodyText plain = off.Body();
    EXPECT_TRUE(plain.HasHTML);
    EXPECT_EQ(s(plain.Text), s(QStringLiteral(u"Grüße aus München, this line is long enough that it wraps here and "
                                              u"continues.\r\n")));
    // The parts of an alternative message are not counted as attachments.
    EXPECT_FALSE(on.HasAttachments());
}

TEST(Article, MimePartUsesItsOwnCharset)
{
    const TArticle a = fixture("multipart-part-charset.txt");
    // The article as a whole falls back to UTF-8, but the Cyrillic text decodes only if the part's
    // own charset is used.
    EXPECT_EQ(a.Charset(), QStringLiteral("UTF-8")); // the article names none
    EXPECT_EQ(s(a.BodyText()), s(QStringLiteral(u"Привет, мир\r\n")));
    EXPECT_EQ(s(a.DecodedSubject()), s(QStringLiteral(u"Привет")));
}

TEST(Article, EightBitPartIsShownAsItsText)
{
    // Display encoding 0 is given explicitly; the part's text must be shown without the boundary
    // lines around it.
    const TArticle a = fixture("multipart-8bit.txt", options(true, 0));
    const QString body = a.BodyText();
    EXPECT_FALSE(body.contains(QStringLiteral("--xyzzy-boundary")));
    EXPECT_TRUE(body.contains(QStringLiteral(u"Café au lait")));
}

TEST(Article, OnlyABase64ImageShowsNoText)
{
    const TArticle a = fixture("multipart-image-base64.txt");
    const TBodyText body = a.Body();
    EXPECT_TRUE(body.HasAttachments);
    EXPECT_TRUE(a.HasAttachments());
    EXPECT_TRUE(a.HasBase64Parts());
    EXPECT_FALSE(a.HasYEncodedParts());
    EXPECT_FALSE(a.HasUUEncodedParts());
    // An attachment is never the message text.
    EXPECT_EQ(s(body.Text), "");
}

TEST(Article, UUEncodedPosts)
{
    // The text before the begin line is kept as the body, and the encoded block is reported as a
    // uuencoded attachment, not as base64.
    const TArticle withText = fixture("uuencoded-post.txt");
    EXPECT_EQ(s(withText.BodyText()), "Here is the file you asked for.\r\n\r\n");
    EXPECT_TRUE(withText.HasAttachments());
    EXPECT_TRUE(withText.HasUUEncodedParts());
    EXPECT_FALSE(withText.HasBase64Parts());

    const TArticle bare = fixture("uuencoded-no-text.txt");
    EXPECT_EQ(bare.BodyText(), QString()); // the empty plain section wins
    EXPECT_TRUE(bare.Body().HasAttachments);
    // The part number comes from the counter in the fixture's subject.
    EXPECT_EQ(bare.PartCounter().Number, 1);
}

TEST(Article, UUEncodedBlockInsideAMimeTextPartCountsAsAttachment)
{
    // The begin line is line 151 of the body (too deep for the body's own
    // recognisers) but line 148 of the text part that is shown.
    QByteArray raw = article({"Subject: x", "", "--=_b_1234", "Content-Type: text/plain", ""});
    for (int i = 0; i < 148; ++i)
        raw += "text\r\n";
    raw += article({"begin 644 a.bin", "M", "end", "--=_b_1234--"});
    const TArticle a(raw, options());
    EXPECT_FALSE(a.Body().HasAttachments);
    EXPECT_TRUE(a.HasAttachments());
}

TEST(Article, YEncPost)
{
    const TArticle a = fixture("yenc-post.txt");
    EXPECT_EQ(s(a.BodyText()), "yEnc test post\r\n");
    EXPECT_TRUE(a.HasAttachments());
    EXPECT_TRUE(a.HasYEncodedParts());
    EXPECT_FALSE(a.HasUUEncodedParts());
}

TEST(Article, UUEncodedPartsLookAtTheHeadersToo)
{
    // Only the test for uuencoded parts runs over the whole article.
    const QByteArray raw = article({"Subject: x", "", "begin 644 a", "M", "end"});
    EXPECT_TRUE(TArticle(raw, options()).HasUUEncodedParts());
    QByteArray late;
    for (int i = 0; i < 150; ++i)
        late += "X-Filler: header\r\n";
    late += "\r\nbegin 644 a\r\nend\r\n"; // line 151 of the article, line 0 of the body
    const TArticle a(late, options());
    EXPECT_FALSE(a.HasUUEncodedParts());
    EXPECT_TRUE(a.Body().HasAttachments);
}

TEST(Article, NoBlankLineMeansNoHeadersAreStripped)
{
    const TArticle a = fixture("no-blank-line.txt");
    // With no blank line the whole text is the body, and the header text is the same text without
    // its final CRLF.
    EXPECT_EQ(s(a.BodyText()), "From: broken@example.com\r\nSubject: no body separator\r\nJust text\r\n");
    EXPECT_EQ(s(a.HeaderText()), "From: broken@example.com\r\nSubject: no body separator\r\nJust text");
}

TEST(Article, HeaderTextAndRawSource)
{
    // The From line has backslash-escaped quotes, X-Path has a backslash before a plain letter,
    // and the subject holds the single byte E9.
    const QByteArray raw = article({"From: A \\\"B\\\" <a@b.c>", "X-Path: a\\b", "Subject: caf\xe9", "", "body\0tail"});
    QByteArray withNul = raw;
    // "body" becomes five bytes with a NUL in the middle.
    withNul.replace("body", QByteArray("bo\0dy", 5));
    const TArticle a(withNul, options(true, 0));
    // HeaderText drops the backslash before a quote but keeps it before other characters; with
    // display encoding 0 the E9 byte reads as é.
    EXPECT_EQ(s(a.HeaderText()), s(QStringLiteral(u"From: A \"B\" <a@b.c>\r\nX-Path: a\\b\r\nSubject: café")));
    // RawSource keeps the escapes but stops at the NUL, so only "bo" is left of the body.
    EXPECT_EQ(s(a.RawSource()), s(QStringLiteral(u"From: A \\\"B\\\" <a@b.c>\r\nX-Path: a\\b\r\nSubject: café\r\n\r\nbo")));
    // RawText gives back the bytes unchanged, NUL included.
    EXPECT_EQ(a.RawText(), withNul);
}

TEST(Article, DisplayFormsOfSubjectAndFrom)
{
    const TArticle a = fixture("plain-iso8859-2.txt");
    // Subject() gives the header as it was sent; only DecodedSubject decodes the encoded word.
    EXPECT_EQ(s(a.Subject()), "=?ISO-8859-2?Q?Za=BF=F3=B3=E6_g=EA=B6l=B1?= test");
    EXPECT_EQ(s(a.DecodedSubject()), s(QStringLiteral(u"Zażółć gęślą test")));
    EXPECT_EQ(a.DisplaySubject(), a.DecodedSubject());
    EXPECT_EQ(s(a.DisplayFrom()), "Jan Kowalski <jan@example.pl>");

    // SetHeaderFields replaces the subject and sender on a copy; their display forms decode
    // encoded words and drop backslashes.
    TArticle stored = a;
    stored.SetHeaderFields(QStringLiteral("Stored =?UTF-8?Q?=C3=A9?="), QStringLiteral("X \\Y"));
    EXPECT_EQ(s(stored.DisplaySubject()), s(QStringLiteral(u"Stored é")));
    EXPECT_EQ(s(stored.DisplayFrom()), "X Y");
}

TEST(Article, HeaderValues)
{
    // References is folded onto a tab-led line, Subject has extra spaces, X-Subject and Subjects
    // must not match "Subject", and a Message-ID in the body must be ignored.
    const TArticle a(article({"Message-ID: <id@x>", "references: <a@x>", "\t<b@x>", "Subject:  spaced  ",
                              "X-Subject: not this", "Subjects: nor this", "", "Message-ID: <body@x>"}),
                     options());
    EXPECT_EQ(s(a.HeaderValue("Message-ID")), "<id@x>");
    // A folded value keeps its tab, the name is matched without case, the value is trimmed, and a
    // missing header gives empty text.
    EXPECT_EQ(s(a.HeaderValue("References")), "<a@x>\t<b@x>");
    EXPECT_EQ(s(a.HeaderValue("subject")), "spaced");
    EXPECT_EQ(s(a.HeaderValue("Lines")), "");
}

TEST(Article, DisplayFromForms)
{
    const struct {
        const char *label;
        QString from;
        QString shown;
    } cases[] = {
        {"address only", QStringLiteral("joe@example.com"), QStringLiteral("joe@example.com")},
        {"name and address", QStringLiteral("Joe Bloggs <joe@example.com>"), QStringLiteral("Joe Bloggs <joe@example.com>")},
        {"quoted name with escapes", QStringLiteral("\"Bloggs\\, Joe\" <joe@example.com>"),
         QStringLiteral("\"Bloggs, Joe\" <joe@example.com>")},
        {"old style comment", QStringLiteral("joe@example.com (Joe Bloggs)"), QStringLiteral("joe@example.com (Joe Bloggs)")},
        {"encoded name", QStringLiteral("=?UTF-8?Q?J=C3=B6rg?= <j@example.de>"), QStringLiteral(u"Jörg <j@example.de>")},
        {"encoded quoted name", QStringLiteral("\"=?ISO-8859-1?Q?J=F6rg_M=FCller?=\" <j@example.de>"),
         QStringLiteral(u"\"Jörg Müller\" <j@example.de>")},
        {"two encoded words", QStringLiteral("=?UTF-8?B?SsO2cmc=?= =?UTF-8?B?IE3DvGxsZXI=?= <j@example.de>"),
         QStringLiteral(u"Jörg Müller <j@example.de>")},
        {"empty", QString(), QString()},
    };
    // Backslash escapes in quoted names go, encoded words are decoded even inside quotes, and two
    // adjacent encoded words join without the blank between them.
    for (const auto &c : cases)
        EXPECT_EQ(s(DisplayFromText(c.from)), s(c.shown)) << c.label;
}

TEST(Article, PartCounters)
{
    const struct {
        const char *subject;
        int number;
        int total;
        qsizetype start;
    } cases[] = {
        {"pic.jpg (1/3)", 1, 3, 8},
        {"pic.jpg (03/12)", 3, 12, 8},
        {"pic.jpg [1/5]", 1, 5, 8},
        {"pic.jpg (1/5]", 1, 5, 8},
        {"pic.jpg (/5)", -1, -1, 8},
        {"pic.jpg []", -1, -1, -1},
        {"pic.jpg [/]", -1, -1, 8},
        {"pic.jpg (1/5) more words", -1, -1, -1},
        {"pic.jpg (1/5) ", -1, -1, -1},
        {"pic.jpg (1/5)\n", 1, 5, 8},
        {"(0/4)", 0, 4, 0},
        {"x (a1/5)", -1, -1, -1},
        {"x (1/99999999999)", -1, -1, 2},
        {"x ((2/3)", 2, 3, 3},
        {"", -1, -1, -1},
        {")", -1, -1, -1},
        {"\xc3\xa9t\xc3\xa9 (2/3)", 2, 3, 6},
    };
    // Start is the index of the bracket that opens the counter, or -1. The counter must end the
    // subject, apart from a line break; a missing number gives -1 but still finds Start; a total
    // too big to hold gives -1 with Start at 2; in "x ((2/3)" the inner bracket at 3 opens it.
    for (const auto &c : cases) {
        const TPartCounter p = ParsePartCounter(QString::fromLatin1(c.subject));
        EXPECT_EQ(p.Number, c.number) << c.subject;
        EXPECT_EQ(p.Total, c.total) << c.subject;
        EXPECT_EQ(p.Start, c.start) << c.subject;
        // The byte form must agree with the text form; fromLatin1 turns each byte into one
        // character, so "été" counts 2+1+2 bytes and the bracket starts at 6 after the blank.
        const TPartCounter b = ParsePartCounter(QByteArrayView(c.subject));
        EXPECT_EQ(b.Number, c.number) << c.subject;
        EXPECT_EQ(b.Total, c.total) << c.subject;
        EXPECT_EQ(b.Start, c.start) << c.subject;
    }
}

TEST(Article, DisplayHeaderBlock)
{
    const TArticle a = fixture("plain-iso8859-2.txt");
    // The block lists From, the decoded Subject, Newsgroups, Followup-To and Reply-To, one line
    // each.
    EXPECT_EQ(s(a.DisplayHeaderBlock()),
              s(QStringLiteral(u"From: Jan Kowalski <jan@example.pl>\r\n"
                               u"Subject: Zażółć gęślą test\r\n"
                               u"Newsgroups: pl.test,pl.comp.misc\r\n"
                               u"Followup-To: pl.test\r\n"
                               u"Reply-To: Jan Kowalski Łódź <jan@example.pl>\r\n")));

    const TArticle same(article({"From: joe@example.com", "Reply-To: joe@example.com", "Subject: s", "", "b"}), options());
    // A Reply-To equal to From is left out.
    EXPECT_EQ(s(same.DisplayHeaderBlock()), "From: joe@example.com\r\nSubject: s\r\n");

    TArticle notDownloaded;
    notDownloaded.SetHeaderFields(QStringLiteral("=?UTF-8?Q?=C3=A9?="), QStringLiteral("a@b"));
    // Without raw text the block is built from the fields set by SetHeaderFields alone.
    EXPECT_EQ(s(notDownloaded.DisplayHeaderBlock()), s(QStringLiteral(u"From: a@b\r\nSubject: é\r\n")));
}

TEST(Article, HeaderBlockUsesTheLanguageFile)
{
    vantor::test::TempRoot root;
    root.writeProgramFile(QStringLiteral("lang.ini"),
                          "[NewsMessageClass]\nFromHeader=Von: %%FROM%%\nSubjectHeader=Betreff: %%SUBJECT%%\n");
    ResetLanguageFile(root.programDir() + QStringLiteral("lang.ini"));
    const TArticle a(article({"From: a@b", "Subject: s", "", "b"}), options());
    const QString block = a.DisplayHeaderBlock();
    // The default language file is restored before any check, so a failing check cannot leave the
    // German labels in place for later tests.
    ResetLanguageFile();
    EXPECT_EQ(s(block), "Von: a@b\r\nBetreff: s\r\n");
    // After the reset these texts are the defaults again; %%LINES%% is left for the caller to fill
    // in.
    EXPECT_EQ(s(RetrieveErrorText()), "Unable to retrieve the article");
    EXPECT_EQ(s(DownloadedMessageText()), "Downloaded %%LINES%% lines");
}

} // namespace
