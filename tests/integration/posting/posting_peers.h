#pragma once

#include "news_peer.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

namespace vantor::test {

// The test news and mail servers of scripts/test-peers.sh, read from its
// peers.env ($VANTOR_PEERS_DIR, default /var/lib/vantor-test); variables of
// the same names in the environment win.
struct PostingPeers {
    NewsPeer news;

    QString smtpHost;
    int smtpPort = 0;      // STARTTLS, login required
    int smtpPlainPort = 0; // neither TLS nor login
    QString smtpUser;
    QString smtpPassword;
    QString smtpCaFile;
    QString mailDir;

    static PostingPeers Load();
    // Why a peer cannot be used, or empty when it can.
    QString newsProblem() const;
    QString mailProblem() const;
};

// A plain reader session on the test news server, to read back what was
// posted. Throws std::runtime_error on an unexpected reply.
class NewsReader {
public:
    explicit NewsReader(const PostingPeers &peers);
    ~NewsReader();
    NewsReader(const NewsReader &) = delete;
    NewsReader &operator=(const NewsReader &) = delete;

    // The numbers of the group's articles whose subject contains the text,
    // waiting up to a few seconds until at least `expected` are there.
    QList<qint64> find(const QString &group, const QByteArray &subjectPart, int expected = 1);
    // An article's lines (dot-stuffing removed) by number in the group.
    QList<QByteArray> article(const QString &group, qint64 number);
    // The status code of ARTICLE <message-id>.
    int articleCode(const QByteArray &messageId);

private:
    QByteArray command(const QByteArray &line);
    struct Impl;
    Impl *d;
};

QByteArray HeaderOf(const QList<QByteArray> &article, const QByteArray &name);
QList<QByteArray> BodyOf(const QList<QByteArray> &article);
// A unique text for the subjects of one test.
QByteArray UniqueToken(const char *what);

// The mail files of the test mail server whose text contains the token.
QStringList MailsContaining(const PostingPeers &peers, const QByteArray &token, int expected = 1);

// Runs /usr/bin/python3 with the script and arguments; its standard output.
QByteArray RunPython(const QString &script, const QStringList &arguments, int *exitCode = nullptr);
// Runs uudeview on the files into the folder; the names it wrote.
QStringList RunUudeview(const QStringList &files, const QString &outDir);

} // namespace vantor::test
