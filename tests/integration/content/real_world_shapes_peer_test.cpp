// Articles in the shapes common mail and news programs write (tests/data/shapes),
// each taken two ways through vantor-cli: "article import" of the file, and a
// real header download (XOVER) plus article download from the test news
// server. Both must show the same subject, sender, text and attachments, and
// agree with Python's email package reading the same file, except where that
// reader is known to read it otherwise (listed with each case).
#include "news_peer.h"

#include "nntp/line_socket.h"
#include "nntp/nntp_session.h"
#include "test_support.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QUuid>
#include <gtest/gtest.h>

#include <map>
#include <stdexcept>

namespace vantor::test {
namespace {

const QString kGroup = NewsPeer::kContent;

struct Case {
    const char *file;
    // Set where Python's reader reads the file otherwise than a newsreader
    // should; empty: Python's reading is the expected one.
    QString subject;
    QString from;
    QString text;
};

// Python reads raw 8-bit header bytes as undecodable, charset labels by
// their letter (ISO-8859-1 is not read as Windows-1252, GB2312 not as GBK),
// adjacent ISO-2022-JP words not at all, and keeps the blanks a transport
// added after a quoted-printable soft break.
const Case kCases[] = {
    {"mime-nested-mixed-alternative-attachment.txt", {}, {}, {}},
    {"mime-pgp-signed.txt", {}, {}, {}},
    {"mime-text-attachment-after-text.txt", {}, {}, {}},
    {"mime-forwarded-message.txt", {}, {}, {}},
    {"mime-rfc2231-and-rfc2047-names.txt", {}, {}, {}},
    {"charset-folded-parameter.txt", {}, {}, {}},
    {"windows1252-labelled-latin1.txt", {}, {}, QStringLiteral(u"“Quoted” – it’s café € 5")},
    {"gbk-labelled-gb2312.txt", {}, {}, QStringLiteral(u"朱镕基 中文")},
    {"raw-koi8r-headers.txt", QStringLiteral(u"Привет мир"), QStringLiteral(u"Иван Петров <sender@example.org>"), {}},
    {"raw-cp1251-headers.txt", QStringLiteral(u"Здравствуй, мир"), QStringLiteral(u"Ольга <sender@example.org>"), {}},
    {"raw-shift-jis-headers.txt", QStringLiteral(u"日本語の件名"), QStringLiteral(u"山田太郎 <sender@example.org>"), {}},
    {"raw-big5-headers.txt", QStringLiteral(u"中文標題"), QStringLiteral(u"陳大文 <sender@example.org>"), {}},
    {"iso-2022-jp-words.txt", QStringLiteral(u"日本語"), QStringLiteral(u"山田 <yamada@example.org>"), {}},
    {"top-posted-reply-original-message.txt", {}, {}, {}},
    {"qp-soft-break-trailing-blank.txt", {}, {},
     QStringLiteral("A long line that was wrapped with a blank after the equals sign and a tab.")},
};

// What Python's email package reads: subject, sender, the plain body and
// every attachment (name and bytes, hex). A detached signature is no
// attachment for a reader, and a forwarded message without a file name is
// saved under its subject; Python leaves both to its caller.
const char kPythonReader[] = R"PY(
import email, email.policy, json, sys
with open(sys.argv[1], 'rb') as f:
    msg = email.message_from_binary_file(f, policy=email.policy.default)
body = msg.get_body(preferencelist=('plain', 'html'))
text = body.get_content() if body is not None else ''
files = []
for part in (msg.iter_attachments() if msg.is_multipart() else []):
    if part.get_content_type() == 'application/pgp-signature':
        continue
    name = part.get_filename()
    data = part.get_payload(decode=True)
    if part.get_content_type() == 'message/rfc822':
        inner = part.get_payload()[0]
        name = name or (str(inner['subject']) + '.eml')
        data = None
    files.append([name, data.hex() if data is not None else None, part.get('content-transfer-encoding', '').lower() != 'base64'])
print(json.dumps({'subject': str(msg['subject']), 'from': str(msg['from']), 'text': text, 'files': files}))
)PY";

struct Reading {
    QString subject;
    QString from;
    QString text;
    std::map<QString, QByteArray> files; // name -> bytes (empty when not compared)
    QStringList textFiles;               // sent as text: line ends are the reader's choice
};

QByteArray lfOnly(QByteArray bytes)
{
    return bytes.replace("\r\n", "\n");
}

// Line ends as LF, and no line break at the end: a reader's output ends
// its last line, Python's content may not.
QString normalised(QString text)
{
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    while (text.endsWith(u'\n'))
        text.chop(1);
    return text;
}

class RealWorldShapesPeerTest : public ::testing::Test {
protected:
    using Result = CliRun;
    Result cli(const QStringList &args) { return RunCli(data.path(), args); }

    Result ok(const QStringList &args)
    {
        Result r = cli(args);
        EXPECT_EQ(r.code, 0) << args.join(u' ').toStdString() << ": " << r.err.toStdString();
        return r;
    }

    // Subject and sender per message ID, as the message list shows them.
    std::map<qint64, std::pair<QString, QString>> listed(const QString &host)
    {
        std::map<qint64, std::pair<QString, QString>> rows;
        const Result r = ok({QStringLiteral("threads"), host, kGroup});
        for (const QString &line : r.out.split(u'\n', Qt::SkipEmptyParts)) {
            const QStringList f = line.trimmed().split(u'\t');
            if (f.size() >= 4)
                rows[f[0].toLongLong()] = {f[2], f[3]};
        }
        return rows;
    }

    Reading readStored(qint64 id, const std::pair<QString, QString> &row)
    {
        Reading r;
        r.subject = row.first;
        r.from = row.second;
        r.text = normalised(ok({QStringLiteral("show"), QString::number(id)}).out);
        QTemporaryDir out;
        const Result decoded = ok({QStringLiteral("decode"), QString::number(id), QStringLiteral("--to"), out.path()});
        for (const QString &path : decoded.out.split(u'\n', Qt::SkipEmptyParts))
            r.files[QFileInfo(path).fileName()] = ReadFile(path);
        return r;
    }

    QTemporaryDir data;
};

// Feeds an article to the server as a peer does (IHAVE), which keeps raw
// 8-bit header bytes as they are; returns the Message-ID it was given.
QByteArray feedArticle(const NewsPeer &peer, const QByteArray &file)
{
    const QByteArray messageId = "<" + QUuid::createUuid().toString(QUuid::WithoutBraces).toLatin1() + "@shapes.test>";
    TTcpLineSocket socket;
    socket.SetTimeouts(5000);
    if (!socket.Connect(peer.host, QString::number(peer.port)))
        throw std::runtime_error(socket.LastError().toStdString());
    ReadServerLine(socket, 5000);
    SendCommand(socket, "IHAVE " + messageId);
    if (ServerCode(ReadServerLine(socket, 5000)) != 335)
        throw std::runtime_error("IHAVE refused");
    const QByteArray date = QLocale::c().toString(QDateTime::currentDateTimeUtc(), u"ddd, dd MMM yyyy HH:mm:ss +0000").toLatin1();
    QByteArray article = "Path: shapes.test!not-for-mail\r\nMessage-ID: " + messageId + "\r\nDate: " + date + "\r\n";
    for (QByteArray line : file.split('\n')) {
        if (line.endsWith('\r'))
            line.chop(1);
        article += (line.startsWith('.') ? "." + line : line) + "\r\n";
    }
    if (article.endsWith("\r\n\r\n"))
        article.chop(2);
    article += ".\r\n";
    socket.SendRaw(article);
    const QByteArray reply = ReadServerLine(socket, 5000);
    socket.SendRaw("QUIT\r\n");
    socket.Close();
    if (ServerCode(reply) != 235)
        throw std::runtime_error(("IHAVE -> " + reply).toStdString());
    return messageId;
}

Reading pythonReading(const QString &path)
{
    QProcess p;
    p.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), QString::fromLatin1(kPythonReader), path});
    p.waitForFinished(60000);
    const QJsonObject o = QJsonDocument::fromJson(p.readAllStandardOutput()).object();
    Reading r;
    r.subject = o.value(QStringLiteral("subject")).toString();
    r.from = o.value(QStringLiteral("from")).toString();
    r.text = normalised(o.value(QStringLiteral("text")).toString());
    for (const QJsonValue &v : o.value(QStringLiteral("files")).toArray()) {
        const QJsonArray f = v.toArray();
        r.files[f.at(0).toString()] = f.at(1).isNull() ? QByteArray() : QByteArray::fromHex(f.at(1).toString().toLatin1());
        if (f.at(2).toBool())
            r.textFiles << f.at(0).toString();
    }
    return r;
}

TEST_F(RealWorldShapesPeerTest, ImportAndDownloadReadAsAMailReaderDoes)
{
    const NewsPeer peer = NewsPeer::Load();
    VANTOR_REQUIRE_PEER(peer.Problem());
    if (!QFileInfo::exists(QCoreApplication::applicationDirPath() + QStringLiteral("/vantor-cli")))
        GTEST_SKIP() << "vantor-cli is not built";
    if (!QFileInfo::exists(QStringLiteral("/usr/bin/python3")))
        GTEST_SKIP() << "no /usr/bin/python3";
    const QString host = peer.host;
    const qsizetype count = qsizetype(std::size(kCases));

    // The server gets every case; the header download then takes just them.
    const qint64 before = LastArticle(peer, kGroup);
    std::map<QByteArray, qsizetype> caseOfMessageId;
    QStringList files;
    for (qsizetype i = 0; i < count; ++i) {
        const QString path = TestDataPath(QStringLiteral("shapes/") + QString::fromLatin1(kCases[i].file));
        files << path;
        caseOfMessageId[feedArticle(peer, ReadFile(path))] = i;
    }
    ASSERT_TRUE(WaitUntil([&] { return LastArticle(peer, kGroup) >= before + count; }, 10000, 50))
        << "the fed articles did not show up";

    ok({QStringLiteral("account"), QStringLiteral("add"), host, QStringLiteral("--port"), QString::number(peer.port)});
    ok({QStringLiteral("groups"), QStringLiteral("fetch"), host});
    ok({QStringLiteral("group"), QStringLiteral("subscribe"), host, kGroup});
    ok({QStringLiteral("settings"), QStringLiteral("set"), QStringLiteral("DownloadHeaderCount"), QString::number(count)});
    // The plain text is compared; the HTML choice has its own unit test.
    ok({QStringLiteral("settings"), QStringLiteral("set"), QStringLiteral("ViewHTML"), QStringLiteral("0")});
    ok({QStringLiteral("headers"), host, kGroup});
    const auto downloadedRows = listed(host);
    ASSERT_EQ(qsizetype(downloadedRows.size()), count);
    QStringList markArgs{QStringLiteral("mark"), host, kGroup};
    for (const auto &[id, row] : downloadedRows)
        markArgs << QString::number(id);
    ok(markArgs);
    EXPECT_EQ(ok({QStringLiteral("download"), host, kGroup}).out, QStringLiteral("%1\t0\n").arg(count));

    // Which downloaded row is which case: by the Message-ID it was fed with.
    std::map<qsizetype, qint64> downloadedId;
    for (const auto &[id, row] : downloadedRows) {
        const QString headers = ok({QStringLiteral("show"), QString::number(id), QStringLiteral("--headers")}).out;
        for (const auto &[messageId, index] : caseOfMessageId) {
            if (headers.contains(QString::fromLatin1(messageId)))
                downloadedId[index] = id;
        }
    }
    ASSERT_EQ(qsizetype(downloadedId.size()), count);

    // Imported copies get Message-IDs of their own, so that the list keeps
    // them apart from each other and from the downloaded ones.
    QTemporaryDir importDir;
    QStringList importArgs{QStringLiteral("article"), QStringLiteral("import"), host, kGroup};
    for (const QString &path : std::as_const(files)) {
        const QString copy = importDir.filePath(QFileInfo(path).fileName());
        WriteFile(copy, "Message-ID: <" + QUuid::createUuid().toString(QUuid::WithoutBraces).toLatin1() + "@import.test>\r\n"
                            + ReadFile(path));
        importArgs << copy;
    }
    const QStringList imported = ok(importArgs).out.split(u'\n', Qt::SkipEmptyParts);
    ASSERT_EQ(imported.size(), count);
    const auto rows = listed(host);

    for (qsizetype i = 0; i < count; ++i) {
        const Case &c = kCases[i];
        SCOPED_TRACE(c.file);
        const qint64 importId = imported[i].trimmed().toLongLong();
        ASSERT_TRUE(rows.count(importId) && rows.count(downloadedId[i]));
        const Reading viaImport = readStored(importId, rows.at(importId));
        const Reading viaDownload = readStored(downloadedId[i], rows.at(downloadedId[i]));
        Reading expected = pythonReading(files[i]);
        if (!c.subject.isEmpty())
            expected.subject = c.subject;
        if (!c.from.isEmpty())
            expected.from = c.from;
        if (!c.text.isEmpty())
            expected.text = c.text;

        for (const Reading *got : {&viaImport, &viaDownload}) {
            const char *path = got == &viaImport ? "article import" : "download";
            EXPECT_EQ(got->subject.toStdString(), expected.subject.toStdString()) << path;
            EXPECT_EQ(got->from.toStdString(), expected.from.toStdString()) << path;
            EXPECT_EQ(got->text.toStdString(), expected.text.toStdString()) << path;
            ASSERT_EQ(got->files.size(), expected.files.size()) << path;
            for (const auto &[name, bytes] : expected.files) {
                const auto found = got->files.find(name);
                ASSERT_NE(found, got->files.end()) << path << ": " << name.toStdString();
                if (expected.textFiles.contains(name) && !bytes.isEmpty())
                    EXPECT_EQ(lfOnly(found->second).toHex().toStdString(), lfOnly(bytes).toHex().toStdString())
                        << path << ": " << name.toStdString();
                else if (!bytes.isEmpty())
                    EXPECT_EQ(found->second.toHex().toStdString(), bytes.toHex().toStdString()) << path << ": " << name.toStdString();
                else
                    EXPECT_EQ(found->second, viaImport.files.at(name)) << path << ": " << name.toStdString();
            }
        }
    }
}

} // namespace
} // namespace vantor::test
