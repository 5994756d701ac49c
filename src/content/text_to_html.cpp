/*
 * Turns an article's header, body and signature into one HTML page for display. GetHTML may split
 * the signature off the body at the last "--" line, escapes plain text with EscapeDisplayText,
 * links URLs and addresses through AddLinks, wraps the header with an attachment icon, appends
 * images, and assembles the page with StyleRule rules from m_style. It overwrites Body, Header and
 * Signature with their converted forms, so those fields hold HTML after the call.
 */
#include "content/text_to_html.h"

#include "base/paths.h"
#include "base/utils.h"
#include "content/article_lines.h"
#include "content/charset.h"

#include <QUrl>

namespace vantor {

namespace {

// Lines rejoined with CR LF after each line, as the signature split leaves
// both halves.
QString joinLines(const QList<QStringView> &lines, qsizetype from, qsizetype to)
{
    // Every line, the last included, gets CR LF; the total is counted first so out is allocated
    // once.
    QString out;
    qsizetype total = 0;
    for (qsizetype i = from; i < to; ++i)
        total += lines[i].size() + 2;
    out.reserve(total);
    for (qsizetype i = from; i < to; ++i) {
        out += lines[i];
        out += u"\r\n";
    }
    return out;
}

QString addAllLinks(const QString &text)
{
    // URLs are linked first, then addresses are searched in that result.
    return AddLinks(AddLinks(text, UrlExpression()), EmailExpression());
}

QString attributeText(const QString &text)
{
    QString out = text;
    // "&" goes first so the entities added after it are not escaped again.
    out.replace(u'&', QStringLiteral("&amp;"));
    out.replace(u'"', QStringLiteral("&quot;"));
    out.replace(u'<', QStringLiteral("&lt;"));
    out.replace(u'>', QStringLiteral("&gt;"));
    return out;
}

} // namespace

QString EscapeDisplayText(const QString &text)
{
    // One pass that gives what the six whole-text replacements give in turn:
    // a removed LF does not separate two blanks, and blanks pair from the
    // left. Runs of ordinary characters (a lone blank between words included)
    // are copied in one piece.
    const QChar *d = text.constData();
    const qsizetype n = text.size();
    QString out;
    out.reserve(n + n / 8 + 16);
    bool pendingBlank = false;
    qsizetype runStart = 0;
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = d[i].unicode();
        // A pending blank is written only when a character other than blank or LF follows, so an
        // LF between blanks does not split them: "a \n b" gives "a&nbsp;&nbsp;b", "a \nb" gives "a
        // b".
        if (pendingBlank && c != u' ' && c != u'\n') {
            out += u' ';
            pendingBlank = false;
        }
        // A blank is special only when pending or followed by a blank or LF; otherwise it stays in
        // the copied run, so "a   b" gives "a&nbsp;&nbsp; b".
        const bool special = c == u'<' || c == u'>' || c == u'\r' || c == u'\n' || c == u'\t'
            || (c == u' ' && (pendingBlank || (i + 1 < n && (d[i + 1] == u' ' || d[i + 1] == u'\n'))));
        if (!special)
            continue;
        out.append(d + runStart, i - runStart);
        runStart = i + 1;
        switch (c) {
        // LF is dropped; the CR of a CR LF ending gives the one line break.
        case u'\n':
            break;
        case u' ':
            if (pendingBlank) {
                out += u"&nbsp;&nbsp;";
                pendingBlank = false;
            } else {
                pendingBlank = true;
            }
            break;
        case u'<':
            out += u"&lt;";
            break;
        case u'>':
            out += u"&gt;";
            break;
        case u'\r':
            out += u"<BR>";
            break;
        default: // TAB
            out += u"&nbsp;&nbsp;&nbsp;&nbsp;";
            break;
        }
    }
    out.append(d + runStart, n - runStart);
    if (pendingBlank)
        out += u' ';
    return out;
}

const QRegularExpression &UrlExpression()
{
    static const QRegularExpression re(
        QStringLiteral(R"((?i)((FTP|HTTP)://|(FTP|WWW).)([?_a-z\d\-=]+(\.[?_a-z\d\-=]+)+)((/[+%$:#,&~=?_a-z\d\-\\\.]+)+)*)"));
    return re;
}

const QRegularExpression &EmailExpression()
{
    static const QRegularExpression re(QStringLiteral(R"([$_a-zA-Z\d\-\.]+@[_a-zA-Z\d\-]+(\.[_a-zA-Z\d\-]+)+)"));
    return re;
}

QString AddLinks(const QString &text, const QRegularExpression &expression)
{
    QRegularExpressionMatchIterator it = expression.globalMatch(text);
    // Without a match the input string itself is returned, no copy built.
    if (!it.hasNext())
        return text;
    QString out;
    out.reserve(text.size() + text.size() / 4);
    qsizetype last = 0;
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        const qsizetype start = m.capturedStart();
        const qsizetype length = m.capturedLength();
        if (length == 0)
            continue;
        // The matched text goes unchanged both into href and as the link text.
        out += QStringView(text).sliced(last, start - last);
        const QStringView match = QStringView(text).sliced(start, length);
        out += u"<a href=\"";
        out += match;
        out += u"\">";
        out += match;
        out += u"</a>";
        last = start + length;
    }
    out += QStringView(text).sliced(last);
    return out;
}

QString StyleRule(const QString &start, const QString &sizePrefix, const SettingFont &font)
{
    QString rule = start + font.name + QStringLiteral("; ");
    rule += font.italic ? u"font-style:italic; " : u"font-style:normal; ";
    rule += font.bold ? u"font-weight:bold; " : u"font-weight:normal; ";
    // Red sits in the low byte: colour 0x0000FF gives rgb(255,0,0), 0xFF0000 gives rgb(0,0,255).
    rule += sizePrefix + QString::number(font.size) + QStringLiteral("pt; color:rgb(") + QString::number(font.colour & 0xFF) + u','
        + QString::number((font.colour >> 8) & 0xFF) + u',' + QString::number((font.colour >> 16) & 0xFF) + QStringLiteral(");");
    // Both flags give " line-through underline"; neither gives " none".
    rule += u"text-decoration:";
    if (font.strikeout)
        rule += u" line-through";
    if (font.underline)
        rule += u" underline";
    if (!font.strikeout && !font.underline)
        rule += u" none";
    rule += u"; }";
    return rule;
}

QString TTextToHTML::GetHTML()
{
    if (FormatText) {
        const QString body = Body;
        const QList<QStringView> lines = SplitLines(QStringView(body));
        // Only the last line that trims to "--" splits; it begins Signature, and both halves are
        // rejoined with CR LF, so a body without one is still rejoined that way.
        qsizetype split = -1;
        for (qsizetype i = lines.size() - 1; i >= 0; --i) {
            if (TrimmedLine(lines[i]) == u"--") {
                split = i;
                break;
            }
        }
        if (split >= 0) {
            Signature = joinLines(lines, split, lines.size());
            Body = joinLines(lines, 0, split);
        } else {
            Body = joinLines(lines, 0, lines.size());
        }
    }
    // The split above runs whether or not the body is HTML; escaping comes after it.
    if (!BodyIsHTML)
        Body = EscapeDisplayText(Body);
    if (FormatText) {
        // Without FormatText, Header and Signature go into the page as they are.
        Header = EscapeDisplayText(Header);
        Signature = EscapeDisplayText(Signature);
        // LinkLimit is compared with the body's length after escaping.
        if (Body.size() <= LinkLimit)
            Body = addAllLinks(Body);
        Header = addAllLinks(Header);
        Signature = addAllLinks(Signature);
    }
    if (ShowAttachmentIcon) {
        // A file URL built from the path, so an absolute path gets exactly
        // three slashes after "file:".
        const QString icon = QUrl::fromLocalFile(ProgramDir() + QStringLiteral("paperclip.gif")).toString();
        Header = QStringLiteral("<table width=\"100%\"><tr><td>") + Header
            + QStringLiteral("</td><td width=\"30\"><a href=\"DECODEBINARY\"><img src=\"") + attributeText(icon)
            + QStringLiteral("\" width=\"30\" height=\"30\" border=\"0\"></a></td></tr></table>");
    }
    QString images;
    if (!Images.isEmpty()) {
        images = QStringLiteral("<SPAN><br>");
        for (const QString &path : std::as_const(Images))
            images += QStringLiteral("<img src=\"") + attributeText(path) + QStringLiteral("\" border=\"0\">");
        images += u"</SPAN>";
    }
    const QString charsetLine = QStringLiteral("<meta http-equiv=\"Content-Type\" content=\"text/html; charset=")
        + CharsetName(DefaultDisplayCharset()) + QStringLiteral("\">");
    // Only a non-empty header gets the <br>, so an empty one leaves no blank line.
    if (!Header.isEmpty())
        Header += u"<br>";

    const QStringList pieces = {
        QStringLiteral("<HTML>"),
        QStringLiteral("<HEAD>"),
        QStringLiteral("<TITLE>Vantor News Message</TITLE>"),
        charsetLine,
        QStringLiteral("<STYLE>"),
        QStringLiteral("<!--"),
        StyleRule(QStringLiteral("a { font-family:"), QStringLiteral(" font-size:"), m_style.Hyperlink),
        StyleRule(QStringLiteral("body { font-family:"), QStringLiteral("font-size:"), m_style.Body),
        StyleRule(QStringLiteral(".header { font-family:"), QStringLiteral("font-size:"), m_style.Headers),
        StyleRule(QStringLiteral(".signature { font-family:"), QStringLiteral(" font-size:"), m_style.Signature),
        QStringLiteral("-->"),
        QStringLiteral("</STYLE>"),
        QStringLiteral("</HEAD>"),
        QStringLiteral("<BODY bgcolor=") + ColourToHex(m_style.BackgroundColour) + u'>',
        QStringLiteral("<span class=\"header\">"),
        Header,
        QStringLiteral("</span>"),
        QStringLiteral("<span>"),
        Body,
        QStringLiteral("</span>"),
        QStringLiteral("<span class=\"signature\">"),
        Signature,
        QStringLiteral("</span>"),
        images,
        QStringLiteral("</BODY>"),
        QStringLiteral("</HTML>"),
    };
    return pieces.join(QStringLiteral("\r\n"));
}

} // namespace vantor
