/*
 * Splits an article body into typed sections. The two text constructors split the body into lines
 * and try the uuencode, MIME and yEnc recognisers in turn; the first one that adds a section wins,
 * and otherwise the whole body becomes one PlainText section. The TMimePart constructor walks an
 * already parsed MIME tree instead. Each recogniser appends straight to m_items and returns false
 * only when it added nothing, so a failed recogniser leaves nothing behind for the next. Sections
 * hold bytes; DisplayText converts them with the part's charset or the article's.
 */
#include "content/body_sections.h"

#include "base/log.h"
#include "content/article_lines.h"
#include "content/charset.h"
#include "content/mime_parts.h"
#include "content/quoted_printable.h"

namespace vantor {

namespace {

// "begin " and then a mode whose first three characters are a decimal number
// (blanks before the digits allowed, nothing after them).
bool isUUBeginLine(QByteArrayView line)
{
    if (!line.startsWith("begin "))
        return false;
    // Takes at most three characters after "begin "; a shorter line gives a shorter mode.
    const QByteArrayView mode = line.sliced(6, qMin<qsizetype>(3, line.size() - 6));
    // Examples: "begin 644 a.txt" gives "644", all digits, so true; "begin  64" gives " 64", a
    // blank then digits, so true; "begin x" gives false.
    qsizetype i = 0;
    while (i < mode.size() && mode[i] == ' ')
        ++i;
    // A mode that is empty or all blanks is no begin line.
    if (i == mode.size())
        return false;
    for (; i < mode.size(); ++i) {
        if (mode[i] < '0' || mode[i] > '9')
            return false;
    }
    return true;
}

bool equalsUpperCut(QByteArrayView line, QByteArrayView upper)
{
    // The line may go on after the phrase; only its start is compared, in any letter case.
    return line.size() >= upper.size() && StartsWithNoCase(line, upper);
}

bool isMimeDelimiter(QByteArrayView line)
{
    // "-- " opens a signature, so it is excluded, and a delimiter needs at least 7 characters.
    if (line.size() < 7 || !line.startsWith("--") || line.startsWith("-- "))
        return false;
    // A line of dashes only, such as "-------" (even with trailing blanks), is a rule, not a
    // delimiter; "--abc12" is a delimiter.
    for (const char c : TrimmedLine(line)) {
        if (c != '-')
            return true;
    }
    return false;
}

} // namespace

int TBodySection::LineCount() const
{
    // Text ends each line with CR LF, so the final break adds no extra line.
    return int(SplitLines(QByteArrayView(Text)).size());
}

QString TBodySection::DisplayText(int articleCharset) const
{
    // A part's own charset label overrides the article's charset.
    return ToUnicode(Text, Charset.isEmpty() ? articleCharset : CharsetFromLabel(QByteArrayView(Charset)));
}

QByteArray CharsetParameter(QByteArrayView line)
{
    const qsizetype pos = IndexOfNoCase(line, "CHARSET=");
    if (pos < 0)
        return QByteArray();
    // The value starts after the 8 characters of "CHARSET=" and runs to the end of the line.
    QByteArray value = line.sliced(pos + 8).toByteArray();
    value.replace('"', QByteArrayView());
    const qsizetype semi = value.indexOf(';');
    // Example: for `charset="utf-8"; format=flowed`, the quotes go, giving `utf-8; format=flowed`;
    // the value is cut at the ";" and replaced by the charset's own name. Without a ";", the value
    // stays as written.
    if (semi >= 0)
        value = CharsetName(CharsetFromName(QByteArrayView(value).first(semi))).toLatin1();
    return value;
}

TBodySections::TBodySections(QByteArrayView text)
{
    // A recogniser that matched has already filled m_items.
    if (recogniseAny(text))
        return;
    TBodySection plain;
    plain.Kind = PlainText;
    plain.Text = text.toByteArray();
    m_items.append(std::move(plain));
}

TBodySections::TBodySections(const QByteArray &text)
{
    if (recogniseAny(QByteArrayView(text)))
        return;
    TBodySection plain;
    plain.Kind = PlainText;
    // Assigning the QByteArray shares its data through implicit sharing instead of copying it.
    plain.Text = text;
    m_items.append(std::move(plain));
}

TBodySections::TBodySections(const TMimePart &root)
{
    addLeaves(root);
}

void TBodySections::addLeaves(const TMimePart &part)
{
    // Children come first, so the leaves follow in depth-first document order; multipart
    // containers and signatures add nothing of their own.
    for (const TMimePart &child : part.Children)
        addLeaves(child);
    if (part.IsMultipart() || part.IsSignature())
        return;
    TBodySection s;
    if (part.IsAttachment()) {
        // Attachments keep their content still encoded; only base64 ones get their own kind.
        s.Kind = part.Encoding == "base64" ? MimeBase64 : MimeAttachment;
        s.Text = part.Content;
    } else {
        s.Kind = part.Type == "text/html" ? MimeHTML : MimeText;
        // Text leaves are stored with their transfer encoding undone, and their charset is kept
        // for display.
        s.Text = part.Decoded();
        s.Charset = part.Charset;
    }
    m_items.append(std::move(s));
}

bool TBodySections::recogniseAny(QByteArrayView text)
{
    const QList<QByteArrayView> lines = SplitLines(text);
    // Short-circuit order: once one recogniser returns true, the later ones never run.
    return recogniseUUEncode(lines) || recogniseMime(lines) || recogniseYEnc(lines);
}

bool TBodySections::Contains(BodySectionKind kind) const
{
    for (const TBodySection &s : m_items) {
        if (s.Kind == kind)
            return true;
    }
    return false;
}

void TBodySections::addSection(BodySectionKind kind, const QList<QByteArrayView> &lines, QByteArray charset)
{
    TBodySection s;
    s.Kind = kind;
    s.Text = JoinLines(lines);
    s.Charset = std::move(charset);
    m_items.append(std::move(s));
}

bool TBodySections::recogniseEncoded(const QList<QByteArrayView> &lines, bool (*isBegin)(QByteArrayView),
                                     const char *endMarker, BodySectionKind kind)
{
    // Only the begin line must lie within MarkerSearchLines; end lines are looked for through the
    // whole body.
    const qsizetype limit = qMin(lines.size(), MarkerSearchLines);
    qsizetype begin = -1;
    for (qsizetype i = 0; i < limit; ++i) {
        if (isBegin(lines[i])) {
            begin = i;
            break;
        }
    }
    if (begin < 0)
        return false;
    addSection(PlainText, lines.mid(0, begin));
    QList<QByteArrayView> pending;
    for (qsizetype i = begin; i < lines.size(); ++i) {
        const QByteArrayView line = lines[i];
        // Blank lines are dropped from the encoded sections, and from any text between parts.
        if (IsBlankLine(line))
            continue;
        pending.append(line);
        // The end line is kept in its section. Two "begin" … "end" blocks give two sections;
        // non-blank lines after the last end line form one more section of the same kind.
        if (line.startsWith(endMarker)) {
            addSection(kind, pending);
            pending.clear();
        }
    }
    if (!pending.isEmpty())
        addSection(kind, pending);
    return true;
}

bool TBodySections::recogniseUUEncode(const QList<QByteArrayView> &lines)
{
    return recogniseEncoded(lines, isUUBeginLine, "end", UUEncoded);
}

bool TBodySections::recogniseYEnc(const QList<QByteArrayView> &lines)
{
    return recogniseEncoded(lines, [](QByteArrayView line) { return line.startsWith("=ybegin"); }, "=yend", YEncoded);
}

bool TBodySections::recogniseMime(const QList<QByteArrayView> &lines)
{
    const qsizetype n = lines.size();
    bool mime = false;
    // Only the first four lines are looked at; any "--" line longer than two characters among them
    // is also taken as a hint.
    for (qsizetype i = 0; i < qMin<qsizetype>(4, n) && !mime; ++i) {
        const QByteArrayView line = lines[i];
        mime = equalsUpperCut(line, "THIS IS A MULTI-PART MESSAGE IN MIME FORMAT")
            || equalsUpperCut(line, "THIS IS A MULTIPART MESSAGE IN MIME FORMAT")
            || (line.startsWith("--") && line.size() > 2);
    }
    if (!mime)
        return false;

    const qsizetype before = m_items.size();
    qsizetype i = 0;
    while (i < n) {
        if (!isMimeDelimiter(lines[i])) {
            ++i;
            continue;
        }
        const QByteArrayView terminator = lines[i];
        // A delimiter within the last two lines leaves no room for a header and content, so the
        // scan stops.
        if (i >= n - 2)
            break;
        qsizetype headerEnd = i + 1;
        // The part header runs up to the next blank line or to the end of the body.
        while (headerEnd < n && !IsBlankLine(lines[headerEnd]))
            ++headerEnd;
        QByteArrayView encodingLine;
        QByteArrayView typeLine;
        QByteArrayView charsetLine;
        for (qsizetype h = i + 1; h < headerEnd; ++h) {
            const QByteArrayView line = lines[h];
            // When several lines match, the last one wins.
            if (ContainsNoCase(line, "CONTENT-TRANSFER-ENCODING"))
                encodingLine = line;
            if (ContainsNoCase(line, "CONTENT-TYPE"))
                typeLine = line;
            if (ContainsNoCase(line, "CHARSET="))
                charsetLine = line;
        }
        // Without the article's Content-Type, a "--" line opens a part only
        // when a part header (Content-Type, Content-Transfer-Encoding) follows
        // it; one followed by ordinary text ("-----Original Message-----"
        // above a quoted mail, a rule, a patch) is text.
        if (typeLine.isEmpty() && encodingLine.isEmpty()) {
            // Moving on one line, not past the header, keeps a delimiter just below in view.
            ++i;
            continue;
        }
        TraceOut(QStringLiteral("MimeTerminater: ") + QString::fromLatin1(terminator));
        TraceOut(QStringLiteral("Content: ") + QString::fromLatin1(encodingLine));
        TraceOut(QStringLiteral("ContentType: ") + QString::fromLatin1(typeLine));
        TraceOut(QStringLiteral("CharSetText: ") + QString::fromLatin1(charsetLine));

        // Transfer-encoding names ignore letter case ("Base64", "Quoted-Printable"
        // are common), and an 8bit text part is as readable as a 7bit one.
        const bool isText = encodingLine.isEmpty() || ContainsNoCase(encodingLine, "7bit")
            || ContainsNoCase(encodingLine, "8bit") || ContainsNoCase(encodingLine, "binary")
            || ContainsNoCase(encodingLine, "quoted-printable");
        const bool isBase64 = !isText && ContainsNoCase(encodingLine, "base64");
        // A part in any other transfer encoding is skipped past its header; its content lines are
        // then scanned for the next delimiter like any other lines.
        if (!isText && !isBase64) {
            i = headerEnd + 1;
            continue;
        }
        const qsizetype contentStart = qMin(headerEnd + 1, n);
        qsizetype contentEnd = contentStart;
        // The content ends at the next line that starts with the same delimiter text, which the
        // closing "--…--" line also does.
        while (contentEnd < n && !lines[contentEnd].startsWith(terminator))
            ++contentEnd;
        const QList<QByteArrayView> content = lines.mid(contentStart, contentEnd - contentStart);

        if (isBase64) {
            addSection(MimeBase64, content);
        } else {
            TBodySection s;
            // Quoted-printable is decoded here; the other text encodings are joined as they stand.
            s.Text = ContainsNoCase(encodingLine, "quoted-printable") ? DecodeQuotedPrintableLines(content) : JoinLines(content);
            s.Charset = CharsetParameter(charsetLine);
            bool keep = true;
            if (ContainsNoCase(typeLine, "text/plain"))
                s.Kind = MimeText;
            else if (ContainsNoCase(typeLine, "text/html"))
                s.Kind = MimeHTML;
            else if (!TrimmedLine(QByteArrayView(s.Text)).isEmpty())
                s.Kind = MimeText;
            else
                keep = false;
            if (keep)
                m_items.append(std::move(s));
        }
        // No further delimiter line was found.
        if (contentEnd >= n)
            break;
        // i is set to the delimiter line itself, so that line opens the next part.
        i = contentEnd;
    }
    // Example: lines that looked like MIME but had no part header give false, so the yEnc
    // recogniser runs next.
    return m_items.size() > before;
}

} // namespace vantor
