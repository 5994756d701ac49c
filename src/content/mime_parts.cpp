#include "content/mime_parts.h"

#include "content/article_lines.h"
#include "content/charset.h"
#include "content/mime_header.h"
#include "content/quoted_printable.h"
#include "content/rfc2047.h"

#include <cstring>

namespace vantor {

namespace {

// Deeper nesting than any mail program writes is read as one opaque part.
constexpr int kMaxDepth = 12;

QByteArray lowerTrimmed(QByteArrayView text)
{
    QByteArray out = TrimmedLine(text).toByteArray();
    for (char &c : out) {
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    }
    return out;
}

// A line of a text with its place: [start, end) without the line break,
// next where the following line starts.
struct LineSpan {
    qsizetype start = 0;
    qsizetype end = 0;
    qsizetype next = 0;
};

bool nextLine(QByteArrayView text, qsizetype from, LineSpan *line)
{
    if (from >= text.size())
        return false;
    const void *lf = std::memchr(text.data() + from, '\n', size_t(text.size() - from));
    const qsizetype lfPos = lf ? static_cast<const char *>(lf) - text.data() : text.size();
    line->start = from;
    line->end = lfPos > from && text[lfPos - 1] == '\r' ? lfPos - 1 : lfPos;
    line->next = lf ? lfPos + 1 : text.size();
    return true;
}

// "--boundary" with only blanks after it opens a part; "--boundary--" ends
// the multipart. Anything else ("--boundaryX", a "--" line of a patch or a
// signature) is text.
enum class Delimiter { None, Open, Close };

Delimiter delimiterKind(QByteArrayView line, QByteArrayView boundary)
{
    if (line.size() < boundary.size() + 2 || !line.startsWith("--") || !line.sliced(2).startsWith(boundary))
        return Delimiter::None;
    QByteArrayView rest = line.sliced(2 + boundary.size());
    Delimiter kind = Delimiter::Open;
    if (rest.startsWith("--")) {
        kind = Delimiter::Close;
        rest = rest.sliced(2);
    }
    return TrimmedLine(rest).isEmpty() ? kind : Delimiter::None;
}

// The parts of a multipart body; false when no delimiter line opens one.
bool splitParts(QByteArrayView body, QByteArrayView boundary, QList<QByteArrayView> *parts)
{
    qsizetype partStart = -1;
    LineSpan line;
    for (qsizetype pos = 0; nextLine(body, pos, &line); pos = line.next) {
        const Delimiter kind = delimiterKind(body.sliced(line.start, line.end - line.start), boundary);
        if (kind == Delimiter::None)
            continue;
        if (partStart >= 0) {
            // The line break before a delimiter belongs to the delimiter.
            qsizetype end = line.start;
            if (end > partStart && body[end - 1] == '\n')
                --end;
            if (end > partStart && body[end - 1] == '\r')
                --end;
            parts->append(body.sliced(partStart, end - partStart));
        }
        if (kind == Delimiter::Close)
            return !parts->isEmpty() || partStart >= 0;
        partStart = line.next;
    }
    // A multipart cut short still gives the part that was open.
    if (partStart >= 0)
        parts->append(body.sliced(partStart));
    return partStart >= 0;
}

void readHeader(const QList<THeaderField> &fields, int fallbackCharset, TMimePart *part, QByteArray *boundary)
{
    QString name;
    const QByteArray type = HeaderField(fields, "Content-Type");
    if (!type.isEmpty()) {
        const TStructuredField f(type);
        if (f.Value().contains('/'))
            part->Type = f.Value();
        part->Charset = TrimmedLine(QByteArrayView(f.Bytes("charset"))).toByteArray();
        if (boundary)
            *boundary = f.Bytes("boundary");
        name = f.Text("name", fallbackCharset);
    }
    part->Encoding = lowerTrimmed(HeaderField(fields, "Content-Transfer-Encoding"));
    const QByteArray disposition = HeaderField(fields, "Content-Disposition");
    if (!disposition.isEmpty()) {
        const TStructuredField f(disposition);
        part->AttachmentDisposition = f.Value() == "attachment";
        const QString fileName = f.Text("filename", fallbackCharset);
        if (!TrimmedLine(QStringView(fileName)).isEmpty())
            name = fileName;
    }
    part->FileName = TrimmedLine(QStringView(name)).toString();
}

void parsePart(QByteArrayView bytes, int fallbackCharset, int depth, TMimePart *part);

void parseChildren(QByteArrayView content, QByteArrayView boundary, int fallbackCharset, int depth, TMimePart *part)
{
    QList<QByteArrayView> pieces;
    if (boundary.isEmpty() || depth >= kMaxDepth || !splitParts(content, boundary, &pieces))
        return;
    for (const QByteArrayView piece : std::as_const(pieces)) {
        TMimePart child;
        parsePart(piece, fallbackCharset, depth + 1, &child);
        part->Children.append(std::move(child));
    }
}

void parsePart(QByteArrayView bytes, int fallbackCharset, int depth, TMimePart *part)
{
    // The part header runs to the first blank line; a part that starts with
    // one has no header (text/plain).
    qsizetype contentStart = bytes.size();
    LineSpan line;
    for (qsizetype pos = 0; nextLine(bytes, pos, &line); pos = line.next) {
        if (IsBlankLine(bytes.sliced(line.start, line.end - line.start))) {
            contentStart = line.next;
            break;
        }
    }
    QByteArray boundary;
    readHeader(ParseHeaderFields(bytes.first(qMin(contentStart, bytes.size()))), fallbackCharset, part, &boundary);
    part->Content = bytes.sliced(qMin(contentStart, bytes.size())).toByteArray();
    if (part->IsMultipart())
        parseChildren(QByteArrayView(part->Content), boundary, fallbackCharset, depth, part);
}

// The type a part offers to the reader: a multipart's by the part that
// would be shown of it.
QByteArray offeredType(const TMimePart &part, bool viewHTML);

const TMimePart *bestAlternative(const TMimePart &part, bool viewHTML)
{
    // The last alternative is the richest; take the last one of the most
    // wanted kind that can be shown.
    auto rank = [viewHTML](const QByteArray &type) {
        if (type == "text/html")
            return viewHTML ? 3 : 1;
        if (type == "text/plain")
            return 2;
        return type.startsWith("text/") ? 1 : 0;
    };
    const TMimePart *best = nullptr;
    int bestRank = 0;
    for (const TMimePart &child : part.Children) {
        if (child.IsAttachment() || child.IsSignature())
            continue;
        const int r = rank(offeredType(child, viewHTML));
        if (r >= bestRank && r > 0) {
            best = &child;
            bestRank = r;
        }
    }
    return best;
}

const TMimePart *mainChild(const TMimePart &part, bool viewHTML)
{
    if (part.Type == "multipart/alternative")
        return bestAlternative(part, viewHTML);
    // related: the root part comes first; signed and encrypted: the content
    // comes first; mixed and the others: the body comes first.
    for (const TMimePart &child : part.Children) {
        if (!child.IsAttachment() && !child.IsSignature())
            return &child;
        if (part.Type != "multipart/mixed")
            return nullptr;
    }
    return nullptr;
}

QByteArray offeredType(const TMimePart &part, bool viewHTML)
{
    if (!part.IsMultipart())
        return part.Type;
    const TMimePart *main = mainChild(part, viewHTML);
    return main ? offeredType(*main, viewHTML) : QByteArray();
}

void collectShown(const TMimePart &part, bool viewHTML, QList<const TMimePart *> &out)
{
    if (!part.IsMultipart()) {
        if (!part.IsAttachment() && !part.IsSignature() && part.Type.startsWith("text/"))
            out.append(&part);
        return;
    }
    const TMimePart *main = mainChild(part, viewHTML);
    if (!main)
        return;
    collectShown(*main, viewHTML, out);
    if (part.Type != "multipart/mixed")
        return;
    // Inline text after the body (a list footer, a pasted log) is shown
    // after it, as mail readers do.
    bool after = false;
    for (const TMimePart &child : part.Children) {
        if (&child == main) {
            after = true;
            continue;
        }
        if (after && !child.IsMultipart() && !child.IsAttachment() && child.Type == "text/plain")
            out.append(&child);
    }
}

void collectAttachments(const TMimePart &part, QList<const TMimePart *> &out, bool inlineResource = false)
{
    // The pictures and styles of an HTML body (the parts of a related after
    // its root) belong to that body; only one marked as an attachment is one.
    if (inlineResource ? part.AttachmentDisposition && !part.IsMultipart() : part.IsAttachment()) {
        out.append(&part);
        return;
    }
    for (const TMimePart &child : part.Children)
        collectAttachments(child, out, part.Type == "multipart/related" && &child != &part.Children.first());
}

} // namespace

bool TMimePart::IsSignature() const
{
    return Type == "application/pgp-signature" || Type == "application/pkcs7-signature"
        || Type == "application/x-pkcs7-signature";
}

bool TMimePart::IsAttachment() const
{
    if (IsMultipart() || IsSignature())
        return false;
    return AttachmentDisposition || !FileName.isEmpty() || !Type.startsWith("text/");
}

QByteArray TMimePart::Decoded() const
{
    if (Encoding == "base64")
        return QByteArray::fromBase64(Content);
    if (Encoding == "quoted-printable") {
        QByteArray out = DecodeQuotedPrintableLines(SplitLines(QByteArrayView(Content)));
        // The decoder ends every line; the content's last line had no break.
        if (!Content.endsWith('\n') && out.endsWith("\r\n"))
            out.chop(2);
        return out;
    }
    return Content;
}

int TMimePart::CharsetId(int fallbackCharset) const
{
    return Charset.isEmpty() ? fallbackCharset : CharsetFromLabel(Charset);
}

bool ParseMimeStructure(QByteArrayView headers, QByteArrayView body, int fallbackCharset, TMimePart *root)
{
    if (!ContainsNoCase(headers, "multipart/"))
        return false;
    TMimePart top;
    QByteArray boundary;
    readHeader(ParseHeaderFields(headers), fallbackCharset, &top, &boundary);
    if (!top.IsMultipart() || boundary.isEmpty())
        return false;
    // The children keep copies of their own content; the whole body is not
    // kept a second time.
    parseChildren(body, boundary, fallbackCharset, 0, &top);
    if (top.Children.isEmpty())
        return false;
    *root = std::move(top);
    return true;
}

TMimePart MimePartHeader(QByteArrayView block, int fallbackCharset)
{
    TMimePart part;
    readHeader(ParseHeaderFields(block), fallbackCharset, &part, nullptr);
    return part;
}

QList<const TMimePart *> ShownTextParts(const TMimePart &root, bool viewHTML)
{
    QList<const TMimePart *> out;
    collectShown(root, viewHTML, out);
    return out;
}

QList<const TMimePart *> AttachmentParts(const TMimePart &root)
{
    QList<const TMimePart *> out;
    collectAttachments(root, out);
    return out;
}

bool HasHtmlPart(const TMimePart &root)
{
    if (!root.IsMultipart())
        return root.Type == "text/html" && !root.IsAttachment();
    for (const TMimePart &child : root.Children) {
        if (HasHtmlPart(child))
            return true;
    }
    return false;
}

QString AttachmentName(const TMimePart &part, int fallbackCharset)
{
    if (!part.FileName.isEmpty())
        return part.FileName;
    if (part.Type == "message/rfc822") {
        const QByteArray subject = HeaderField(ParseHeaderFields(QByteArrayView(part.Content)), "Subject");
        const QString text = TrimmedLine(QStringView(DecodeHeaderBytes(subject, fallbackCharset))).toString();
        if (!text.isEmpty())
            return text + QStringLiteral(".eml");
    }
    return QString();
}

} // namespace vantor
