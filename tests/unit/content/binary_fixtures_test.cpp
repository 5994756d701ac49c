// Damaged and hostile inputs kept in tests/data, each named after what it
// once caught or guards against: truncated data, lying headers, names with
// paths, parts without an end.

#include "content/decode_thread.h"
#include "content/uuencode.h"
#include "content/yenc_decoder.h"
#include "test_support.h"
#include "yenc_test_support.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace vantor;
using namespace vantor::test;
using namespace Qt::Literals::StringLiterals;

namespace {

// Every fixture encodes this one 400-byte payload, so each decoded output can be compared against
// it.
QByteArray Payload()
{
    return ReadFile(TestDataPath(u"binary-payload-400.bin"_s));
}

QList<QByteArray> FixtureLines(const QString &name)
{
    // CRLF becomes LF, the text is split into lines, and the empty piece after a final line end is
    // dropped.
    QByteArray text = ReadFile(TestDataPath(name));
    text.replace("\r\n", "\n");
    QList<QByteArray> lines = text.split('\n');
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

class BinaryFixtures : public ::testing::Test {
protected:
    void SetUp() override { QDir().mkpath(out()); }
    QString out() const { return dir.path() + u"/out/"_s; }
    QStringList written() const
    {
        return QDir(out()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name);
    }
    void expectNothingOutside() const
    {
        // The temporary folder must hold nothing but "out", proving that no decoder wrote outside
        // it by following path parts in a file name.
        EXPECT_EQ(Joined(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden)), "out");
    }
    QTemporaryDir dir;
};

TEST_F(BinaryFixtures, YencInputs)
{
    const QByteArray payload = Payload();
    ASSERT_EQ(payload.size(), 400);
    struct Case {
        QString fixture;
        QString output;   // expected output file, empty for none
        qint64 maxSize;   // the output may be no larger
        bool exact;       // the output equals the payload
        bool corrupt;     // reported corrupt
    } cases[] = {
        {u"yenc-truncated.txt"_s, u"truncated.bin"_s, 400, false, false},
        {u"yenc-name-with-slashes.txt"_s, u"....tmpsubdirevil.bin"_s, 400, true, false},
        {u"yenc-lying-begin.txt"_s, u"lying.bin"_s, 0, false, true},
        {u"yenc-negative-begin.txt"_s, u"negative.bin"_s, 0, false, true},
        {u"yenc-huge-size.txt"_s, u"huge.bin"_s, 0, false, true},
        {u"yenc-keyword-without-line-end.txt"_s, u"noeol.bin"_s, 0, false, false},
        {u"yenc-escape-at-end.txt"_s, u"esc.bin"_s, 0, false, false},
    };
    for (const Case &c : cases) {
        // Each case starts with an empty output folder, so written() lists only this case's file.
        QDir(out()).removeRecursively();
        QDir().mkpath(out());
        TyDecoder dec;
        dec.SetOutputPath(out());
        dec.InputFileList = {TestDataPath(c.fixture)};
        // The checks read the results right after this call, so the decode has finished by the
        // time it returns.
        dec.SetActive(true);
        const std::string what = c.fixture.toStdString();
        EXPECT_EQ(Joined(written()), c.output.toStdString()) << what;
        const QByteArray got = ReadFile(out() + c.output);
        EXPECT_LE(got.size(), c.maxSize) << what;
        if (c.exact)
            EXPECT_EQ(got, payload) << what;
        else
            EXPECT_TRUE(payload.startsWith(got)) << what;
        // CorruptReason is printed only to explain a mismatch.
        EXPECT_EQ(dec.FileCorrupt(), c.corrupt) << what << " " << dec.CorruptReason().toStdString();
        expectNothingOutside();
    }
}

TEST_F(BinaryFixtures, UuencodeInputs)
{
    const QByteArray payload = Payload();
    struct Case {
        QString fixture;
        QByteArray expected;
    } cases[] = {
        {u"uu-odd-line-lengths.txt"_s, payload.left(95)},
        {u"uu-part-separators.txt"_s, payload},
    };
    for (const Case &c : cases) {
        QBuffer in;
        in.setData(ReadFile(TestDataPath(c.fixture)));
        in.open(QIODevice::ReadOnly);
        QBuffer decoded;
        decoded.open(QIODevice::WriteOnly);
        // UUDecode reads encoded lines from one device and writes the decoded bytes to the other.
        UUDecode(in, decoded);
        EXPECT_EQ(decoded.data(), c.expected) << c.fixture.toStdString();
    }
}

TEST_F(BinaryFixtures, MimeInputs)
{
    const QByteArray payload = Payload();
    for (const auto &[fixture, name] : {std::pair{u"mime-part-without-end.txt"_s, u"noend.bin"_s},
                                        std::pair{u"mime-base64-mixed-case.txt"_s, u"mixed.bin"_s}}) {
        QDir(out()).removeRecursively();
        QDir().mkpath(out());
        // DecodeMimeParts takes the article's lines and an output folder and returns the paths of
        // the files it wrote.
        const QStringList files = DecodeMimeParts(FixtureLines(fixture), out());
        EXPECT_EQ(Joined(files), Joined({out() + name})) << fixture.toStdString();
        EXPECT_EQ(ReadFile(out() + name), payload) << fixture.toStdString();
        expectNothingOutside();
    }
}

} // namespace
