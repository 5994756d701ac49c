/*
 * Tests the yEnc encoding side: the Crc32 functions, the chunked EncodeYencData with its line
 * column carried between calls, the FormatPartFileName pattern expander, and TyEncoder, which
 * turns an input file into one or more yEnc output files. The pure functions are checked against
 * known values and against ReferenceYencLines and ReferenceCrc. The encoder tests then set
 * properties, call SetActive(true) and compare whole output files, callback order, error texts and
 * abort behaviour.
 */
#include "content/crc32.h"
#include "content/yenc_encoder.h"
#include "test_support.h"
#include "yenc_test_support.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace vantor;
using namespace vantor::test;
using namespace Qt::Literals::StringLiterals;

namespace {

std::string str(const QString &s)
{
    return s.toStdString();
}

TEST(Crc32, KnownValuesAndPieces)
{
    // These are the standard CRC-32 check values: "123456789" gives 0xCBF43926, and the empty
    // input gives 0.
    EXPECT_EQ(Crc32("123456789", 9), 0xCBF43926U);
    EXPECT_EQ(Crc32("", 0), 0U);
    EXPECT_EQ(Crc32("a", 1), 0xE8B7BE43U);
    // Any split into pieces gives the same value as one call, for lengths
    // around the 16-byte step of the fast loop.
    const QByteArray data = RandomBytes(1000, 7);
    for (int n : {0, 1, 15, 16, 17, 31, 33, 999, 1000}) {
        const QByteArray d = data.left(n);
        const std::uint32_t whole = Crc32(d.constData(), std::size_t(d.size()));
        EXPECT_EQ(whole, ReferenceCrc(d)) << n;
        for (int cut : {0, 1, 7, 16, n / 2}) {
            if (cut > n)
                continue;
            // Starting Crc32Update from 0 and feeding it the rest must equal one Crc32 call, so
            // the running value can be carried across reads of any size.
            std::uint32_t c = Crc32Update(0, d.constData(), std::size_t(cut));
            c = Crc32Update(c, d.constData() + cut, std::size_t(n - cut));
            EXPECT_EQ(c, whole) << n << " cut " << cut;
        }
    }
}

TEST(YencData, FastEncoderMatchesReferenceForAnyLineAndStart)
{
    const QByteArray data = RandomBytes(5000, 11);
    for (int line : {1, 2, 16, 17, 80, 128, 1000}) {
        int column = 0;
        // YencEncodeBound gives the worst-case output size for this input and line length, so the
        // buffer is never too small.
        QByteArray out(qsizetype(YencEncodeBound(std::size_t(data.size()), line)), '\0');
        // Feed uneven pieces: the line state carries over between calls.
        std::size_t o = 0;
        qsizetype i = 0;
        int step = 1;
        while (i < data.size()) {
            const qsizetype n = std::min<qsizetype>(step, data.size() - i);
            o += EncodeYencData(reinterpret_cast<const unsigned char *>(data.constData()) + i, std::size_t(n),
                                reinterpret_cast<unsigned char *>(out.data()) + o, line, column);
            i += n;
            // The step sequence 1, 4, 13, 40, 24 and so on gives piece sizes from 1 to 97 that
            // never line up with the line length.
            step = step * 3 % 97 + 1;
        }
        out.truncate(qsizetype(o));
        EXPECT_EQ(out, ReferenceYencLines(data, line)) << line;
    }
}

TEST(YencData, CriticalBytesAlwaysEscapedAndBlankNever)
{
    // Each critical byte at every position of a 16-byte chunk.
    for (const unsigned char b : {214, 223, 224, 227, 4, 19}) {
        for (int pos = 0; pos < 20; ++pos) {
            QByteArray data(20, 'a');
            data[pos] = char(b);
            int column = 0;
            QByteArray out(200, '\0');
            out.truncate(qsizetype(EncodeYencData(reinterpret_cast<const unsigned char *>(data.constData()), 20,
                                                  reinterpret_cast<unsigned char *>(out.data()), 128, column)));
            // Each of these bytes plus 42 gives a byte the encoder must escape: 214 wraps to 0,
            // 223 gives tab, 224 LF, 227 CR, 4 '.', 19 '='. An escaped byte is written as '='
            // followed by the byte plus 106, so with no other escapes in the line it appears at
            // exactly pos.
            const QByteArray escaped = QByteArray("=") + char((b + 42 + 64) & 0xFF);
            EXPECT_EQ(out.indexOf(escaped), pos) << int(b) << " at " << pos;
        }
    }
    // 246 plus 42 wraps to 32, a space. A lone byte at the start of a line is written as a plain
    // space, one output byte, without escaping.
    const char blank = char(246);
    int column = 0;
    unsigned char out[8];
    EXPECT_EQ(EncodeYencData(reinterpret_cast<const unsigned char *>(&blank), 1, out, 128, column), 1U);
    EXPECT_EQ(out[0], ' ');
}

TEST(FormatPartFileName, Patterns)
{
    struct Case {
        QString pattern;
        int part;
        QString expected;
    } cases[] = {
        {QStringLiteral("temp.0-%.3d"), 1, QStringLiteral("temp.0-001")},
        {QStringLiteral("temp.0-%.3d"), 1234, QStringLiteral("temp.0-1234")},
        {QStringLiteral("/a/%s%%x/file-%03d"), 7, QStringLiteral("/a/%s%x/file-007")},
        {QStringLiteral("p%dq%d"), 5, QStringLiteral("p%dq5")},
        {QStringLiteral("plain"), 2, QStringLiteral("plain")},
        {QStringLiteral("w%4d"), 9, QStringLiteral("w   9")},
    };
    for (const Case &c : cases)
        EXPECT_EQ(str(FormatPartFileName(c.pattern, c.part)), str(c.expected)) << str(c.pattern);
}

class YencEncoderTest : public ::testing::Test {
protected:
    QString path(const QString &name) const { return dir.path() + u'/' + name; }
    QString write(const QString &name, const QByteArray &data) const
    {
        WriteFile(path(name), data);
        return path(name);
    }
    QTemporaryDir dir;
};

TEST_F(YencEncoderTest, TenByteFileIsOneLineWithExactKeywords)
{
    const QByteArray data = "0123456789";
    TyEncoder enc;
    enc.InputFilename = write(QStringLiteral("ten.bin"), data);
    enc.OutputFilename = path(QStringLiteral("ten.yenc"));
    enc.LineLength = 80;
    enc.SetActive(true);
    EXPECT_FALSE(enc.Active());
    // The header has a space after the name, and the data lines are followed by CRLF before the
    // trailer. Without MultiPart there is no part or pcrc32, only size and crc32.
    const QByteArray expected = "=ybegin line=80 size=10 name=ten.bin \r\n" + ReferenceYencLines(data, 80)
        + "\r\n=yend size=10 crc32=" + Hex8(ReferenceCrc(data)) + "\r\n";
    EXPECT_EQ(ReadFile(path(QStringLiteral("ten.yenc"))), expected);
}

TEST_F(YencEncoderTest, FullLastLineLeavesAnEmptyLineBeforeTrailer)
{
    // 16 'A' bytes need no escapes, so at line length 16 they make exactly one full line. The
    // check expects the reference lines followed directly by CRLF and the trailer.
    const QByteArray data(16, 'A'); // no escapes: exactly one line of 16
    TyEncoder enc;
    enc.InputFilename = write(QStringLiteral("x"), data);
    enc.OutputFilename = path(QStringLiteral("x.yenc"));
    enc.LineLength = 16;
    enc.SetActive(true);
    const QByteArray out = ReadFile(path(QStringLiteral("x.yenc")));
    EXPECT_TRUE(out.contains(ReferenceYencLines(data, 16) + "\r\n=yend size=16 crc32=")) << out.constData();
}

TEST_F(YencEncoderTest, TwoExactPartsAndEvents)
{
    const qsizetype partSize = 1000;
    const QByteArray data = RandomBytes(2 * partSize, 3);
    TyEncoder enc;
    enc.InputFilename = write(QStringLiteral("two.bin"), data);
    enc.OutputFilename = path(QStringLiteral("two-%.3d"));
    enc.MultiPart = true;
    enc.PartSize = partSize;
    enc.LineLength = 80;
    QStringList events;
    enc.OnStartFileEncode = [&](const QString &n) { events << u"startfile "_s + QFileInfo(n).fileName(); };
    enc.OnDoneFileEncode = [&](const QString &n) { events << u"donefile "_s + QFileInfo(n).fileName(); };
    enc.OnStartPartEncode = [&](const QString &n, qint64 p) {
        events << u"startpart "_s + QFileInfo(n).fileName() + u' ' + QString::number(p);
    };
    enc.OnDonePartEncode = [&](const QString &n, qint64 p) {
        events << u"donepart "_s + QFileInfo(n).fileName() + u' ' + QString::number(p);
    };
    enc.SetActive(true);
    // Each part is framed by start and done part events inside one pair of file events. Parts are
    // numbered from 1 and named by filling the pattern with the part number.
    EXPECT_EQ(Joined(events), Joined((QStringList{u"startfile two.bin"_s, u"startpart two-001 1"_s, u"donepart two-001 1"_s,
                                   u"startpart two-002 2"_s, u"donepart two-002 2"_s, u"donefile two.bin"_s})));
    // 2000 bytes split exactly into two parts of 1000, so no empty third part is created.
    EXPECT_FALSE(QFile::exists(path(QStringLiteral("two-003"))));
    for (int part = 1; part <= 2; ++part) {
        const QByteArray piece = data.mid((part - 1) * partSize, partSize);
        // ypart begin and end are 1-based and inclusive: part 1 is 1 to 1000 and part 2 is 1001 to
        // 2000. Each yend carries the part's own pcrc32.
        QByteArray expected = "=ybegin part=" + QByteArray::number(part) + " total=2 line=80 size=2000 name=two.bin \r\n"
            + "=ypart begin=" + QByteArray::number((part - 1) * partSize + 1) + " end="
            + QByteArray::number(part * partSize) + "\r\n" + ReferenceYencLines(piece, 80)
            + "\r\n=yend size=1000 part=" + QByteArray::number(part) + " pcrc32=" + Hex8(ReferenceCrc(piece));
        // Only the last part adds the crc32 of the whole file.
        if (part == 2)
            expected += " crc32=" + Hex8(ReferenceCrc(data));
        expected += "\r\n";
        EXPECT_EQ(ReadFile(path(u"two-00"_s + QString::number(part))), expected) << part;
    }
}

TEST_F(YencEncoderTest, UnevenPartsLastIsShorter)
{
    const QByteArray data = RandomBytes(2500, 4);
    TyEncoder enc;
    enc.InputFilename = write(QStringLiteral("u.bin"), data);
    enc.OutputFilename = path(QStringLiteral("u-%.3d"));
    enc.MultiPart = true;
    enc.PartSize = 1000;
    enc.SetActive(true);
    const QByteArray last = ReadFile(path(QStringLiteral("u-003")));
    // 2500 bytes in parts of 1000 make three parts, and the last part holds bytes 2001 to 2500.
    // The line length is not set here, so the header shows the default of 128.
    EXPECT_TRUE(last.startsWith("=ybegin part=3 total=3 line=128 size=2500 name=u.bin \r\n=ypart begin=2001 end=2500\r\n"));
    EXPECT_TRUE(last.contains("=yend size=500 part=3 pcrc32=" + Hex8(ReferenceCrc(data.mid(2000)))
                              + " crc32=" + Hex8(ReferenceCrc(data)) + "\r\n"));
}

TEST_F(YencEncoderTest, LargeFileAcrossBlocksMatchesReference)
{
    // More than one 2 MB read block and many progress steps.
    const QByteArray data = RandomBytes(TyEncoder::kBlockSize + 300001, 5);
    TyEncoder enc;
    enc.InputFilename = write(QStringLiteral("big.bin"), data);
    enc.OutputFilename = path(QStringLiteral("big.yenc"));
    QList<int> progress;
    enc.OnProgress = [&](int p, bool &) { progress << p; };
    enc.SetActive(true);
    const QByteArray expected = "=ybegin line=128 size=" + QByteArray::number(data.size()) + " name=big.bin \r\n"
        + ReferenceYencLines(data) + "\r\n=yend size=" + QByteArray::number(data.size())
        + " crc32=" + Hex8(ReferenceCrc(data)) + "\r\n";
    EXPECT_EQ(ReadFile(path(QStringLiteral("big.yenc"))), expected);
    // Progress is reported from 0 to 100 without going back, in at least 10 steps across the read
    // blocks.
    ASSERT_GE(progress.size(), 10);
    EXPECT_EQ(progress.first(), 0);
    EXPECT_EQ(progress.last(), 100);
    EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
}

TEST_F(YencEncoderTest, EmptyInputWritesNothing)
{
    TyEncoder enc;
    enc.InputFilename = write(QStringLiteral("empty"), QByteArray());
    enc.OutputFilename = path(QStringLiteral("empty.yenc"));
    enc.SetActive(true);
    // An empty input is not an error, but no output file is created.
    EXPECT_FALSE(QFile::exists(path(QStringLiteral("empty.yenc"))));
}

TEST_F(YencEncoderTest, EncodeToInputFolderKeepsBareOutputName)
{
    QDir(dir.path()).mkdir(QStringLiteral("in"));
    TyEncoder enc;
    enc.InputFilename = write(QStringLiteral("in/f.bin"), "abc");
    // The output folder does not exist. With EncodeToInputFolder set only the file name f.yenc is
    // kept, and it is written next to the input.
    enc.OutputFilename = QStringLiteral("/nowhere/at/all/f.yenc");
    enc.EncodeToInputFolder = true;
    enc.SetActive(true);
    EXPECT_TRUE(QFile::exists(path(QStringLiteral("in/f.yenc"))));
}

TEST_F(YencEncoderTest, ErrorsCarryTheirTexts)
{
    struct Case {
        QString input;
        QString output;
        QString text;
    } cases[] = {
        {QString(), path(u"o"_s), u"Input file not found: "_s},
        {path(u"missing"_s), path(u"o"_s), u"Input file not found: "_s + path(u"missing"_s)},
        {write(u"in"_s, "data"), QString(), u"Must specify output filename"_s},
        {path(u"in"_s), path(u"no/such/folder/o"_s), u"Could not create output file: "_s + path(u"no/such/folder/o"_s)},
    };
    for (const Case &c : cases) {
        TyEncoder enc;
        enc.InputFilename = c.input;
        enc.OutputFilename = c.output;
        try {
            enc.SetActive(true);
            ADD_FAILURE() << "no exception for " << str(c.text);
        } catch (const EyEncoder &e) {
            EXPECT_EQ(str(e.text()), str(c.text));
            // what() gives the same message as text(), as UTF-8, so code that catches
            // std::exception sees it too.
            EXPECT_STREQ(e.what(), c.text.toUtf8().constData());
        }
        // After a thrown error the encoder is inactive again.
        EXPECT_FALSE(enc.Active());
    }
}

TEST_F(YencEncoderTest, AbortAtStartWritesNothingAndLaterLeavesPartialOutput)
{
    const QByteArray data = RandomBytes(600000, 6);
    const QString in = write(QStringLiteral("a.bin"), data);
    {
        TyEncoder enc;
        enc.InputFilename = in;
        enc.OutputFilename = path(QStringLiteral("a0.yenc"));
        // An abort at the first progress report, before any output, leaves no output file at all.
        enc.OnProgress = [](int, bool &abort) { abort = true; };
        enc.SetActive(true);
        EXPECT_FALSE(QFile::exists(path(QStringLiteral("a0.yenc"))));
    }
    TyEncoder enc;
    enc.InputFilename = in;
    enc.OutputFilename = path(QStringLiteral("a1.yenc"));
    int calls = 0;
    // An abort at the second report leaves the header and part of the data in the file, with no
    // yend line, well short of the full encoding of 600000 bytes.
    enc.OnProgress = [&](int, bool &abort) { abort = ++calls == 2; };
    enc.SetActive(true);
    const QByteArray out = ReadFile(path(QStringLiteral("a1.yenc")));
    EXPECT_TRUE(out.startsWith("=ybegin line=128 size=600000 name=a.bin \r\n"));
    EXPECT_FALSE(out.contains("=yend"));
    EXPECT_LT(out.size(), 400000);
}

} // namespace
