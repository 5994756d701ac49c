/*
 * Turns an outgoing message into the line lists of the articles to post. BuildArticles encodes
 * each attachment into a file in a private temporary folder (uuencode, MIME base64 or yEnc, chosen
 * by AttachmentType), cuts the uuencode or MIME output into parts when splitting is on, picks a
 * charset for the body, and writes the header lines, the body in plain, quoted-printable or 8-bit
 * form, and the signature. It then returns one article, or one per part with a "(k/total)"
 * subject, optionally preceded by a "(0/total)" article that carries the text. TEncodedFile
 * objects hold the part file names and delete those files when destroyed. Every file failure is
 * thrown as EAttachmentError.
 */
#include "content/build_articles.h"

#include "content/article_lines.h"
#include "content/charset.h"
#include "content/compose_charset.h"
#include "content/quoted_printable.h"
#include "content/rfc2047.h"
#include "content/split_string.h"
#include "content/uuencode.h"
#include "content/yenc_encoder.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <memory>
#include <vector>

namespace vantor {

namespace {

constexpr int kWrapWidth = 80;
constexpr int kYencLineLength = 80;
// The base64 line length MIME allows.
constexpr qsizetype kBase64LineLength = 76;
const QByteArray kUserAgent = "User-Agent: Brackwell Vantor 2.1";

// A character that a plain 7-bit article cannot carry as it is: a control
// character (TAB included) or anything beyond ASCII.
bool NeedsEncoding(QStringView text)
{
    // Examples: "a\tb" and "Grüße" need encoding. NUL and DEL do not count.
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if ((u >= 1 && u <= 31) || u >= 128)
            return true;
    }
    return false;
}

QList<QByteArray> ReadLines(const QString &path)
{
    // A file that cannot be opened gives an empty list, not an error. The lines are returned
    // without their breaks.
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray data = file.readAll();
    QList<QByteArray> lines;
    for (const QByteArrayView line : SplitLines(QByteArrayView(data)))
        lines.append(line.toByteArray());
    return lines;
}

QList<QByteArray> WithoutBlankLines(const QList<QByteArray> &lines)
{
    QList<QByteArray> out;
    for (const QByteArray &line : lines)
        if (!IsBlankLine(QByteArrayView(line)))
            out.append(line);
    return out;
}

void WriteFileOrThrow(const QString &path, const QByteArray &data)
{
    QFile file(path);
    // A short write fails just as a failed open does.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(data) != data.size())
        throw EAttachmentError(QStringLiteral("Cannot write temporary file ") + path);
}

QByteArray ReadAttachment(const QString &path)
{
    QFile file(path);
    // A folder is rejected with the same error as a file that cannot be opened.
    if (QFileInfo(path).isDir() || !file.open(QIODevice::ReadOnly))
        throw EAttachmentError(QStringLiteral("Cannot open file ") + path);
    return file.readAll();
}

// Line breaks inside a signature element become CR LF, the only break an
// article may carry.
QByteArray CrLfLines(QByteArray text)
{
    // The order matters: CR LF first becomes LF and lone CRs become LF, so the last step cannot
    // double a break. For example, "a\r\nb\rc\nd" becomes "a\r\nb\r\nc\r\nd".
    text.replace("\r\n", "\n");
    text.replace('\r', '\n');
    text.replace("\n", "\r\n");
    return text;
}

QByteArray MimeAttachment(const QString &path, const QByteArray &boundaryNumber, bool last)
{
    const QByteArray name = QFileInfo(path).fileName().toUtf8();
    // MimeBoundary gives "-=" plus the number, so "--" plus the boundary is this "---=" line. With
    // 42 the delimiter is "---=0000042", and the last attachment closes with "---=0000042--".
    QByteArray out = "---=" + boundaryNumber + "\r\n";
    out += "Content-Type: application/octet-stream; name=\"" + name + "\"\r\n";
    out += "Content-Transfer-Encoding: base64\r\n";
    out += "Content-Disposition: attachment; filename=\"" + name + "\"\r\n";
    out += "\r\n";
    const QByteArray encoded = ReadAttachment(path).toBase64();
    // Lines are joined by CR LF with no break after the last; the closing line or the final CR LF
    // ends it.
    for (qsizetype i = 0; i < encoded.size(); i += kBase64LineLength) {
        if (i > 0)
            out += "\r\n";
        out += encoded.mid(i, kBase64LineLength);
    }
    if (last)
        out += "\r\n---=" + boundaryNumber + "--\r\n";
    out += "\r\n";
    return out;
}

} // namespace

TEncodedFile::~TEncodedFile()
{
    // Only part files that still exist are removed.
    for (const QString &path : std::as_const(m_paths))
        if (QFileInfo::exists(path))
            QFile::remove(path);
}

QByteArray Rfc822Date(const QDateTime &time)
{
    // English names whatever the locale; dayOfWeek starts at 1 for Monday.
    static const char *const days[] = {"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};
    static const char *const months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                         "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    const QDate d = time.date();
    const QTime t = time.time();
    // The offset in minutes: UTC+5:30 gives 330, written "+0530", and -90 gives "-0130".
    const int offset = time.offsetFromUtc() / 60;
    const int absOffset = offset < 0 ? -offset : offset;
    return QString::asprintf("%s, %d %s %04d %02d:%02d:%02d %c%02d%02d", days[d.dayOfWeek() - 1], d.day(),
                             months[d.month() - 1], d.year(), t.hour(), t.minute(), t.second(),
                             offset < 0 ? '-' : '+', absOffset / 60, absOffset % 60)
        .toLatin1();
}

QByteArray MimeBoundary(int number)
{
    // Example: 42 gives "-=0000042".
    return "-=" + QByteArray::number(number).rightJustified(7, '0');
}

QList<ArticleLines> BuildArticles(const OutgoingMessage &message, const std::optional<OutgoingIdentity> &identity,
                                  const TComposeSettings &settings, const TBuildContext &context)
{
    // A private folder per build: two builds at once never meet, the
    // program folder need not be writable, and everything goes with it.
    QTemporaryDir temp;
    if (!temp.isValid())
        throw EAttachmentError(QStringLiteral("Cannot create a temporary folder"));
    const QString dir = temp.path() + u'/';

    const bool hasAttachments = !message.Attachments.isEmpty();
    // Any other AttachmentType value means yEnc (3).
    const int type = settings.AttachmentType == 1 || settings.AttachmentType == 2 ? settings.AttachmentType : 3;
    const bool split = hasAttachments && settings.SplitAttachments;
    // A split size of zero or less is taken as 1.
    const int splitSize = settings.SplitSize > 0 ? settings.SplitSize : 1;
    const bool qp = context.QuotedPrintableAllowed;
    // A given Boundary is kept to seven digits; otherwise a random value below 9999999 is drawn.
    const int boundary = context.Boundary >= 0 ? context.Boundary % 10000000
                                               : int(QRandomGenerator::global()->bounded(9999999));
    const QByteArray boundaryNumber = QByteArray::number(boundary).rightJustified(7, '0');

    // 1. Each attachment encoded into "temp.<n>" (or yEnc part files).
    std::vector<std::unique_ptr<TEncodedFile>> encoded;
    QStringList tempFiles;
    for (int n = 0; n < message.Attachments.size(); ++n) {
        const QString &path = message.Attachments.at(n);
        const QString tempName = dir + QStringLiteral("temp.") + QString::number(n);
        tempFiles.append(tempName);
        encoded.push_back(std::make_unique<TEncodedFile>());
        TEncodedFile &parts = *encoded.back();
        if (type == 1) {
            QFile out(tempName);
            if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate))
                throw EAttachmentError(QStringLiteral("Cannot write temporary file ") + tempName);
            UUEncodeFile(path, out, QFileInfo(path).fileName());
        } else if (type == 2) {
            WriteFileOrThrow(tempName,
                             MimeAttachment(path, boundaryNumber, n == message.Attachments.size() - 1));
        } else {
            WriteFileOrThrow(tempName, QByteArray());
            TyEncoder enc;
            enc.InputFilename = path;
            enc.LineLength = kYencLineLength;
            enc.MultiPart = split;
            // For yEnc, SplitSize counts KiB; for uuencode and MIME, step 2 counts it in lines.
            enc.PartSize = qint64(splitSize) * 1024;
            enc.OutputFilename = split ? tempName + QStringLiteral("-%.3d") : tempName;
            if (split)
                enc.OnStartPartEncode = [&parts](const QString &name, qint64) { parts.Add(name); };
            enc.SetActive(true);
        }
    }

    // 2. uuencode and MIME output cut into pieces of SplitSize lines.
    if (split && type != 3) {
        for (int n = 0; n < tempFiles.size(); ++n) {
            QList<QByteArray> lines = ReadLines(tempFiles.at(n));
            if (type == 1)
                lines = WithoutBlankLines(lines);
            // Example: 250 lines with a SplitSize of 100 give part1temp.0, part2temp.0 and
            // part3temp.0 of 100, 100 and 50 lines.
            for (qsizetype from = 0, k = 1; from < lines.size(); from += splitSize, ++k) {
                QByteArray piece;
                for (qsizetype i = from; i < std::min<qsizetype>(from + splitSize, lines.size()); ++i)
                    piece += lines.at(i) + "\r\n";
                const QString pieceName = dir + QStringLiteral("part") + QString::number(k) + QStringLiteral("temp.")
                    + QString::number(n);
                WriteFileOrThrow(pieceName, piece);
                encoded.at(std::size_t(n))->Add(pieceName);
            }
        }
    }

    // 3. The charset of the body.
    int charset;
    // -1 asks for the charset that fits the body; a setting out of range falls back to ISO-8859-1.
    if (settings.DefaultEncoding == -1)
        charset = BestFitCharset(message.Body.join(u'\n'));
    else
        charset = settings.DefaultEncoding >= 0 && settings.DefaultEncoding <= CharsetLastSettingId
            ? settings.DefaultEncoding
            : CharsetISO8859_1;
    const QByteArray charsetName = CharsetName(charset).toLatin1();

    // 4. Header lines.
    ArticleLines lines;
    if (identity)
        lines << "From: \"" + identity->DisplayName.toUtf8() + "\" <" + identity->EMail.toUtf8() + ">";
    lines << "Date: " + Rfc822Date(context.Now.isValid() ? context.Now : QDateTime::currentDateTime());
    lines << "Newsgroups: " + message.Newsgroups.toUtf8();
    const QByteArray subjectLine = "Subject: "
        + (qp && NeedsEncoding(message.Subject) ? EncodeHeaderQ(message.Subject, SystemCharset())
                                                : message.Subject.toUtf8());
    if (!split)
        lines << subjectLine;
    if (!message.References.isEmpty())
        lines << "References: " + message.References.toUtf8();
    if (!message.FollowUpTo.isEmpty())
        lines << "Followup-to: " + message.FollowUpTo.toUtf8();
    if (message.Cancel)
        lines << "Control: cancel " + message.CancelTarget.toUtf8();
    for (const QString &header : message.Headers)
        lines << header.toUtf8();
    lines << kUserAgent;

    // 5. The header that every later part repeats.
    int total = 0;
    ArticleLines partHeader;
    if (split) {
        for (const auto &parts : encoded)
            total += parts->Count();
        // This copy is taken before the MIME lines and the blank line are added, so later parts
        // repeat only these header lines.
        partHeader = lines;
        if (settings.ZeroPartAttachment)
            lines.prepend(subjectLine + " (0/" + QByteArray::number(total) + ")");
    }

    // 6. Body mode and its MIME header lines.
    const TSplitString wrapped(message.Body, kWrapWidth);
    bool eightBit = false;
    for (const QString &line : wrapped.Lines()) {
        if (NeedsEncoding(line)) {
            eightBit = true;
            break;
        }
    }
    enum class Mode { Plain, QuotedPrintable, EightBit };
    // For example, a body with "é" becomes QuotedPrintable when quoted-printable is allowed and
    // EightBit otherwise; a pure ASCII body stays Plain.
    const Mode mode = !eightBit ? Mode::Plain : (qp ? Mode::QuotedPrintable : Mode::EightBit);
    // Only a MIME attachment post gets a multipart header; uuencode and yEnc posts get the text
    // headers of the body mode.
    const bool mime = hasAttachments && type == 2;
    if (mime) {
        // Standard MIME readers need the article to say that it is
        // multipart and which boundary its delimiter lines use; the text
        // part below carries its own charset and encoding.
        lines << "MIME-Version: 1.0";
        lines << "Content-Type: multipart/mixed; boundary=\"" + MimeBoundary(boundary) + "\"";
    } else if (mode == Mode::QuotedPrintable) {
        lines << "Content-Type: text/plain; charset=" + charsetName;
        lines << "Content-Transfer-Encoding: quoted-printable";
        lines << "MIME-Version: 1.0";
    } else if (mode == Mode::EightBit) {
        lines << "MIME-Version: 1.0";
        lines << "Content-Type: text/plain; charset=" + charsetName;
        lines << "Content-Transfer-Encoding: 8bit";
    }

    // 7. End of the header.
    lines << QByteArray();

    // 8. The text part of a MIME post.
    if (mime) {
        // This preamble and the "---=" delimiter are the lines the MIME body recogniser looks for.
        lines << "This is a multi-part message in MIME format" << QByteArray() << "---=" + boundaryNumber;
        lines << "Content-Type: text/plain; charset=" + charsetName;
        lines << (mode == Mode::QuotedPrintable ? QByteArray("Content-Transfer-Encoding: quoted-printable")
                  : mode == Mode::EightBit      ? QByteArray("Content-Transfer-Encoding: 8bit")
                                                : QByteArray("Content-Transfer-Encoding: 7bit"));
        lines << QByteArray();
    }

    // 9. The body.
    for (const QString &line : wrapped.Lines()) {
        switch (mode) {
        case Mode::QuotedPrintable:
            lines << EncodeQuotedPrintableLine(FromUnicode(line, charset));
            break;
        case Mode::EightBit:
            lines << FromUnicode(line, charset);
            break;
        case Mode::Plain:
            // Plain lines hold no control character and nothing beyond ASCII, so UTF-8 gives the
            // ASCII bytes.
            lines << line.toUtf8();
            break;
        }
    }

    // 10. The signature, as it stands.
    if (identity) {
        // The file is used only when it exists; if it cannot be opened, only the blank line and
        // "--" remain.
        if (identity->ReadFromFile && QFileInfo::exists(identity->Filename)) {
            lines << QByteArray() << QByteArray("--");
            QFile file(identity->Filename);
            if (file.open(QIODevice::ReadOnly))
                lines << CrLfLines(file.readAll());
        } else if (!identity->Text.trimmed().isEmpty()) {
            lines << QByteArray() << QByteArray("--") << CrLfLines(identity->Text.toUtf8());
        }
    }

    // 11. The articles.
    QList<ArticleLines> articles;
    if (!hasAttachments) {
        articles << lines;
    } else if (!split) {
        for (const QString &tempName : std::as_const(tempFiles)) {
            const QList<QByteArray> fileLines = ReadLines(tempName);
            // Without splitting, every encoded file follows the body in the one article.
            lines += type == 1 ? WithoutBlankLines(fileLines) : fileLines;
        }
        articles << lines;
    } else {
        ArticleLines current = lines;
        bool fresh = false;
        // The first article, with the header, body, signature and "(0/total)" subject, goes out
        // alone; the parts then start from partHeader.
        if (settings.ZeroPartAttachment) {
            articles << current;
            current = partHeader;
            fresh = true;
        }
        int k = 0;
        for (const auto &parts : encoded) {
            for (int i = 0; i < parts->Count(); ++i) {
                ++k;
                // Example: with a total of 3, the subjects are "(1/3)", "(2/3)" and "(3/3)".
                current.prepend(subjectLine + " (" + QByteArray::number(k) + "/" + QByteArray::number(total) + ")");
                if (fresh)
                    current << QByteArray();
                current += ReadLines(parts->Items(i));
                articles << current;
                current = partHeader;
                fresh = true;
            }
        }
        // Attachments that gave no parts at all (empty files) must not
        // swallow the message itself.
        if (total == 0 && !settings.ZeroPartAttachment) {
            current = lines;
            // With a zero part on and no parts at all, the "(0/0)" article already carries the
            // text.
            current.prepend(subjectLine);
            articles << current;
        }
    }

    // 12. The part files go with their lists, the rest with the folder.
    encoded.clear();
    return articles;
}

} // namespace vantor
