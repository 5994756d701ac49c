/*
 * Downloads the overview headers of one newsgroup on a worker thread and stores them as new
 * message rows. Execute runs download, which connects, logs in, selects the group with GROUP,
 * works out the XOVER range from the last article number already stored, and hands the reply to
 * readOverview. readOverview feeds each parsed line to a THeaderStore. Through its callbacks the
 * store moves m_lastMessage after each commit and fills m_newIds and m_newSenders. Every failure
 * path sets m_errorText before throwing or leaves it to Execute, and Result then packs this state
 * for the caller.
 */
#include "nntp/get_headers.h"

#include "base/lang.h"
#include "base/log.h"
#include "base/utils.h"
#include "content/article.h"
#include "model/model_texts.h"
#include "model/newsgroups.h"
#include "model/servers.h"
#include "nntp/header_store.h"
#include "nntp/nntp_texts.h"
#include "nntp/overview.h"


namespace vantor {

// m_account is built from *m_server in the initializer list, which works only because m_server is
// declared before m_account and so is already set.
TGetHeaders::TGetHeaders(const TNewsgroup &group, std::unique_ptr<TServer> server, int downloadHeaderCount)
    : m_server(std::move(server)),
      m_account(TAccountParams::From(*m_server)),
      m_groupId(group.ID()),
      m_serverId(group.ServerID()),
      m_groupName(group.GroupName()),
      m_groupDisplayName(group.DisplayName()),
      m_downloadHeaderCount(downloadHeaderCount),
      m_lastMessage(group.LastMessage())
{
}

TGetHeaders::~TGetHeaders() = default;

THeaderDownloadResult TGetHeaders::Result() const
{
    THeaderDownloadResult r;
    r.newIds = m_newIds;
    r.newSenders = m_newSenders;
    r.lastMessage = m_lastMessage;
    // Before a successful GROUP reply m_firstNumber is still 0, so -1 marks that the server's
    // range is unknown.
    r.serverStartNumber = m_groupSelected ? m_firstNumber : -1;
    r.errorText = m_errorText;
    return r;
}

void TGetHeaders::checkCancel()
{
    if (TerminateRequested()) {
        NntpLog(QStringLiteral("Operation cancelled by user"));
        // The throw unwinds download from whatever step it reached; Execute catches it and sets no
        // error text.
        throw ECancelled(QStringLiteral("Operation cancelled"));
    }
}

void TGetHeaders::Execute()
{
    m_errorText.clear();
    try {
        download();
    } catch (const ECancelled &e) {
        NntpLog(QStringLiteral("Exception raised ") + ExceptionText(e));
    } catch (const std::exception &e) {
        NntpLog(QStringLiteral("Exception raised ") + ExceptionText(e));
        // A download that ends part way must never look like one that found
        // nothing new: every failure leaves a text for the error log. Closing
        // the socket to cancel is no failure.
        if (m_errorText.isEmpty() && !TerminateRequested()) {
            // m_errorText is filled only when still empty, so a more specific text set in download
            // before its throw wins over this generic one.
            if (dynamic_cast<const StoreError *>(&e))
                m_errorText = QString::fromUtf8(e.what()); // names the file
            else
                m_errorText = HeaderDownloadErrorText(QString::fromUtf8(e.what()), m_groupName);
        }
    }
    NntpLog(QStringLiteral("*** Finished getting headers for the newsgroup ***"));
}

void TGetHeaders::download()
{
    NntpLog(QStringLiteral("*** Getting headers for the newsgroup ") + m_groupName + QStringLiteral(" on the server ") +
            m_account.host + QStringLiteral(" ***"));
    Q_EMIT Events().PanelMessage(
        {ReplacePlaceholder(GroupsTexts().GettingHeadersMessage, QStringLiteral("%%GROUPNAME%%"), m_groupDisplayName),
         QString()});

    TLineSocket &socket = Socket();
    const int timeout = m_account.timeoutMs;
    const QString connectError = WithName(GroupsTexts().GroupConnectError, m_account.displayName);
    NntpLog(QStringLiteral("Connecting to the server..."));
    if (m_account.secure)
        NntpLog(QStringLiteral("Using a secure connection"));
    try {
        // Any exception from the connect step is replaced by the account's connect error, so the
        // user sees the account name rather than a socket message.
        ConnectSession(socket, m_account);
    } catch (const std::exception &e) {
        NntpLog(QStringLiteral("Error occurred trying to get new headers from the server"));
        NntpLog(ExceptionText(e));
        m_errorText = connectError;
        throw EOperationError(m_errorText);
    }
    NntpLog(QStringLiteral("Connected to the server OK"));
    checkCancel();

    // The greeting must be 200 or 201 (NNTP posting allowed or not); either is enough for reading
    // headers.
    int code = GetServerReturn(socket, timeout, QByteArray(), m_account.user, m_account.password);
    NntpLog(QStringLiteral("Server returned ") + QString::number(code));
    if (code != 200 && code != 201) {
        NntpLog(QStringLiteral("Server returned an unexpected response - get header operation failed"));
        m_errorText = connectError;
        throw EOperationError(m_errorText);
    }

    const QByteArray modeReader = QByteArrayLiteral("MODE READER");
    SendCommand(socket, modeReader);
    NntpLog(QStringLiteral("MODE READER"));
    // The code of the MODE READER reply is only logged; a refusal does not stop the download.
    code = GetServerReturn(socket, timeout, modeReader, m_account.user, m_account.password);
    NntpLog(QStringLiteral("Server returned ") + QString::number(code));
    checkCancel();
    if (m_account.login == LoginMode::Force) {
        NntpLog(QStringLiteral("Forcing a server login"));
        ForceServerLogin(socket, m_account.user, m_account.password, timeout);
    }

    const QByteArray groupCommand = QByteArrayLiteral("group ") + m_groupName.toUtf8();
    SendCommand(socket, groupCommand);
    NntpLog(QString::fromUtf8(groupCommand));
    QByteArray line;
    // A 211 reply carries count, first and last article numbers, which SplitGroupReply reads from
    // line.
    code = GetServerReturnLine(socket, line, timeout, m_account.password, m_account.user, groupCommand);
    if (code != 211) {
        NntpLog(QStringLiteral("Could not change to the group on the server"));
        m_errorText = WithName(GroupsTexts().GroupChangeGroupError, m_groupName);
        throw EOperationError(m_errorText);
    }
    TGroupReply reply;
    try {
        // The text is set before the rethrow so Execute's generic wrapping, which runs only when
        // the text is empty, does not replace it.
        reply = SplitGroupReply(line);
    } catch (const EConvertError &) {
        m_errorText = HeaderDownloadErrorText(
            QStringLiteral("the reply to the group command cannot be read: '%1'").arg(QString::fromUtf8(line.left(200))),
            m_groupName);
        throw;
    }
    m_articleCount = reply.count;
    m_firstNumber = reply.first;
    m_lastNumber = reply.last;
    NntpLog(QStringLiteral("Article count = ") + QString::number(m_articleCount));
    NntpLog(QStringLiteral("Start No = ") + QString::number(m_firstNumber));
    NntpLog(QStringLiteral("End No = ") + QString::number(m_lastNumber));
    m_groupSelected = true;
    checkCancel();

    const qint64 recorded = m_lastMessage;
    // ResumeAfter returns the larger of the recorded LastMessage and the highest stored
    // DownloadMessageID, so rows committed before a crash are not fetched again.
    const qint64 last = THeaderStore::ResumeAfter(m_groupId, recorded);
    if (last != recorded) {
        NntpLog(QStringLiteral("Headers up to %1 are stored already: continuing after them").arg(last));
        m_lastMessage = last; // what the group takes over, even when nothing new comes
    }
    qint64 first = m_firstNumber;
    const qint64 end = m_lastNumber;
    QByteArray xover;
    qint64 total = 0;
    if (last == -1) {
        NntpLog(QStringLiteral("No previous messages downloaded, so working from the start"));
        if (m_downloadHeaderCount != -1) {
            NntpLog(QStringLiteral("Not downloading all the messages"));
            // Only the newest m_downloadHeaderCount articles are asked for. With end 1000 and a
            // count of 100, first becomes 901, the range is 901-1000 and total is 99.
            if (first < end - m_downloadHeaderCount + 1)
                first = end - m_downloadHeaderCount + 1;
        }
        // total is one less than the number of articles, because postProgress shows total + 1.
        // qMax keeps it at 0 when the server's first number lies above its last, as in an empty
        // group.
        total = qMax<qint64>(end - first, 0);
        xover = "XOVER " + QByteArray::number(first) + '-' + QByteArray::number(end);
    } else if (last == end) {
        NntpLog(QStringLiteral("No new headers on the server"));
    } else {
        NntpLog(QStringLiteral("New headers on the server"));
        first = last + 1;
        if (end == last + 1) {
            // A single new article is asked for by number alone; total 0 shows as a maximum of 1.
            xover = "XOVER " + QByteArray::number(end);
            total = 0;
        } else {
            // Also when the server's last number fell below ours: the range
            // is then empty and the reply is read the same way.
            xover = "XOVER " + QByteArray::number(last + 1) + '-' + QByteArray::number(end);
            // With last 500 and end 510, the range is 501-510 and total is 9.
            total = end - last - 1;
        }
    }

    if (!xover.isEmpty()) {
        Q_EMIT Events().HeaderCount(total);
        SendCommand(socket, xover);
        NntpLog(QString::fromLatin1(xover));
        QByteArray reply;
        code = GetServerReturnLine(socket, reply, timeout, m_account.password, m_account.user, xover);
        NntpLog(QStringLiteral("Server returned ") + QString::number(code));
        if (code == 224) {
            readOverview(first, total);
        } else if (code != 420 && code != 423) {
            // 420 and 423 say the range holds no article: nothing new. Any
            // other answer (or none) is a refusal.
            const QString reason = reply.isEmpty()
                ? QStringLiteral("no answer to the header list request: ") + socket.LastError()
                : QStringLiteral("the server refused the header list: '%1'").arg(QString::fromUtf8(reply.left(200)));
            // The session is closed here because the throw skips the close at the end of download.
            CloseSession(socket);
            throw EOperationError(reason);
        }
    }

    CloseSession(socket);
    NntpLog(QStringLiteral("Closing connection to the server"));
    Q_EMIT Events().Refresh(-1, 1);
}

void TGetHeaders::postProgress(qint64 total, qint64 current, const QByteArray &subject)
{
    TWMProgressMessage m;
    m.kind = 0;
    m.value = PercentOf(total, current);
    // MAXCOUNT is total + 1 because download passes a total that counts one article less than the
    // range holds.
    m.text = ReplacePlaceholder(
        ReplacePlaceholder(GroupsTexts().DownloadedMessage1, QStringLiteral("%%MAXCOUNT%%"), QString::number(total + 1)),
        QStringLiteral("%%CURRENTCOUNT%%"), QString::number(current));
    m.text2 = QString::fromUtf8(subject);
    Q_EMIT Events().ProgressMessage(m);
}

void TGetHeaders::readOverview(qint64 firstRequested, qint64 total)
{
    NntpLog(QStringLiteral("Reading the header list"));
    TLineSocket &socket = Socket();
    const int timeout = m_account.timeoutMs;
    const bool logLines = NntpLogActive();
    const SearchIndexQueueFn &offer = IndexQueue();

    THeaderStore store(m_groupId);
    // m_lastMessage follows only committed batches, so Result never reports an article number
    // whose row was rolled back.
    store.OnCommitted = [this](qint64 lastMessage) { m_lastMessage = lastMessage; };
    // The lambda captures offer by reference. This holds only while the store lives, which is
    // within this function. Each written row is offered to the search index when a queue exists,
    // and its ID and sender are recorded.
    store.OnStored = [this, &offer](qint64 id, const TOverviewRow &row) {
        if (offer)
            offer(m_serverId, m_groupId, id, DisplaySubjectText(QString::fromUtf8(row.subject)), QString());
        m_newIds.append(id);
        m_newSenders.append(QString::fromUtf8(row.from));
    };

    // Progress goes out a few times a second; the last one is never dropped.
    QElapsedTimer progressTimer;
    constexpr qint64 kProgressMs = 250;
    bool pending = false;
    qint64 pendingCurrent = 0;
    QByteArray pendingLine; // shares the line's bytes; split again when sent
    QByteArray lastLine;
    // The row's texts are views into the line buffer that the next ReadLine replaces, so a subject
    // needed later is parsed again from a kept copy of its line.
    auto subjectOf = [](const QByteArray &overview) {
        TOverviewRow r;
        SplitOverviewLine(overview, r);
        return r.subject.toByteArray();
    };

    qint64 current = 1;
    TOverviewRow row;
    QString splitError;
    QByteArray line;
    bool readFailed = false;
    for (;;) {
        socket.SetTimeouts(timeout);
        const TLineSocket::ReadResult result = socket.ReadLine(timeout, line);
        if (result == TLineSocket::ReadResult::Skipped) {
            // One line over the limit never blocks the group: it was read to
            // its end, and the next one follows.
            NntpLog(QStringLiteral("Skipped an overview line longer than the line limit: ") +
                    QString::fromUtf8(line) + QStringLiteral("..."));
            continue;
        }
        // Timeouts, closed connections and lines too long to skip land here. When cancel was
        // requested the closed socket is expected, and this is no failure.
        if (result != TLineSocket::ReadResult::Line) {
            if (TerminateRequested())
                break; // the socket was closed to cancel: rows so far stay
            readFailed = true;
            break;
        }
        // A line holding a single dot ends the multi-line XOVER reply.
        if (line.size() == 1 && line[0] == '.')
            break;
        if (logLines)
            NntpLog(QString::fromUtf8(line));
        const qint64 number = SplitOverviewLine(line, row, &splitError);
        if (number < 1) {
            // Not an overview line (a status line in the data, garbage): a
            // row for it would be a message that does not exist.
            NntpLog(QStringLiteral("Error splitting headers ") +
                    (number == -1 ? splitError : QStringLiteral("article number %1").arg(number)));
            NntpLog(QStringLiteral("Skipped: ") + QString::fromUtf8(line.left(200)));
            continue;
        }
        // Passing line as owner keeps the row's bytes alive in the store's queue until the row is
        // written, even after line is reused.
        store.Insert(row, line);
        lastLine = line;
        // The first row always posts, because the timer is not started yet. Rows inside the next
        // 250 ms are only remembered, and the latest of them is sent after the loop.
        if (!progressTimer.isValid() || progressTimer.elapsed() >= kProgressMs) {
            progressTimer.start();
            postProgress(total, current, row.subject.toByteArray());
            pending = false;
        } else {
            pending = true;
            pendingCurrent = current;
            pendingLine = line;
        }
        // current follows the article number, so gaps on the server show. With firstRequested 501,
        // article 505 gives 5.
        current = number - firstRequested + 1;
        if (TerminateRequested())
            break;
    }
    if (!lastLine.isEmpty())
        m_lastSubject = QString::fromUtf8(subjectOf(lastLine));
    // The rows read so far are committed, and LastMessage moved, before a read failure is thrown,
    // so a broken connection keeps what arrived.
    store.Commit();
    if (pending)
        postProgress(total, pendingCurrent, subjectOf(pendingLine));
    // An all-zero progress message clears the progress display once the list is read.
    Q_EMIT Events().ProgressMessage(TWMProgressMessage{0, 0, QString(), QString()});
    if (readFailed)
        throw ESocketError(socket.LastError());
    NntpLog(QStringLiteral("Finished reading the header list"));
}

} // namespace vantor
