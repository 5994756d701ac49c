// Identities, message files, the Outbox, posting and cancelling.
#include "app/commands.h"

#include "app/edit_message_logic.h"
#include "app/session.h"
#include "base/log.h"
#include "model/folders.h"
#include "model/identities.h"
#include "model/internet_date.h"
#include "model/newsgroups.h"
#include "model/servers.h"
#include "nntp/cancel_message.h"
#include "nntp/online_worker.h"
#include "nntp/post_article.h"
#include "nntp/send_queued.h"
#include "store/database.h"
#include "store/settings.h"

#include <QFile>
#include <QFileInfo>

namespace vantor {

namespace {

// Both folders are looked up by these names, so a folder renamed away from them is not found.
const QString kOutbox = QStringLiteral("Outbox");
const QString kSentItems = QStringLiteral("Sent Items");

// Only the fields present in the changes are applied. Signature text switches ReadFromFile off and
// a signature file switches it on; when both are given, the file is applied last and wins.
void applyIdentity(TIdentities &identities, TIdentity *identity, const TIdentityChanges &c)
{
    if (c.name)
        identity->SetName(*c.name);
    if (c.displayName)
        identity->SetDisplayName(*c.displayName);
    if (c.email)
        identity->SetEMail(*c.email);
    if (c.signature) {
        identity->SetText(*c.signature);
        identity->SetReadFromFile(false);
    }
    if (c.signatureFile) {
        // The path is made absolute against the current directory, so a relative argument keeps
        // working later from any directory.
        identity->SetFilename(QFileInfo(*c.signatureFile).absoluteFilePath());
        identity->SetReadFromFile(true);
    }
    if (c.makeDefault) {
        // One default: the composer takes the last flagged one, which would
        // otherwise depend on name order.
        for (int i = 0; i < identities.Count(); ++i)
            identities.Items(i)->SetDefaultID(identities.Items(i) == identity);
    }
}

// A new Outbox message of the account, filled as the editor fills one.
TLocalMessage *createOutboxMessage(TFolder &outbox, const TServer &server, const TMessageFile &file)
{
    TLocalMessage *message = outbox.NewMessage();
    message->SetSubject(file.subject);
    message->SetNewsgroups(file.newsgroups);
    message->SetFollowUpTo(file.followUpTo);
    message->SetCC(file.cc);
    message->SetDate(NowAsDateTime());
    message->SetServer(server.NNTP());
    message->SetIdentity(server.Identity());
    // The custom headers from the settings come first and the file's own extra headers follow,
    // joined with CRLF into one block.
    QStringList headers = Settings().CustomHeaders().Items();
    headers += file.extraHeaders;
    message->SetHeaders(headers.join(QStringLiteral("\r\n")));
    message->SetBody(file.body);
    message->SetAttachments(file.attachments);
    message->SetReferences(file.references);
    return message;
}

} // namespace

TIdentity *TCommands::AddIdentity(const QString &name, const TIdentityChanges &changes)
{
    TIdentities &identities = need(m_refs.identities, "identities");
    // The changes are applied after Add, so makeDefault also clears the flag on every other
    // identity.
    TIdentity *identity = identities.Add(name);
    applyIdentity(identities, identity, changes);
    return identity;
}

// Returns an empty string on success, or the error text when no identity has this ID.
QString TCommands::ChangeIdentity(qint64 id, const TIdentityChanges &changes)
{
    TIdentities &identities = need(m_refs.identities, "identities");
    TIdentity *identity = identities.FindByID(id);
    if (!identity)
        return QStringLiteral("no identity with the ID ") + QString::number(id);
    applyIdentity(identities, identity, changes);
    return {};
}

// Headers run up to the first empty line and the body follows it. For example, "Subject:
// Hi\r\n\r\nbody\r\n" splits into "Subject: Hi", "", "body", which gives the subject "Hi" and the
// body ["body"].
TResult<TMessageFile> TCommands::ReadMessageFile(const QString &path)
{
    using R = TResult<TMessageFile>;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return R::Failed(QStringLiteral("cannot read the message file %1: %2").arg(path, file.errorString()));
    QStringList lines = QString::fromUtf8(file.readAll()).split(u'\n');
    for (QString &line : lines) {
        // LF and CRLF files are read alike. Only the single empty entry left by a final newline is
        // dropped.
        if (line.endsWith(u'\r'))
            line.chop(1);
    }
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();

    TMessageFile message;
    QStringList headers;
    qsizetype i = 0;
    for (; i < lines.size() && !lines.at(i).isEmpty(); ++i) {
        const QString &line = lines.at(i);
        // A line that starts with blank space is joined to the previous header with one space. If
        // such a line comes before any header, it falls through to the check below.
        if ((line.startsWith(u' ') || line.startsWith(u'\t')) && !headers.isEmpty()) {
            headers.last() += u' ' + line.trimmed(); // a folded header line
            continue;
        }
        const qsizetype colon = line.indexOf(u':');
        // Rejects a missing colon, a leading colon, or a space in the name, and reports the line
        // number counted from 1.
        if (colon <= 0 || line.left(colon).contains(u' '))
            return R::Failed(QStringLiteral("%1 line %2 is not a header line: %3").arg(path).arg(i + 1).arg(line));
        headers << line;
    }
    // i + 1 steps over the empty separator line. A file made only of headers has an empty body.
    if (i < lines.size())
        message.body = lines.mid(i + 1);

    // Known headers fill the message's fields; any other is sent as it stands.
    for (const QString &header : std::as_const(headers)) {
        const qsizetype colon = header.indexOf(u':');
        const QString name = header.left(colon).toLower();
        const QString value = header.mid(colon + 1).trimmed();
        // Names are compared in lower case. For a repeated known header the last one wins, while
        // X-Attach adds one attachment for each line.
        if (name == QStringLiteral("newsgroups"))
            message.newsgroups = value;
        else if (name == QStringLiteral("subject"))
            message.subject = value;
        else if (name == QStringLiteral("cc"))
            message.cc = value;
        else if (name == QStringLiteral("followup-to"))
            message.followUpTo = value;
        else if (name == QStringLiteral("references"))
            message.references = value;
        else if (name == QStringLiteral("x-attach"))
            message.attachments << QFileInfo(value).absoluteFilePath();
        else
            message.extraHeaders << header;
    }
    return {message, {}};
}

TResult<TFolder *> TCommands::Outbox() const
{
    TFolder *folder = need(m_refs.folders, "folders").FolderByName(kOutbox);
    // Outbox fails with an error text when the folder is missing, instead of returning null.
    if (!folder)
        return TResult<TFolder *>::Failed(QStringLiteral("the folder %1 is missing").arg(kOutbox));
    return {folder, {}};
}

TResult<qint64> TCommands::AddToOutbox(const TServer &server, const TMessageFile &file)
{
    const TResult<TFolder *> outbox = Outbox();
    if (!outbox.ok())
        return TResult<qint64>::Failed(outbox.error);
    return {createOutboxMessage(*outbox.value, server, file)->ID(), {}};
}

// The message is created in the Outbox before sending. If SendMessageNow throws, the error it had
// already set is preferred over the exception's text. A failed send without any text takes the
// editor's SendErrorMessage text.
TResult<qint64> TCommands::PostNow(const TServer &server, const TMessageFile &file)
{
    using R = TResult<qint64>;
    const TResult<TFolder *> outbox = Outbox();
    if (!outbox.ok())
        return R::Failed(outbox.error);
    TLocalMessage *message = createOutboxMessage(*outbox.value, server, file);
    QString error;
    // Stays -1 if SendMessageNow never sets it.
    qint64 sentId = -1;
    bool posted = false;
    try {
        posted = SendMessageNow(TPostingAccount::From(server), message, *outbox.value,
                                m_refs.folders->FolderByName(kSentItems),
                                error, &sentId);
    } catch (const std::exception &e) {
        return R::Failed(error.isEmpty() ? QString::fromUtf8(e.what()) : error);
    }
    if (!posted && error.isEmpty()) {
        error = EditMessageText(QStringLiteral("SendErrorMessage"));
    }
    // Posted with an error: the e-mail copy failed.
    if (!error.isEmpty())
        return R::Failed(error);
    return {sentId, {}};
}

// Blocks with events running until the completion callback sets done. If Start returns null,
// nothing is waited for and posted and left keep their defaults.
TOutboxRun TCommands::SendOutbox()
{
    TFolders &folders = need(m_refs.folders, "folders");
    TOutboxRun result;
    bool done = false;
    // The session's runs when there is one, so that its finish-up stops this
    // run too. The completion step hands the run's error text to the error log.
    TSendQueuedRuns ownRuns;
    // ownRuns lives only as long as this call. The wait below keeps it alive until the completion
    // has run.
    TSendQueuedRuns &runs = m_refs.session ? m_refs.session->SendQueued() : ownRuns;
    const TSendQueued *run = runs.Start(folders, [&](const TSendQueued &r) {
        result.posted = r.PostedCount();
        result.left = r.LeftCount();
        done = true;
    });
    if (run)
        WaitWithEvents([&done] { return done; });
    // errors comes from PendingErrorCount, not from result.posted or result.left.
    result.errors = PendingErrorCount() > 0;
    return result;
}

// Reads the stored MessageID and group of the row, then posts a cancel through that group's
// account. Returns an empty string on success, or the error text.
QString TCommands::Cancel(qint64 id, const QString &reason)
{
    QString messageId;
    qint64 groupId = -1;
    {
        Query q(QStringLiteral("newsmessages"),
                QStringLiteral("select MessageID, GroupID from newsmessages where ID = :ID"));
        q.Bind(QStringLiteral(":ID"), id);
        if (!q.Next())
            return QStringLiteral("no stored message with the ID ") + QString::number(id);
        messageId = q.AsString(0);
        groupId = q.AsInteger(1);
    }
    TServers &servers = need(m_refs.servers, "servers");
    const TNewsgroup *group = servers.FindGroupByID(groupId);
    // A group that is gone gives no server, so both cases end in the same error.
    const TServer *server = group ? servers.FindByID(group->ServerID()) : nullptr;
    if (!server)
        return QStringLiteral("the message's group or account is gone: ") + QString::number(id);
    QString error;
    bool posted = false;
    try {
        posted = CancelMessage(TPostingAccount::From(*server), group->GroupName(), messageId, reason, error);
    } catch (const std::exception &e) {
        return error.isEmpty() ? QString::fromUtf8(e.what()) : error;
    }
    if (!posted)
        return error.isEmpty() ? QStringLiteral("The server refused the cancel message") : error;
    return {};
}

} // namespace vantor
