/*
 * Downloads an account's newsgroup list on a worker thread. download connects, requires a 200 or
 * 201 welcome, sends MODE READER, and logs in when the account forces it. It then issues LIST, or
 * NEWGROUPS since the stored LastUpdate. readList collects the names up to the terminating dot
 * line, sends throttled progress events, and writes the new LastUpdate to the servers table. Each
 * failure path sets m_errorText before throwing, and Execute catches and logs the exception so
 * that it never leaves the worker.
 */
#include "nntp/get_groups.h"

#include "base/datetime.h"
#include "base/log.h"
#include "model/model_texts.h"
#include "model/servers.h"
#include "nntp/nntp_texts.h"
#include "store/database.h"

namespace vantor {

TGetGroups::TGetGroups(const TServer &server, QStringList list, bool newGroupsOnly)
    : m_account(TAccountParams::From(server)),
      m_list(std::move(list)),
      m_newGroupsOnly(newGroupsOnly),
      m_lastUpdate(server.LastUpdate())
{
}

QByteArray TGetGroups::NewGroupsDate(double lastUpdate)
{
    // The result is a two-digit year, month and day, a space, then hours on a 24-hour clock,
    // minutes and seconds, which is the date form NEWGROUPS takes.
    return FromDateTimeValue(lastUpdate).toString(QStringLiteral("yyMMdd HHmmss")).toLatin1();
}

void TGetGroups::Execute()
{
    try {
        download();
    } catch (const std::exception &e) {
        // The error text (if the failure has one) is what the user sees.
        LogException(QString(), e);
    }
}

void TGetGroups::download()
{
    TLineSocket &socket = Socket();
    const int timeout = m_account.timeoutMs;
    const QString connectError = WithName(ServerTexts().ServerConnectError, m_account.displayName);
    try {
        ConnectSession(socket, m_account);
    } catch (const EConnectError &) {
        // Shows up the way a failed welcome does.
        m_errorText = connectError;
        // The exception is rethrown so that Execute logs it; the user-visible text is already set.
        throw;
    }
    int code = GetServerReturn(socket, timeout, QByteArray(), m_account.user, m_account.password);
    if (code != 200 && code != 201) {
        m_errorText = connectError;
        throw EOperationError(m_errorText);
    }
    const QByteArray modeReader = QByteArrayLiteral("MODE READER");
    SendCommand(socket, modeReader);
    code = GetServerReturn(socket, timeout, modeReader, m_account.user, m_account.password);
    // 500 means the server does not know MODE READER, and that is not treated as a failure.
    if (code != 200 && code != 201 && code != 500) {
        m_errorText = ServerTexts().ServerGetGroupsError;
        throw EOperationError(m_errorText);
    }
    if (m_account.login == LoginMode::Force)
        ForceServerLogin(socket, m_account.user, m_account.password, timeout);

    QByteArray command;
    int expected = 0;
    if (m_newGroupsOnly) {
        command = QByteArrayLiteral("NEWGROUPS ") + NewGroupsDate(m_lastUpdate);
        expected = 231;
    } else {
        command = QByteArrayLiteral("LIST");
        expected = 215;
    }
    SendCommand(socket, command);
    code = GetServerReturn(socket, timeout, command, m_account.user, m_account.password);
    if (code != expected) {
        m_errorText = ServerTexts().ServerGetGroupsError;
        throw EOperationError(m_errorText);
    }
    readList();
    // A cancelled run does not close the session here.
    if (!TerminateRequested())
        CloseSession(socket);
}

namespace {

// "name last first flag": the group's name, or empty when the line is no
// group line at all (a status line such as "480 ..." inside the data, junk).
QByteArray groupNameOf(const QByteArray &line)
{
    // Fields are split on single spaces, so a double space yields an empty field that fails the
    // numeric checks. For "comp.lang.c 12345 100 y" both numbers parse and the name is returned.
    // For "480 Authentication required" the second field is not a number, so the result is empty.
    const QList<QByteArray> fields = line.split(' ');
    if (fields.size() < 3 || fields[0].isEmpty())
        return QByteArray();
    bool highOk = false;
    bool lowOk = false;
    fields[1].toLongLong(&highOk);
    fields[2].toLongLong(&lowOk);
    return highOk && lowOk ? fields[0] : QByteArray();
}

} // namespace

void TGetGroups::readList()
{
    TLineSocket &socket = Socket();
    const int timeout = m_account.timeoutMs;
    TOnlineEvents &events = Events();
    QElapsedTimer progressTimer;
    bool pending = false;
    bool failed = false;
    QString failure;
    QByteArray line;
    while (!TerminateRequested()) {
        socket.SetTimeouts(timeout);
        const TLineSocket::ReadResult result = socket.ReadLine(timeout, line);
        if (result == TLineSocket::ReadResult::Skipped) {
            WriteLog(QStringLiteral("Skipped a group list line longer than the line limit: ") +
                     QString::fromUtf8(line) + QStringLiteral("..."));
            continue;
        }
        // A read that fails during cancellation is not an error; the loop simply ends.
        if (result != TLineSocket::ReadResult::Line) {
            if (!TerminateRequested()) {
                failed = true;
                failure = socket.LastError();
            }
            break;
        }
        if (line.size() == 1 && line[0] == '.')
            break;
        const QByteArray name = groupNameOf(line);
        if (name.isEmpty()) {
            WriteLog(QStringLiteral("Skipped a line that is no group line: ") + QString::fromUtf8(line.left(200)));
            continue;
        }
        m_list.append(QString::fromUtf8(name));
        // A few progress events a second; the last one is sent after the loop.
        if (!progressTimer.isValid() || progressTimer.elapsed() >= 250) {
            progressTimer.start();
            Q_EMIT events.GroupListProgress(m_account.id, int(m_list.size()), m_list.last());
            pending = false;
        } else {
            pending = true;
        }
    }
    if (pending)
        Q_EMIT events.GroupListProgress(m_account.id, int(m_list.size()), m_list.last());
    if (failed) {
        // LastUpdate stays: the next NEWGROUPS asks again for what never came.
        m_errorText = ServerTexts().ServerGroupsRetrieveError;
        throw ESocketError(failure);
    }
    m_newLastUpdate = ToDateTimeValue(QDateTime::currentDateTime());
    // The row is written only when the time value differs from the stored one, which avoids a
    // needless update.
    if (m_newLastUpdate != m_lastUpdate) {
        Query q(QStringLiteral("servers"), QStringLiteral("update servers set LastUpdate = :Value where ID = :ID"));
        q.Bind(QStringLiteral(":Value"), m_newLastUpdate);
        q.Bind(QStringLiteral(":ID"), m_account.id);
        q.Exec();
    }
}

} // namespace vantor
