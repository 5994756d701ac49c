#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>
#include <stdexcept>

namespace vantor {

// The fields of a local message that composition reads (the model's
// TLocalMessage carries the same ones; the caller copies them in).
struct OutgoingMessage {
    QString Subject;
    QString Newsgroups;
    double Date = 0; // stored date; the article carries the time of the build
    QString References;
    QStringList Body;        // one entry per line
    QStringList Attachments; // file paths
    QStringList Headers;     // extra header lines, sent as they stand
    QString Server;
    QString CC;
    int Identity = -1;
    QString FollowUpTo;
    int Encoding = -1;
    bool Cancel = false;    // a cancel message ...
    QString CancelTarget;   // ... for this message ID
};

// The identity picked for the message (the caller resolves -1 to the default
// identity); none means no From line and no signature.
struct OutgoingIdentity {
    QString DisplayName;
    QString EMail;
    QString Text;          // signature text
    bool ReadFromFile = false;
    QString Filename;      // signature file
};

// The user's choices composition follows; the caller fills them from the
// settings, the initial values are the defaults.
struct TComposeSettings {
    int DefaultEncoding = -1;
    int AttachmentType = 1; // 1 uuencode, 2 base64 MIME, 3 yEnc
    bool SplitAttachments = false;
    int SplitSize = 1000;
    bool ZeroPartAttachment = false;

    bool operator==(const TComposeSettings &) const = default;
};

// Things a build takes from the world, fixed by tests.
struct TBuildContext {
    bool QuotedPrintableAllowed = true; // the server's NeverUseQP, negated
    QDateTime Now;                      // invalid: the current local time
    int Boundary = -1;                  // -1: a random number 0 .. 9999998
};

// An attachment that cannot be read (missing, a folder, no permission).
class EAttachmentError : public std::runtime_error {
public:
    explicit EAttachmentError(const QString &text) : std::runtime_error(text.toStdString()), m_text(text) {}
    const QString &text() const { return m_text; }

private:
    QString m_text;
};

// One article: its lines in order, ready to be sent after POST. An element
// may hold several lines joined by CR LF (a signature file).
using ArticleLines = QList<QByteArray>;

// The part files of one attachment; deletes every listed file that exists
// when it goes away.
class TEncodedFile {
public:
    TEncodedFile() = default;
    ~TEncodedFile();
    TEncodedFile(const TEncodedFile &) = delete;
    TEncodedFile &operator=(const TEncodedFile &) = delete;
    int Count() const { return int(m_paths.size()); }
    const QString &Items(int i) const { return m_paths.at(i); }
    void Add(const QString &path) { m_paths.append(path); }

private:
    QStringList m_paths;
};

// The articles of an outgoing message in posting order. Temporary files live
// in a private folder of their own that is removed when the build ends, also
// on failure. Raises EUUCode, EyEncoder or EAttachmentError when an
// attachment cannot be encoded.
QList<ArticleLines> BuildArticles(const OutgoingMessage &message, const std::optional<OutgoingIdentity> &identity,
                                  const TComposeSettings &settings, const TBuildContext &context);

// "Wed, 3 Jan 2024 14:05:09 +0100": English names, day without a leading
// zero, the offset from UTC of the given local time.
QByteArray Rfc822Date(const QDateTime &time);

// The MIME boundary that goes with a boundary number: "-=" and seven digits,
// so that the delimiter lines read "---=0000042".
QByteArray MimeBoundary(int number);

} // namespace vantor
