// Binary article sets, decoding them, and the stored articles themselves.
#include "app/commands.h"

#include "base/lang.h"
#include "content/article.h"
#include "model/content_options.h"
#include "model/news_message.h"
#include "model/newsgroups.h"
#include "nntp/header_store.h"
#include "nntp/retrieve_marked.h"
#include "store/database.h"

#include <QDir>
#include <QFile>
#include <algorithm>
#include <limits>
#include <map>

namespace vantor {

namespace {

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

// One article of a set, copied out of the store for the decoder.
TDecodeArticle decodeArticle(qint64 id, int partNumber)
{
    TDecodeArticle a;
    a.MessageId = id;
    const TArticle article = storedArticle(id);
    if (article.Downloaded())
        a.Raw = article.RawText();
    if (partNumber >= 0)
        a.PartNumber = partNumber;
    return a;
}

// The group and subject of a stored message.
struct MessageRow {
    bool found = false;
    qint64 groupId = -1;
    QString subject;
};

MessageRow messageRow(qint64 id)
{
    Query q(QStringLiteral("newsmessages"), QStringLiteral("select GroupID, Subject from newsmessages where ID = :ID"));
    q.Bind(QStringLiteral(":ID"), id);
    if (!q.Next())
        return {};
    return MessageRow{true, q.AsInteger(0), q.AsString(1)};
}

QString noMessage(qint64 id)
{
    return QStringLiteral("no message with the ID %1").arg(id);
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

// The overview row an imported article stands for, from its own headers.
qint32 importedLineCount(const TArticle &article, const QList<QByteArray> &lines)
{
    bool ok = false;
    qint64 count = article.HeaderValue("Lines").toLongLong(&ok);
    if (!ok || count < 0) {
        count = 0;
        bool inBody = false;
        for (const QByteArray &l : lines) {
            if (inBody)
                ++count;
            else if (l.trimmed().isEmpty())
                inBody = true;
        }
    }
    return qint32(std::min<qint64>(count, std::numeric_limits<qint32>::max()));
}

void recordDecodedFiles(const TDecodeOutcome &outcome)
{
    if (!outcome.Stored)
        return;
    Query q(QStringLiteral("newsmessages"),
            QStringLiteral("update newsmessages set DecodedAttachments = :Paths where ID = :ID"));
    q.Bind(QStringLiteral(":Paths"), outcome.AttachmentFiles.join(u'\n'));
    q.Bind(QStringLiteral(":ID"), outcome.ResultMessageId);
    q.Exec();
}

} // namespace

TResult<QList<TDecodeArticle>> TCommands::BinaryArticleSet(const TNewsgroup &group, TNewsMessage &focused)
{
    using R = TResult<QList<TDecodeArticle>>;
    QList<TDecodeArticle> set;
    if (!group.IsBinaries()) {
        if (focused.Downloaded())
            set << decodeArticle(focused.ID(), focused.PartNumber());
        return {set, {}};
    }
    if (focused.PartTotal() > 0 && focused.ThreadMembers().size() != focused.PartTotal()) {
        return R::Failed(LangString(QStringLiteral("Main"), QStringLiteral("IncompleteBinaryMessage"),
                                    QStringLiteral("Binary attachment is incomplete - cannot decode")));
    }
    TNewsMessage *root = focused.PartNumber() != -1 && focused.Parent() ? focused.Parent() : &focused;
    set << decodeArticle(root->ID(), root->PartNumber());
    if (root->PartNumber() == -1)
        return {set, {}};
    // Tree order below the root, up to the first message that is not one of
    // its direct children.
    const QList<TNewsMessage *> &members = root->ThreadMembers();
    for (qsizetype i = 1; i < members.size(); ++i) {
        if (members[i]->Parent() != root)
            break;
        set << decodeArticle(members[i]->ID(), members[i]->PartNumber());
    }
    return {set, {}};
}

TResult<QList<TDecodeArticle>> TCommands::StoredBinarySet(qint64 id)
{
    using R = TResult<QList<TDecodeArticle>>;
    const MessageRow row = messageRow(id);
    if (!row.found)
        return R::Failed(noMessage(id));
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
    for (const auto &[number, partId] : parts)
        set << decodeArticle(partId, number);
    return {set, {}};
}

TResult<TDecodeOutcome> TCommands::Decode(const QList<TDecodeArticle> &set, const QString &folder,
                                          const std::function<void(int)> &progress)
{
    using R = TResult<TDecodeOutcome>;
    if (!QDir().mkpath(folder))
        return R::Failed(QStringLiteral("cannot create the folder ") + folder);
    TDecodeOutcome outcome = DecodeArticles(set, QDir(folder).absolutePath(), progress);
    if (!outcome.Error.isEmpty())
        return R::Failed(outcome.Error);
    recordDecodedFiles(outcome);
    return {outcome, {}};
}

TDecodeThread *TCommands::StartDecode(const QList<TDecodeArticle> &set, const QString &folder, QObject *context,
                                      std::function<void(int)> progress,
                                      std::function<void(const TDecodeOutcome &)> finished)
{
    QDir().mkpath(folder);
    auto *thread = new TDecodeThread(set, QDir(folder).absolutePath());
    if (progress)
        QObject::connect(thread, &TDecodeThread::Progress, context, std::move(progress));
    QObject::connect(thread, &TDecodeThread::Finished, context,
                     [finished = std::move(finished)](const TDecodeOutcome &outcome) {
                         // On the context's thread: the main connection writes the row.
                         recordDecodedFiles(outcome);
                         if (finished)
                             finished(outcome);
                     });
    thread->start();
    return thread;
}

QStringList TCommands::DecodedFiles(qint64 id)
{
    Query q(QStringLiteral("newsmessages"), QStringLiteral("select DecodedAttachments from newsmessages where ID = :ID"));
    q.Bind(QStringLiteral(":ID"), id);
    if (!q.Next())
        return {};
    return q.AsString(0).split(u'\n', Qt::SkipEmptyParts);
}

TResult<QList<qint64>> TCommands::ImportArticles(TNewsgroup &group, const QStringList &files)
{
    using R = TResult<QList<qint64>>;
    // Every file is read before anything is stored, so a missing file
    // leaves no half import behind.
    QList<QByteArray> contents;
    for (const QString &path : files) {
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly))
            return R::Failed(QStringLiteral("cannot read ") + path);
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
        TOverviewRow row;
        row.subject = subject;
        row.from = from;
        row.date = date;
        row.messageId = messageId;
        row.references = references;
        row.lines = importedLineCount(article, lines);
        qint64 id = -1;
        {
            THeaderStore store(group.ID(), 1);
            store.OnStored = [&id](qint64 stored, const TOverviewRow &) { id = stored; };
            store.Insert(row);
            store.Commit();
        }
        StoreArticle(id, lines);
        ids.append(id);
    }
    return {ids, {}};
}

TResult<QString> TCommands::ShowMessage(qint64 id, ArticleShowMode mode)
{
    using R = TResult<QString>;
    if (!messageRow(id).found)
        return R::Failed(noMessage(id));
    const TArticle article = storedArticle(id);
    if (!article.Downloaded())
        return R::Failed(QStringLiteral("the message %1 has not been downloaded").arg(id));
    return {ShowArticle(article, mode, DisplayStyleFromSettings(), DecodedFiles(id)), {}};
}

} // namespace vantor
