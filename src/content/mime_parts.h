#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>

namespace vantor {

// One part of a MIME message read by its structure: the article's own
// Content-Type and boundary, nested multiparts included.
struct TMimePart {
    QByteArray Type = "text/plain"; // lower case
    QByteArray Charset;             // the charset label as written; empty when none
    QByteArray Encoding;            // transfer encoding, lower case; empty when none
    bool AttachmentDisposition = false;
    QString FileName;               // decoded, not yet reduced to a safe leaf; empty when none
    QByteArray Content;             // the part's body, transfer encoding not undone
    QList<TMimePart> Children;      // the parts of a multipart

    bool IsMultipart() const { return Type.startsWith("multipart/"); }
    bool IsText() const { return Type == "text/plain" || Type == "text/html"; }
    // A detached signature: neither the text nor an attachment.
    bool IsSignature() const;
    // What a mail reader lists as an attachment: a part marked so, one with a
    // file name, or a leaf that is not text (a forwarded message included).
    bool IsAttachment() const;
    // Content with its transfer encoding (base64, quoted-printable) undone.
    QByteArray Decoded() const;
    // The charset the part's text is read in: its label as browsers read
    // it, or fallbackCharset when it names none.
    int CharsetId(int fallbackCharset) const;
};

// The structure of an article whose header declares a multipart type with a
// boundary that its body uses. False for any other article: those are read by
// the line recognisers of the body sections. headers is the header block,
// body the lines after it (each followed by CR LF); fallbackCharset reads
// raw 8-bit parameter values.
bool ParseMimeStructure(QByteArrayView headers, QByteArrayView body, int fallbackCharset, TMimePart *root);

// A part's header fields (Content-Type, Content-Transfer-Encoding,
// Content-Disposition) read from a header block; no content, no children.
TMimePart MimePartHeader(QByteArrayView block, int fallbackCharset);

// The parts a mail reader shows as the message text, in order: the main
// body's text/plain, or its text/html when viewHTML is on and an alternative
// offers it; inline text parts of a mixed message after it.
QList<const TMimePart *> ShownTextParts(const TMimePart &root, bool viewHTML);
// Every attachment leaf, in order (the parts of an attachment that is itself
// a multipart are not looked into).
QList<const TMimePart *> AttachmentParts(const TMimePart &root);
// Whether any text/html part that is not an attachment exists.
bool HasHtmlPart(const TMimePart &root);

// The name to save an attachment under before it is made safe: its file name,
// a forwarded message's subject plus ".eml", else empty.
QString AttachmentName(const TMimePart &part, int fallbackCharset);

} // namespace vantor
