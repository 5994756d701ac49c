#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

namespace vantor::test {

// The test news server of scripts/test-peers.sh, as its peers.env describes
// it ($VANTOR_PEERS_DIR, default /var/lib/vantor-test); variables of the same
// names in the environment win. The one description every suite against the
// real server uses.
struct NewsPeer {
    QString host;    // plain and login ports
    QString tlsHost; // the name in the server certificate
    int port = 0;     // anonymous reader access
    int authPort = 0; // login required (STARTTLS offered)
    int tlsPort = 0;  // implicit TLS
    QString user;
    QString password;
    QString caFile;

    // The groups test-peers.sh creates, one per suite or purpose.
    static inline const QString kHeaders = QStringLiteral("vantor.test.headers");
    static inline const QString kArticles = QStringLiteral("vantor.test.articles");
    static inline const QString kGroups = QStringLiteral("vantor.test.groups");
    static inline const QString kMisc = QStringLiteral("vantor.test.misc");
    static inline const QString kEmpty = QStringLiteral("vantor.test.empty");
    static inline const QString kBinaries = QStringLiteral("alt.binaries.vantor.test");
    static inline const QString kFilters = QStringLiteral("vantor.test.filters");
    static inline const QString kThreads = QStringLiteral("vantor.test.threads");
    static inline const QString kSearch = QStringLiteral("vantor.test.search");
    static inline const QString kContent = QStringLiteral("vantor.test.content");

    static NewsPeer Load();
    // Why the server cannot be used (not described, or the plain port gives
    // no welcome), or empty when it can.
    QString Problem() const;
};

// A peer that is missing fails the test under VANTOR_REQUIRE_PEERS=1 (the
// test command) and skips it otherwise.
#define VANTOR_REQUIRE_PEER(problemExpression)                                                         \
    do {                                                                                               \
        const QString problem_ = (problemExpression);                                                  \
        if (!problem_.isEmpty()) {                                                                     \
            if (qEnvironmentVariable("VANTOR_REQUIRE_PEERS") == QLatin1String("1"))                    \
                FAIL() << "test peer missing: " << problem_.toStdString();                             \
            GTEST_SKIP() << "test peer missing: " << problem_.toStdString();                           \
        }                                                                                              \
    } while (false)

// True when a line server at host:port answers with a line that starts with
// the greeting.
bool Answers(const QString &host, int port, const QByteArray &greeting);

struct PostedArticle {
    QString group;
    QByteArray from = "Tester <tester@vantor.test>";
    QByteArray subject;
    QByteArray messageId; // "<...>"; empty: a unique one
    QByteArray references;
    QList<QByteArray> body;
};

// Posts through the plain port and waits until the group's overview has it.
// Returns the article number. Throws std::runtime_error when the server
// refuses it or it does not show up.
qint64 Post(const NewsPeer &peer, const PostedArticle &article);
// A plain article by the tester with a unique message ID.
qint64 Post(const NewsPeer &peer, const QString &group, const QByteArray &subject, const QList<QByteArray> &body);
// The group's last article number now.
qint64 LastArticle(const NewsPeer &peer, const QString &group);

} // namespace vantor::test
