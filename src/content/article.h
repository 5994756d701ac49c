#pragma once

#include "content/body_sections.h"
#include "content/mime_parts.h"

#include <QByteArray>
#include <QString>
#include <QStringView>

namespace vantor {

// The user's choices that change how an article is read. The caller fills
// them (from the settings, once for many articles); the initial values are
// the defaults.
struct TDisplayOptions {
    int DisplayEncoding = -1; // -1 automatic, else an encoding number
    bool ViewHTML = true;

    bool operator==(const TDisplayOptions &) const = default;
};

// The charset label of an article's header block: the charset parameter of
// its last Content-Type field, folded lines included; empty when none.
QByteArray ArticleCharsetLabel(QByteArrayView headers);
// The charset an article's text is read in: its label as browsers read it,
// else the DisplayEncoding of the options.
int ArticleCharset(QByteArrayView headers, const TDisplayOptions &options);

// What BodyText found on the way.
struct TBodyText {
    QString Text;
    bool HasHTML = false;        // a MimeHTML section was met
    bool HasAttachments = false; // a MimeBase64, UUEncoded or YEncoded section was met
};

// PartNumber and PartTotal of a trailing "(n/m)" or "[n/m]" in a subject; -1
// and -1 when there is none or a number does not convert. Start is where the
// counter begins (-1 without one), so a caller can cut it off.
struct TPartCounter {
    int Number = -1;
    int Total = -1;
    qsizetype Start = -1;
};
TPartCounter ParsePartCounter(QStringView subject);
// The same over subject bytes (UTF-8 or any ASCII-compatible charset; the
// counter is ASCII), so a list can read it without decoding; Start is a byte offset.
TPartCounter ParsePartCounter(QByteArrayView subject);

// Display forms of stored header fields, for message lists and threading.
// Pure and cheap when the value holds no encoded word: the text already is
// Unicode (the stored fields are), so only RFC 2047 words are decoded.
QString DisplaySubjectText(const QString &subject);
QString DisplayFromText(const QString &from); // also drops every backslash
// The same over a stored field as bytes: UTF-8 as the store keeps text, or
// the raw 8-bit bytes of a header that was not UTF-8 (overview data keeps
// them as the server sent them), read in rawCharset. Windows-1252 stands in
// for a rawCharset that cannot be right for them (UTF-8, or one that is no
// superset of ASCII), as browsers read unlabelled bytes.
QString DisplaySubjectText(QByteArrayView stored, int rawCharset);
QString DisplayFromText(QByteArrayView stored, int rawCharset);
// The stored field read the same way, encoded words left as they are.
QString StoredFieldText(QByteArrayView stored, int rawCharset);

// Language texts of the message class, read through lang.ini.
QString FromHeaderText();          // "From: %%FROM%%"
QString SubjectHeaderText();       // "Subject: %%SUBJECT%%"
QString DownloadedMessageText();   // "Downloaded %%LINES%% lines"
QString RetrieveErrorText();       // "Unable to retrieve the article"

// One stored article, parsed from its raw bytes (the RawMessage column: every
// line as received, header block included, dot-stuffing removed). A default
// constructed article is one that has not been downloaded: every text is
// empty and every test false. The object keeps the bytes; each operation
// parses afresh, as nothing but the display caches of the message list is
// worth keeping.
class TArticle {
public:
    TArticle() = default;
    TArticle(QByteArray raw, const TDisplayOptions &options);

    // The stored Subject and From fields of the message row. Without them the
    // article's own header lines are used.
    void SetHeaderFields(const QString &subject, const QString &from);
    // The same from the stored bytes; raw 8-bit bytes (not UTF-8) are read
    // in the article's charset, as the message list reads them.
    void SetHeaderFieldBytes(QByteArrayView subject, QByteArrayView from);

    bool Downloaded() const { return m_downloaded; }
    const TDisplayOptions &Options() const { return m_options; }

    // The whole stored article, as bytes.
    const QByteArray &RawText() const { return m_raw; }
    // The article up to its first NUL byte, read in the article's charset
    // (the raw-message view).
    QString RawSource() const;
    // The header lines (up to the first blank line, or all lines when there is
    // none), joined with CR LF, read in the article's charset; every backslash
    // is removed from lines that start with "from:" (any letter case).
    QString HeaderText() const;
    const QByteArray &HeaderBytes() const { return m_headers; }

    // The article's charset name, upper case, and its identifier.
    QString Charset() const;
    int CharsetId() const;
    // 0 none or other, 1 quoted-printable, 2 base64 (article level).
    int TransferEncoding() const;

    // The body after the header block, transfer encoding not undone, each line
    // followed by CR LF: what the binary decoders work on.
    QByteArray BodyBytes() const;

    // The body with the article's transfer encoding undone, each line followed
    // by CR LF: the text the body sections are built from (still bytes).
    QByteArray DecodedBody() const;

    // The displayable body and the flags found on the way.
    TBodyText Body() const;
    QString BodyText() const { return Body().Text; }

    // The body's sections: those of the MIME structure when the article
    // declares one, else those the line recognisers find in DecodedBody.
    TBodySections Sections() const;
    // The MIME structure the header declares and the body follows; false
    // for every other article.
    bool MimeStructure(TMimePart *root) const;

    bool HasAttachments() const;
    bool HasBase64Parts() const;
    bool HasUUEncodedParts() const;
    bool HasYEncodedParts() const;

    QString Subject() const; // stored or header field, not decoded
    QString From() const;
    QString DecodedSubject() const;
    QString DisplaySubject() const;
    QString DisplayFrom() const;
    // From, Subject, then Newsgroups, Followup-To and Reply-To lines (a
    // Reply-To equal to From is left out), each followed by CR LF.
    QString DisplayHeaderBlock() const;

    TPartCounter PartCounter() const { return ParsePartCounter(Subject()); }

    // The value of the first header line with this name (any letter case),
    // folded continuation lines joined, trimmed, read in the article's
    // charset, not decoded; empty when there is none. For filling a message
    // row from an article (Message-ID, Date, References, Lines ...).
    QString HeaderValue(QByteArrayView name) const;

private:
    TBodyText body(QByteArray *shownBytes) const;

    QByteArray m_raw;
    QByteArray m_headers;
    qsizetype m_bodyOffset = 0; // byte offset of the first body line in m_raw
    bool m_downloaded = false;
    TDisplayOptions m_options;
    int m_charset = 0;
    QString m_charsetName;
    bool m_haveFields = false;
    QString m_subject;
    QString m_from;
};

} // namespace vantor
