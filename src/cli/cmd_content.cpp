// Stored articles and their attachments: importing raw articles, showing
// them as the preview would, decoding binary sets, and the stand-alone yEnc
// encoder and decoder.
#include "cli/cli.h"
#include "content/article.h"
#include "content/article_view.h"
#include "content/decode_thread.h"
#include "content/yenc_decoder.h"
#include "content/yenc_encoder.h"
#include "model/content_options.h"
#include "model/news_message.h"
#include "model/newsgroups.h"
#include "model/servers.h"
#include "nntp/header_store.h"
#include "nntp/retrieve_marked.h"
#include "store/database.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <limits>
#include <map>

namespace vantor::cli {
namespace {

qint64 messageIdArgument(Args &args)
{
    const QString text = args.take(QStringLiteral("ID"));
    const qint64 id = ToInt(text, QStringLiteral("ID"));
    if (id <= 0)
        throw UsageError(QStringLiteral("ID must be a positive message ID"));
    return id;
}

// The group and subject of a stored message; throws when the row is gone.
struct MessageRow {
    qint64 groupId = -1;
    QString subject;
};

MessageRow requireMessage(qint64 id)
{
    Query q(QStringLiteral("newsmessages"), QStringLiteral("select GroupID, Subject from newsmessages where ID = :ID"));
    q.Bind(QStringLiteral(":ID"), id);
    if (!q.Next())
        throw CommandError(QStringLiteral("no message with the ID %1").arg(id));
    return MessageRow{q.AsInteger(0), q.AsString(1)};
}

// The stored article of a message. The RawMessage column holds the bytes
// exactly (a blob); the model's reader prefers the Body text column for short
// articles, which does not give 8-bit bytes back unchanged, so the blob is
// read first and the model's reader only stands in when it is empty.
TArticle storedArticle(qint64 id)
{
    Query q(QStringLiteral("newsmessages"),
            QStringLiteral("select Downloaded, RawMessage, Subject, \"From\" from newsmessages where ID = :ID"));
    q.Bind(QStringLiteral(":ID"), id);
    if (q.Next() && q.AsInteger(0) != 0) {
        QByteArray raw = q.AsBytes(1);
        if (!raw.isEmpty()) {
            TArticle article(std::move(raw), DisplayOptionsFromSettings());
            article.SetHeaderFieldBytes(q.AsBytes(2), q.AsBytes(3));
            return article;
        }
    }
    return TNewsMessage::StoredArticle(id);
}

// The lines of an article file as a server would hand them over: CR LF or
// LF line ends, the last line without an end kept.
QList<QByteArray> articleLines(const QByteArray &bytes)
{
    QList<QByteArray> lines = bytes.split('\n');
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    for (QByteArray &l : lines) {
        if (l.endsWith('\r'))
            l.chop(1);
    }
    return lines;
}

// --- article import --------------------------------------------------------

int articleImport(Context &ctx, Args &args)
{
    const QString host = args.take(QStringLiteral("HOST"));
    const QString groupName = args.take(QStringLiteral("GROUP"));
    const QStringList files = args.rest();
    args.finish();
    if (files.isEmpty())
        throw UsageError(QStringLiteral("missing FILE"));
    EnsureStore();
    TServers servers;
    TServer *server = servers.Find(host);
    if (!server)
        throw CommandError(QStringLiteral("no account for the server ") + host);
    TNewsgroup *group = groupName.isEmpty() ? nullptr : server->Newsgroups()->Find(groupName);
    if (!group)
        throw CommandError(QStringLiteral("not subscribed to %1 on %2").arg(groupName, server->NNTP()));

    // Every file is read before anything is stored, so a missing file
    // leaves no half import behind.
    QList<QByteArray> contents;
    for (const QString &path : files) {
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly))
            throw CommandError(QStringLiteral("cannot read ") + path);
        contents.append(f.readAll());
    }

    const TDisplayOptions options = DisplayOptionsFromSettings();
    QList<qint64> ids;
    for (const QByteArray &bytes : std::as_const(contents)) {
        const QList<QByteArray> lines = articleLines(bytes);
        const TArticle article(bytes, options);
        const QByteArray subject = article.HeaderValue("Subject").toUtf8();
        const QByteArray from = article.HeaderValue("From").toUtf8();
        const QByteArray date = article.HeaderValue("Date").toUtf8();
        const QByteArray messageId = article.HeaderValue("Message-ID").toUtf8();
        const QByteArray references = article.HeaderValue("References").toUtf8();
        bool ok = false;
        qint64 lineCount = article.HeaderValue("Lines").toLongLong(&ok);
        if (!ok || lineCount < 0) {
            lineCount = 0;
            bool inBody = false;
            for (const QByteArray &l : lines) {
                if (inBody)
                    ++lineCount;
                else if (l.trimmed().isEmpty())
                    inBody = true;
            }
        }
        TOverviewRow row;
        row.subject = subject;
        row.from = from;
        row.date = date;
        row.messageId = messageId;
        row.references = references;
        row.lines = qint32(std::min<qint64>(lineCount, std::numeric_limits<qint32>::max()));
        qint64 id = -1;
        {
            THeaderStore store(group->ID(), 1);
            store.OnStored = [&id](qint64 stored, const TOverviewRow &) { id = stored; };
            store.Insert(row);
            store.Commit();
        }
        StoreArticle(id, lines);
        ids.append(id);
    }
    for (qint64 id : std::as_const(ids))
        ctx.out << id << '\n';
    return kOk;
}

// --- show ------------------------------------------------------------------

QStringList storedAttachmentFiles(qint64 id)
{
    Query q(QStringLiteral("newsmessages"), QStringLiteral("select DecodedAttachments from newsmessages where ID = :ID"));
    q.Bind(QStringLiteral(":ID"), id);
    if (!q.Next())
        return {};
    return q.AsString(0).split(u'\n', Qt::SkipEmptyParts);
}

int show(Context &ctx, Args &args)
{
    const std::pair<const char *, ArticleShowMode> modes[] = {
        {"text", ArticleShowMode::Text},       {"html", ArticleShowMode::Html}, {"headers", ArticleShowMode::Headers},
        {"raw", ArticleShowMode::Raw},         {"sections", ArticleShowMode::Sections},
    };
    std::optional<ArticleShowMode> mode;
    for (const auto &[name, m] : modes) {
        if (args.flag(QString::fromLatin1(name))) {
            if (mode)
                throw UsageError(QStringLiteral("give one of --text, --html, --headers, --raw, --sections"));
            mode = m;
        }
    }
    const qint64 id = messageIdArgument(args);
    args.finish();
    EnsureStore();
    requireMessage(id);
    const TArticle article = storedArticle(id);
    if (!article.Downloaded())
        throw CommandError(QStringLiteral("the message %1 has not been downloaded").arg(id));
    QString text = ShowArticle(article, mode.value_or(ArticleShowMode::Text), DisplayStyleFromSettings(),
                               storedAttachmentFiles(id));
    ctx.out << text;
    if (!text.isEmpty() && !text.endsWith(u'\n'))
        ctx.out << '\n';
    return kOk;
}

// --- decode ----------------------------------------------------------------

// The message and the other parts of its binary set: the messages of its
// group whose subject has the same text before the part counter and the same
// part total, in part order (one message per part number, the asked one
// first among equals). A message without a counter, or a set of one, is
// decoded on its own.
QList<TDecodeArticle> binarySet(qint64 id, const MessageRow &row)
{
    const TPartCounter counter = ParsePartCounter(QStringView(row.subject));
    std::map<int, qint64> parts;
    if (counter.Number >= 0 && counter.Total > 1) {
        const QString stem = row.subject.left(counter.Start);
        parts[counter.Number] = id;
        Query q(QStringLiteral("newsmessages"),
                QStringLiteral("select ID, Subject from newsmessages where GroupID = :GroupID order by ID"));
        q.Bind(QStringLiteral(":GroupID"), row.groupId);
        while (q.Next()) {
            const QString subject = q.AsString(1);
            const TPartCounter c = ParsePartCounter(QStringView(subject));
            if (c.Number < 1 || c.Total != counter.Total || subject.left(c.Start) != stem)
                continue;
            parts.try_emplace(c.Number, q.AsInteger(0));
        }
        // Part 0 is the description of a set, not a piece of the file.
        if (counter.Number != 0)
            parts.erase(0);
    } else {
        parts[counter.Number] = id;
    }
    QList<TDecodeArticle> set;
    for (const auto &[number, partId] : parts) {
        TDecodeArticle a;
        a.MessageId = partId;
        const TArticle article = storedArticle(partId);
        if (article.Downloaded())
            a.Raw = article.RawText();
        if (number >= 0)
            a.PartNumber = number;
        set.append(std::move(a));
    }
    return set;
}

int decode(Context &ctx, Args &args)
{
    const auto to = args.option(QStringLiteral("to"));
    const qint64 id = messageIdArgument(args);
    args.finish();
    if (!to || to->isEmpty())
        throw UsageError(QStringLiteral("missing --to DIR"));
    EnsureStore();
    const MessageRow row = requireMessage(id);
    const QList<TDecodeArticle> set = binarySet(id, row);
    if (!QDir().mkpath(*to))
        throw CommandError(QStringLiteral("cannot create the folder ") + *to);
    const TDecodeOutcome outcome = DecodeArticles(set, QDir(*to).absolutePath());
    if (!outcome.Error.isEmpty())
        throw CommandError(outcome.Error);
    if (!outcome.Complete)
        throw CommandError(QStringLiteral("not every part of the message %1 has been downloaded").arg(id));
    if (outcome.Stored) {
        Query q(QStringLiteral("newsmessages"),
                QStringLiteral("update newsmessages set DecodedAttachments = :Paths where ID = :ID"));
        q.Bind(QStringLiteral(":Paths"), outcome.AttachmentFiles.join(u'\n'));
        q.Bind(QStringLiteral(":ID"), outcome.ResultMessageId);
        q.Exec();
    }
    for (const QString &path : outcome.AttachmentFiles)
        ctx.out << path << '\n';
    return kOk;
}

// --- yEnc ------------------------------------------------------------------

int yencEncode(Context &ctx, Args &args)
{
    const auto out = args.option(QStringLiteral("out"));
    const auto line = args.option(QStringLiteral("line"));
    const auto partSize = args.option(QStringLiteral("part-size"));
    const QString input = args.take(QStringLiteral("FILE"));
    args.finish();
    if (!out || out->isEmpty())
        throw UsageError(QStringLiteral("missing --out NAME"));
    TyEncoder encoder;
    encoder.InputFilename = input;
    encoder.OutputFilename = *out;
    if (line) {
        const qint64 n = ToInt(*line, QStringLiteral("--line"));
        if (n < 1 || n > 1000)
            throw UsageError(QStringLiteral("--line must be between 1 and 1000"));
        encoder.LineLength = int(n);
    }
    if (partSize) {
        const qint64 n = ToInt(*partSize, QStringLiteral("--part-size"));
        if (n < 1)
            throw UsageError(QStringLiteral("--part-size must be positive"));
        encoder.MultiPart = true;
        encoder.PartSize = n;
    }
    EnsureStore();
    QStringList written;
    encoder.OnDonePartEncode = [&written](const QString &name, qint64) { written.append(name); };
    try {
        encoder.SetActive(true);
    } catch (const EyEncoder &e) {
        throw CommandError(e.text());
    }
    if (!encoder.MultiPart)
        written = {encoder.OutputFilename};
    for (const QString &name : std::as_const(written))
        ctx.out << name << '\n';
    return kOk;
}

int yencDecode(Context &ctx, Args &args)
{
    const auto out = args.option(QStringLiteral("out"));
    const QStringList files = args.rest();
    args.finish();
    if (!out || out->isEmpty())
        throw UsageError(QStringLiteral("missing --out DIR"));
    if (files.isEmpty())
        throw UsageError(QStringLiteral("missing FILE"));
    EnsureStore();
    if (!QDir().mkpath(*out))
        throw CommandError(QStringLiteral("cannot create the folder ") + *out);
    TyDecoder decoder;
    decoder.InputFileList = files;
    decoder.SetOutputPath(*out);
    decoder.OnDoneDecode = [&ctx](const QString &name, bool complete, bool corrupt, qint64 size) {
        ctx.out << name << '\t' << (complete ? 1 : 0) << '\t' << (corrupt ? 1 : 0) << '\t' << size << '\n';
    };
    decoder.OnNotice = [&ctx](const QString &text) { ctx.err << text << '\n'; };
    try {
        decoder.SetActive(true);
    } catch (const EyDecoder &e) {
        throw CommandError(e.text());
    }
    return kOk;
}

const bool registered = [] {
    RegisterCommand({QStringLiteral("article"), QStringLiteral("import")}, QStringLiteral("HOST GROUP FILE..."),
                    articleImport);
    RegisterCommand({QStringLiteral("show")}, QStringLiteral("ID [--text|--html|--headers|--raw|--sections]"), show);
    RegisterCommand({QStringLiteral("decode")}, QStringLiteral("ID --to DIR"), decode);
    RegisterCommand({QStringLiteral("yenc"), QStringLiteral("encode")},
                    QStringLiteral("FILE --out NAME [--line N] [--part-size BYTES]"), yencEncode);
    RegisterCommand({QStringLiteral("yenc"), QStringLiteral("decode")}, QStringLiteral("--out DIR FILE..."),
                    yencDecode);
    return true;
}();

} // namespace
} // namespace vantor::cli
