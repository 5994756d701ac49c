#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

namespace vantor::test {

// Where the test news server (scripts/test-peers.sh) listens, read from its
// peers.env ($VANTOR_PEERS_DIR, default /var/lib/vantor-test); variables of
// the same names in the environment win.
struct NntpPeer {
    QString host;    // plain and login ports
    QString tlsHost; // the name in the server certificate
    int port = 0;
    int authPort = 0;
    int tlsPort = 0;
    QString user;
    QString password;
    QString caFile;

    static NntpPeer Load();
    // True when the plain port answers.
    bool reachable() const;
};

// Why the peer cannot be used, or empty when it can. A test calls
// VANTOR_REQUIRE_NNTP_PEER(): fail under VANTOR_REQUIRE_PEERS=1, else skip.
QString NntpPeerProblem(const NntpPeer &peer);

#define VANTOR_REQUIRE_NNTP_PEER(peer)                                                                  \
    do {                                                                                                \
        const QString problem_ = ::vantor::test::NntpPeerProblem(peer);                                 \
        if (!problem_.isEmpty()) {                                                                      \
            if (qEnvironmentVariable("VANTOR_REQUIRE_PEERS") == QLatin1String("1"))                     \
                FAIL() << "news server peer missing: " << problem_.toStdString();                       \
            GTEST_SKIP() << "news server peer missing: " << problem_.toStdString();                     \
        }                                                                                               \
    } while (false)

// Posts an article to the group through the plain port (MODE READER, POST)
// and waits until the server's overview shows it. Returns its article number.
qint64 PostArticle(const NntpPeer &peer, const QString &group, const QByteArray &subject,
                   const QList<QByteArray> &bodyLines);
// The group's last article number as the server reports it now.
qint64 ServerLastArticle(const NntpPeer &peer, const QString &group);

} // namespace vantor::test
