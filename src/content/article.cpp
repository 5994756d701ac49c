/*
 * Turns a stored news article into its header block, body, charset and display texts. TArticle
 * keeps the raw bytes and derives everything on demand: the constructor splits off the headers,
 * finds the body's byte offset and picks a charset from a Content-Type charset parameter or the
 * display-encoding setting. Body, Sections and the attachment checks then decode the body either
 * through its transfer encoding or through a MIME tree when the headers name a multipart type.
 * Free functions parse a trailing part counter such as "(3/10)" from a subject and decode stored
 * subject and sender fields, choosing a charset for bytes that are not valid UTF-8.
 */
#include "content/article.h"

#include "base/lang.h"
#include "content/article_lines.h"
#include "content/charset.h"
#include "content/quoted_printable.h"
#include "content/rfc2047.h"

namespace vantor {

namespace {

// Language-file section under which the header templates and the retrieve error are looked up.
const QString kSection = QStringLiteral("NewsMessageClass");

// Backslashes are dropped from display senders; text without one is returned unchanged.
QString withoutBackslashes(QString text)
{
    if (text.contains(u'\\'))
        text.remove(u'\\');
    return text;
}

} // namespace

namespace {

// "((\(|\[)([\d]*?)/([\d]*?)(\)|\]))$": anchored at the end, so the one
// possible match is found by walking back from the last character.
template <typename View, typename CharOf>
TPartCounter partCounter(View subject, CharOf charOf)
{
    // Start is set once the brackets and slash are found, but Number and Total only when both
    // sides parse as integers: "(/5)" yields Start 0 and no numbers.
    TPartCounter result;
    auto digit = [&](qsizetype i) {
        const char16_t c = charOf(subject, i);
        return c >= u'0' && c <= u'9';
    };
    qsizetype end = subject.size();
    // "$" also matches before one final line feed.
    if (end > 0 && charOf(subject, end - 1) == u'\n')
        --end;
    // The shortest match, "(/)", has three characters; opening and closing brackets are chosen
    // independently, so "(1/2]" is accepted just as the pattern allows.
    if (end < 3 || (charOf(subject, end - 1) != u')' && charOf(subject, end - 1) != u']'))
        return result;
    qsizetype slash = end - 2;
    while (slash >= 0 && digit(slash))
        --slash;
    if (slash < 0 || charOf(subject, slash) != u'/')
        return result;
    qsizetype open = slash - 1;
    while (open >= 0 && digit(open))
        --open;
    if (open < 0 || (charOf(subject, open) != u'(' && charOf(subject, open) != u'['))
        return result;
    result.Start = open;
    bool okNumber = false;
    bool okTotal = false;
    // Worked example for "Pics (3/10)": end is 11, the slash is found at 7 and the "(" at 5, so
    // Number is sliced(6, 1) = "3" and Total is sliced(8, 2) = "10".
    const int number = subject.sliced(open + 1, slash - open - 1).toInt(&okNumber);
    const int total = subject.sliced(slash + 1, end - 1 - slash - 1).toInt(&okTotal);
    if (okNumber && okTotal) {
        result.Number = number;
        result.Total = total;
    }
    return result;
}

} // namespace

TPartCounter ParsePartCounter(QStringView subject)
{
    return partCounter(subject, [](QStringView s, qsizetype i) { return s[i].unicode(); });
}

// Each byte is widened as unsigned, so bytes above 127 never compare equal to a digit, slash or
// bracket.
TPartCounter ParsePartCounter(QByteArrayView subject)
{
    return partCounter(subject, [](QByteArrayView s, qsizetype i) { return char16_t(static_cast<unsigned char>(s[i])); });
}

QString DisplaySubjectText(const QString &subject)
{
    return DecodeHeaderText(subject);
}

QString DisplayFromText(const QString &from)
{
    return withoutBackslashes(DecodeHeaderText(from));
}

namespace {

int charsetForRawBytes(QByteArrayView stored, int rawCharset)
{
    // Bytes that are valid UTF-8 are always read as UTF-8; otherwise a stored UTF-8 or
    // non-ASCII-compatible charset falls back to CP1252 and any other stored charset is kept.
    if (stored.isValidUtf8())
        return CharsetUTF8;
    return rawCharset == CharsetUTF8 || !IsAsciiCompatible(rawCharset) ? int(CharsetCP1252) : rawCharset;
}

} // namespace

QString StoredFieldText(QByteArrayView stored, int rawCharset)
{
    return ToUnicode(stored, charsetForRawBytes(stored, rawCharset));
}

QString DisplaySubjectText(QByteArrayView stored, int rawCharset)
{
    return DecodeHeaderBytes(stored, charsetForRawBytes(stored, rawCharset));
}

QString DisplayFromText(QByteArrayView stored, int rawCharset)
{
    // A sender is decoded exactly as a subject, then loses its backslashes.
    return withoutBackslashes(DisplaySubjectText(stored, rawCharset));
}

QString FromHeaderText()
{
    return LangString(kSection, QStringLiteral("FromHeader"), QStringLiteral("From: %%FROM%%"));
}

QString SubjectHeaderText()
{
    return LangString(kSection, QStringLiteral("SubjectHeader"), QStringLiteral("Subject: %%SUBJECT%%"));
}

QString DownloadedMessageText()
{
    return LangString(kSection, QStringLiteral("DownloadedMessage1"), QStringLiteral("Downloaded %%LINES%% lines"));
}

QString RetrieveErrorText()
{
    return LangString(kSection, QStringLiteral("NewsMessageRetrieveError"),
                      QStringLiteral("Unable to retrieve the article"));
}

QByteArray ArticleCharsetLabel(QByteArrayView headers)
{
    // A later Content-Type field overrides an earlier one; its parameters
    // may sit on folded continuation lines.
    QByteArray label;
    const QList<QByteArrayView> lines = SplitLines(headers);
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (!ContainsNoCase(lines[i], "CONTENT-TYPE:"))
            continue;
        QByteArray field = lines[i].toByteArray();
        // A continuation line starts with a space or tab and is appended directly, so
        // "Content-Type: text/plain;" followed by "\tcharset=utf-8" becomes one field.
        while (i + 1 < lines.size() && !lines[i + 1].isEmpty() && (lines[i + 1][0] == ' ' || lines[i + 1][0] == '\t'))
            field += lines[++i];
        // Only a field with CHARSET= changes the label, so a later Content-Type without one leaves
        // an earlier label in place.
        if (ContainsNoCase(field, "CHARSET="))
            label = TrimmedLine(QByteArrayView(CharsetParameter(field))).toByteArray();
    }
    return label;
}

int ArticleCharset(QByteArrayView headers, const TDisplayOptions &options)
{
    const QByteArray label = ArticleCharsetLabel(headers);
    // With no label in the headers the display-encoding setting decides.
    return label.isEmpty() ? CharsetFromSetting(options.DisplayEncoding) : CharsetFromLabel(label);
}

TArticle::TArticle(QByteArray raw, const TDisplayOptions &options)
    : m_raw(std::move(raw)), m_downloaded(true), m_options(options)
{
    const QList<QByteArrayView> lines = SplitLines(QByteArrayView(m_raw));
    const qsizetype headerEnd = HeaderEndLine(lines);
    // The header block as the download stored it: the lines before the first
    // blank one joined with CR LF (the whole article when none is blank).
    for (qsizetype i = 0; i < headerEnd; ++i) {
        if (i > 0)
            m_headers.append("\r\n", 2);
        m_headers.append(lines[i]);
    }
    const qsizetype bodyStart = BodyStartLine(lines);
    // The body offset is the first body line's position inside m_raw, m_raw.size() when the body
    // would start past the last line, and 0 when BodyStartLine gives 0, in which case BodyBytes
    // and DecodedBody read the whole raw text.
    m_bodyOffset = (bodyStart > 0 && bodyStart < lines.size()) ? lines[bodyStart].data() - m_raw.constData()
                   : bodyStart > 0                              ? m_raw.size()
                                                                : 0;

    // m_charsetName is the upper-cased label or setting name, m_charset its numeric charset.
    const QByteArray label = ArticleCharsetLabel(m_headers);
    if (label.isEmpty()) {
        const int fromSetting = CharsetFromSetting(m_options.DisplayEncoding);
        m_charsetName = CharsetName(fromSetting).toUpper();
        m_charset = fromSetting;
    } else {
        m_charsetName = QString::fromLatin1(label).toUpper();
        m_charset = CharsetFromLabel(label);
    }
}

void TArticle::SetHeaderFields(const QString &subject, const QString &from)
{
    m_haveFields = true;
    m_subject = subject;
    m_from = from;
}

void TArticle::SetHeaderFieldBytes(QByteArrayView subject, QByteArrayView from)
{
    // Stored field bytes go through the same UTF-8 check as the free functions, with this
    // article's charset as the fallback.
    SetHeaderFields(StoredFieldText(subject, m_charset), StoredFieldText(from, m_charset));
}

QString TArticle::Charset() const
{
    // An article that is not downloaded and has no charset name follows the current
    // display-encoding setting at each call.
    if (!m_downloaded && m_charsetName.isEmpty())
        return CharsetName(CharsetFromSetting(m_options.DisplayEncoding));
    return m_charsetName;
}

int TArticle::CharsetId() const
{
    if (!m_downloaded && m_charsetName.isEmpty())
        return CharsetFromSetting(m_options.DisplayEncoding);
    return m_charset;
}

namespace {

// Text that has no charset of its own (headers, raw source) is read in the
// article's charset, unless that charset cannot hold ASCII as itself.
QString readInCharset(QByteArrayView bytes, int charset)
{
    return IsAsciiCompatible(charset) ? ToUnicode(bytes, charset) : DecodeUnlabelled(bytes);
}

} // namespace

QString TArticle::RawSource() const
{
    if (!m_downloaded)
        return QString();
    // Raw source stops at the first NUL byte, if there is one.
    const qsizetype nul = m_raw.indexOf('\0');
    return readInCharset(QByteArrayView(m_raw).first(nul >= 0 ? nul : m_raw.size()), m_charset);
}

QString TArticle::HeaderText() const
{
    if (!m_downloaded)
        return QString();
    // Without any backslash the header block is read as it is; otherwise it is rebuilt line by
    // line.
    if (!m_headers.contains('\\'))
        return readInCharset(m_headers, m_charset);
    QByteArray out;
    out.reserve(m_headers.size());
    bool first = true;
    for (const QByteArrayView line : SplitLines(QByteArrayView(m_headers))) {
        if (!first)
            out.append("\r\n", 2);
        first = false;
        // Only From: lines lose their backslashes; every other header line is copied unchanged.
        if (StartsWithNoCase(line, "from:")) {
            for (const char c : line) {
                if (c != '\\')
                    out.append(c);
            }
        } else {
            out.append(line);
        }
    }
    return readInCharset(out, m_charset);
}

// Returns 0 for none, 1 for quoted-printable and 2 for base64; a Content-Transfer-Encoding line
// naming neither is skipped and the scan goes on.
int TArticle::TransferEncoding() const
{
    for (const QByteArrayView line : SplitLines(QByteArrayView(m_headers))) {
        if (!ContainsNoCase(line, "CONTENT-TRANSFER-ENCODING:"))
            continue;
        if (ContainsNoCase(line, "QUOTED-PRINTABLE"))
            return 1;
        if (ContainsNoCase(line, "BASE64"))
            return 2;
    }
    return 0;
}

QByteArray TArticle::BodyBytes() const
{
    if (!m_downloaded)
        return QByteArray();
    // BodyBytes keeps the transfer encoding in place; DecodedBody undoes it.
    return JoinLines(SplitLines(QByteArrayView(m_raw).sliced(m_bodyOffset)));
}

TBodyText TArticle::Body() const
{
    return body(nullptr);
}

QByteArray TArticle::DecodedBody() const
{
    if (!m_downloaded)
        return QByteArray();
    const QList<QByteArrayView> lines = SplitLines(QByteArrayView(m_raw).sliced(m_bodyOffset));
    switch (TransferEncoding()) {
    case 1:
        return DecodeQuotedPrintableLines(lines);
    case 2: {
        QByteArray decoded;
        for (const QByteArrayView line : lines)
            decoded += QByteArray::fromBase64(line.toByteArray());
        return JoinLines(SplitLines(QByteArrayView(decoded)));
    }
    default:
        return JoinLines(lines);
    }
}

bool TArticle::MimeStructure(TMimePart *root) const
{
    // Plain and binary posts, nearly all of Usenet, are told apart by one
    // scan of the header block before any body text is built.
    return m_downloaded && ContainsNoCase(m_headers, "multipart/")
        && ParseMimeStructure(m_headers, BodyBytes(), m_charset, root);
}

TBodySections TArticle::Sections() const
{
    TMimePart root;
    // The MIME tree is used only when the headers name a multipart type and parsing succeeds;
    // otherwise the sections come from the decoded body.
    if (MimeStructure(&root))
        return TBodySections(root);
    return TBodySections(DecodedBody());
}

TBodyText TArticle::body(QByteArray *shownBytes) const
{
    TBodyText result;
    if (!m_downloaded)
        return result;
    TMimePart root;
    if (MimeStructure(&root)) {
        // Read as a mail reader reads it: the main body's text, never an
        // attachment, a signature or a forwarded message in its place.
        QByteArray bytes;
        for (const TMimePart *part : ShownTextParts(root, m_options.ViewHTML)) {
            // A uuencoded or yEnc block posted inside a text part is an
            // attachment there too; the text around it is what is shown.
            const QByteArray decoded = part->Decoded();
            const TBodySections inner(decoded);
            // A part without uuencoded or yEnc blocks is shown whole, followed by CR LF when it
            // does not end in a line feed, so the next part starts on its own line.
            if (!inner.Contains(UUEncoded) && !inner.Contains(YEncoded)) {
                result.Text += ToUnicode(decoded, part->CharsetId(m_charset));
                if (!decoded.isEmpty() && !decoded.endsWith('\n'))
                    result.Text += QStringLiteral("\r\n");
                bytes += decoded;
                continue;
            }
            result.HasAttachments = true;
            // Only plain-text sections of such a part are shown; its encoded blocks just set
            // HasAttachments.
            for (const TBodySection &s : inner.Sections()) {
                if (s.Kind == PlainText) {
                    result.Text += ToUnicode(s.Text, part->CharsetId(m_charset));
                    bytes += s.Text;
                }
            }
        }
        result.HasHTML = HasHtmlPart(root);
        // Attachment parts of the tree also count, even when no shown part held an encoded block.
        result.HasAttachments = result.HasAttachments || !AttachmentParts(root).isEmpty();
        if (shownBytes)
            *shownBytes = bytes;
        return result;
    }
    // Outside MIME the sections are scanned in order and the last text section wins, so text
    // followed by HTML shows the HTML when ViewHTML is set.
    const QByteArray provisional = DecodedBody();
    const TBodySections sections{provisional};
    const TBodySection *shown = nullptr;
    for (const TBodySection &s : sections.Sections()) {
        switch (s.Kind) {
        case MimeHTML:
            result.HasHTML = true;
            if (m_options.ViewHTML)
                shown = &s;
            break;
        case MimeText:
        case PlainText:
            shown = &s;
            break;
        case MimeBase64:
        case MimeAttachment:
        case UUEncoded:
        case YEncoded:
            result.HasAttachments = true;
            break;
        }
    }
    // A MIME text part is read in the charset its own header names; all else
    // in the article's.
    const QByteArray &bytes = shown ? shown->Text : provisional;
    // With no section chosen the whole decoded body is read in the article's charset.
    result.Text = shown ? shown->DisplayText(m_charset) : ToUnicode(bytes, m_charset);
    if (shownBytes)
        *shownBytes = bytes;
    return result;
}

bool TArticle::HasAttachments() const
{
    if (!m_downloaded)
        return false;
    QByteArray shown;
    const TBodyText b = body(&shown);
    if (b.HasAttachments)
        return true;
    // The shown bytes are checked once more for a uuencoded block.
    return TBodySections(shown).Contains(UUEncoded);
}

bool TArticle::HasBase64Parts() const
{
    if (!m_downloaded)
        return false;
    // A MIME structure is decoded by its attachments, whatever their
    // transfer encoding.
    TMimePart root;
    if (MimeStructure(&root))
        return !AttachmentParts(root).isEmpty();
    // Outside MIME a base64 section is looked for in the still-encoded body bytes.
    return TBodySections(BodyBytes()).Contains(MimeBase64);
}

bool TArticle::HasYEncodedParts() const
{
    return m_downloaded && TBodySections(BodyBytes()).Contains(YEncoded);
}

bool TArticle::HasUUEncodedParts() const
{
    if (!m_downloaded)
        return false;
    // The uuencode check covers the whole article, headers included.
    const QByteArray whole = JoinLines(SplitLines(QByteArrayView(m_raw)));
    return TBodySections(whole).Contains(UUEncoded);
}

QString TArticle::HeaderValue(QByteArrayView name) const
{
    const QList<QByteArrayView> lines = SplitLines(QByteArrayView(m_headers));
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QByteArrayView line = lines[i];
        // The name must be followed at once by ':' and compares without case, so "subject:"
        // matches "Subject" while "Subject :" does not.
        if (line.size() <= name.size() || line[name.size()] != ':' || !StartsWithNoCase(line, name))
            continue;
        QByteArray value = line.sliced(name.size() + 1).toByteArray();
        // Folded continuation lines belong to the value.
        for (qsizetype k = i + 1; k < lines.size(); ++k) {
            const QByteArrayView next = lines[k];
            if (next.isEmpty() || (next[0] != ' ' && next[0] != '\t'))
                break;
            value.append(next);
        }
        // The first matching header wins; its value is trimmed and read in the article's charset.
        return readInCharset(TrimmedLine(QByteArrayView(value)), m_charset);
    }
    return QString();
}

QString TArticle::Subject() const
{
    // Fields given through SetHeaderFields take precedence over the header block.
    return m_haveFields ? m_subject : HeaderValue("Subject");
}

QString TArticle::From() const
{
    return m_haveFields ? m_from : HeaderValue("From");
}

QString TArticle::DecodedSubject() const
{
    return DecodeHeaderText(Subject());
}

QString TArticle::DisplaySubject() const
{
    return DisplaySubjectText(Subject());
}

QString TArticle::DisplayFrom() const
{
    return DisplayFromText(From());
}

QString TArticle::DisplayHeaderBlock() const
{
    const QString from = From();
    QString block = ReplacePlaceholder(FromHeaderText(), QStringLiteral("%%FROM%%"), DisplayFromText(from));
    block += u"\r\n";
    block += ReplacePlaceholder(SubjectHeaderText(), QStringLiteral("%%SUBJECT%%"), DecodedSubject());
    block += u"\r\n";
    // Only downloaded articles add their Newsgroups, Followup-To and Reply-To lines, in header
    // order.
    if (m_downloaded) {
        const QString headers = HeaderText();
        for (const QStringView line : SplitLines(QStringView(headers))) {
            if (line.startsWith(u"newsgroups", Qt::CaseInsensitive)
                || line.startsWith(u"followup-to", Qt::CaseInsensitive)) {
                block += line;
                block += u"\r\n";
            } else if (line.startsWith(u"reply-to", Qt::CaseInsensitive)) {
                // The first ten characters, "Reply-To: ", are skipped; "Reply-To: X" gives "X",
                // and a Reply-To equal to the sender is left out.
                const QStringView rest = line.size() > 10 ? line.sliced(10) : QStringView();
                if (rest == from)
                    continue;
                block += withoutBackslashes(DecodeHeaderText(line));
                block += u"\r\n";
            }
        }
    }
    return block;
}

} // namespace vantor
