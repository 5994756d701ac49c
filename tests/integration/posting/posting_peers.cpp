/*
 * Test helpers for the posting integration tests. PostingPeers reads the addresses and credentials
 * of the test news and mail servers and reports why either one cannot be used. NewsReader opens
 * its own NNTP reader session to find posted articles by subject text, fetch their lines and probe
 * Message-IDs. Free functions split an article into header values and body lines, make unique
 * subject tokens, scan the mail folder, and run python3 and uudeview as child processes. find()
 * and MailsContaining() repeat their scan through WaitUntil until enough matches appear or the
 * wait ends.
 */
#include "posting_peers.h"

#include "nntp/line_socket.h"
#include "nntp/nntp_session.h"
#include "test_support.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QUuid>
#include <stdexcept>

namespace vantor::test {

// An unset port reads as an empty string, which toInt turns into 0. mailProblem treats 0 as "not
// configured".
PostingPeers PostingPeers::Load()
{
    PostingPeers p;
    p.news = NewsPeer::Load();
    p.smtpHost = PeerSetting("VANTOR_SMTP_HOST");
    p.smtpPort = PeerSetting("VANTOR_SMTP_PORT").toInt();
    p.smtpPlainPort = PeerSetting("VANTOR_SMTP_PLAIN_PORT").toInt();
    p.smtpUser = PeerSetting("VANTOR_SMTP_USER");
    p.smtpPassword = PeerSetting("VANTOR_SMTP_PASSWORD");
    p.smtpCaFile = PeerSetting("VANTOR_SMTP_CA_FILE");
    p.mailDir = PeerSetting("VANTOR_SMTP_MAILDIR");
    return p;
}

QString PostingPeers::newsProblem() const
{
    return news.Problem();
}

// Checks in turn that the settings are complete, that both SMTP ports answer with a 220 greeting,
// and that the mail folder exists. It stops at the first failure.
QString PostingPeers::mailProblem() const
{
    if (smtpHost.isEmpty() || smtpPort == 0 || smtpPlainPort == 0 || mailDir.isEmpty())
        return QStringLiteral("no mail server in peers.env (run scripts/test-peers.sh start)");
    for (int port : {smtpPort, smtpPlainPort}) {
        if (!Answers(smtpHost, port, "220"))
            return QStringLiteral("%1:%2 does not answer").arg(smtpHost).arg(port);
    }
    if (!QDir(mailDir).exists())
        return QStringLiteral("the mail folder %1 is missing").arg(mailDir);
    return QString();
}

struct NewsReader::Impl {
    TTcpLineSocket socket;
};

// Connects and requires a greeting whose code starts with "20". Then it switches to reader mode,
// ignoring the reply. Any failure throws, so a NewsReader that was built always has a live
// session.
NewsReader::NewsReader(const PostingPeers &peers) : d(new Impl)
{
    d->socket.SetTimeouts(20000);
    if (!d->socket.Connect(peers.news.host, QString::number(peers.news.port)))
        throw std::runtime_error("cannot connect: " + d->socket.LastError().toStdString());
    const QByteArray welcome = ReadServerLine(d->socket, 20000);
    if (!welcome.startsWith("20"))
        throw std::runtime_error("welcome: " + welcome.toStdString());
    command("MODE READER");
}

// Ends the session before freeing the socket it uses.
NewsReader::~NewsReader()
{
    CloseSession(d->socket);
    delete d;
}

// Sends one command line and returns only the status line. Any multi-line body that follows must
// be read by the caller.
QByteArray NewsReader::command(const QByteArray &line)
{
    SendCommand(d->socket, line);
    return ReadServerLine(d->socket, 20000);
}

// Each round reselects the group, takes the low and high article numbers from the 211 reply ("211
// count low high group"), and asks for the Subject headers of that range. Every "number subject"
// line containing the text adds its number. found is cleared at the start of each round, so the
// result reflects only the last round. If HDR is not answered with 225, that round finds nothing.
QList<qint64> NewsReader::find(const QString &group, const QByteArray &subjectPart, int expected)
{
    QList<qint64> found;
    WaitUntil(
        [&] {
        found.clear();
        const QByteArray reply = command("GROUP " + group.toUtf8());
        if (!reply.startsWith("211"))
            throw std::runtime_error("GROUP: " + reply.toStdString());
        const QList<QByteArray> parts = reply.split(' ');
        const QByteArray range = parts.value(2) + '-' + parts.value(3);
        const QByteArray hdr = command("HDR Subject " + range);
        if (hdr.startsWith("225")) {
            for (;;) {
                const QByteArray line = ReadServerLine(d->socket, 20000);
                // A line holding only a dot ends the multi-line reply.
                if (line == ".")
                    break;
                if (line.contains(subjectPart))
                    found << line.left(line.indexOf(' ')).toLongLong();
            }
        }
        return found.size() >= expected;
        },
        15000, 250);
    return found;
}

// Selects the group first, because ARTICLE by number refers to the current group. The reply to
// GROUP is not checked.
QList<QByteArray> NewsReader::article(const QString &group, qint64 number)
{
    command("GROUP " + group.toUtf8());
    const QByteArray reply = command("ARTICLE " + QByteArray::number(number));
    if (!reply.startsWith("220"))
        throw std::runtime_error("ARTICLE: " + reply.toStdString());
    QList<QByteArray> lines;
    for (;;) {
        QByteArray line = ReadServerLine(d->socket, 20000);
        if (line == ".")
            break;
        UnstuffLine(line);
        lines << line;
    }
    return lines;
}

// When the reply is 220, the article lines are read up to the closing dot. Otherwise they would be
// taken as the reply to the next command on this session.
int NewsReader::articleCode(const QByteArray &messageId)
{
    const QByteArray reply = command("ARTICLE " + messageId);
    const int code = ServerCode(reply);
    if (code == 220) {
        while (ReadServerLine(d->socket, 20000) != ".") {
        }
    }
    return code;
}

// Matches the name case-insensitively and returns the trimmed value of the first matching line.
// The search stops at the first empty line, so lines of the body never match. A missing header
// gives an empty result.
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

// Everything after the first empty line. An article without an empty line gives no body at all.
QList<QByteArray> BodyOf(const QList<QByteArray> &article)
{
    const qsizetype blank = article.indexOf(QByteArray());
    return blank < 0 ? QList<QByteArray>() : article.mid(blank + 1);
}

// The first 13 characters of a UUID without braces are the first two groups with their dash. For
// example, "plain" becomes something like "plain-1a2b3c4d-5e6f".
QByteArray UniqueToken(const char *what)
{
    return QByteArray(what) + '-' + QUuid::createUuid().toString(QUuid::WithoutBraces).left(13).toLatin1();
}

// Rescans the *.eml files in name order on every round and rereads each one in full. An expected
// count of 0 is met by the first scan, so the function then returns without waiting.
QStringList MailsContaining(const PostingPeers &peers, const QByteArray &token, int expected)
{
    QStringList found;
    WaitUntil(
        [&] {
        found.clear();
        const QDir dir(peers.mailDir);
        for (const QString &name : dir.entryList({QStringLiteral("*.eml")}, QDir::Files, QDir::Name)) {
            QFile file(dir.filePath(name));
            if (file.open(QIODevice::ReadOnly) && file.readAll().contains(token))
                found << file.fileName();
        }
        return found.size() >= expected;
        },
        10000, 250);
    return found;
}

// Waits up to 120000 ms for the script. Anything written to standard error is logged as a warning.
// Only standard output is returned.
QByteArray RunPython(const QString &script, const QStringList &arguments, int *exitCode)
{
    QProcess python;
    python.start(QStringLiteral("/usr/bin/python3"), QStringList{QStringLiteral("-c"), script} + arguments);
    python.waitForFinished(120000);
    if (exitCode)
        *exitCode = python.exitCode();
    const QByteArray err = python.readAllStandardError();
    if (!err.isEmpty())
        qWarning("python: %s", err.constData());
    return python.readAllStandardOutput();
}

// Returns every file in outDir after the run, not just the new ones. Callers must pass an empty
// folder.
QStringList RunUudeview(const QStringList &files, const QString &outDir)
{
    QProcess uudeview;
    uudeview.start(QStringLiteral("uudeview"),
                   QStringList{QStringLiteral("-i"), QStringLiteral("-o"), QStringLiteral("-q"), QStringLiteral("-p"),
                               outDir + u'/'} + files);
    uudeview.waitForFinished(120000);
    return QDir(outDir).entryList(QDir::Files, QDir::Name);
}

} // namespace vantor::test
