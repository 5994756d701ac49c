#pragma once

#include "model/folders.h"
#include "model/servers.h"
#include "nntp/line_socket.h"
#include "store/data_module.h"
#include "test_support.h"

#include <QByteArray>
#include <QList>
#include <QMutex>
#include <QStringList>
#include <QTemporaryDir>
#include <atomic>
#include <gtest/gtest.h>
#include <memory>

namespace vantor::test {

// A small news server that answers by rule rather than by transcript, so a
// test can post articles whose Date line it cannot know: the welcome, MODE
// READER, AUTHINFO, one reply per POST and one per finished article, taken
// from queues (defaults 340 and 240). It keeps every line the client sent
// and every article as the server saw it (dot-stuffing removed).
class PostingNewsServer {
public:
    QByteArray welcome = "200 news.example ready";
    QList<QByteArray> postReplies;  // per POST; default "340 send article"
    QList<QByteArray> finalReplies; // per article; default "240 article posted ok"
    QStringList failConnectHosts;   // Connect to these fails
    // The connection drops after this many article lines of the first
    // article (-1: never).
    int dropAfterArticleLines = -1;

    struct Session {
        QString host;
        QString port;
        bool secure = false;
        QList<QByteArray> lines; // as sent, stuffing included
        QList<QList<QByteArray>> articles;
        bool quit = false;
    };
    QList<Session> sessions() const;
    Session last() const;

private:
    friend class FakeNewsSocket;
    mutable QMutex m_lock;
    QList<Session> m_sessions;
};

class FakeNewsSocket : public TLineSocket {
public:
    explicit FakeNewsSocket(PostingNewsServer &server) : m_server(server) {}
    void SetTimeouts(int ms) override { m_timeout = ms; }
    int Timeout() const override { return m_timeout; }
    void SetSecure(bool on) override { m_secure = on; }
    void SetExtraCaCertificates(const QList<QSslCertificate> &) override {}
    bool Connect(const QString &host, const QString &port) override;
    bool SendRaw(const QByteArray &data) override;
    ReadResult ReadLine(int timeoutMs, QByteArray &line) override;
    void Close() override { m_open = false; }
    void Abort() override { m_open = false; }
    QString LastError() const override { return m_error; }

private:
    void onLine(const QByteArray &line);
    PostingNewsServer &m_server;
    int m_timeout = 0;
    bool m_secure = false;
    std::atomic<bool> m_open{false}; // Abort comes from another thread
    bool m_dropped = false;
    bool m_inArticle = false;
    int m_articleLines = 0;
    int m_session = -1;
    QByteArray m_partial;
    QList<QByteArray> m_replies;
    QList<QByteArray> m_article;
    QString m_error;
};

// A home folder with every table, two accounts ("news.example" shown as
// "Example News", "other.example") and the fake server beneath every new
// session socket. The log lines of sessions are collected.
class PostingTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // A new Outbox message of the account with the given subject and body.
    TLocalMessage *outboxMessage(TFolders &folders, const QString &host, const QString &subject,
                                 const QStringList &body, const QString &groups = QStringLiteral("misc.test"));
    qint64 addIdentity(const QString &display, const QString &email, bool isDefault);
    QStringList logLines();
    static QStringList pendingErrors();
    static int folderRows(const QString &folderName);

    std::unique_ptr<TempRoot> root;
    std::unique_ptr<TDM> dm;
    std::unique_ptr<TServer> server;
    std::unique_ptr<TServer> other;
    std::unique_ptr<QTemporaryDir> tmp; // TMPDIR while the test runs
    QByteArray savedTmp;
    PostingNewsServer news;

private:
    QMutex m_logLock;
    QStringList m_log;
};

// Header value of an article as the server received it ("" when missing).
QByteArray HeaderOf(const QList<QByteArray> &article, const QByteArray &name);
// The body lines (after the first empty line).
QList<QByteArray> BodyOf(const QList<QByteArray> &article);

} // namespace vantor::test
