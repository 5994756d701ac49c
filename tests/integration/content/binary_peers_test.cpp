// Our binary coders against independent ones: uudeview decodes what our yEnc
// encoder, uuencoder and article builder write; we decode what uuenview
// writes; Python's email package reads our MIME posts. A missing peer fails
// the test: these checks are only worth something when they run.

#include "../../unit/content/yenc_test_support.h"
#include "content/build_articles.h"
#include "content/decode_thread.h"
#include "content/uuencode.h"
#include "content/yenc_decoder.h"
#include "content/yenc_encoder.h"
#include "test_support.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace vantor;
using namespace vantor::test;
using namespace Qt::Literals::StringLiterals;

namespace {

// Fixed paths to the peer programs; SetUp asserts each one is executable, so a missing peer fails
// every test here instead of skipping it.
const QString kUudeview = u"/usr/bin/uudeview"_s;
const QString kUuenview = u"/usr/bin/uuenview"_s;
const QString kUudecode = u"/usr/bin/uudecode"_s;
const QString kPython = u"/usr/bin/python3"_s; // Debian's, which has the email package

// exitCode stays -1 when the peer does not start within 10 s, runs past 120 s, or ends other than
// by a normal exit; out and err are then empty.
struct PeerRun {
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

// Runs the program synchronously, optionally in workDir, and feeds it input on stdin. Every test
// reads the peer's files or stdout only after this returns.
PeerRun RunPeer(const QString &program, const QStringList &args, const QString &workDir = QString(),
            const QByteArray &input = QByteArray())
{
    PeerRun r;
    QProcess p;
    if (!workDir.isEmpty())
        p.setWorkingDirectory(workDir);
    p.start(program, args);
    if (!p.waitForStarted(10000))
        return r;
    p.write(input);
    // Closing stdin gives the peer end-of-input even when input is empty, so a peer that reads
    // stdin cannot wait for more until the 120 s limit.
    p.closeWriteChannel();
    if (!p.waitForFinished(120000)) {
        // On a timeout the peer is killed and waited for, so no process outlives the test; the
        // default PeerRun, with exitCode -1, reports the failure.
        p.kill();
        p.waitForFinished();
        return r;
    }
    // A crash reports -1 rather than whatever exit code Qt holds for a killed process, so callers
    // can test for exitCode >= 0 or == 0.
    r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = p.readAllStandardOutput();
    r.err = p.readAllStandardError();
    return r;
}

class PeersTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp stops gtest from running the test body, so no test runs against
        // a missing peer.
        for (const QString &peer : {kUudeview, kUuenview, kUudecode, kPython})
            ASSERT_TRUE(QFileInfo(peer).isExecutable()) << peer.toStdString() << " is missing (scripts/setup.sh --peers)";
        // in/ holds the source files and out/ the decoded ones, so a decoded file never lands on
        // top of its own source.
        QDir().mkpath(path(u"in"_s));
        QDir().mkpath(path(u"out"_s));
    }
    QString path(const QString &name) const { return dir.path() + u'/' + name; }
    // Writes data under in/ and returns that path; the returned file's name is the name the
    // encoders put into their headers.
    QString source(const QString &name, const QByteArray &data) const
    {
        WriteFile(path(u"in/"_s + name), data);
        return path(u"in/"_s + name);
    }
    // uudeview in batch mode: decode everything in the files into out/.
    void uudeview(const QStringList &files) const
    {
        // uudeview gets out/ as its output directory and all files in one call, so it has to find
        // and join the parts itself.
        const PeerRun r = RunPeer(kUudeview, QStringList{u"-i"_s, u"-o"_s, u"-q"_s, u"-p"_s, path(u"out/"_s)} + files);
        // Only checks that uudeview ended normally; whether it decoded anything is checked by the
        // caller comparing out/ with the source data.
        EXPECT_GE(r.exitCode, 0) << r.err.constData();
    }

    // Removed with everything in it when the fixture is destroyed.
    QTemporaryDir dir;
};

TEST_F(PeersTest, UudeviewDecodesOurSinglePartYenc)
{
    // uudeview does not look at files of only a few lines, so none is tiny.
    for (const qsizetype size : {qsizetype(2000), qsizetype(4096), qsizetype(777777)}) {
        // The second argument changes with the size, so each size gets different bytes.
        const QByteArray data = RandomBytes(size, quint32(size));
        TyEncoder enc;
        enc.InputFilename = source(u"single.bin"_s, data);
        enc.OutputFilename = path(u"single.yenc"_s);
        enc.LineLength = 128;
        // The test reads the decoded file right after SetActive returns, so the encode has to be
        // finished by then.
        enc.SetActive(true);
        // Removes the previous size's result first; otherwise a run in which uudeview writes
        // nothing could still compare against the old file.
        QFile::remove(path(u"out/single.bin"_s));
        uudeview({path(u"single.yenc"_s)});
        EXPECT_EQ(ReadFile(path(u"out/single.bin"_s)), data) << size;
    }
}

TEST_F(PeersTest, UudeviewDecodesOurMultiPartYenc)
{
    const QByteArray data = RandomBytes(1234567, 2);
    TyEncoder enc;
    enc.InputFilename = source(u"multi.bin"_s, data);
    enc.OutputFilename = path(u"multi-%.3d"_s);
    enc.MultiPart = true;
    // 1234567 bytes in parts of 300000 give four full parts plus 34567 bytes, five parts in all,
    // which the ASSERT below checks.
    enc.PartSize = 300000;
    enc.LineLength = 80;
    QStringList parts;
    // Collects each part's file name in the order the encoder starts writing it.
    enc.OnStartPartEncode = [&](const QString &name, qint64) { parts << name; };
    enc.SetActive(true);
    ASSERT_EQ(parts.size(), 5);
    // uudeview receives the last part first, so it must order the parts by their numbers, not by
    // the order it reads them.
    std::reverse(parts.begin(), parts.end());
    uudeview(parts);
    EXPECT_EQ(ReadFile(path(u"out/multi.bin"_s)), data);
}

TEST_F(PeersTest, UudeviewAndUudecodeDecodeOurUuencode)
{
    // A uuencoded line carries 45 bytes: 45 fills exactly one line, and 46 spills one byte onto a
    // second line; 1 is the shortest possible input.
    for (const qsizetype size : {qsizetype(1), qsizetype(45), qsizetype(46), qsizetype(2000), qsizetype(100000)}) {
        const QByteArray data = RandomBytes(size, quint32(size + 7));
        QFile out(path(u"f.uue"_s));
        ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        UUEncodeFile(source(u"uu.bin"_s, data), out, u"uu.bin"_s);
        out.close();
        if (size >= 2000) { // uudeview does not look at files of only a few lines
            QFile::remove(path(u"out/uu.bin"_s));
            uudeview({path(u"f.uue"_s)});
            EXPECT_EQ(ReadFile(path(u"out/uu.bin"_s)), data) << "uudeview " << size;
        }
        // The sharutils uudecode gets its own output path through -o, so its result cannot be
        // mistaken for uudeview's.
        const PeerRun r = RunPeer(kUudecode, {u"-o"_s, path(u"out/sharutils.bin"_s), path(u"f.uue"_s)});
        EXPECT_EQ(r.exitCode, 0) << r.err.constData();
        EXPECT_EQ(ReadFile(path(u"out/sharutils.bin"_s)), data) << "uudecode " << size;
    }
}

TEST_F(PeersTest, UudeviewDecodesOurSplitPosts)
{
    // Articles as BuildArticles makes them, one file each, given in reverse.
    for (const int type : {1, 3}) {
        const QByteArray data = RandomBytes(150000, quint32(type));
        OutgoingMessage message;
        message.Subject = u"split test"_s;
        message.Newsgroups = u"alt.binaries.test"_s;
        message.Body = {u"see attached"_s};
        message.Attachments = {source(u"post.bin"_s, data)};
        TComposeSettings settings;
        settings.AttachmentType = type;
        settings.SplitAttachments = true;
        settings.SplitSize = type == 1 ? 1000 : 50; // lines for uuencode, KB for yEnc
        TBuildContext context;
        const QList<ArticleLines> articles = BuildArticles(message, std::nullopt, settings, context);
        ASSERT_GE(articles.size(), 3) << type;
        QStringList files;
        for (int i = 0; i < articles.size(); ++i) {
            const QString name = path(u"article%1.txt"_s.arg(i));
            WriteFile(name, articles[i].join("\r\n") + "\r\n");
            // Prepending leaves files in reverse article order: for three articles it reads
            // article2, article1, article0.
            files.prepend(name);
        }
        QFile::remove(path(u"out/post.bin"_s));
        // For type 1 the reverse iterators restore article order (article0 first); yEnc posts go
        // to uudeview in the reversed order built above.
        uudeview(type == 1 ? QStringList(files.crbegin(), files.crend()) : files);
        EXPECT_EQ(ReadFile(path(u"out/post.bin"_s)), data) << "type " << type;
    }
}

TEST_F(PeersTest, WeDecodeUuenviewYencFedOutOfOrder)
{
    const QByteArray data = RandomBytes(500000, 3);
    QDir().mkpath(path(u"enc"_s));
    // uuenview writes yEnc parts of at most 1000 lines each into enc/; 500000 bytes need at least
    // three parts, which the ASSERT below checks.
    const PeerRun r = RunPeer(kUuenview, {u"-y"_s, u"-1000"_s, u"-od"_s, path(u"enc"_s), source(u"big.bin"_s, data)});
    ASSERT_EQ(r.exitCode, 0) << r.err.constData();
    // Sorting by name gives uuenview's parts in part order; the part number given to each article
    // below relies on this.
    const QStringList parts = QDir(path(u"enc"_s)).entryList(QDir::Files, QDir::Name);
    ASSERT_GE(parts.size(), 3);
    // Straight through the decoder, last part first.
    TyDecoder dec;
    dec.SetOutputPath(path(u"out"_s));
    for (auto it = parts.crbegin(); it != parts.crend(); ++it)
        dec.InputFileList << path(u"enc/"_s) + *it;
    bool complete = false;
    // complete is true only for a whole, uncorrupted file; it stays false if OnDoneDecode never
    // fires.
    dec.OnDoneDecode = [&](const QString &, bool c, bool corrupt, qint64) { complete = c && !corrupt; };
    dec.SetActive(true);
    EXPECT_TRUE(complete);
    EXPECT_EQ(ReadFile(path(u"out/big.bin"_s)), data);

    // And as a set of downloaded articles in a shuffled order.
    QList<int> order;
    for (int i = 0; i < parts.size(); ++i)
        order << i;
    // For four parts 0,1,2,3 the rotate gives 1,2,3,0 and the swap 2,1,3,0, so the articles arrive
    // as parts 3, 2, 4, 1.
    std::rotate(order.begin(), order.begin() + 1, order.end()); // 2, 3, ..., n, 1
    std::swap(order[0], order[1]);
    QList<TDecodeArticle> set;
    for (const int k : order) {
        TDecodeArticle a;
        // A minimal article: a Subject of the form "(k/n)", a blank line, then the part exactly as
        // uuenview wrote it.
        a.Raw = "Subject: big.bin (" + QByteArray::number(k + 1) + "/" + QByteArray::number(parts.size())
            + ")\r\n\r\n" + ReadFile(path(u"enc/"_s) + parts.at(k));
        a.PartNumber = k + 1;
        set << a;
    }
    QDir().mkpath(path(u"set"_s));
    // Decodes into set/ so that big.bin, already decoded into out/ above, cannot make this check
    // pass.
    const TDecodeOutcome o = DecodeArticles(set, path(u"set"_s));
    EXPECT_TRUE(o.Error.isEmpty()) << o.Error.toStdString();
    EXPECT_EQ(ReadFile(path(u"set/big.bin"_s)), data);
}

TEST_F(PeersTest, WeDecodeUuenviewUuencode)
{
    const QByteArray data = RandomBytes(200000, 4);
    QDir().mkpath(path(u"enc"_s));
    const PeerRun r = RunPeer(kUuenview, {u"-u"_s, u"-1000"_s, u"-od"_s, path(u"enc"_s), source(u"uu.bin"_s, data)});
    ASSERT_EQ(r.exitCode, 0) << r.err.constData();
    const QStringList parts = QDir(path(u"enc"_s)).entryList(QDir::Files, QDir::Name);
    ASSERT_GE(parts.size(), 2);
    QList<TDecodeArticle> set;
    for (int i = 0; i < parts.size(); ++i) {
        TDecodeArticle a;
        // Unlike the yEnc test, these uuencoded parts go in part order, each labelled with its
        // number.
        a.Raw = "Subject: uu.bin (" + QByteArray::number(i + 1) + "/" + QByteArray::number(parts.size()) + ")\r\n\r\n"
            + ReadFile(path(u"enc/"_s) + parts.at(i));
        a.PartNumber = i + 1;
        set << a;
    }
    const TDecodeOutcome o = DecodeArticles(set, path(u"out"_s));
    // Exactly one attachment file, named after the source, must come out.
    EXPECT_EQ(Joined(o.AttachmentFiles), Joined({path(u"out/uu.bin"_s)}));
    EXPECT_EQ(ReadFile(path(u"out/uu.bin"_s)), data);
}

TEST_F(PeersTest, WeDecodeUuenviewMimeBase64)
{
    const QByteArray data = RandomBytes(300000, 5);
    // The text on stdin is the message the file is attached to; the whole MIME message comes back
    // on stdout.
    const PeerRun r = RunPeer(kUuenview, {u"-a"_s, u"-b"_s, source(u"mime.bin"_s, data)}, path(u"in"_s),
                          "Subject: mime test\nFrom: a@b.invalid\n\nHello there\n");
    ASSERT_EQ(r.exitCode, 0) << r.err.constData();
    // Without a multipart/mixed type there are no MIME parts for DecodeMimeParts to find, so the
    // test stops here.
    ASSERT_TRUE(r.out.contains("multipart/mixed")) << r.out.left(400).constData();
    QList<QByteArray> lines;
    // uuenview ends lines with LF, so the first "\n\n" is the blank line after the headers, and
    // the body starts two bytes later.
    const qsizetype bodyStart = r.out.indexOf("\n\n") + 2;
    for (const QByteArray &line : r.out.mid(bodyStart).split('\n'))
        lines << line;
    const QStringList files = DecodeMimeParts(lines, path(u"out/"_s));
    EXPECT_EQ(Joined(files), Joined({path(u"out/mime.bin"_s)}));
    EXPECT_EQ(ReadFile(path(u"out/mime.bin"_s)), data);
}

TEST_F(PeersTest, PythonEmailReadsOurMimePost)
{
    const QByteArray one = RandomBytes(100000, 6);
    const QByteArray two = RandomBytes(3000, 7);
    OutgoingMessage message;
    message.Subject = u"Pictures, grüße"_s;
    message.Newsgroups = u"alt.binaries.test"_s;
    message.Body = {u"Two files attached."_s, u"Ça va = bien"_s};
    message.Attachments = {source(u"one.jpg"_s, one), source(u"two files.bin"_s, two)};
    TComposeSettings settings;
    // Type 2, the one this test reads back as multipart/mixed; no split is set, so one article
    // must come out.
    settings.AttachmentType = 2;
    TBuildContext context;
    const QList<ArticleLines> articles =
        BuildArticles(message, OutgoingIdentity{u"Jo"_s, u"jo@example.invalid"_s, u"sig"_s, false, {}}, settings, context);
    ASSERT_EQ(articles.size(), 1);
    // Lines are joined with CRLF, and a final CRLF closes the last line, as in a posted article.
    WriteFile(path(u"post.eml"_s), articles[0].join("\r\n") + "\r\n");

    // The script prints one JSON object: the message type, any parser defects, the decoded
    // subject, and per part its type, file name, disposition, SHA-256 of the decoded payload and,
    // for text parts, the text.
    const QByteArray script = R"(
import email, email.policy, hashlib, json, sys
msg = email.message_from_bytes(open(sys.argv[1], 'rb').read(), policy=email.policy.default)
parts = []
for p in msg.iter_parts():
    payload = p.get_payload(decode=True)
    parts.append({'type': p.get_content_type(), 'filename': p.get_filename(),
                  'disposition': p.get_content_disposition(),
                  'sha256': hashlib.sha256(payload).hexdigest(),
                  'text': p.get_content() if p.get_content_maintype() == 'text' else None})
print(json.dumps({'multipart': msg.is_multipart(), 'type': msg.get_content_type(),
                  'defects': [str(d) for d in msg.defects], 'subject': str(msg['subject']), 'parts': parts}))
)";
    // With -c the script is the program text and the .eml path becomes sys.argv[1].
    const PeerRun r = RunPeer(kPython, {u"-c"_s, QString::fromUtf8(script), path(u"post.eml"_s)});
    ASSERT_EQ(r.exitCode, 0) << r.err.constData();
    const QJsonObject o = QJsonDocument::fromJson(r.out).object();
    EXPECT_TRUE(o.value(u"multipart"_s).toBool()) << r.out.constData();
    EXPECT_EQ(o.value(u"type"_s).toString().toStdString(), "multipart/mixed");
    // An empty defects list means Python's parser found nothing wrong in the message's structure
    // or encoding.
    EXPECT_TRUE(o.value(u"defects"_s).toArray().isEmpty()) << r.out.constData();
    // The non-ASCII subject has to come back exactly as written, after encoding in our header and
    // decoding by Python.
    EXPECT_EQ(o.value(u"subject"_s).toString().toStdString(), "Pictures, grüße");
    const QJsonArray parts = o.value(u"parts"_s).toArray();
    // The order must be the body text first, then the two attachments in the order they were
    // added.
    ASSERT_EQ(parts.size(), 3) << r.out.constData();
    EXPECT_EQ(parts[0].toObject().value(u"type"_s).toString().toStdString(), "text/plain");
    // The non-ASCII letter and the "=" must both come back through the text part's transfer
    // encoding unchanged.
    EXPECT_TRUE(parts[0].toObject().value(u"text"_s).toString().contains(u"Ça va = bien"_s)) << r.out.constData();
    const struct {
        const char *name;
        QByteArray data;
    } expected[] = {{"one.jpg", one}, {"two files.bin", two}};
    for (int i = 0; i < 2; ++i) {
        const QJsonObject p = parts[i + 1].toObject();
        EXPECT_EQ(p.value(u"filename"_s).toString().toStdString(), expected[i].name);
        EXPECT_EQ(p.value(u"disposition"_s).toString().toStdString(), "attachment");
        // Only hashes are compared, so a failure prints two hex strings rather than the payloads.
        EXPECT_EQ(p.value(u"sha256"_s).toString().toLatin1(),
                  QCryptographicHash::hash(expected[i].data, QCryptographicHash::Sha256).toHex());
    }
}

} // namespace
