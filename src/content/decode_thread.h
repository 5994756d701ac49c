#pragma once

#include <QByteArray>
#include <QList>
#include <QMetaType>
#include <QString>
#include <QStringList>
#include <QThread>
#include <atomic>
#include <functional>
#include <optional>

namespace vantor {

// One article of a set to decode, as the caller copied it out of the store:
// the worker keeps only these copies, never pointers into a message list that
// may be reloaded while it runs.
struct TDecodeArticle {
    qint64 MessageId = -1;          // row ID, handed back with the result
    std::optional<QByteArray> Raw;  // the whole stored article; none: not downloaded
    std::optional<int> PartNumber;  // from the stored subject; none: read from the article
};

// What a decode did. AttachmentFiles is what the caller stores as the result
// message's AttachmentFiles (one path a line) when Stored is true: the list
// of the last decoding path that ran, replacing what was there.
struct TDecodeOutcome {
    bool Complete = false;      // every article of the set was downloaded
    bool Stored = false;        // at least one path ran
    qint64 ResultMessageId = -1;
    QStringList AttachmentFiles;
    QString Error;              // a decoder's exception text that ended the run
};

// Decodes a set of articles (in part order) into the target folder: the
// bodies are joined and each decoding path whose test holds on the test
// article runs in turn (uuencode, base64 MIME parts, yEnc). No file is ever
// written outside the target folder. Exceptions of the base64 and yEnc paths
// end the run and come back as Error; uudecoding errors are ignored per block.
TDecodeOutcome DecodeArticles(const QList<TDecodeArticle> &set, const QString &targetFolder,
                              const std::function<void(int)> &progress = {},
                              const std::atomic<bool> *cancel = nullptr);

// The three decoding paths over the lines of a joined body text; each returns
// the files it wrote, all inside `target` (a folder path ending in "/").
// Uuencode: every block from a "begin" line to its "end" line, into a unique
// file named after the begin line. MIME: every base64 part, into a unique file
// named after its Content-Disposition or Content-Type. yEnc: the text from the
// first "=ybegin" line on, through the yEnc decoder (which raises EyDecoder).
QStringList DecodeUUBlocks(const QList<QByteArray> &lines, const QString &target,
                           const std::function<void(int)> &progress = {}, const std::atomic<bool> *cancel = nullptr);
QStringList DecodeMimeParts(const QList<QByteArray> &lines, const QString &target,
                            const std::atomic<bool> *cancel = nullptr);
// Every attachment of a MIME structure (any transfer encoding), into a
// unique file named after its decoded file name.
struct TMimePart;
QStringList WriteMimeAttachments(const TMimePart &root, const QString &target, int fallbackCharset,
                                 const std::atomic<bool> *cancel = nullptr);
QStringList DecodeYencText(const QList<QByteArray> &lines, const QString &target,
                           const std::function<void(int)> &progress = {});

// The leaf name of a path as a decoder found it: the text after the last
// slash, backslash or colon, trimmed, without control characters; an empty
// result or "." or ".." gives `unknown`.
QString SafeLeafName(const QString &name, const QString &unknown);

// The worker thread behind "Decode attachments". Start it and let it go: it
// emits Progress from the worker thread (connect with a context object so
// the value arrives on the receiver's thread), then Finished with the
// outcome, and deletes itself after it has ended.
class TDecodeThread : public QThread {
    Q_OBJECT
public:
    TDecodeThread(QList<TDecodeArticle> set, QString targetFolder, QObject *parent = nullptr);

    ~TDecodeThread() override;

    void RequestTerminate() { m_cancel = true; }
    // Asks every decoding that runs to stop and waits until each has ended
    // and its outcome has been handed over (the store is about to go away).
    // Call on the user-interface thread. False when one did not end in time.
    static bool StopAll(int deadlineMs);

Q_SIGNALS:
    void Progress(int percent);
    void Finished(const vantor::TDecodeOutcome &outcome);

protected:
    void run() override;

private:
    QList<TDecodeArticle> m_set;
    QString m_target;
    std::atomic<bool> m_cancel{false};
};

} // namespace vantor

Q_DECLARE_METATYPE(vantor::TDecodeOutcome)
