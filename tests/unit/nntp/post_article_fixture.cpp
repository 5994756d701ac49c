/*
 * Provides the fake posting server and socket behind PostingTest. Every FakeNewsSocket made by the
 * factory installed in SetUp records a Session in the shared PostingNewsServer. It splits what the
 * client sends into CRLF lines, answers each line by rule or from the reply queues, and hands the
 * queued replies back through ReadLine. Session data and reply queues are touched only while the
 * server's mutex is held, and every socket entry point takes that mutex first. PostingTest
 * installs the hooks before each test and removes them in reverse order afterwards, while HeaderOf
 * and BodyOf pick apart the articles the server recorded.
 */
#include "post_article_fixture.h"

#include "base/log.h"
#include "model/identities.h"
#include "nntp/nntp_session.h"
#include "store/database.h"

#include <QMutexLocker>

namespace vantor::test {

namespace {
// Server that new sockets are bound to. It is valid only between SetUp and TearDown, because
// MakeFakeSocket dereferences it.
PostingNewsServer *g_server = nullptr;

// Factory handed to SetLineSocketFactory, so every socket the client code opens during a test
// talks to the fixture's news member.
std::unique_ptr<TLineSocket> MakeFakeSocket()
{
    return std::make_unique<FakeNewsSocket>(*g_server);
}
} // namespace

QList<PostingNewsServer::Session> PostingNewsServer::sessions() const
{
    // Returns the list by value under the lock, so a test can inspect it while the client side may
    // still be appending.
    QMutexLocker lock(&m_lock);
    return m_sessions;
}

PostingNewsServer::Session PostingNewsServer::last() const
{
    QMutexLocker lock(&m_lock);
    // Gives a default Session when nothing connected yet, so a test can read its fields without
    // checking the size first.
    return m_sessions.isEmpty() ? Session() : m_sessions.last();
}

// Every attempt appends a Session, even a refused one, so refused hosts still show up in
// sessions(). The per-connection parser state is reset so a reconnected socket starts clean.
bool FakeNewsSocket::Connect(const QString &host, const QString &port)
{
    QMutexLocker lock(&m_server.m_lock);
    PostingNewsServer::Session session;
    session.host = host;
    session.port = port;
    session.secure = m_secure;
    m_server.m_sessions.append(session);
    // Index of this connection's Session. It stays valid because sessions are only ever appended.
    m_session = int(m_server.m_sessions.size()) - 1;
    m_replies.clear();
    m_partial.clear();
    m_inArticle = false;
    m_dropped = false;
    m_articleLines = 0;
    // A refused host leaves m_open false, so later SendRaw and ReadLine calls report a closed
    // connection.
    if (m_server.failConnectHosts.contains(host)) {
        m_error = QStringLiteral("Connection refused");
        return false;
    }
    m_open = true;
    // The welcome is the first reply ReadLine hands out, before the client sends anything.
    m_replies.append(m_server.welcome);
    return true;
}

// Buffers the data and feeds each complete CRLF-terminated line to onLine, while a trailing
// fragment waits in m_partial for the next call. Example: sending "PO" and then "ST\r\n" yields a
// single onLine("POST").
bool FakeNewsSocket::SendRaw(const QByteArray &data)
{
    QMutexLocker lock(&m_server.m_lock);
    if (!m_open || m_dropped) {
        m_error = QStringLiteral("Connection closed");
        return false;
    }
    m_partial += data;
    qsizetype start = 0;
    qsizetype nl;
    while ((nl = m_partial.indexOf("\r\n", start)) >= 0) {
        onLine(m_partial.mid(start, nl - start));
        start = nl + 2;
        // Checked after every line: once the drop threshold is reached mid-article, the rest of
        // this buffer is discarded and the send fails as a reset.
        if (m_dropped) {
            m_partial.clear();
            m_error = QStringLiteral("Connection reset by peer");
            return false;
        }
    }
    // Keeps only the unterminated remainder for the next call.
    m_partial.remove(0, start);
    return true;
}

// Called with the lock held.
void FakeNewsSocket::onLine(const QByteArray &line)
{
    // m_session is valid here because onLine is reached only after a successful Connect has set
    // m_open.
    PostingNewsServer::Session &session = m_server.m_sessions[m_session];
    session.lines.append(line);
    if (m_inArticle) {
        // A lone "." ends the article. The article is stored, and the next finalReplies entry is
        // answered, or 240 when the queue is empty.
        if (line == ".") {
            m_inArticle = false;
            session.articles.append(m_article);
            m_article.clear();
            m_replies.append(m_server.finalReplies.isEmpty() ? QByteArray("240 article posted ok")
                                                             : m_server.finalReplies.takeFirst());
            return;
        }
        // Undoes dot-stuffing, so "..x" is stored as ".x".
        m_article.append(line.startsWith('.') ? line.mid(1) : line);
        // m_articleLines is reset only in Connect, so it counts lines across all articles of a
        // connection and can reach the threshold at most once.
        if (++m_articleLines == m_server.dropAfterArticleLines)
            m_dropped = true;
        return;
    }
    // Commands are matched case-insensitively, and AUTHINFO is accepted with any credentials.
    const QByteArray upper = line.toUpper();
    if (upper == "MODE READER") {
        m_replies.append("200 reader ready");
    } else if (upper == "POST") {
        const QByteArray reply =
            m_server.postReplies.isEmpty() ? QByteArray("340 send article") : m_server.postReplies.takeFirst();
        // Only a reply starting with 340 switches to article mode. After any other reply, the
        // following lines are parsed as commands.
        m_inArticle = reply.startsWith("340");
        m_replies.append(reply);
    } else if (upper.startsWith("AUTHINFO USER ")) {
        m_replies.append("381 password please");
    } else if (upper.startsWith("AUTHINFO PASS ")) {
        m_replies.append("281 welcome");
    } else if (upper == "QUIT") {
        session.quit = true;
        m_replies.append("205 bye");
    } else {
        m_replies.append("500 what?");
    }
}

// Never waits: the timeout argument is ignored and an empty reply queue is reported as a timeout
// at once. This lets tests reach the client's time-out path without delay.
TLineSocket::ReadResult FakeNewsSocket::ReadLine(int, QByteArray &line)
{
    QMutexLocker lock(&m_server.m_lock);
    line.clear();
    if (!m_open || m_dropped) {
        m_error = QStringLiteral("Connection closed");
        return ReadResult::Closed;
    }
    if (m_replies.isEmpty()) {
        m_error = QStringLiteral("Connection timed out");
        return ReadResult::Timeout;
    }
    line = m_replies.takeFirst();
    return ReadResult::Line;
}

// The temporary root and data module are created before the socket factory and log sink are
// installed. The two accounts are created last.
void PostingTest::SetUp()
{
    root = std::make_unique<TempRoot>();
    // Composition's temporary files go here, where a test can look for leftovers.
    savedTmp = qgetenv("TMPDIR");
    tmp = std::make_unique<QTemporaryDir>();
    // TMPDIR is replaced for the test's duration and restored in TearDown.
    qputenv("TMPDIR", tmp->path().toLocal8Bit());
    root->writeProgramFile(QStringLiteral("shortcuts.dat"), "3,1,116\n");
    dm = std::make_unique<TDM>();
    // Discards errors left over from earlier tests, so each test sees only its own.
    pendingErrors();
    g_server = &news;
    SetLineSocketFactory(MakeFakeSocket);
    // Log lines are appended under m_logLock, the same mutex logLines takes to copy them.
    SetNntpLogSink([this](const QString &line) {
        QMutexLocker lock(&m_logLock);
        m_log << line;
    });
    server = std::make_unique<TServer>(QStringLiteral("news.example"), false);
    server->SetDisplayName(QStringLiteral("Example News"));
    other = std::make_unique<TServer>(QStringLiteral("other.example"), false);
    other->SetDisplayName(QStringLiteral("Other News"));
}

// Undoes SetUp in reverse order. The hooks that point into this fixture go first, so nothing can
// reach news or m_log once they are destroyed.
void PostingTest::TearDown()
{
    SetNntpLogSink({});
    SetLineSocketFactory(nullptr);
    g_server = nullptr;
    pendingErrors();
    other.reset();
    server.reset();
    dm.reset();
    root.reset();
    // Puts TMPDIR back exactly as it was: unset if it was unset before, otherwise its old value.
    if (savedTmp.isNull())
        qunsetenv("TMPDIR");
    else
        qputenv("TMPDIR", savedTmp);
    // The temporary directory is removed only after TMPDIR no longer points at it.
    tmp.reset();
}

TLocalMessage *PostingTest::outboxMessage(TFolders &folders, const QString &host, const QString &subject,
                                          const QStringList &body, const QString &groups)
{
    // Requires folders to contain an Outbox; the message is created in it.
    TLocalMessage *message = folders.FolderByName(QStringLiteral("Outbox"))->NewMessage();
    message->SetServer(host);
    message->SetSubject(subject);
    message->SetNewsgroups(groups);
    message->SetBody(body);
    return message;
}

qint64 PostingTest::addIdentity(const QString &display, const QString &email, bool isDefault)
{
    TIdentities identities;
    TIdentity *identity = identities.Add(display);
    identity->SetDisplayName(display);
    identity->SetEMail(email);
    identity->SetDefaultID(isDefault);
    return identity->ID();
}

QStringList PostingTest::logLines()
{
    QMutexLocker lock(&m_logLock);
    return m_log;
}

// Takes errors until TakePendingError returns empty, so the queue is drained afterwards. It is
// static so SetUp and TearDown can use it to discard errors.
QStringList PostingTest::pendingErrors()
{
    QStringList errors;
    while (std::optional<QString> e = TakePendingError())
        errors << *e;
    return errors;
}

int PostingTest::folderRows(const QString &folderName)
{
    return TFolder(folderName).MessageCount();
}

// Scans only the header block, stopping at the first empty line. Names are compared
// case-insensitively and the first match is returned trimmed. Example: the line "subject:  Hi "
// with name "Subject" gives "Hi".
QByteArray HeaderOf(const QList<QByteArray> &article, const QByteArray &name)
{
    const QByteArray prefix = name.toLower() + ':';
    for (const QByteArray &line : article) {
        if (line.isEmpty())
            break;
        if (line.toLower().startsWith(prefix))
            return line.mid(prefix.size()).trimmed();
    }
    return QByteArray();
}

QList<QByteArray> BodyOf(const QList<QByteArray> &article)
{
    // An article without an empty line counts as having no body and yields an empty list.
    const qsizetype blank = article.indexOf(QByteArray());
    return blank < 0 ? QList<QByteArray>() : article.mid(blank + 1);
}

} // namespace vantor::test
