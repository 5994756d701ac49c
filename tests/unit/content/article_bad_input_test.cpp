// Inputs that once broke or could break the parser: every stored regression
// input goes through every operation, and a few inputs too big to keep as
// files are made here. None may crash or hang; the checks below pin what each
// input must still give.

#include "content/article.h"
#include "content/article_view.h"
#include "content/body_sections.h"
#include "content/charset.h"
#include "content/rfc2047.h"
#include "content/text_to_html.h"

#include "test_support.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>

using namespace vantor;

namespace {

TDisplayOptions options()
{
    TDisplayOptions o;
    o.DisplayEncoding = -1;
    o.ViewHTML = true;
    return o;
}

// Everything a message list, the preview and the decoders ask of an article.
QString everything(const QByteArray &raw)
{
    const TArticle a(raw, options());
    const TBodyText body = a.Body();
    (void)a.HasAttachments();
    (void)a.HasBase64Parts();
    (void)a.HasUUEncodedParts();
    (void)a.HasYEncodedParts();
    (void)a.RawSource();
    (void)a.HeaderText();
    (void)a.DisplaySubject();
    (void)a.DisplayFrom();
    (void)a.PartCounter();
    (void)ShowArticle(a, ArticleShowMode::Sections, TDisplayStyle());
    TTextToHTML page;
    page.SetStyle(TDisplayStyle());
    page.SetHeader(a.DisplayHeaderBlock());
    page.SetBody(body.Text);
    page.BodyIsHTML = body.HasHTML;
    return page.GetHTML();
}

TEST(ArticleBadInput, StoredRegressionInputs)
{
    const QDir dir(test::TestDataPath(QStringLiteral("content-fuzz")));
    const QStringList names = dir.entryList(QDir::Files, QDir::Name);
    ASSERT_FALSE(names.isEmpty());
    for (const QString &name : names) {
        const QByteArray raw = test::ReadFile(dir.filePath(name));
        const QString page = everything(raw);
        EXPECT_TRUE(page.startsWith(QStringLiteral("<HTML>"))) << name.toStdString();
        EXPECT_TRUE(page.endsWith(QStringLiteral("</HTML>"))) << name.toStdString();
        (void)TBodySections(raw);
        (void)DecodeHeaderBytes(raw, CharsetUTF8);
    }
}

TEST(ArticleBadInput, WhatTheStoredInputsGive)
{
    auto article = [](const char *name) {
        return TArticle(test::ReadFile(test::TestDataPath(QStringLiteral("content-fuzz/") + QString::fromLatin1(name))),
                        options());
    };
    // A part without a closing delimiter runs to the end of the text.
    EXPECT_EQ(article("mime-part-without-end.txt").BodyText().toStdString(),
              "no closing delimiter and a dangling soft break \r\n");
    // A part header that reaches the end gives an empty text part.
    EXPECT_EQ(article("mime-header-without-end.txt").BodyText(), QString());
    // Words that do not decode stay as they are; the good ones decode.
    const TArticle bad = article("rfc2047-bad-base64.txt");
    EXPECT_EQ(bad.DisplaySubject().toStdString(),
              "=?UTF-8?B?w6l0w?= =?UTF-8?B?====?=  =?utf-8?b?w6=l?= a");
    EXPECT_EQ(bad.DisplayFrom().toStdString(), "=?UTF-8?B?!!!?= <a@b>");
    // NUL bytes are kept as characters, and a NUL ends the raw source.
    const TArticle nul = article("nul-bytes.txt");
    EXPECT_TRUE(nul.BodyText().contains(QStringLiteral("before")));
    EXPECT_EQ(nul.RawSource().toStdString(), "Subject: nul");
    // A header cut off inside an encoded word shows the word as it is.
    EXPECT_EQ(article("truncated-headers.txt").DisplaySubject().toStdString(), "=?UTF-8?Q?trun");
    // Lone CR line ends are line ends.
    const TArticle mac = article("cr-only-line-ends.txt");
    EXPECT_EQ(mac.BodyText().toStdString(), "line one\r\nline two\r\n-- \r\nsig\r\n");
}

TEST(ArticleBadInput, HundredThousandLineArticle)
{
    QByteArray raw = "From: big@example.com\r\nSubject: big (1/1)\r\n\r\n";
    for (int i = 0; i < 100000; ++i)
        raw += "line " + QByteArray::number(i) + " of a very long article\r\n";
    const TArticle a(raw, options());
    const TBodyText body = a.Body();
    EXPECT_EQ(body.Text.count(QStringLiteral("\r\n")), 100000);
    EXPECT_FALSE(body.HasAttachments);
    EXPECT_FALSE(a.HasAttachments());
    // Too long for links in the body (the header still gets them), but still a page.
    const QString page = everything(raw);
    const qsizetype bodyStart = page.indexOf(QStringLiteral("<span>\r\n"));
    ASSERT_GE(bodyStart, 0);
    EXPECT_FALSE(page.mid(bodyStart).contains(QStringLiteral("<a href=")));
    EXPECT_TRUE(page.left(bodyStart).contains(QStringLiteral("<a href=\"big@example.com\">")));
    EXPECT_TRUE(page.endsWith(QStringLiteral("</HTML>")));
}

TEST(ArticleBadInput, ManyMimePartsAndDelimiters)
{
    // Every other line a delimiter: parts of one line each.
    QByteArray raw = "Subject: parts\r\n\r\n";
    for (int i = 0; i < 20000; ++i)
        raw += "--=_boundary_x\r\nContent-Type: text/plain\r\n\r\npart " + QByteArray::number(i) + "\r\n";
    const TBodySections s(QByteArray(raw).mid(18));
    EXPECT_EQ(s.Count(), 20000);
    EXPECT_EQ(TArticle(raw, options()).BodyText().toStdString(), "part 19999\r\n");
}

TEST(ArticleBadInput, LinkExpressionsOnHostileText)
{
    // Long runs that make a backtracking matcher work hard; the page must
    // still come back (the expressions give up rather than hang).
    const QString cases[] = {
        QString(79000, u'w'),
        QStringLiteral("www.") + QString(78000, u'a'),
        QString(79000, u'a') + QStringLiteral("@"),
        QStringLiteral("http://a.b") + QString(78000, u'/'),
        QString(20000, u'x').replace(u'x', QStringLiteral("a.")).left(79000),
    };
    for (const QString &text : cases) {
        TTextToHTML page;
        page.SetStyle(TDisplayStyle());
        page.SetBody(text);
        QElapsedTimer timer;
        timer.start();
        const QString html = page.GetHTML();
        EXPECT_TRUE(html.endsWith(QStringLiteral("</HTML>")));
        RecordProperty("ms", int(timer.elapsed()));
    }
}

TEST(ArticleBadInput, HeaderDecodingOfHostileText)
{
    // Thousands of half words: each is given up at its blank.
    QString text;
    for (int i = 0; i < 5000; ++i)
        text += QStringLiteral("=?x?Q?a b");
    EXPECT_EQ(DecodeHeaderText(text), text);
    QString words;
    for (int i = 0; i < 5000; ++i)
        words += QStringLiteral("=?UTF-8?Q?a?= ");
    EXPECT_EQ(DecodeHeaderText(words), QString(5000, u'a') + u' ');
}

} // namespace
