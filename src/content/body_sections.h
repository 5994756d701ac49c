#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>

namespace vantor {

// What a stretch of an article body holds. 1 and 5 are not used.
enum BodySectionKind : qint32 {
    PlainText = 0,  // text before a uuencoded or yEnc block, or a body nothing else matched
    MimeText = 2,   // a MIME part in 7bit, quoted-printable or no transfer encoding, not text/html
    MimeHTML = 3,   // the same with "text/html" in its Content-Type line
    MimeBase64 = 4, // a base64 MIME part, still encoded
    UUEncoded = 6,  // from a "begin " line up to and including an "end" line
    YEncoded = 7,   // from a "=ybegin" line up to and including a "=yend" line
    // An attachment of a MIME structure in another transfer encoding than
    // base64 (a text file, a forwarded message), as it stands.
    MimeAttachment = 8,
};

struct TMimePart;

struct TBodySection {
    BodySectionKind Kind = PlainText;
    // The section's lines, each followed by CR LF. Bytes: a text section is
    // converted for display only once its charset is known.
    QByteArray Text;
    // The charset named in a MIME part's own header ("" when it names none, in
    // which case the article's charset applies). Only MIME parts set it.
    QByteArray Charset;

    int LineCount() const;
    // The text read in its own charset, or in articleCharset when it names none.
    QString DisplayText(int articleCharset) const;
};

// The sections of one body text, in the order they occur. Built at once from
// the text and read-only afterwards. The body is split by marker lines, not by
// the article's Content-Type: four recognisers are tried in order (uuencode,
// MIME, yEnc, plain) and the first that finds anything wins.
class TBodySections {
public:
    explicit TBodySections(QByteArrayView text);
    // The same; a body that is one plain section shares the caller's bytes.
    explicit TBodySections(const QByteArray &text);
    // The leaves of a MIME structure in order: text parts (transfer encoding
    // undone), attachments (still encoded); signatures are left out.
    explicit TBodySections(const TMimePart &root);

    qsizetype Count() const { return m_items.size(); }
    const TBodySection &Items(qsizetype i) const { return m_items.at(i); }
    const TBodySection &operator[](qsizetype i) const { return m_items.at(i); }
    const QList<TBodySection> &Sections() const { return m_items; }
    bool Contains(BodySectionKind kind) const;

    // How far the begin-line recognisers look (lines 0 to 150).
    static constexpr qsizetype MarkerSearchLines = 151;

private:
    bool recogniseAny(QByteArrayView text);
    bool recogniseUUEncode(const QList<QByteArrayView> &lines);
    bool recogniseMime(const QList<QByteArrayView> &lines);
    bool recogniseYEnc(const QList<QByteArrayView> &lines);
    // Plain text up to the first begin line (within MarkerSearchLines), then
    // one section of the kind per part, each ending after its end line.
    bool recogniseEncoded(const QList<QByteArrayView> &lines, bool (*isBegin)(QByteArrayView), const char *endMarker,
                          BodySectionKind kind);
    void addSection(BodySectionKind kind, const QList<QByteArrayView> &lines, QByteArray charset = QByteArray());
    void addLeaves(const TMimePart &part);

    QList<TBodySection> m_items;
};

// The value of the first "charset=" (any letter case) in a header line, with
// double quotes removed; when a ";" follows, the value is cut there and
// replaced by the charset's own name.
QByteArray CharsetParameter(QByteArrayView line);

} // namespace vantor
