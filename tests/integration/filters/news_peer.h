#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

namespace vantor::test {

// The test news server of scripts/test-peers.sh, as its peers.env describes
// it ($VANTOR_PEERS_DIR, default /var/lib/vantor-test); variables of the same
// names in the environment win.
struct NewsPeer {
    QString host;
    int port = 0;

    static NewsPeer Load();
    // Why the server cannot be used, or empty when it can.
    QString Problem() const;
};

// Fails the test under VANTOR_REQUIRE_PEERS=1 when the peer is missing, else skips it.
#define VANTOR_NEEDS_NEWS_PEER(peer)                                                          \
    do {                                                                                      \
        const QString problem_ = (peer).Problem();                                            \
        if (!problem_.isEmpty()) {                                                            \
            if (qEnvironmentVariable("VANTOR_REQUIRE_PEERS") == QLatin1String("1"))           \
                FAIL() << "news server peer missing: " << problem_.toStdString();             \
            GTEST_SKIP() << "news server peer missing: " << problem_.toStdString();           \
        }                                                                                     \
    } while (false)

struct PostedArticle {
    QString group;
    QByteArray from = "Tester <tester@vantor.test>";
    QByteArray subject;
    QByteArray messageId; // "<...>"
    QByteArray references;
    QList<QByteArray> body;
};

// Posts through the plain port and waits until the group's overview has it.
// Returns the article number.
qint64 Post(const NewsPeer &peer, const PostedArticle &article);
// The group's last article number now.
qint64 LastArticle(const NewsPeer &peer, const QString &group);

} // namespace vantor::test
