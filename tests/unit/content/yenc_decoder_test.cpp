/*
 * Tests the yEnc decoding side, from the pure functions up to the TyDecoder file driver.
 * ParseYencKeyword turns one keyword line into a TyKeyword and reports unknown pieces to an
 * optional sink. DecodeYencData decodes a raw chunk into a caller buffer, keeping the escape state
 * in a bool across calls and stopping at an escaped 'y'. The fixture points a TyDecoder at a
 * temporary out folder and records its callbacks as strings. The tests then run whole decodes
 * through SetActive(true), which returns once the decoder is inactive again, and check output
 * files, results and messages. Many tests place keyword lines, escapes and line breaks exactly on
 * the kBlockSize read boundary.
 */
#include "content/yenc_decoder.h"
#include "content/yenc_encoder.h"
#include "test_support.h"
#include "yenc_test_support.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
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

TEST(YencKeyword, Parsing)
{
    QStringList debug;
    auto sink = [&](const QString &t) { debug << t; };

    // The name value runs to the end of the line: surrounding spaces are trimmed and the
    // characters '"', '*' and '?' are dropped, so "  my file \"*?.bin  " becomes "my file .bin".
    TyKeyword k = ParseYencKeyword("ybegin part=2 total=9 line=128 size=123456 name=  my file \"*?.bin  ", sink);
    EXPECT_EQ(k.kind, TyKeyword::Begin);
    EXPECT_EQ(k.part, 2);
    EXPECT_EQ(k.total, 9);
    EXPECT_EQ(k.line, 128);
    EXPECT_EQ(k.size, 123456);
    EXPECT_EQ(k.name, QByteArray("my file .bin"));
    EXPECT_TRUE(debug.isEmpty());

    // Path and device characters ('/', '\\', ':', '|', '<', '>') and the bytes 0x01 and 0xff are
    // all removed from the name, while the dots stay.
    k = ParseYencKeyword("ybegin line=128 size=5 name=../etc/a\\b:c|d<e>f\x01g\xffh");
    EXPECT_EQ(k.name, QByteArray("..etcabcdefgh"));

    k = ParseYencKeyword("yend size=10 part=3 pcrc32=00c0ffee crc32=FFFFFFFF");
    EXPECT_EQ(k.kind, TyKeyword::End);
    EXPECT_EQ(k.pcrc32, 0xC0FFEE);
    // crc32 is a signed 64-bit field where -1 means absent, so the all-ones checksum must come
    // back as 0xFFFFFFFF and not be confused with absent.
    EXPECT_EQ(k.crc32, 0xFFFFFFFFLL); // a real checksum, not "absent"

    // A value that does not parse leaves its field at -1 without failing the line: end=xyz and
    // crc32=nothex both read as absent.
    k = ParseYencKeyword("ypart begin=1 end=xyz crc32=nothex", sink);
    EXPECT_EQ(k.kind, TyKeyword::Part);
    EXPECT_EQ(k.begin, 1);
    EXPECT_EQ(k.end, -1);
    EXPECT_EQ(k.crc32, -1);

    debug.clear();
    k = ParseYencKeyword("ybegin line=1 size=2 colour=red name=x", sink);
    EXPECT_EQ(Joined(debug), Joined(QStringList{u"Unknown keyword: colour=red"_s}));

    debug.clear();
    k = ParseYencKeyword("yfoo bar", sink);
    EXPECT_EQ(k.kind, TyKeyword::Unknown);
    EXPECT_EQ(Joined(debug), Joined(QStringList{u"Unknown keyword line: yfoo bar"_s}));

    debug.clear();
    // A ybegin with only part= is rejected as Unknown with a debug message, while a ybegin
    // carrying just a name is still accepted as Begin.
    k = ParseYencKeyword("ybegin part=1", sink);
    EXPECT_EQ(k.kind, TyKeyword::Unknown);
    EXPECT_EQ(Joined(debug), Joined(QStringList{u"Invalid ybegin line: ybegin part=1"_s}));

    EXPECT_EQ(ParseYencKeyword("ybegin name=only").kind, TyKeyword::Begin);
    // The keyword must end at a space or at the end of the line; "ybeginx" is not a ybegin.
    EXPECT_EQ(ParseYencKeyword("ybeginx line=1").kind, TyKeyword::Unknown);
}

TEST(YencData, DecoderMatchesInputAcrossAnySplit)
{
    const QByteArray data = RandomBytes(4000, 21);
    const QByteArray text = ReferenceYencLines(data, 61);
    // The same encoded text is fed in chunks of many sizes, including 1 and sizes around 16.
    // escaped carries a '=' that ends one chunk over to the next, and out advances by produced
    // each time, so the joined output must equal the input data for every split.
    for (int step : {1, 2, 3, 15, 16, 17, 100, 4000}) {
        QByteArray out(text.size(), '\0');
        bool escaped = false;
        std::size_t o = 0;
        for (qsizetype i = 0; i < text.size(); i += step) {
            const qsizetype n = std::min<qsizetype>(step, text.size() - i);
            const YencDataResult r = DecodeYencData(reinterpret_cast<const unsigned char *>(text.constData()) + i,
                                                    std::size_t(n), reinterpret_cast<unsigned char *>(out.data()) + o,
                                                    escaped);
            EXPECT_FALSE(r.keyword);
            EXPECT_EQ(r.consumed, std::size_t(n));
            o += r.produced;
        }
        out.truncate(qsizetype(o));
        EXPECT_EQ(out, data) << step;
    }
}

// The decoding rules byte by byte, as the reference for the fast loops.
YencDataResult ReferenceDecode(const QByteArray &in, QByteArray &out, bool &escaped)
{
    for (qsizetype i = 0; i < in.size(); ++i) {
        const auto c = static_cast<unsigned char>(in.at(i));
        if (c == '\r' || c == '\n')
            continue;
        if (escaped) {
            escaped = false;
            if (c == 'y')
                return {std::size_t(i), std::size_t(out.size()), true};
            out += char(c - 106);
        } else if (c == '=') {
            escaped = true;
        } else {
            out += char(c - 42);
        }
    }
    return {std::size_t(in.size()), std::size_t(out.size()), false};
}

TEST(YencData, FastDecoderMatchesReferenceOnDenseSpecials)
{
    QRandomGenerator gen(99);
    const char specials[] = {'=', '\r', '\n', 'y', '}', '='};
    // Each round builds up to 399 bytes, where roughly one byte in density is taken from the
    // specials list ('=' appears twice to weigh it). The round also starts escaped one time in
    // four, and the fast decoder must then agree with ReferenceDecode field by field.
    for (int round = 0; round < 3000; ++round) {
        QByteArray text(qsizetype(gen.bounded(400)), Qt::Uninitialized);
        const int density = int(gen.bounded(1, 40));
        for (char &c : text)
            c = gen.bounded(density) == 0 ? specials[gen.bounded(int(sizeof specials))] : char(gen.bounded(256));
        const bool startEscaped = gen.bounded(4) == 0;
        QByteArray expected;
        bool refEscaped = startEscaped;
        const YencDataResult ref = ReferenceDecode(text, expected, refEscaped);

        // Room for exactly the input's length, then a guard that must stay.
        QByteArray out(text.size() + 32, char(0xAA));
        bool escaped = startEscaped;
        const YencDataResult r = DecodeYencData(reinterpret_cast<const unsigned char *>(text.constData()),
                                                std::size_t(text.size()),
                                                reinterpret_cast<unsigned char *>(out.data()), escaped);
        ASSERT_EQ(r.keyword, ref.keyword) << round;
        ASSERT_EQ(r.consumed, ref.consumed) << round;
        ASSERT_EQ(r.produced, ref.produced) << round;
        ASSERT_EQ(out.left(qsizetype(r.produced)), expected) << round;
        ASSERT_EQ(out.mid(text.size()), QByteArray(32, char(0xAA))) << "wrote past its room, round " << round;
        // The escape state is compared only when no keyword was hit, because on a keyword the
        // reference has already cleared it at the 'y'.
        if (!r.keyword) {
            ASSERT_EQ(escaped, refEscaped) << round;
        }
    }
}

TEST(YencData, EscapedYStopsBeforeTheY)
{
    // The last '=' is followed by CRLF and then 'y'. Line breaks do not end an escape, so this
    // still counts as an escaped 'y': consumed points at that 'y' and escaped ends false.
    const QByteArray text = "abc\r\ndef=}gh=\r\nyz";
    QByteArray out(text.size(), '\0');
    bool escaped = false;
    const YencDataResult r = DecodeYencData(reinterpret_cast<const unsigned char *>(text.constData()),
                                            std::size_t(text.size()), reinterpret_cast<unsigned char *>(out.data()),
                                            escaped);
    EXPECT_TRUE(r.keyword);
    EXPECT_EQ(text.at(qsizetype(r.consumed)), 'y');
    EXPECT_FALSE(escaped);
    out.truncate(qsizetype(r.produced));
    QByteArray expected;
    for (char c : QByteArray("abcdef"))
        expected += char(c - 42);
    // '}' follows a '=', so it is decoded by subtracting 106 instead of 42.
    expected += char('}' - 106);
    for (char c : QByteArray("gh"))
        expected += char(c - 42);
    EXPECT_EQ(out, expected);
}

class YencDecoderTest : public ::testing::Test {
protected:
    // kBlockSize-based tests depend on the output folder existing, because SetOutputPath does not
    // create it (see ErrorsCarryTheirTexts). Each callback appends to its own list so that tests
    // can compare exact texts and order.
    void SetUp() override
    {
        QDir(dir.path()).mkdir(u"out"_s);
        dec.SetOutputPath(dir.path() + u"/out"_s); // the trailing separator is added
        dec.OnDoneDecode = [this](const QString &n, bool complete, bool corrupt, qint64 size) {
            done << QStringLiteral("%1 complete=%2 corrupt=%3 size=%4").arg(n).arg(YesNo(complete), YesNo(corrupt)).arg(size);
        };
        dec.OnDonePart = [this](const QString &n, bool corrupt, qint64 part) {
            parts << QStringLiteral("%1 part=%2 corrupt=%3").arg(n).arg(part).arg(YesNo(corrupt));
        };
        dec.OnNotice = [this](const QString &t) { notices << t; };
        dec.OnDebugMessage = [this](const QString &t) { debug << t; };
    }
    QString input(const QString &name, const QByteArray &data)
    {
        const QString p = dir.path() + u'/' + name;
        WriteFile(p, data);
        return p;
    }
    QString out(const QString &name) const { return dir.path() + u"/out/"_s + name; }
    // SetActive(true) runs the whole decode before returning, so Active() must already be false
    // afterwards.
    void decode(const QStringList &inputs)
    {
        dec.InputFileList = inputs;
        dec.SetActive(true);
        EXPECT_FALSE(dec.Active());
    }

    QTemporaryDir dir;
    TyDecoder dec;
    QStringList done, parts, notices, debug;
};

// Text before and after the post is skipped. A single-part post reports no parts, PartNo() is -1,
// and both the CRC from the header and the CRC computed over the output match.
TEST_F(YencDecoderTest, SinglePartRoundTripAndResults)
{
    const QByteArray data = RandomBytes(100000, 1);
    decode({input(u"a.txt"_s, "Some text before\r\n" + SinglePartPost(data, "file.bin") + "trailing\r\n")});
    EXPECT_EQ(ReadFile(out(u"file.bin"_s)), data);
    EXPECT_EQ(Joined(done), Joined(QStringList{u"file.bin complete=true corrupt=false size=100000"_s}));
    EXPECT_TRUE(parts.isEmpty());
    EXPECT_FALSE(dec.FileCorrupt());
    EXPECT_EQ(str(dec.Filename()), "file.bin");
    EXPECT_FALSE(dec.MultiPart());
    EXPECT_EQ(dec.FileSize(), 100000);
    EXPECT_EQ(dec.FileCRC32(), qint64(ReferenceCrc(data)));
    EXPECT_EQ(dec.CalcFileCRC32(), ReferenceCrc(data));
    EXPECT_EQ(dec.PartNo(), -1);
    EXPECT_TRUE(debug.contains(u"activated"_s));
    EXPECT_TRUE(debug.contains(u"ybegin - Size: 100000 / Part: -1 / Total: -1 / Line: 128 / File: file.bin"_s));
    EXPECT_TRUE(debug.contains(u"done"_s));
}

TEST_F(YencDecoderTest, EncoderOutputDecodesBack)
{
    // 3 MB plus 77 bytes at 1000000 bytes per part makes 4 parts, written as src-001 to src-004 by
    // the "%.3d" pattern. They are passed in scrambled order, so each part must be written at its
    // own begin offset.
    const QByteArray data = RandomBytes(3 * 1024 * 1024 + 77, 2); // more than one block, both ways
    const QString src = input(u"src.bin"_s, data);
    TyEncoder enc;
    enc.InputFilename = src;
    enc.OutputFilename = dir.path() + u"/src-%.3d"_s;
    enc.MultiPart = true;
    enc.PartSize = 1000000;
    enc.LineLength = 80;
    enc.SetActive(true);
    decode({dir.path() + u"/src-004"_s, dir.path() + u"/src-002"_s, dir.path() + u"/src-001"_s,
            dir.path() + u"/src-003"_s});
    EXPECT_EQ(ReadFile(out(u"src.bin"_s)), data);
    EXPECT_EQ(Joined(done), Joined(QStringList{u"src.bin complete=true corrupt=false size=3145805"_s}));
    EXPECT_EQ(parts.size(), 4);
}

TEST_F(YencDecoderTest, PartsInReverseOrderInOneFileLandAtTheirOffsets)
{
    const QByteArray data = RandomBytes(10000, 3);
    QByteArray text;
    // All four parts sit in one input, last part first, each after header junk and a blank line.
    // OnStartPart must fire in file order 4, 3, 2, 1, and the decoder closes the file once it has
    // seen as many parts as total says.
    for (int part = 4; part >= 1; --part)
        text += "header junk\r\n\r\n" + PartPost(data, "rev.bin", part, 4, 3000);
    QList<qint64> started;
    dec.OnStartPart = [&](const QString &, qint64 p) { started << p; };
    decode({input(u"rev.txt"_s, text)});
    EXPECT_EQ(ReadFile(out(u"rev.bin"_s)), data);
    EXPECT_EQ(started, (QList<qint64>{4, 3, 2, 1}));
    EXPECT_EQ(Joined(parts), Joined((QStringList{u"rev.bin part=4 corrupt=false"_s, u"rev.bin part=3 corrupt=false"_s,
                                  u"rev.bin part=2 corrupt=false"_s, u"rev.bin part=1 corrupt=false"_s})));
    EXPECT_EQ(Joined(done), Joined(QStringList{u"rev.bin complete=true corrupt=false size=10000"_s}));
    EXPECT_TRUE(debug.contains(u"processed 4 parts, assuming done"_s));
}

TEST_F(YencDecoderTest, MissingPartPadsTheGapAndEndsIncomplete)
{
    const QByteArray data = RandomBytes(9000, 4);
    // Only part 3 of 3 is present, with 3000 bytes per part, so the bytes 0 to 5999 are left as
    // zero fill. The result reports complete=false, yet the size reported is still the full 9000.
    decode({input(u"p.txt"_s, PartPost(data, "gap.bin", 3, 3, 3000))});
    const QByteArray written = ReadFile(out(u"gap.bin"_s));
    EXPECT_EQ(written, QByteArray(6000, '\0') + data.mid(6000));
    EXPECT_EQ(Joined(parts), Joined(QStringList{u"gap.bin part=3 corrupt=false"_s}));
    EXPECT_EQ(Joined(done), Joined(QStringList{u"gap.bin complete=false corrupt=false size=9000"_s}));
}

// Each case uses a fresh TyDecoder. The failure must show up as FileCorrupt with this exact reason
// and a matching debug line, never as an exception.
TEST_F(YencDecoderTest, CorruptionIsReportedNotRaised)
{
    const QByteArray data = RandomBytes(500, 5);
    struct Case {
        QByteArray text;
        QString reason;
    } cases[] = {
        {SinglePartPost(data, "c.bin", false), u"Bad CRC"_s},
        {SinglePartPost(data, "c.bin").replace("=yend size=500", "=yend size=499"), u"Invalid file size"_s},
        {QByteArray(SinglePartPost(data, "c.bin")).replace("\r\n=yend", "\r\n=yend").insert(60, "AAAA"), u"Bad CRC"_s},
        {PartPost(data, "c.bin", 1, 2, 300).replace("pcrc32=", "pcrc32=1"), u"Bad CRC in part 1"_s},
        {PartPost(data, "c.bin", 2, 2, 300).replace("=yend size=200", "=yend size=201"), u"Invalid part length"_s},
    };
    for (const Case &c : cases) {
        done.clear();
        TyDecoder d;
        d.SetOutputPath(dir.path() + u"/out"_s);
        QStringList dbg;
        d.OnDebugMessage = [&](const QString &t) { dbg << t; };
        d.InputFileList = {input(u"c.txt"_s, c.text)};
        d.SetActive(true);
        EXPECT_TRUE(d.FileCorrupt()) << str(c.reason);
        EXPECT_EQ(str(d.CorruptReason()), str(c.reason));
        EXPECT_TRUE(dbg.contains(u"CheckKeywords(): setting corrupt ("_s + c.reason + u')'));
        // The output file is removed so the next case starts from an empty out folder.
        QFile::remove(out(u"c.bin"_s));
    }
}

TEST_F(YencDecoderTest, SinglePartWithoutCrcIsBadCrc)
{
    // A single-part post built with false as the third argument still writes its data but ends
    // corrupt with the reason Bad CRC.
    decode({input(u"n.txt"_s, SinglePartPost("hello", "n.bin", false))});
    EXPECT_EQ(ReadFile(out(u"n.bin"_s)), QByteArray("hello"));
    EXPECT_EQ(Joined(done), Joined(QStringList{u"n.bin complete=true corrupt=true size=5"_s}));
    EXPECT_EQ(str(dec.CorruptReason()), "Bad CRC");
}

TEST_F(YencDecoderTest, NoYencDataGivesNotice)
{
    // "=x" is an escape but not a keyword, so no output file is created, no result is reported and
    // only the notice names the input.
    const QString in = input(u"plain.txt"_s, "Just text.\r\nNothing = here, =x neither.\r\n");
    decode({in});
    EXPECT_EQ(Joined(notices), Joined(QStringList{u"No yEncoded data found in input file: "_s + in}));
    EXPECT_TRUE(QDir(dir.path() + u"/out"_s).isEmpty());
    EXPECT_TRUE(done.isEmpty());
}

TEST_F(YencDecoderTest, NameWithPathLosesItsSeparators)
{
    // Separators and the drive colon are removed from the name rather than followed, so the file
    // stays inside out. The root folder must hold only out and s.txt.
    decode({input(u"s.txt"_s, SinglePartPost("abc", "../../sub/dir\\evil:name.bin"))});
    EXPECT_EQ(ReadFile(out(u"....subdirevilname.bin"_s)), QByteArray("abc"));
    EXPECT_EQ(QDir(dir.path() + u"/out"_s).entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::Hidden).size(), 1);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::Hidden).size(), 2); // out, s.txt
}

TEST_F(YencDecoderTest, DotNamesAreRefused)
{
    // A name of "." or ".." cannot be made into a file name, so the decoder throws EyDecoder
    // instead of opening the output folder or its parent.
    for (const QByteArray &name : {QByteArray(".."), QByteArray(".")}) {
        TyDecoder d;
        d.SetOutputPath(dir.path() + u"/out"_s);
        d.InputFileList = {input(u"d.txt"_s, SinglePartPost("abc", name))};
        EXPECT_THROW(d.SetActive(true), EyDecoder) << name.constData();
    }
    // Only the input file is found there: no stray output file was created in the root.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), 1); // d.txt only
}

// Every case has part or size values that contradict each other or cannot be converted. The part
// must be reported corrupt and the output must stay at most 100 bytes, so no padding is written
// out to the claimed offset.
TEST_F(YencDecoderTest, LyingHeadersWriteNoHugePadding)
{
    struct Case {
        QByteArray text;
        const char *what;
    } cases[] = {
        {"=ybegin part=2 total=2 line=128 size=100 name=lie.bin\r\n=ypart begin=2000000000 end=2000000099\r\n"
         + ReferenceYencLines(QByteArray(100, 'x')) + "\r\n=yend size=100 part=2 pcrc32=00000000\r\n",
         "begin beyond size"},
        {"=ybegin part=2 total=2 line=128 size=-5 name=lie.bin\r\n=ypart begin=-7 end=3\r\n"
         + ReferenceYencLines(QByteArray(10, 'x')) + "\r\n=yend size=10 part=2\r\n",
         "negative"},
        {"=ybegin part=2 total=2 line=128 name=lie.bin\r\n=ypart begin=99999999999999 end=99999999999999\r\n"
         "abc\r\n=yend size=1 part=2\r\n",
         "no size"},
        {"=ybegin part=2 total=2 line=128 size=999999999999999999999 name=lie.bin\r\n=ypart begin=5000000 end=1\r\n"
         "abc\r\n=yend size=1 part=2\r\n",
         "size too large to convert"},
    };
    for (const Case &c : cases) {
        TyDecoder d;
        d.SetOutputPath(dir.path() + u"/out"_s);
        bool corrupt = false;
        d.OnDonePart = [&](const QString &, bool bad, qint64) { corrupt = bad; };
        d.InputFileList = {input(u"l.txt"_s, c.text)};
        d.SetActive(true);
        EXPECT_TRUE(corrupt) << c.what;
        EXPECT_TRUE(d.FileCorrupt()) << c.what;
        EXPECT_LE(QFileInfo(out(u"lie.bin"_s)).size(), 100) << c.what;
        QFile::remove(out(u"lie.bin"_s));
    }
}

TEST_F(YencDecoderTest, KeywordLineSplitAcrossTheBlockBoundary)
{
    const qsizetype block = TyDecoder::kBlockSize;
    const QByteArray data = RandomBytes(1000, 8);
    const QByteArray post = SinglePartPost(data, "split.bin");
    // Lines of filler text, so that the ybegin line starts 20 bytes before
    // the end of the first block and ends in the second.
    QByteArray filler;
    // Lines of 53 bytes are added until the filler reaches block-120, which leaves it between
    // block-120 and block-68. The 'f' run plus CRLF then pads it to exactly block-20, so the pad
    // length is always positive.
    while (filler.size() < block - 20 - 100)
        filler += "filler text of an article without any keyword in it\r\n";
    filler += QByteArray(block - 20 - filler.size() - 2, 'f') + "\r\n";
    ASSERT_EQ(filler.size(), block - 20);
    decode({input(u"k.txt"_s, filler + post)});
    EXPECT_EQ(ReadFile(out(u"split.bin"_s)), data);
    EXPECT_EQ(Joined(done), Joined(QStringList{u"split.bin complete=true corrupt=false size=1000"_s}));
    EXPECT_TRUE(debug.contains(u"buf ends mid-keyword"_s));
    // The decoder reports that the buffer ended inside a keyword line and rereads the file from
    // block-19, so that the whole ybegin line lands in the next buffer.
    EXPECT_TRUE(debug.contains(u"reposition to fp@"_s + QString::number(block - 19)));
}

TEST_F(YencDecoderTest, EqualsSignLastInBlockBeforeKeyword)
{
    const qsizetype block = TyDecoder::kBlockSize;
    const QByteArray post = SinglePartPost("xyz", "eq.bin");
    // The post starts with its "=ybegin" line, so the filler of block-1 bytes puts that '=' as the
    // last byte of the first block.
    QByteArray filler(block - 1, 'a'); // "=" is the block's last byte, "y" the next block's first
    decode({input(u"e.txt"_s, filler + post)});
    EXPECT_EQ(ReadFile(out(u"eq.bin"_s)), QByteArray("xyz"));
    EXPECT_FALSE(dec.FileCorrupt());
}

TEST_F(YencDecoderTest, EscapeSplitAcrossTheBlockBoundary)
{
    const qsizetype block = TyDecoder::kBlockSize;
    // Data whose encoding puts an escape "=" as the last byte of the first
    // block: find a layout by scanning the reference encoding.
    QByteArray data = RandomBytes(block + 1000, 9);
    const QByteArray head = "=ybegin line=128 size=" + QByteArray::number(data.size()) + " name=esc.bin\r\n";
    QByteArray lines = ReferenceYencLines(data);
    // Make the byte that falls on the boundary an escaped one by choosing
    // how much filler goes in front.
    const qsizetype firstEscape = lines.indexOf('=', block - head.size() - 200);
    ASSERT_GT(firstEscape, 0);
    const qsizetype fillerSize = block - 1 - head.size() - firstEscape;
    ASSERT_GE(fillerSize, 0);
    QByteArray text = QByteArray(fillerSize, 'z') + head + lines + "\r\n=yend size=" + QByteArray::number(data.size())
        + " crc32=" + Hex8(ReferenceCrc(data)) + "\r\n";
    ASSERT_EQ(text.at(block - 1), '=');
    decode({input(u"x.txt"_s, text)});
    EXPECT_EQ(ReadFile(out(u"esc.bin"_s)), data);
    EXPECT_FALSE(dec.FileCorrupt()) << str(dec.CorruptReason());
}

TEST_F(YencDecoderTest, BlockBoundarySweep)
{
    // Every byte of the keyword lines, line breaks and escapes of a small
    // two-part post in turn falls on the 2 MB boundary.
    const qsizetype block = TyDecoder::kBlockSize;
    QByteArray data = RandomBytes(120, 15);
    // 214+42 wraps to 0 and 19+42 is '=', so both bytes must be written escaped.
    data[3] = char(214); // encodes to an escape
    data[60] = char(19);
    const QByteArray post = PartPost(data, "sweep.bin", 1, 2, 60) + PartPost(data, "sweep.bin", 2, 2, 60);
    const QString in = input(u"sweep.txt"_s, QByteArray());
    QFile file(in);
    // With block-shift filler bytes, byte shift-1 of the post is the last byte of the first block.
    // Shift moves by 1 over the first and last 120 bytes of the post and by 7 in between.
    for (qsizetype shift = 1; shift <= post.size(); shift += (shift < 120 || shift > post.size() - 120) ? 1 : 7) {
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(QByteArray(block - shift, 'z'));
        file.write(post);
        file.close();
        QFile::remove(out(u"sweep.bin"_s));
        TyDecoder d;
        d.SetOutputPath(dir.path() + u"/out"_s);
        QStringList doneHere;
        // Each entry joins name, complete and corrupt, so the single expected string means one
        // file, complete and not corrupt.
        d.OnDoneDecode = [&](const QString &n, bool c, bool bad, qint64) { doneHere << n + YesNo(c) + YesNo(bad); };
        d.InputFileList = {in};
        d.SetActive(true);
        EXPECT_EQ(ReadFile(out(u"sweep.bin"_s)), data) << "shift " << shift;
        EXPECT_EQ(Joined(doneHere), "sweep.bintruefalse") << "shift " << shift;
    }
}

TEST_F(YencDecoderTest, TruncatedInputLeavesPartialOutputQuietly)
{
    const QByteArray data = RandomBytes(5000, 10);
    const QByteArray post = SinglePartPost(data, "t.bin");
    // The cuts fall inside the ybegin line, just after it, in the middle of the data and inside
    // the yend line. In each case the run must end without throwing and write no more than the
    // data's size.
    for (qsizetype cut : {qsizetype(3), qsizetype(30), post.size() / 2, post.size() - 5}) {
        TyDecoder d;
        d.SetOutputPath(dir.path() + u"/out"_s);
        d.InputFileList = {input(u"t.txt"_s, post.left(cut))};
        d.SetActive(true);
        EXPECT_LE(QFileInfo(out(u"t.bin"_s)).size(), data.size());
        QFile::remove(out(u"t.bin"_s));
    }
}

TEST_F(YencDecoderTest, ExistingOutputIsWrittenIntoNotTruncated)
{
    WriteFile(out(u"keep.bin"_s), QByteArray(10, 'K'));
    decode({input(u"w.txt"_s, SinglePartPost("abc", "keep.bin"))});
    // The output is opened without truncation and written from offset 0, so "abc" replaces the
    // first three bytes and the rest of the old file stays.
    EXPECT_EQ(ReadFile(out(u"keep.bin"_s)), QByteArray("abcKKKKKKK"));
}

TEST_F(YencDecoderTest, DecodeToInputFolder)
{
    QDir(dir.path()).mkdir(u"in"_s);
    dec.DecodeToInputFolder = true;
    // DecodeToInputFolder sends the output next to the input file instead of to the output path.
    decode({input(u"in/i.txt"_s, SinglePartPost("abc", "here.bin"))});
    EXPECT_EQ(ReadFile(dir.path() + u"/in/here.bin"_s), QByteArray("abc"));
}

TEST_F(YencDecoderTest, ErrorsCarryTheirTexts)
{
    const QString missing = dir.path() + u"/missing.txt"_s;
    try {
        decode({missing});
        ADD_FAILURE();
    } catch (const EyDecoder &e) {
        EXPECT_EQ(str(e.text()), str(u"Input file not found: "_s + missing));
    }
    // The output folder does not exist and is not created, so opening the output file fails. After
    // either exception the decoder is inactive again.
    dec.SetOutputPath(dir.path() + u"/nofolder"_s);
    try {
        decode({input(u"o.txt"_s, SinglePartPost("abc", "o.bin"))});
        ADD_FAILURE();
    } catch (const EyDecoder &e) {
        EXPECT_EQ(str(e.text()), str(u"Could not create output file: "_s + dir.path() + u"/nofolder/o.bin"_s));
    }
    EXPECT_FALSE(dec.Active());
}

TEST_F(YencDecoderTest, AbortStopsTheRun)
{
    const QByteArray data = RandomBytes(1000000, 12);
    // abort is set once progress passes 10 percent. The run logs "user abort", reports no result
    // and leaves a shorter file behind.
    dec.OnProgress = [](int p, bool &abort) { abort = p > 10; };
    decode({input(u"ab.txt"_s, SinglePartPost(data, "ab.bin"))});
    EXPECT_TRUE(debug.contains(u"user abort"_s));
    EXPECT_TRUE(done.isEmpty());
    EXPECT_LT(QFileInfo(out(u"ab.bin"_s)).size(), data.size());
}

TEST_F(YencDecoderTest, PartsSpreadOverInputsAndTwoFiles)
{
    const QByteArray a = RandomBytes(700, 13);
    const QByteArray b = RandomBytes(300, 14);
    // b.bin is finished within the first input, while a.bin becomes complete only when its part 1
    // is read from the second input, which sets the order of the results.
    decode({input(u"1.txt"_s, PartPost(a, "a.bin", 2, 2, 400) + SinglePartPost(b, "b.bin")),
            input(u"2.txt"_s, PartPost(a, "a.bin", 1, 2, 400))});
    EXPECT_EQ(ReadFile(out(u"a.bin"_s)), a);
    EXPECT_EQ(ReadFile(out(u"b.bin"_s)), b);
    EXPECT_EQ(Joined(done), Joined((QStringList{u"b.bin complete=true corrupt=false size=300"_s,
                                 u"a.bin complete=true corrupt=false size=700"_s})));
}

} // namespace
