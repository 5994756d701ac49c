/*
 * Decodes the attachments of a set of articles into files in a target folder. DecodeArticles
 * parses each raw article and joins their bodies into one list of lines. It then tests one article
 * for uuencoded, base64 and yEnc content and runs the matching decoders over those lines. Each
 * decoder turns names into leaf names with SafeLeafName and reports the files it wrote.
 * TDecodeThread runs DecodeArticles off the user-interface thread, emits its progress and outcome,
 * and deletes itself when done. A static set of the running threads lets StopAll cancel them all
 * and wait for them to finish.
 */
#include "content/decode_thread.h"

#include "base/log.h"
#include "base/utils.h"
#include "content/article.h"
#include "content/article_lines.h"
#include "content/charset.h"
#include "content/mime_parts.h"
#include "content/uuencode.h"
#include "content/yenc_decoder.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QTemporaryDir>
#include <stdexcept>

namespace vantor {

namespace {

// The leaf names used when an attachment has no usable name.
const QString kUnknownUue = QStringLiteral("unknown.uue");
const QString kUnknownMime = QStringLiteral("unknown.mime");

using Lines = QList<QByteArray>;

Lines SplitToLines(const QByteArray &text)
{
    Lines lines;
    for (const QByteArrayView line : SplitLines(QByteArrayView(text)))
        lines.append(line.toByteArray());
    return lines;
}

// The lines from index from up to, but not including, to, each followed by CRLF.
QByteArray JoinCrLf(const Lines &lines, qsizetype from, qsizetype to)
{
    QByteArray out;
    for (qsizetype i = from; i < to; ++i)
        out += lines.at(i) + "\r\n";
    return out;
}

QString FolderWithSlash(const QString &folder)
{
    return folder.endsWith(u'/') ? folder : folder + u'/';
}

// A null flag means the work cannot be cancelled.
bool Cancelled(const std::atomic<bool> *cancel)
{
    return cancel && cancel->load();
}

// ---- uuencode ---------------------------------------------------------------

} // namespace

QStringList DecodeUUBlocks(const QList<QByteArray> &joined, const QString &target, const std::function<void(int)> &progress,
                   const std::atomic<bool> *cancel)
{
    // Blank lines are dropped first, so a block is the run of non-blank lines from its begin line
    // onwards.
    Lines lines;
    for (const QByteArray &line : joined)
        if (!IsBlankLine(QByteArrayView(line)))
            lines.append(line);

    // True only when the first word, up to the first blank, is exactly "begin", so a line starting
    // "beginning" opens nothing.
    auto opensBlock = [](const QByteArray &line) {
        const qsizetype blank = line.indexOf(' ');
        return (blank < 0 ? line : line.left(blank)) == "begin";
    };
    QStringList written;
    QHash<QString, int> nextFree; // per file name, for UniqueFileName
    for (qsizetype i = 0; i < lines.size() && !Cancelled(cancel); ++i) {
        const QByteArray &first = lines.at(i);
        const qsizetype blank = first.indexOf(' ');
        if (!opensBlock(first))
            continue;
        // A block without its "end" line stops at the next "begin": no data
        // line starts with that word, and looking on to the end of the text
        // for every such block costs the square of their number.
        qsizetype last = i + 1;
        while (last < lines.size() && !lines.at(last).startsWith("end") && !opensBlock(lines.at(last)))
            ++last;
        // The search stopped at the next begin line, so step back to keep that line out of this
        // block. For a block at i over begin, A, B, begin, last goes from i+3 to i+2.
        if (last < lines.size() && opensBlock(lines.at(last)))
            --last;
        // When no end line is found, last equals the line count, and the min keeps the range
        // inside the list.
        const QByteArray block = JoinCrLf(lines, i, std::min(last + 1, lines.size()));

        // "begin <mode> <name>": the name is what follows the second blank.
        QString name;
        if (first.startsWith("begin")) {
            // With "begin 644 a b.bin" the name is "a b.bin", since everything after the second
            // blank is taken. Without a second blank the name stays empty, and the file becomes
            // unknown.uue.
            const qsizetype second = blank >= 0 ? first.indexOf(' ', blank + 1) : -1;
            if (second >= 0)
                name = DecodeUnlabelled(first.mid(second + 1).trimmed());
        }
        const QString leaf = target + SafeLeafName(name, kUnknownUue);
        const QString output = UniqueFileName(leaf, &nextFree[leaf]);
        QFile out(output);
        // A file that cannot be created skips its block silently, whereas the MIME paths throw.
        if (!out.open(QIODevice::WriteOnly))
            continue;
        QBuffer in;
        in.setData(block);
        in.open(QIODevice::ReadOnly);
        try {
            UUDecode(in, out, progress ? progress : std::function<void(int)>());
        } catch (const EUUCode &) {
            // A damaged block still leaves what could be decoded.
        }
        out.close();
        // A file is listed even when decoding stopped partway through it.
        written.append(output);
    }
    return written;
}

namespace {

// ---- base64 MIME parts ------------------------------------------------------

bool OpensPart(const QByteArray &line)
{
    // Neither the signature separator "-- " nor a bare "--" is a delimiter. Once every dash is
    // removed something must remain, so "--abc" opens a part and "-----" does not.
    if (!line.startsWith("--") || line.size() <= 2 || line.startsWith("-- "))
        return false;
    QByteArray rest = line.trimmed();
    rest.replace('-', QByteArray());
    return !rest.isEmpty();
}

} // namespace

QStringList DecodeMimeParts(const QList<QByteArray> &lines, const QString &target, const std::atomic<bool> *cancel)
{
    QStringList written;
    QHash<QString, int> nextFree; // per file name, for UniqueFileName
    qsizetype i = 0;
    while (i < lines.size() && !Cancelled(cancel)) {
        if (!OpensPart(lines.at(i))) {
            ++i;
            continue;
        }
        const QByteArray delimiter = lines.at(i);
        // The part header: from the line after the delimiter to the first
        // empty line, folded fields joined.
        QByteArray block;
        qsizetype h = i + 1;
        for (; h < lines.size() && !IsBlankLine(QByteArrayView(lines.at(h))); ++h)
            block += lines.at(h) + "\r\n";
        const TMimePart header = MimePartHeader(block, CharsetUTF8);
        const qsizetype contentStart = h + 1; // past the empty line
        // For a part that is not base64, the scan resumes at its content, so the delimiter lines
        // inside or after it are still found.
        if (header.Encoding != "base64") {
            i = contentStart;
            continue;
        }
        qsizetype end = contentStart;
        // A closing delimiter starts with the opening one, so either line ends the part.
        while (end < lines.size() && !lines.at(end).startsWith(delimiter))
            ++end;
        QByteArray base64;
        for (qsizetype k = contentStart; k < end && k < lines.size(); ++k)
            base64 += lines.at(k);

        const QString leaf = target + SafeLeafName(header.FileName, kUnknownMime);
        const QString output = UniqueFileName(leaf, &nextFree[leaf]);
        QFile out(output);
        if (!out.open(QIODevice::WriteOnly))
            throw std::runtime_error(QStringLiteral("Could not create output file: %1").arg(output).toStdString());
        // Characters outside the base64 alphabet are skipped.
        out.write(QByteArray::fromBase64(base64));
        out.close();
        written.append(output);

        // Go on at the line that ended the part; a closing delimiter is passed.
        i = end;
        // Only a closing delimiter is passed. An ordinary delimiter is left for the next pass to
        // open the following part.
        if (i < lines.size() && lines.at(i).startsWith(delimiter + "--"))
            ++i;
    }
    return written;
}

QStringList WriteMimeAttachments(const TMimePart &root, const QString &target, int fallbackCharset,
                                 const std::atomic<bool> *cancel)
{
    QStringList written;
    QHash<QString, int> nextFree; // per file name, for UniqueFileName
    for (const TMimePart *part : AttachmentParts(root)) {
        if (Cancelled(cancel))
            break;
        const QString leaf = target + SafeLeafName(AttachmentName(*part, fallbackCharset), kUnknownMime);
        const QString output = UniqueFileName(leaf, &nextFree[leaf]);
        QFile out(output);
        // Failing to create or write a file throws, which abandons the remaining parts.
        if (!out.open(QIODevice::WriteOnly) || out.write(part->Decoded()) < 0)
            throw std::runtime_error(QStringLiteral("Could not create output file: %1").arg(output).toStdString());
        out.close();
        written.append(output);
    }
    return written;
}

// ---- yEnc -------------------------------------------------------------------

QStringList DecodeYencText(const QList<QByteArray> &lines, const QString &target,
                           const std::function<void(int)> &progress)
{
    qsizetype first = 0;
    // The lines before the first =ybegin are left out of the decoder's input.
    while (first < lines.size() && !lines.at(first).startsWith("=ybegin"))
        ++first;
    // The names the decoder will write: those of the ybegin lines, cleaned
    // the way the decoder cleans them.
    QStringList names;
    QSet<QString> seen;
    for (qsizetype i = first; i < lines.size(); ++i) {
        if (!lines.at(i).startsWith("=ybegin") || !lines.at(i).contains("name="))
            continue;
        // mid(1) drops the leading "=" before the keyword line is parsed.
        const TyKeyword kw = ParseYencKeyword(lines.at(i).mid(1));
        const QString path = target + QString::fromUtf8(kw.name);
        // The ybegin lines of a multi-part file all repeat the same name, and seen collapses them
        // to one entry.
        if (!kw.name.isEmpty() && !seen.contains(path)) {
            seen.insert(path);
            names.append(path);
        }
    }
    // QTemporaryDir removes the directory and the input file when work goes out of scope on
    // return.
    QTemporaryDir work;
    if (!work.isValid())
        throw EyDecoder(QStringLiteral("Could not create output file: %1").arg(work.path()));
    const QString input = work.path() + QStringLiteral("/ytemp.0");
    {
        QFile file(input);
        if (!file.open(QIODevice::WriteOnly) || file.write(JoinCrLf(lines, first, lines.size())) < 0)
            throw EyDecoder(QStringLiteral("Could not create output file: %1").arg(input));
    }
    TyDecoder decoder;
    decoder.InputFileList = {input};
    decoder.SetOutputPath(target);
    if (progress)
        decoder.OnProgress = [&progress](int percent, bool &) { progress(percent); };
    decoder.SetActive(true);
    QStringList written;
    // Of the predicted names, only those that exist after decoding are reported.
    for (const QString &path : std::as_const(names))
        if (QFileInfo::exists(path))
            written.append(path);
    return written;
}

QString SafeLeafName(const QString &name, const QString &unknown)
{
    qsizetype cut = -1;
    // The cut is at whichever of the three separators comes last. "C:\dir\a.zip" gives "a.zip",
    // while "../.." gives "..", which becomes the unknown name.
    for (const QChar separator : {u'/', u'\\', u':'})
        cut = std::max(cut, name.lastIndexOf(separator));
    QString leaf = name.mid(cut + 1).trimmed();
    // Drops C0 control characters and DEL.
    leaf.removeIf([](QChar c) { return c.unicode() < 32 || c.unicode() == 127; });
    if (leaf.isEmpty() || leaf == u"." || leaf == u"..")
        return unknown;
    return leaf;
}

TDecodeOutcome DecodeArticles(const QList<TDecodeArticle> &set, const QString &targetFolder,
                              const std::function<void(int)> &progress, const std::atomic<bool> *cancel)
{
    TDecodeOutcome outcome;
    // An empty set gives Complete false and no files.
    if (set.isEmpty())
        return outcome;
    const TDisplayOptions options; // the three tests do not depend on the display settings
    QList<TArticle> articles;
    QByteArray joined;
    for (const TDecodeArticle &a : set) {
        // A single missing article stops everything before any file is written, and Complete stays
        // false.
        if (!a.Raw)
            return outcome; // an incomplete set decodes nothing
        articles.append(TArticle(*a.Raw, options));
        joined += articles.last().BodyBytes();
    }
    outcome.Complete = true;
    WriteLog(QStringLiteral("Passed IsComplete"));
    if (IsDebugMode()) // the text of a big binary is not built for nothing
        WriteLog(QString::fromLatin1(joined));
    outcome.ResultMessageId = set.first().MessageId;

    // A part number given in the set takes precedence over the one parsed from the article.
    auto partNumberOf = [&](qsizetype i) {
        return set.at(i).PartNumber ? *set.at(i).PartNumber : articles.at(i).PartCounter().Number;
    };
    const int firstPart = partNumberOf(0);
    // The encodings are tested on the first article when it is part 1, has number -1, or is alone;
    // otherwise on the second. For example, a set starting at part 3 is tested on its second
    // article.
    const qsizetype testIndex = (firstPart == 1 || firstPart == -1 || set.size() < 2) ? 0 : 1;
    const TArticle &test = articles.at(testIndex);

    const QString target = FolderWithSlash(targetFolder);
    // The lines are split once and shared by every decoder below.
    const Lines lines = SplitToLines(joined);
    try {
        // The three tests run in this order and do not exclude each other. When more than one
        // holds, AttachmentFiles keeps the last decoder's list, and files from the earlier
        // decoders stay on disk.
        if (test.HasUUEncodedParts() && !Cancelled(cancel)) {
            outcome.AttachmentFiles = DecodeUUBlocks(lines, target, progress, cancel);
            outcome.Stored = true;
        }
        if (test.HasBase64Parts() && !Cancelled(cancel)) {
            // One article with a MIME structure is decoded by it; a set of
            // several (or a body without the header) by its delimiter lines.
            TMimePart root;
            // The MIME tree is used only for a single article whose structure parses. Otherwise
            // the joined lines are scanned for delimiter lines.
            outcome.AttachmentFiles = set.size() == 1 && test.MimeStructure(&root)
                                          ? WriteMimeAttachments(root, target, test.CharsetId(), cancel)
                                          : DecodeMimeParts(lines, target, cancel);
            outcome.Stored = true;
        }
        if (test.HasYEncodedParts() && !Cancelled(cancel)) {
            outcome.AttachmentFiles = DecodeYencText(lines, target, progress);
            outcome.Stored = true;
        }
    } catch (const EyDecoder &e) {
        // Stored stays as any decoder that finished before the exception left it.
        outcome.Error = e.text();
    } catch (const std::exception &e) {
        outcome.Error = QString::fromUtf8(e.what());
    }
    return outcome;
}

namespace {

// The decodings alive, so a restore can stop them. Only the user-interface
// thread makes and frees the thread objects.
QSet<TDecodeThread *> &liveDecodings()
{
    static QSet<TDecodeThread *> live;
    return live;
}

} // namespace

TDecodeThread::TDecodeThread(QList<TDecodeArticle> set, QString targetFolder, QObject *parent)
    : QThread(parent), m_set(std::move(set)), m_target(std::move(targetFolder))
{
    // Registration lets Finished carry a TDecodeOutcome to another thread through a queued
    // connection.
    qRegisterMetaType<TDecodeOutcome>();
    // The object deletes itself once run has ended, and its destructor then takes it out of the
    // live set.
    connect(this, &QThread::finished, this, &QObject::deleteLater);
    liveDecodings().insert(this);
}

TDecodeThread::~TDecodeThread()
{
    liveDecodings().remove(this);
}

bool TDecodeThread::StopAll(int deadlineMs)
{
    for (TDecodeThread *thread : std::as_const(liveDecodings()))
        thread->RequestTerminate();
    // Per QDeadlineTimer, a negative deadlineMs means no limit.
    const QDeadlineTimer deadline(deadlineMs);
    // Each ends, hands its outcome over (queued) and is deleted later: all
    // of that needs this thread's events.
    while (!liveDecodings().isEmpty()) {
        // Returns false while threads are still alive once the deadline passes. It returns true
        // only after every thread object has been deleted.
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents, 10);
        // Deferred deletions are delivered explicitly, because the set only empties when each
        // thread's destructor runs.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QThread::msleep(5);
    }
    return true;
}

void TDecodeThread::run()
{
    TDecodeOutcome outcome;
    try {
        // The decoders check m_cancel between blocks and parts. Progress is emitted from the
        // worker thread.
        outcome = DecodeArticles(
            m_set, m_target, [this](int percent) { Q_EMIT Progress(percent); }, &m_cancel);
    } catch (const std::exception &e) {
        outcome.Error = QString::fromUtf8(e.what());
        LogException(QStringLiteral("Decoding: "), e);
    } catch (...) {
        outcome.Error = QStringLiteral("Decoding failed");
    }
    // Finished is emitted on every path, with Error set whenever an exception escaped.
    Q_EMIT Finished(outcome);
}

} // namespace vantor
