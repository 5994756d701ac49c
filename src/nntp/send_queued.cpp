/*
 * Posts Outbox messages over NNTP and, for each one the server accepted, sends its e-mail copy and
 * moves it to Sent Items. TSendQueued collects one posting account per server host on the
 * user-interface thread, then sendAll walks the Outbox through its own folder objects, with
 * AfterPosting doing the steps after each successful post. TSendQueuedRuns starts runs from the
 * user-interface thread and keeps them in a set until their end handler frees them. That handler
 * also reloads the shown lists. SendMessageNow does the same post-and-move on the calling thread.
 */
#include "nntp/send_queued.h"

#include "base/lang.h"
#include "base/log.h"
#include "model/folders.h"
#include "model/servers.h"
#include "nntp/mail_copy.h"
#include "nntp/nntp_texts.h"
#include "store/database.h"
#include "store/settings.h"

#include <QSet>
#include <memory>

namespace vantor {

namespace {

const QString kOutbox = QStringLiteral("Outbox");
const QString kSentItems = QStringLiteral("Sent Items");

QString NoAccountText(const TLocalMessage &message, const QString &host)
{
    const QString text = LangString(QStringLiteral("ServerClass"), QStringLiteral("ServerNoAccountError"),
                                     QStringLiteral("No account has the server \"%%SERVER%%\" of this message; "
                                                    "it stays in the Outbox"));
    return WithName(ReplacePlaceholder(text, QStringLiteral("%%SERVER%%"), host), message.Subject());
}

QString NotMovedText(const TLocalMessage &message)
{
    return WithName(LangString(QStringLiteral("ServerClass"), QStringLiteral("ServerMoveSentError"),
                               QStringLiteral("The message was posted but could not be moved to Sent Items")),
                    message.Subject());
}

// After the server accepted the article: its e-mail copy, then Sent Items.
// A copy that fails is reported on its own and never keeps the message in
// the Outbox, where the next run would post it a second time. False (with
// the reason) only when the move itself failed.
bool AfterPosting(TLocalMessage *message, TFolder &outbox, TFolder *sent, bool mailAttachments, QString &error)
{
    // The e-mail copy goes only when an SMTP server is set; its failure is logged and listed but
    // does not change the return value.
    if (!Settings().SMTP().isEmpty()) {
        QString mailError;
        if (!SendMailCopy(*message, mailError, mailAttachments)) {
            NntpLog(mailError);
            AddError(mailError);
        }
    }
    // With no Sent Items folder the copy is skipped and the message is still deleted from the
    // Outbox.
    if (sent && !sent->CopyMessage(message)) {
        error = NotMovedText(*message);
        return false;
    }
    if (!outbox.DeleteMessage(message)) {
        error = NotMovedText(*message);
        return false;
    }
    // The message is freed only after it left the Outbox; both failure paths return without
    // deleting it.
    delete message;
    return true;
}

} // namespace

QString SendingQueuedMessage()
{
    return LangString(QStringLiteral("Main"), QStringLiteral("SendingQueuedMessage"),
                      QStringLiteral("Sending queued messages..."));
}

QString FinishedSendingMessage()
{
    return LangString(QStringLiteral("Main"), QStringLiteral("FinishedSendingMessage"),
                      QStringLiteral("Finished sending queued messages"));
}

TSendQueued::TSendQueued(qint64 onlyMessageId) : m_only(onlyMessageId)
{
    QStringList hosts;
    {
        // Host names come in server ID order, and the first account per host wins: with servers 3
        // and 7 on the same host, server 3's account posts for both.
        Query q(QStringLiteral("servers"), QStringLiteral("select NNTP from servers order by ID"));
        while (q.Next())
            hosts.append(q.AsString(0));
    }
    for (const QString &host : std::as_const(hosts)) {
        if (host.isEmpty() || m_accounts.contains(host))
            continue;
        const TServer server(host, false);
        m_accounts.insert(host, TPostingAccount::From(server));
    }
}

void TSendQueued::Execute()
{
    sendAll();
    // Counted after the loop, so LeftCount includes messages skipped, failed or not reached before
    // a terminate.
    m_left = TFolder(kOutbox).MessageCount();
}

void TSendQueued::Failed(const std::exception &e)
{
    // A failed connect ends the run; its text is already the error text.
    LogException(QStringLiteral("Sending queued messages: "), e);
    // An EOperationError's text replaces any earlier one; other exceptions fill the text only when
    // no posting error was recorded yet.
    if (dynamic_cast<const EOperationError *>(&e))
        m_errorText = QString::fromStdString(e.what());
    else if (m_errorText.isEmpty())
        m_errorText = ExceptionText(e);
    try {
        m_left = TFolder(kOutbox).MessageCount();
    } catch (const std::exception &again) {
        LogException(QStringLiteral("Sending queued messages: "), again);
    }
}

void TSendQueued::sendAll()
{
    // Folder objects of this thread over this thread's connection: the
    // user-interface thread's objects are never touched from here.
    TFolder outbox(kOutbox);
    const int total = outbox.MessageCount();
    if (total == 0)
        return;
    std::unique_ptr<TFolder> sent;
    try {
        // If opening Sent Items throws, posting goes on with sent left null.
        sent = std::make_unique<TFolder>(kSentItems);
    } catch (const std::exception &e) {
        LogException(QStringLiteral("Sending queued messages: "), e);
    }
    Q_EMIT Events().HeaderCount(total);

    bool found = false;
    // Going from the last index down, removing the message at index i leaves the indices still to
    // visit, all below i, unchanged.
    for (int i = total - 1; i >= 0; --i) {
        if (TerminateRequested())
            break;
        TLocalMessage *message = outbox.Messages(i);
        // In single-message mode every other message is passed over; found records whether the
        // requested ID was met.
        if (m_only >= 0 && message->ID() != m_only)
            continue;
        found = true;
        const QString host = message->Server();
        const auto account = m_accounts.constFind(host);
        if (host.isEmpty() || account == m_accounts.cend()) {
            const QString text = NoAccountText(*message, host);
            NntpLog(text);
            AddError(text);
            continue;
        }
        QString error;
        // The error text is kept whenever PostArticle filled it, whatever it returned; a later
        // error overwrites an earlier one.
        const bool posted = PostArticle(*account, *message, error, &Socket());
        if (!error.isEmpty())
            m_errorText = error;
        if (!posted)
            continue;
        ++m_posted;
        // m_only < 0 is the whole-Outbox run, whose e-mail copies carry the attachments; a
        // single-message run mails without them. m_posted has already counted the message even if
        // the move then fails.
        if (!AfterPosting(message, outbox, sent.get(), m_only < 0, error)) {
            NntpLog(error);
            m_errorText = error;
        }
    }
    // Set only when no terminate cut the loop short, since a terminated run may simply not have
    // reached the message.
    if (m_only >= 0 && !found && !TerminateRequested())
        m_errorText = QStringLiteral("The message is no longer in the Outbox");
}

TSendQueuedRuns::TSendQueuedRuns(TOnlineEvents *events, QObject *parent) : QObject(parent), m_events(events) {}

TSendQueuedRuns::~TSendQueuedRuns()
{
    Stop();
    // Their completion steps were queued to this object: they go with it.
    qDeleteAll(m_running);
}

TSendQueued *TSendQueuedRuns::Start(TFolders &folders, std::function<void(const TSendQueued &)> onFinished)
{
    const TFolder *outbox = folders.FolderByName(kOutbox);
    if (!outbox || outbox->MessageCount() == 0)
        return nullptr;
    if (m_events)
        Q_EMIT m_events->PanelMessage({SendingQueuedMessage(), QString()});
    return launch(new TSendQueued, folders, true, std::move(onFinished));
}

TSendQueued *TSendQueuedRuns::StartOne(TFolders &folders, qint64 messageId,
                                       std::function<void(const TSendQueued &)> onFinished)
{
    return launch(new TSendQueued(messageId), folders, false, std::move(onFinished));
}

TSendQueued *TSendQueuedRuns::launch(TSendQueued *run, TFolders &folders, bool wholeOutbox,
                                     std::function<void(const TSendQueued &)> onFinished)
{
    m_running.insert(run);
    // folders is captured by reference, so it must outlive the run; owned frees the run when the
    // handler returns, after onFinished has used it.
    run->SetEndHandler([this, run, &folders, wholeOutbox, onFinished = std::move(onFinished)] {
        // The run frees itself once its completion step is done.
        const std::unique_ptr<TSendQueued> owned(run);
        m_running.remove(run);
        if (wholeOutbox)
            Finish(*run, folders);
        else
            reloadLists(folders);
        if (onFinished)
            onFinished(*run);
    });
    run->SetEvents(m_events);
    run->Launch(this);
    return run;
}

void TSendQueuedRuns::reloadLists(TFolders &folders)
{
    // The worker moved rows behind these lists' backs.
    for (const QString &name : {kOutbox, kSentItems}) {
        if (TFolder *folder = folders.FolderByName(name))
            folder->LoadMessages();
    }
}

void TSendQueuedRuns::Finish(const TSendQueued &run, TFolders &folders)
{
    reloadLists(folders);
    if (!run.ErrorText().isEmpty())
        AddError(run.ErrorText());
    if (m_events)
        Q_EMIT m_events->PanelMessage({FinishedSendingMessage(), QString()});
}

int TSendQueuedRuns::Running() const
{
    return int(m_running.size());
}

void TSendQueuedRuns::Stop()
{
    for (TSendQueued *run : std::as_const(m_running)) {
        run->RequestTerminate();
        // Aborting the socket interrupts a post in progress; the terminate flag alone is checked
        // only between messages.
        run->AbortSocket();
    }
}

bool SendMessageNow(const TPostingAccount &account, TLocalMessage *message, TFolder &outbox, TFolder *sentItems,
                    QString &errorText, qint64 *sentId)
{
    if (!PostArticle(account, *message, errorText))
        return false;
    // The count before the move lets the new copy be recognised by the count growing: 12 before
    // and 13 after gives sentId the ID of the last entry.
    const int before = sentItems ? sentItems->MessageCount() : 0;
    QString moveError;
    // Attachments are never mailed here; a failed move replaces errorText, yet the function still
    // returns true because the article was posted.
    if (!AfterPosting(message, outbox, sentItems, false, moveError))
        errorText = moveError;
    else if (sentId && sentItems && sentItems->MessageCount() > before)
        *sentId = sentItems->Messages(sentItems->MessageCount() - 1)->ID();
    return true;
}

} // namespace vantor
