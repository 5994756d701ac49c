/*
 * Tests the HTML page builder and its helpers: escaping of display text, links added by the URL
 * and e-mail expressions, the split of a body at its signature separator, CSS rules made from a
 * font setting, and the page TTextToHTML assembles from style, header, body and images. Most tests
 * fill a TTextToHTML through SetStyle, SetHeader and SetBody, then cut the body or signature span
 * out of GetHTML with the helpers below. The last tests cover the preview page and ShowArticle
 * modes for articles read from test data, and TRot13.
 */
#include "content/article.h"
#include "content/article_view.h"
#include "content/rot13.h"
#include "content/text_to_html.h"

#include "base/paths.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QRegularExpression>

using namespace vantor;

namespace {

// Converts to std::string so GoogleTest prints both sides of a failed comparison as readable text.
std::string s(const QString &text)
{
    return text.toStdString();
}

// A style that gives the same page as an unstyled TTextToHTML. Colours are integers with red in
// the low byte: 16711680 is 0xFF0000 and shows as rgb(0,0,255), 32768 as rgb(0,128,0), and the
// background 16777215 as FFFFFF.
TDisplayStyle defaultStyle()
{
    TDisplayStyle st;
    st.Hyperlink = SettingFont{QStringLiteral("Tahoma"), 8, 16711680, false, false, true, false};
    st.Body = SettingFont{QStringLiteral("Tahoma"), 8, 0, false, false, false, false};
    st.Headers = SettingFont{QStringLiteral("Tahoma"), 8, 32768, false, false, false, false};
    st.Signature = SettingFont{QStringLiteral("Tahoma"), 8, 8421504, false, false, false, false};
    st.BackgroundColour = 16777215;
    return st;
}

// The part of the page between "<span>" and the closing span of the body.
QString bodySpan(const QString &page)
{
    // The body span starts at the first plain "<span>" line and ends where the signature span
    // opens, which follows it in every page these tests build. A marker comes back when either is
    // missing, so the failure message shows it.
    const QString open = QStringLiteral("\r\n<span>\r\n");
    const qsizetype b = page.indexOf(open);
    const qsizetype e = page.indexOf(QStringLiteral("\r\n</span>\r\n<span class=\"signature\">"));
    if (b < 0 || e < 0)
        return QStringLiteral("<no body span>");
    return page.mid(b + open.size(), e - b - open.size());
}

QString signatureSpan(const QString &page)
{
    const QString open = QStringLiteral("<span class=\"signature\">\r\n");
    // Text between the signature span's opening line and the first closing span after it.
    const qsizetype b = page.indexOf(open);
    const qsizetype e = page.indexOf(QStringLiteral("\r\n</span>"), b);
    return page.mid(b + open.size(), e - b - open.size());
}

TEST(TextToHtml, EscapingReplacementsInOrder)
{
    // The later rows show the order of steps. LF is removed before blanks are paired, so blanks
    // around it become a pair, and "<BR>" is added after angle brackets are escaped, so it is not
    // escaped again. Blanks pair left to right: three give one &nbsp; pair and a plain blank.
    const struct {
        const char *label;
        QString in;
        QString out;
    } cases[] = {
        {"angle brackets", QStringLiteral("<b>"), QStringLiteral("&lt;b&gt;")},
        {"ampersand is not escaped", QStringLiteral("a & b"), QStringLiteral("a & b")},
        {"CR LF becomes one break", QStringLiteral("a\r\nb"), QStringLiteral("a<BR>b")},
        {"lone LF vanishes", QStringLiteral("a\nb"), QStringLiteral("ab")},
        {"tab", QStringLiteral("\tx"), QStringLiteral("&nbsp;&nbsp;&nbsp;&nbsp;x")},
        {"one blank stays", QStringLiteral("a b"), QStringLiteral("a b")},
        {"two blanks", QStringLiteral("a  b"), QStringLiteral("a&nbsp;&nbsp;b")},
        {"three blanks: a pair and a blank", QStringLiteral("a   b"), QStringLiteral("a&nbsp;&nbsp; b")},
        {"four blanks: two pairs", QStringLiteral("a    b"), QStringLiteral("a&nbsp;&nbsp;&nbsp;&nbsp;b")},
        {"blanks either side of a removed LF pair up", QStringLiteral("a \n b"), QStringLiteral("a&nbsp;&nbsp;b")},
        {"a break ends a run of blanks", QStringLiteral(" \r "), QStringLiteral(" <BR> ")},
        {"break tags are not escaped again", QStringLiteral("<\r>"), QStringLiteral("&lt;<BR>&gt;")},
        {"trailing blank", QStringLiteral("x "), QStringLiteral("x ")},
    };
    for (const auto &c : cases)
        EXPECT_EQ(s(EscapeDisplayText(c.in)), s(c.out)) << c.label;
}

TEST(TextToHtml, EscapingMatchesTheSixReplacementsDoneOneByOne)
{
    // Reference model: the six QString replacements applied one after another; EscapeDisplayText
    // must match it for any input.
    auto stepByStep = [](QString t) {
        t.replace(u'<', QStringLiteral("&lt;"));
        t.replace(u'>', QStringLiteral("&gt;"));
        t.remove(u'\n');
        t.replace(u'\r', QStringLiteral("<BR>"));
        t.replace(u'\t', QStringLiteral("&nbsp;&nbsp;&nbsp;&nbsp;"));
        t.replace(QStringLiteral("  "), QStringLiteral("&nbsp;&nbsp;"));
        return t;
    };
    // The blank appears three times so that runs of blanks are common; '&' and a non-ASCII letter
    // check that neither is touched.
    const char16_t alphabet[] = {u' ', u' ', u' ', u'\n', u'\r', u'\t', u'<', u'>', u'a', u'&', u'\u00e9'};
    // A fixed seed makes every run draw the same 3000 strings; ASSERT stops at the first mismatch
    // and reports its round.
    QRandomGenerator gen(7);
    for (int round = 0; round < 3000; ++round) {
        QString t;
        const int len = int(gen.bounded(24));
        for (int i = 0; i < len; ++i)
            t += QChar(alphabet[gen.bounded(int(sizeof(alphabet) / sizeof(alphabet[0])))]);
        ASSERT_EQ(s(EscapeDisplayText(t)), s(stepByStep(t))) << round;
    }
}

TEST(TextToHtml, Links)
{
    const struct {
        const char *label;
        QString in;
        QString out;
    } cases[] = {
        {"http URL", QStringLiteral("see http://example.com/a/b.html now"),
         QStringLiteral("see <a href=\"http://example.com/a/b.html\">http://example.com/a/b.html</a> now")},
        {"www without scheme links to the bare text", QStringLiteral("www.example.org"),
         QStringLiteral("<a href=\"www.example.org\">www.example.org</a>")},
        {"scheme in capitals", QStringLiteral("FTP://FTP.EXAMPLE.COM/pub"),
         QStringLiteral("<a href=\"FTP://FTP.EXAMPLE.COM/pub\">FTP://FTP.EXAMPLE.COM/pub</a>")},
        {"query and fragment", QStringLiteral("http://e.com/p?q=1&r=2#top"),
         QStringLiteral("<a href=\"http://e.com/p?q=1&r=2#top\">http://e.com/p?q=1&r=2#top</a>")},
        {"angle-bracketed URL takes &gt into the link", QStringLiteral("&lt;http://e.com/x&gt;"),
         QStringLiteral("&lt;<a href=\"http://e.com/x&gt\">http://e.com/x&gt</a>;")},
        {"host needs a dot", QStringLiteral("http://localhost/"), QStringLiteral("http://localhost/")},
        {"https is not linked", QStringLiteral("https://example.com"),
         QStringLiteral("https://example.com")},
        {"e-mail", QStringLiteral("mail joe.b@example.co.uk please"),
         QStringLiteral("mail <a href=\"joe.b@example.co.uk\">joe.b@example.co.uk</a> please")},
        {"two e-mails", QStringLiteral("a@b.c, d@e.f"),
         QStringLiteral("<a href=\"a@b.c\">a@b.c</a>, <a href=\"d@e.f\">d@e.f</a>")},
        {"no links", QStringLiteral("nothing here"), QStringLiteral("nothing here")},
    };
    for (const auto &c : cases) {
        const QString linked = AddLinks(AddLinks(c.in, UrlExpression()), EmailExpression());
        EXPECT_EQ(s(linked), s(c.out)) << c.label;
    }
}

TEST(TextToHtml, EmailPassRunsOverTheUrlPassOutput)
{
    // The URL pass takes the host of this address first, which leaves no
    // address for the e-mail pass.
    const QString linked = AddLinks(AddLinks(QStringLiteral("joe@www.example.com"), UrlExpression()), EmailExpression());
    EXPECT_EQ(s(linked), "joe@<a href=\"www.example.com\">www.example.com</a>");
}

TEST(TextToHtml, SignatureSplit)
{
    // shownBody is the escaped body span and signature the signature span, each line ending in
    // <BR>. The separator is the last line of two dashes with optional blanks or tabs around them;
    // three dashes do not count. Lone LF endings become CR LF first, so they make breaks instead
    // of vanishing.
    const struct {
        const char *label;
        QString body;
        QString shownBody;
        QString signature;
    } cases[] = {
        {"no signature", QStringLiteral("a\r\nb"), QStringLiteral("a<BR>b<BR>"), QString()},
        {"separator with blank", QStringLiteral("text\r\n-- \r\nJoe\r\n"), QStringLiteral("text<BR>"),
         QStringLiteral("-- <BR>Joe<BR>")},
        {"separator as last line", QStringLiteral("text\r\n-- "), QStringLiteral("text<BR>"), QStringLiteral("-- <BR>")},
        {"last of two separators", QStringLiteral("a\r\n--\r\nb\r\n--\r\nc"), QStringLiteral("a<BR>--<BR>b<BR>"),
         QStringLiteral("--<BR>c<BR>")},
        {"indented separator counts", QStringLiteral("a\r\n  --\t\r\nsig"), QStringLiteral("a<BR>"),
         QStringLiteral("&nbsp;&nbsp;--&nbsp;&nbsp;&nbsp;&nbsp;<BR>sig<BR>")},
        {"three dashes do not", QStringLiteral("a\r\n---\r\nb"), QStringLiteral("a<BR>---<BR>b<BR>"), QString()},
        {"lone LF line ends are rejoined with CR LF", QStringLiteral("a\nb\n--\nc"), QStringLiteral("a<BR>b<BR>"),
         QStringLiteral("--<BR>c<BR>")},
    };
    for (const auto &c : cases) {
        TTextToHTML t;
        t.SetStyle(defaultStyle());
        t.SetBody(c.body);
        const QString page = t.GetHTML();
        EXPECT_EQ(s(bodySpan(page)), s(c.shownBody)) << c.label;
        EXPECT_EQ(s(signatureSpan(page)), s(c.signature)) << c.label;
    }
}

TEST(TextToHtml, UnformattedTextIsOnlyEscaped)
{
    TTextToHTML t;
    t.SetStyle(defaultStyle());
    // With FormatText off the body is only escaped: the URL stays plain and the separator stays in
    // the body. The header is written as given, unescaped here, and followed by a <br>.
    t.FormatText = false;
    t.SetHeader(QStringLiteral("<h>"));
    t.SetBody(QStringLiteral("see http://a.com/\r\n-- \r\nsig"));
    const QString page = t.GetHTML();
    EXPECT_EQ(s(bodySpan(page)), "see http://a.com/<BR>-- <BR>sig");
    EXPECT_TRUE(page.contains(QStringLiteral("<span class=\"header\">\r\n<h><br>\r\n</span>")));
}

TEST(TextToHtml, HtmlBodyIsNotEscapedButGetsLinks)
{
    TTextToHTML t;
    t.SetStyle(defaultStyle());
    // BodyIsHTML skips escaping, but the URL pass still runs, even inside the img attribute, and
    // the span ends in CR LF.
    t.BodyIsHTML = true;
    t.SetBody(QStringLiteral("<p><img src=\"http://e.com/i.png\"></p>"));
    const QString page = t.GetHTML();
    EXPECT_EQ(s(bodySpan(page)),
              "<p><img src=\"<a href=\"http://e.com/i.png\">http://e.com/i.png</a>\"></p>\r\n");
}

TEST(TextToHtml, LongBodiesGetNoLinks)
{
    const QString url = QStringLiteral("http://e.com/ ");
    for (const qsizetype extra : {qsizetype(0), qsizetype(1)}) {
        // The limit is on the escaped body, which gains "<BR>" for its line end.
        const QString body = url + QString(TTextToHTML::LinkLimit - url.size() - 4 + extra, u'x') + QStringLiteral("\r\n");
        TTextToHTML t;
        t.SetStyle(defaultStyle());
        t.SetBody(body);
        t.SetHeader(QStringLiteral("From: a@b.com"));
        const QString page = t.GetHTML();
        const QString shown = bodySpan(page);
        EXPECT_EQ(shown.contains(QStringLiteral("<a href=\"http://e.com\">")), extra == 0) << extra;
        if (extra) {
            EXPECT_EQ(shown.size(), TTextToHTML::LinkLimit + 1);
        }
        // Header and signature are linked whatever the body's size.
        EXPECT_TRUE(page.contains(QStringLiteral("<a href=\"a@b.com\">a@b.com</a>"))) << extra;
    }
}

TEST(TextToHtml, StyleRules)
{
    // 0x00336699 reads as rgb(153,102,51), red from the low byte. The second argument follows ";
    // ", so a label with its own leading blank gives two blanks before font-size, as in the a and
    // .signature rules of the whole page.
    SettingFont f{QStringLiteral("Verdana"), 10, 0x00336699, true, true, true, true};
    EXPECT_EQ(s(StyleRule(QStringLiteral("a { font-family:"), QStringLiteral(" font-size:"), f)),
              "a { font-family:Verdana; font-style:italic; font-weight:bold;  font-size:10pt; "
              "color:rgb(153,102,51);text-decoration: line-through underline; }");
    f = SettingFont{QStringLiteral("Tahoma"), 8, 0, false, false, false, false};
    EXPECT_EQ(s(StyleRule(QStringLiteral("body { font-family:"), QStringLiteral("font-size:"), f)),
              "body { font-family:Tahoma; font-style:normal; font-weight:normal; font-size:8pt; "
              "color:rgb(0,0,0);text-decoration: none; }");
    f.strikeout = true;
    EXPECT_TRUE(StyleRule(QString(), QString(), f).endsWith(QStringLiteral("text-decoration: line-through; }")));
}

TEST(TextToHtml, WholePage)
{
    TTextToHTML t;
    t.SetStyle(defaultStyle());
    t.SetHeader(QStringLiteral("From: joe\r\n"));
    t.SetBody(QStringLiteral("Hi\r\n-- \r\nJoe"));
    // The second path holds & and ", which the page writes as &amp; and &quot; inside src.
    t.SetImages({QStringLiteral("/tmp/a.jpg"), QStringLiteral("/tmp/b&\"c.png")});
    const QString expected = QStringLiteral(
        "<HTML>\r\n<HEAD>\r\n<TITLE>Vantor News Message</TITLE>\r\n"
        "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=UTF-8\">\r\n"
        "<STYLE>\r\n<!--\r\n"
        "a { font-family:Tahoma; font-style:normal; font-weight:normal;  font-size:8pt; color:rgb(0,0,255);"
        "text-decoration: underline; }\r\n"
        "body { font-family:Tahoma; font-style:normal; font-weight:normal; font-size:8pt; color:rgb(0,0,0);"
        "text-decoration: none; }\r\n"
        ".header { font-family:Tahoma; font-style:normal; font-weight:normal; font-size:8pt; color:rgb(0,128,0);"
        "text-decoration: none; }\r\n"
        ".signature { font-family:Tahoma; font-style:normal; font-weight:normal;  font-size:8pt; "
        "color:rgb(128,128,128);text-decoration: none; }\r\n"
        "-->\r\n</STYLE>\r\n</HEAD>\r\n<BODY bgcolor=FFFFFF>\r\n"
        "<span class=\"header\">\r\nFrom: joe<BR><br>\r\n</span>\r\n"
        "<span>\r\nHi<BR>\r\n</span>\r\n"
        "<span class=\"signature\">\r\n-- <BR>Joe<BR>\r\n</span>\r\n"
        "<SPAN><br><img src=\"/tmp/a.jpg\" border=\"0\"><img src=\"/tmp/b&amp;&quot;c.png\" border=\"0\"></SPAN>\r\n"
        "</BODY>\r\n</HTML>");
    EXPECT_EQ(s(t.GetHTML()), s(expected));
}

TEST(TextToHtml, AttachmentIconLinksToDecoding)
{
    TTextToHTML t;
    t.SetStyle(defaultStyle());
    t.ShowAttachmentIcon = true;
    t.SetHeader(QStringLiteral("From: x"));
    const QString page = t.GetHTML();
    // The icon is a file URL to paperclip.gif in ProgramDir(), wrapped in the DECODEBINARY link.
    const QString icon = QStringLiteral("file://") + ProgramDir() + QStringLiteral("paperclip.gif");
    EXPECT_TRUE(page.contains(QStringLiteral("<table width=\"100%\"><tr><td>From: x</td><td width=\"30\">"
                                             "<a href=\"DECODEBINARY\"><img src=\"")
                              + icon + QStringLiteral("\" width=\"30\" height=\"30\" border=\"0\"></a></td></tr></table><br>")))
        << s(page);
    // No empty header, no images: no break and no strip.
    TTextToHTML plain;
    plain.SetStyle(defaultStyle());
    const QString bare = plain.GetHTML();
    EXPECT_TRUE(bare.contains(QStringLiteral("<span class=\"header\">\r\n\r\n</span>")));
    EXPECT_TRUE(bare.contains(QStringLiteral("</span>\r\n\r\n</BODY>")));
}

TEST(TextToHtml, PageTakesTheStyleItIsGiven)
{
    TDisplayStyle style = defaultStyle();
    style.Body = SettingFont{QStringLiteral("Courier New"), 12, 0, true, false, false, false};
    // 0x00112233 becomes bgcolor=332211: the background is written low byte first, in rgb order.
    style.BackgroundColour = 0x00112233;
    TTextToHTML t;
    t.SetStyle(style);
    const QString page = t.GetHTML();
    EXPECT_TRUE(page.contains(QStringLiteral("body { font-family:Courier New; font-style:normal; font-weight:bold; "
                                             "font-size:12pt; color:rgb(0,0,0);text-decoration: none; }")))
        << s(page);
    EXPECT_TRUE(page.contains(QStringLiteral("<BODY bgcolor=332211>")));
    EXPECT_TRUE(page.contains(QStringLiteral("a { font-family:Tahoma; font-style:normal; font-weight:normal;  "
                                             "font-size:8pt; color:rgb(0,0,255);text-decoration: underline; }")));
}

TEST(TextToHtml, WithoutAStyleThePageHasTheProgramsOwnLook)
{
    // An unstyled builder must make exactly the page that defaultStyle() gives.
    TTextToHTML unstyled;
    unstyled.SetBody(QStringLiteral("text"));
    TTextToHTML styled;
    styled.SetBody(QStringLiteral("text"));
    styled.SetStyle(defaultStyle());
    EXPECT_EQ(s(unstyled.GetHTML()), s(styled.GetHTML()));
}

TEST(TextToHtml, PreviewPageOfAnArticle)
{
    test::TempRoot root;
    const QString image = root.root() + QStringLiteral("pic.JPG");
    test::WriteFile(image, "jpeg");
    TDisplayOptions o;
    const TArticle a(test::ReadFile(test::TestDataPath(QStringLiteral("articles/multipart-alternative.txt"))), o);
    // Of the three paths the test checks that the existing image, with an upper-case JPG
    // extension, appears and that the missing file does not.
    const QString page = PreviewPage(a, {image, root.root() + QStringLiteral("missing.jpg"), root.root() + QStringLiteral("x.txt")},
                                     defaultStyle());
    // The multipart/alternative article shows its HTML part as is, has no attachment link, and
    // gets its escaped From header with the address linked.
    EXPECT_TRUE(page.contains(QStringLiteral(u"<html><body><p>Grüße aus München</p></body></html>")));
    EXPECT_FALSE(page.contains(QStringLiteral("DECODEBINARY")));
    EXPECT_TRUE(page.contains(QStringLiteral("<img src=\"") + image + u'"'));
    EXPECT_FALSE(page.contains(QStringLiteral("missing.jpg")));
    EXPECT_TRUE(page.contains(
        QStringLiteral("From: \"Anna Schmidt\" &lt;<a href=\"anna@example.de\">anna@example.de</a>&gt;<BR>")));

    const TArticle uu(test::ReadFile(test::TestDataPath(QStringLiteral("articles/uuencoded-post.txt"))), o);
    // The uuencoded article carries the DECODEBINARY link; Text mode returns its plain text, and
    // Html mode the same page as PreviewPage with no images.
    EXPECT_TRUE(PreviewPage(uu, {}, defaultStyle()).contains(QStringLiteral("DECODEBINARY")));
    EXPECT_EQ(s(ShowArticle(uu, ArticleShowMode::Sections, defaultStyle())), "0\t2\n6\t6\n6\t1\n");
    EXPECT_EQ(s(ShowArticle(uu, ArticleShowMode::Text, defaultStyle())), "Here is the file you asked for.\r\n\r\n");
    EXPECT_EQ(s(ShowArticle(uu, ArticleShowMode::Html, defaultStyle())), s(PreviewPage(uu, {}, defaultStyle())));
}

TEST(Rot13, RotatesAsciiLettersOnly)
{
    EXPECT_EQ(TRot13(QStringLiteral("Hello")).Scramble(), QStringLiteral("Uryyb"));
    EXPECT_EQ(TRot13(QStringLiteral("Uryyb")).Unscramble(), QStringLiteral("Hello"));
    const QString mixed = QStringLiteral(u"AZaz 09 !?, é ß Ж \u00e6 n-N");
    EXPECT_EQ(TRot13(mixed).Scramble(), QStringLiteral(u"NMnm 09 !?, é ß Ж \u00e6 a-A"));
    EXPECT_EQ(TRot13(TRot13(mixed).Scramble()).Unscramble(), mixed);
    QString alphabet;
    for (char16_t c = u'a'; c <= u'z'; ++c)
        alphabet += QChar(c);
    EXPECT_EQ(TRot13(alphabet).Scramble(), QStringLiteral("nopqrstuvwxyzabcdefghijklm"));
}

} // namespace
