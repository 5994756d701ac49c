/*
 * Downloads the full articles of marked news messages on a worker thread and stores them in the
 * newsmessages table. TRetrieveMarked::Execute runs download(), which opens an NNTP session,
 * selects the group and calls FetchArticle for each message not yet downloaded. FetchArticle reads
 * the reply lines and hands them to StoreArticle, which splits off the header and updates the
 * message's row. The worker owns the message objects in its work list and deletes them. Their
 * Downloaded flags carry the outcome that DownloadedCount and FailedCount read afterwards.
 * Termination is checked between steps and ends the run through ECancelled.
 */
#include "nntp/retrieve_marked.h"

#include "base/lang.h"
#include "base/log.h"
#include "base/thread_handover.h"
#include "base/utils.h"
#include "content/article.h"
#include "model/model_texts.h"
#include "model/news_message.h"
#include "model/newsgroups.h"
#include "model/servers.h"
#include "nntp/get_headers.h"
#include "nntp/header_store.h"
#include "nntp/nntp_texts.h"
#include "store/database.h"

#include <sqlite3.h>

namespace vantor {

namespace {

// An article with more lines than this is stored only as raw bytes, with SavedRaw set and no Body.
constexpr int kBodyLineLimit = 200;

// An empty line counts as blank too, since the loop never runs; only spaces are accepted, not
// tabs.
bool blankLine(const QByteArray &line)
{
    for (char c : line) {
        if (c != ' ')
            return false;
    }
    return true;
}

// SQLITE_TRANSIENT makes SQLite copy the bytes during the bind, so the QByteArray may go away
// before the step. Text is bound with an explicit length as UTF-8.
void bindBytes(sqlite3_stmt *stmt, int index, const QByteArray &bytes, bool blob)
{
    if (blob)
        sqlite3_bind_blob64(stmt, index, bytes.constData(), sqlite3_uint64(bytes.size()), SQLITE_TRANSIENT);
    else
        sqlite3_bind_text64(stmt, index, bytes.constData(), sqlite3_uint64(bytes.size()), SQLITE_TRANSIENT,
                            SQLITE_UTF8);
}

} // namespace

void StoreArticle(qint64 messageId, const QList<QByteArray> &lines)
{
    // The header ends at the first blank line. Without one, the whole article is treated as
    // header.
    qsizetype headerEnd = lines.size();
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (blankLine(lines[i])) {
            headerEnd = i;
            break;
        }
    }
    // The header lines are joined with CRLF between them, with none after the last.
    QByteArray headers;
    for (qsizetype i = 0; i < headerEnd; ++i) {
        if (i > 0)
            headers += "\r\n";
        headers += lines[i];
    }
    // Each line needs its length plus 2 for the CRLF: three lines of 10 bytes reserve 36.
    qsizetype size = 0;
    for (const QByteArray &l : lines)
        size += l.size() + 2;
    QByteArray raw;
    raw.reserve(size);
    for (const QByteArray &l : lines) {
        raw += l;
        raw += "\r\n";
    }
    // With 201 lines the row gets SavedRaw = 1 and Body is left as it is; with 200 lines Body gets
    // the full text.
    const bool savedRaw = lines.size() > kBodyLineLimit;

    sqlite3 *db = Store::Handle(QStringLiteral("newsmessages"));
    const char *sql = savedRaw
        ? "update newsmessages set Headers = :Headers, RawMessage = :RawMessage, SavedRaw = 1, Downloaded = 1 "
          "where ID = :ID"
        : "update newsmessages set Headers = :Headers, RawMessage = :RawMessage, Body = :Body, Downloaded = 1 "
          "where ID = :ID";
    sqlite3_stmt *stmt = nullptr;
    if (sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr) != SQLITE_OK)
        throw StoreError(QStringLiteral("newsmessages: ") + QString::fromUtf8(sqlite3_errmsg(db)));
    bindBytes(stmt, sqlite3_bind_parameter_index(stmt, ":Headers"), headers, false);
    bindBytes(stmt, sqlite3_bind_parameter_index(stmt, ":RawMessage"), raw, true);
    if (!savedRaw)
        bindBytes(stmt, sqlite3_bind_parameter_index(stmt, ":Body"), raw, false);
    sqlite3_bind_int64(stmt, sqlite3_bind_parameter_index(stmt, ":ID"), messageId);
    const int rc = sqlite3_step(stmt);
    // The statement is finalized before rc is examined, so it is released on both the success and
    // the error path.
    sqlite3_finalize(stmt);
    if (rc != SQLITE_DONE) {
        // Disk-full is checked first, so the caller receives EDiskFull, which download() treats as
        // a reason to stop fetching.
        if (std::optional<EDiskFull> full = DiskFullError(QStringLiteral("newsmessages")))
            throw *full;
        throw StoreError(QStringLiteral("newsmessages: ") + QString::fromUtf8(sqlite3_errmsg(db)));
    }
}

void FetchArticle(TNewsMessage &message, TLineSocket &socket, const TAccountParams &account, TPanel2Throttle *panel2)
{
    // The abort flag is cleared, so an abort left over from an earlier fetch does not cancel this
    // one.
    message.SetAbortDownload(false);
    const int timeout = account.timeoutMs;
    // The request uses the message's DownloadMessageID, not its row ID.
    const QByteArray command = QByteArrayLiteral("ARTICLE ") + QByteArray::number(message.DownloadMessageID());
    SendCommand(socket, command);
    const int code = GetServerReturn(socket, timeout, command, account.user, account.password);
    QList<QByteArray> lines;
    qint64 bytes = 0;
    // Every line adds its length plus 2 to the running total. Going past kMaxArticleBytes throws
    // ESocketError, and download() then gives up the remaining messages.
    auto readLine = [&]() {
        QByteArray line = ReadServerLine(socket, timeout);
        bytes += line.size() + 2;
        if (bytes > kMaxArticleBytes)
            throw ESocketError(QStringLiteral("Article too large"));
        return line;
    };
    if (code == 220) {
        const QString linesText = DownloadedMessageText();
        for (;;) {
            QByteArray line = readLine();
            // The end check comes before UnstuffLine, so a stuffed ".." line is never taken as the
            // end marker.
            if (line.size() == 1 && line[0] == '.')
                break;
            UnstuffLine(line);
            lines.append(line);
            // Panel 2 gets a line count only after 100 lines, and only through the throttle.
            if (lines.size() > 100 && panel2)
                panel2->Post(ReplacePlaceholder(linesText, QStringLiteral("%%LINES%%"), QString::number(lines.size())));
            // The abort flag is checked after every line, so a cancel takes effect within one line
            // of the reply.
            if (message.AbortDownload())
                throw ECancelled(QStringLiteral("Cancelling Operation"));
        }
    } else if (code == 221) {
        // Header lines up to the empty line (not kept), then the rest as it comes.
        bool ended = false;
        for (;;) {
            QByteArray line = readLine();
            if (line.size() == 1 && line[0] == '.') {
                // ended records that the terminator arrived inside the header part, so the second
                // loop does not read past it.
                ended = true;
                break;
            }
            if (line.isEmpty())
                break;
            lines.append(line);
        }
        while (!ended) {
            QByteArray line = readLine();
            if (line.size() == 1 && line[0] == '.')
                break;
            lines.append(line);
        }
    } else if (code == 0) {
        // No answer, or none that can be read: the connection is no use.
        throw ESocketError(QStringLiteral("No readable answer to ") + QString::fromLatin1(command) +
                           QStringLiteral(": ") + socket.LastError());
    } else {
        // Any other reply code is an error for this message alone: it is not an ESocketError, so
        // download() goes on to the next message.
        throw EOperationError(WithName(RetrieveErrorText(), QString::number(message.ID())));
    }
    // The last held-back count is flushed, then an empty text clears panel 2.
    if (panel2) {
        panel2->Flush();
        Q_EMIT panel2->Events().Panel2Message(QString());
    }
    // The row is written only after the whole reply has been read, so a cancelled or failed fetch
    // stores nothing.
    StoreArticle(message.ID(), lines);
}

// A null group gives group ID -1 and an empty group name.
TRetrieveMarked::TRetrieveMarked(TNewsgroup *group, QList<TNewsMessage *> work, std::unique_ptr<TServer> server)
    : m_work(std::move(work)),
      m_server(std::move(server)),
      m_account(TAccountParams::From(*m_server)),
      m_groupId(group ? group->ID() : -1),
      m_groupName(group ? group->GroupName() : QString())
{
}

// While the thread still runs, it is asked to stop and its socket is aborted so that a blocked
// read returns. The wait comes before the messages it may be using are deleted.
TRetrieveMarked::~TRetrieveMarked()
{
    if (isRunning()) {
        RequestTerminate();
        AbortSocket();
        wait();
        HandOverAcquire(this);
    }
    qDeleteAll(m_work);
}

int TRetrieveMarked::DownloadedCount() const
{
    int n = 0;
    for (const TNewsMessage *m : m_work)
        n += m->Downloaded() ? 1 : 0;
    return n;
}

// Messages skipped after a cancel or after giving up count as failed, as do those that failed
// themselves.
int TRetrieveMarked::FailedCount() const
{
    return int(m_work.size()) - DownloadedCount();
}

void TRetrieveMarked::checkTerminate()
{
    if (TerminateRequested())
        throw ECancelled(QStringLiteral("Cancelling download"));
}

// Exceptions from download() are only logged here, and m_errorText keeps whatever download() set.
// The progress message of kind 1 with value 0 is emitted on every path, which resets the
// marked-download bar.
void TRetrieveMarked::Execute()
{
    try {
        download();
    } catch (const std::exception &e) {
        LogException(QString(), e);
    }
    Q_EMIT Events().ProgressMessage(TWMProgressMessage{1, 0, QString(), QString()});
}

void TRetrieveMarked::download()
{
    checkTerminate();
    TLineSocket &socket = Socket();
    const int timeout = m_account.timeoutMs;
    const QString connectError = WithName(NewsMessagesTexts().NewsMessagesConnectError, m_account.displayName);
    try {
        ConnectSession(socket, m_account);
    } catch (const std::exception &e) {
        NntpLog(ExceptionText(e));
        m_errorText = connectError;
        throw EOperationError(m_errorText);
    }
    int code = GetServerReturn(socket, timeout, QByteArray(), m_account.user, m_account.password);
    // Only 200 or 201 is accepted as a welcome; anything else ends the run with the connect error.
    if (code != 200 && code != 201) {
        NntpLog(QStringLiteral("Error trying to read the welcome message from the server"));
        m_errorText = connectError;
        throw EOperationError(m_errorText);
    }
    checkTerminate();
    const QByteArray modeReader = QByteArrayLiteral("MODE READER");
    SendCommand(socket, modeReader);
    NntpLog(QStringLiteral("MODE READER"));
    // The MODE READER reply is not checked.
    GetServerReturn(socket, timeout, modeReader, m_account.user, m_account.password);
    checkTerminate();
    if (m_account.login == LoginMode::Force)
        ForceServerLogin(socket, m_account.user, m_account.password, timeout);
    const QByteArray groupCommand = QByteArrayLiteral("group ") + m_groupName.toUtf8();
    SendCommand(socket, groupCommand);
    NntpLog(QString::fromUtf8(groupCommand));
    QByteArray line;
    code = GetServerReturnLine(socket, line, timeout, m_account.password, m_account.user, groupCommand);
    // Any reply other than 211 to GROUP ends the run before any article is fetched.
    if (code != 211) {
        NntpLog(QStringLiteral("Could not change to the required newsgroup on the server"));
        m_errorText = WithName(NewsMessagesTexts().NewsMessagesGroupError, m_groupName);
        throw EOperationError(m_errorText);
    }
    checkTerminate();

    const qint64 n = m_work.size();
    Q_EMIT Events().HeaderCount(n);
    TProgressThrottle progress(Events());
    TPanel2Throttle panel2(Events());
    const QString countText = NewsMessagesTexts().DownloadingMessage1;
    // i counts from 1, so the text shows the message being fetched: the first of 4 reads
    // CURRENTCOUNT 1, MAXCOUNT 4.
    for (qint64 i = 1; i <= n; ++i) {
        TNewsMessage *message = m_work.at(i - 1);
        progress.Post({1, PercentOf(n, i),
                       ReplacePlaceholder(ReplacePlaceholder(countText, QStringLiteral("%%MAXCOUNT%%"), QString::number(n)),
                                          QStringLiteral("%%CURRENTCOUNT%%"), QString::number(i)),
                       QString()});
        // Messages already downloaded are skipped but still move the progress along.
        if (!message->Downloaded()) {
            try {
                FetchArticle(*message, socket, m_account, &panel2);
                message->SetDownloaded(true);
                // The message is offered to the search index only when a queue was set; its
                // subject goes with it and the body is passed empty.
                if (const SearchIndexQueueFn &offer = IndexQueue())
                    offer(m_account.id, m_groupId, message->ID(), message->DisplaySubject(), QString());
            } catch (const std::exception &e) {
                NntpLog(QStringLiteral("Could not download this message"));
                NntpLog(ExceptionText(e));
                m_errorText = WithName(NewsMessagesTexts().NewsMessagesDownloadError, QString::number(message->ID()));
                NntpLog(m_errorText);
                message->SetDownloaded(false);
                panel2.Flush();
                if (TerminateRequested())
                    break;
                // A lost or silent connection (or one left in the middle of
                // an article) serves no further article: waiting out the
                // time-out once per remaining article would only add up. A
                // full disk stores none of them either.
                if (dynamic_cast<const ESocketError *>(&e) || dynamic_cast<const EDiskFull *>(&e)) {
                    // For a full disk, the exception's own text replaces the per-message error
                    // text.
                    if (dynamic_cast<const EDiskFull *>(&e))
                        m_errorText = QString::fromUtf8(e.what());
                    NntpLog(QStringLiteral("Giving up the remaining %1 messages of this download").arg(n - i));
                    break;
                }
            }
        }
        if (TerminateRequested())
            break;
    }
    // The last held-back progress is delivered and the session is closed, but only when the loop
    // ends normally. An exception thrown before this point skips both.
    progress.Flush();
    CloseSession(socket);
}

} // namespace vantor
