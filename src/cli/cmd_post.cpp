// Identities, posting, the Outbox and cancelling: each command is the core's
// own operation (PostArticle, the Outbox run, the cancel article).
#include "base/lang.h"
#include "base/log.h"
#include "cli/cli.h"
#include "model/folders.h"
#include "model/identities.h"
#include "model/internet_date.h"
#include "model/newsgroups.h"
#include "model/servers.h"
#include "nntp/cancel_message.h"
#include "nntp/online_worker.h"
#include "nntp/send_queued.h"
#include "store/database.h"
#include "store/settings.h"

#include <QFile>
#include <QFileInfo>
#include <optional>

namespace vantor::cli {
namespace {

// The Outbox and Sent Items folders are looked up by these names.
const QString kOutbox = QStringLiteral("Outbox");
const QString kSentItems = QStringLiteral("Sent Items");

// --- identities -------------------------------------------------------------

TIdentity *requireIdentity(TIdentities &identities, const QString &idText)
{
    // The ID must parse as an integer. An ID with no identity throws an error that quotes the text
    // as given.
    TIdentity *identity = identities.FindByID(ToInt(idText, QStringLiteral("ID")));
    if (!identity)
        throw CommandError(QStringLiteral("no identity with the ID ") + idText);
    return identity;
}

// The options shared by add and set; only what was given is written.
struct IdentityOptions {
    // Each option stays empty unless it was given, so apply writes only the fields the user named.
    std::optional<QString> name, display, email, signature, signatureFile;
    bool makeDefault = false;

    // Options come out before positional arguments, so they may stand anywhere.
    explicit IdentityOptions(Args &args)
        : name(args.option(QStringLiteral("name"))), display(args.option(QStringLiteral("display"))),
          email(args.option(QStringLiteral("email"))), signature(args.option(QStringLiteral("signature"))),
          signatureFile(args.option(QStringLiteral("signature-file"))), makeDefault(args.flag(QStringLiteral("default")))
    {
        // Both signature sources given at once is a usage error, so apply never runs both
        // signature branches.
        if (signature && signatureFile)
            throw UsageError(QStringLiteral("--signature and --signature-file exclude each other"));
    }

    // A signature text sets read-from-file off and a signature file sets it on, so whichever was
    // given decides where the signature comes from.
    void apply(TIdentities &identities, TIdentity *identity) const
    {
        if (name)
            identity->SetName(*name);
        if (display)
            identity->SetDisplayName(*display);
        if (email)
            identity->SetEMail(*email);
        if (signature) {
            identity->SetText(*signature);
            identity->SetReadFromFile(false);
        }
        if (signatureFile) {
            // The path is made absolute against the current directory at the time of the command,
            // so it still points to the same file when the program runs from elsewhere.
            identity->SetFilename(QFileInfo(*signatureFile).absoluteFilePath());
            identity->SetReadFromFile(true);
        }
        if (makeDefault) {
            // One default: the composer takes the last flagged one, which
            // would otherwise depend on name order.
            for (int i = 0; i < identities.Count(); ++i)
                identities.Items(i)->SetDefaultID(identities.Items(i) == identity);
        }
    }
};

int identityAdd(Context &ctx, Args &args)
{
    // The options are parsed before NAME is taken. If --name is also given, apply replaces the
    // name passed to Add.
    const IdentityOptions options(args);
    const QString name = args.take(QStringLiteral("NAME"));
    args.finish();
    EnsureStore();
    TIdentities identities;
    TIdentity *identity = identities.Add(name);
    options.apply(identities, identity);
    ctx.out << identity->ID() << '\n';
    return kOk;
}

int identityList(Context &ctx, Args &args)
{
    args.finish();
    EnsureStore();
    // The identities object is const here, so listing only reads them.
    const TIdentities identities;
    for (int i = 0; i < identities.Count(); ++i) {
        const TIdentity *id = identities.Items(i);
        // The columns are ID, name, display name, e-mail address, and the default flag as 1 or 0.
        ctx.out << id->ID() << '\t' << id->Name() << '\t' << id->DisplayName() << '\t' << id->EMail() << '\t'
                << (id->DefaultID() ? 1 : 0) << '\n';
    }
    return kOk;
}

int identitySet(Context &, Args &args)
{
    const IdentityOptions options(args);
    const QString idText = args.take(QStringLiteral("ID"));
    args.finish();
    EnsureStore();
    TIdentities identities;
    // requireIdentity throws for an unknown ID before anything is changed.
    options.apply(identities, requireIdentity(identities, idText));
    return kOk;
}

// --- message files ----------------------------------------------------------

// A message file: header lines, an empty line, the body. Known headers fill
// the message's fields; any other header line is sent as it stands.
struct MessageFile {
    // These fields hold the header values with their names removed and the values trimmed.
    QString newsgroups;
    QString subject;
    QString cc;
    QString followUpTo;
    QString references;
    QStringList attachments;
    // Each extra header is the whole header line, name included.
    QStringList extraHeaders;
    // The body is kept line by line, without line-end characters.
    QStringList body;
};

MessageFile readMessageFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw CommandError(QStringLiteral("cannot read the message file %1: %2").arg(path, file.errorString()));
    // The file is decoded as UTF-8 and split on newlines. A carriage return at the end of a line
    // is removed, so CRLF and LF files give the same lines.
    QStringList lines = QString::fromUtf8(file.readAll()).split(u'\n');
    for (QString &line : lines) {
        if (line.endsWith(u'\r'))
            line.chop(1);
    }
    // One empty last element, left by the file's final newline, is dropped so the body does not
    // gain an extra empty line.
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();

    MessageFile message;
    QStringList headers;
    qsizetype i = 0;
    // Header lines end at the first empty line. A line that starts with a space or tab joins the
    // previous header with one space.
    for (; i < lines.size() && !lines.at(i).isEmpty(); ++i) {
        const QString &line = lines.at(i);
        if ((line.startsWith(u' ') || line.startsWith(u'\t')) && !headers.isEmpty()) {
            headers.last() += u' ' + line.trimmed(); // a folded header line
            continue;
        }
        const qsizetype colon = line.indexOf(u':');
        // A colon at position 0, no colon at all, or a space before the colon is rejected. For
        // example, "Subject : x" fails. The line number in the error counts from 1.
        if (colon <= 0 || line.left(colon).contains(u' '))
            throw CommandError(QStringLiteral("%1 line %2 is not a header line: %3").arg(path).arg(i + 1).arg(line));
        headers << line;
    }
    // The body starts after the empty line. A file with no empty line has only headers and an
    // empty body.
    if (i < lines.size())
        message.body = lines.mid(i + 1);

    for (const QString &header : std::as_const(headers)) {
        const qsizetype colon = header.indexOf(u':');
        // Names are compared in lowercase, so "Subject" and "SUBJECT" both match. For known
        // headers, a later repeat overwrites an earlier one.
        const QString name = header.left(colon).toLower();
        const QString value = header.mid(colon + 1).trimmed();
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
    return message;
}

TServer *requireServer(TServers &servers, const QString &host)
{
    TServer *server = servers.Find(host);
    if (!server)
        throw CommandError(QStringLiteral("no account for the server ") + host);
    return server;
}

TFolder *requireFolder(TFolders &folders, const QString &name)
{
    TFolder *folder = folders.FolderByName(name);
    if (!folder)
        throw CommandError(QStringLiteral("the folder %1 is missing").arg(name));
    return folder;
}

// A new Outbox message of the account, filled as the editor fills one.
TLocalMessage *createOutboxMessage(TFolder &outbox, const TServer &server, const MessageFile &file)
{
    // The new message is created directly in the Outbox and then filled field by field.
    TLocalMessage *message = outbox.NewMessage();
    message->SetSubject(file.subject);
    message->SetNewsgroups(file.newsgroups);
    message->SetFollowUpTo(file.followUpTo);
    message->SetCC(file.cc);
    message->SetDate(NowAsDateTime());
    message->SetServer(server.NNTP());
    // The identity used is the one set on the account.
    message->SetIdentity(server.Identity());
    // Custom headers from the settings come first and the file's extra headers follow, joined by
    // CRLF.
    QStringList headers = Settings().CustomHeaders().Items();
    headers += file.extraHeaders;
    message->SetHeaders(headers.join(QStringLiteral("\r\n")));
    message->SetBody(file.body);
    message->SetAttachments(file.attachments);
    message->SetReferences(file.references);
    return message;
}

// Errors that went to the error log (e-mail copies, messages without an
// account) are shown to the person at the terminal.
void printPendingErrors(Context &ctx)
{
    // This drains the error queue, so errors printed here are not reported again.
    while (std::optional<QString> error = TakePendingError())
        ctx.err << *error << '\n';
    ctx.err.flush();
}

// --- posting and the Outbox --------------------------------------------------

int post(Context &ctx, Args &args)
{
    const QString host = args.take(QStringLiteral("HOST"));
    const QString path = args.take(QStringLiteral("FILE"));
    args.finish();
    EnsureStore();
    // The message file is parsed before the account and folders are looked up, so a malformed file
    // fails first.
    const MessageFile file = readMessageFile(path);
    TServers servers;
    const TServer *server = requireServer(servers, host);
    TFolders folders;
    TFolder *outbox = requireFolder(folders, kOutbox);
    // The message already sits in the Outbox before sending, which is where it stays when the send
    // fails.
    TLocalMessage *message = createOutboxMessage(*outbox, *server, file);

    QString error;
    qint64 sentId = -1;
    bool posted = false;
    try {
        // SendMessageNow gets the Sent Items folder looked up without a check, so it may receive a
        // null pointer.
        posted = SendMessageNow(TPostingAccount::From(*server), message, *outbox, folders.FolderByName(kSentItems),
                                error, &sentId);
    } catch (const std::exception &e) {
        // Pending errors are printed before the exception becomes a CommandError. The send's own
        // error text is preferred over the exception's text.
        printPendingErrors(ctx);
        throw CommandError(error.isEmpty() ? QString::fromUtf8(e.what()) : error);
    }
    printPendingErrors(ctx);
    if (!posted) {
        // A failed send with no error text gets the language string, with a built-in English
        // fallback.
        if (error.isEmpty()) {
            error = LangString(QStringLiteral("EditMessage"), QStringLiteral("SendErrorMessage"),
                               QStringLiteral("Could not send the message, it has been saved in your outbox folder"));
        }
        throw CommandError(error);
    }
    // A send that reports success but leaves an error text still fails, and no ID is printed.
    if (!error.isEmpty())
        throw CommandError(error);
    // The ID of the sent message is printed only when the send succeeded with no error text.
    ctx.out << sentId << '\n';
    return kOk;
}

int outboxAdd(Context &ctx, Args &args)
{
    const QString host = args.take(QStringLiteral("HOST"));
    const QString path = args.take(QStringLiteral("FILE"));
    args.finish();
    EnsureStore();
    const MessageFile file = readMessageFile(path);
    TServers servers;
    const TServer *server = requireServer(servers, host);
    TFolders folders;
    // Adding only stores the message in the Outbox; nothing is sent.
    const TLocalMessage *message = createOutboxMessage(*requireFolder(folders, kOutbox), *server, file);
    ctx.out << message->ID() << '\n';
    return kOk;
}

int outboxList(Context &ctx, Args &args)
{
    args.finish();
    EnsureStore();
    TFolders folders;
    const TFolder *outbox = requireFolder(folders, kOutbox);
    for (int i = 0; i < outbox->MessageCount(); ++i) {
        const TLocalMessage *message = outbox->Messages(i);
        // The columns are message ID, server and subject.
        ctx.out << message->ID() << '\t' << message->Server() << '\t' << message->Subject() << '\n';
    }
    return kOk;
}

int outboxSend(Context &ctx, Args &args)
{
    args.finish();
    EnsureStore();
    TFolders folders;
    // This is called only for its check, so a missing Outbox is reported before a run starts.
    requireFolder(folders, kOutbox);
    bool done = false;
    int posted = 0;
    int left = 0;
    // The completion step hands the run's error text to the error log.
    TSendQueuedRuns runs;
    // The completion callback copies the counts and sets done, which ends the wait below.
    const TSendQueued *run = runs.Start(folders, [&](const TSendQueued &r) {
        posted = r.PostedCount();
        left = r.LeftCount();
        done = true;
    });
    // When Start returns null, there is no wait and both counts stay 0.
    if (run)
        WaitWithEvents([&done] { return done; });
    // The error count is taken before printPendingErrors empties the queue.
    const bool errors = PendingErrorCount() > 0;
    printPendingErrors(ctx);
    ctx.out << posted << '\t' << left << '\n';
    // Success needs an empty Outbox and no errors; for example, 2 posted and 1 left returns
    // kFailed.
    return left == 0 && !errors ? kOk : kFailed;
}

int cancel(Context &, Args &args)
{
    const auto reason = args.option(QStringLiteral("reason"));
    const QString idText = args.take(QStringLiteral("ID"));
    args.finish();
    // The missing --reason is checked after finish, so unknown arguments are reported first.
    if (!reason)
        throw UsageError(QStringLiteral("--reason is needed"));
    EnsureStore();
    QString messageId;
    qint64 groupId = -1;
    {
        // The braces end the query's scope once the two values are read.
        Query q(QStringLiteral("newsmessages"),
                QStringLiteral("select MessageID, GroupID from newsmessages where ID = :ID"));
        q.Bind(QStringLiteral(":ID"), ToInt(idText, QStringLiteral("ID")));
        // No row for the ID means the message is not in the store.
        if (!q.Next())
            throw CommandError(QStringLiteral("no stored message with the ID ") + idText);
        messageId = q.AsString(0);
        groupId = q.AsInteger(1);
    }
    TServers servers;
    const TNewsgroup *group = servers.FindGroupByID(groupId);
    // The server is non-null only when the group was found, so the group is present wherever
    // server is.
    const TServer *server = group ? servers.FindByID(group->ServerID()) : nullptr;
    if (!server)
        throw CommandError(QStringLiteral("the message's group or account is gone: ") + idText);
    QString error;
    bool posted = false;
    try {
        // The cancel goes to the message's own group and account, with the stored message ID and
        // the given reason.
        posted = CancelMessage(TPostingAccount::From(*server), group->GroupName(), messageId, *reason, error);
    } catch (const std::exception &e) {
        throw CommandError(error.isEmpty() ? QString::fromUtf8(e.what()) : error);
    }
    if (!posted) {
        // A refusal with no error text gets a fixed message.
        throw CommandError(error.isEmpty() ? QStringLiteral("The server refused the cancel message") : error);
    }
    return kOk;
}

// The usage texts use "|" for alternatives and square brackets for optional parts.
const bool registered =
    RegisterCommand({QStringLiteral("identity"), QStringLiteral("add")},
                    QStringLiteral("NAME [--display TEXT] [--email ADDR] [--signature TEXT | --signature-file PATH] "
                                   "[--default]"),
                    identityAdd)
    && RegisterCommand({QStringLiteral("identity"), QStringLiteral("list")}, QString(), identityList)
    && RegisterCommand({QStringLiteral("identity"), QStringLiteral("set")},
                       QStringLiteral("ID [--name TEXT] [--display TEXT] [--email ADDR] [--signature TEXT | "
                                      "--signature-file PATH] [--default]"),
                       identitySet)
    && RegisterCommand({QStringLiteral("post")}, QStringLiteral("HOST FILE"), post)
    && RegisterCommand({QStringLiteral("outbox"), QStringLiteral("add")}, QStringLiteral("HOST FILE"), outboxAdd)
    && RegisterCommand({QStringLiteral("outbox"), QStringLiteral("list")}, QString(), outboxList)
    && RegisterCommand({QStringLiteral("outbox"), QStringLiteral("send")}, QString(), outboxSend)
    && RegisterCommand({QStringLiteral("cancel")}, QStringLiteral("ID --reason TEXT"), cancel);

} // namespace
} // namespace vantor::cli
