/*
 * Tests uuencoding and decoding on in-memory QBuffer streams. Encode and Decode wrap a byte array
 * in a read-only buffer, run UUEncode or UUDecode into a write-only buffer and return what was
 * written; Decode can also return the mode string from the begin line. The tests pin exact encoder
 * output, the errors raised on empty or missing input, round trips over many lengths, and how the
 * decoder handles damaged or noisy text.
 */
#include "content/uuencode.h"
#include "test_support.h"
#include "yenc_test_support.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace vantor;
using namespace vantor::test;
using namespace Qt::Literals::StringLiterals;

namespace {

// readOnly picks the mode on the begin line: 644 when false, 444 when true, as KnownOutput checks.
QByteArray Encode(const QByteArray &data, const QString &name, bool readOnly = false)
{
    QBuffer in;
    in.setData(data);
    in.open(QIODevice::ReadOnly);
    QBuffer out;
    out.open(QIODevice::WriteOnly);
    UUEncode(in, out, name, readOnly);
    return out.data();
}

QByteArray Decode(const QByteArray &text, QByteArray *mode = nullptr)
{
    QBuffer in;
    in.setData(text);
    in.open(QIODevice::ReadOnly);
    QBuffer out;
    out.open(QIODevice::WriteOnly);
    const QByteArray m = UUDecode(in, out);
    if (mode)
        *mode = m;
    return out.data();
}

TEST(UUEncode, KnownOutput)
{
    // The count character is 32 plus the byte count, so '#' means 3 bytes, and those 3 bytes
    // become 4 characters. The line holding a single grave accent is the zero-length line before
    // end.
    EXPECT_EQ(Encode("Cat", u"cat.txt"_s), QByteArray("begin 644 cat.txt\r\n#0V%T\r\n`\r\nend\r\n"));
    EXPECT_EQ(Encode("Cat", u"cat.txt"_s, true), QByteArray("begin 444 cat.txt\r\n#0V%T\r\n`\r\nend\r\n"));
    // A zero 6-bit value is the grave accent, never a blank.
    EXPECT_EQ(Encode(QByteArray(3, '\0'), u"z"_s), QByteArray("begin 644 z\r\n#````\r\n`\r\nend\r\n"));
    // Exactly 45 bytes: one full line, then the zero-length line.
    const QByteArray full = Encode(QByteArray(45, 'a'), u"f"_s);
    // Splitting on LF gives five pieces: begin, the data line, the grave line, end and an empty
    // tail, each still ending in CR. The data line is the count 'M' (45 bytes), 60 characters and
    // the CR.
    const QList<QByteArray> lines = full.split('\n');
    ASSERT_EQ(lines.size(), 5);
    EXPECT_EQ(lines[1].size(), 1 + 60 + 1);
    EXPECT_EQ(lines[1].at(0), 'M');
    EXPECT_EQ(lines[2], QByteArray("`\r"));
}

TEST(UUEncode, EmptySourceRaises)
{
    try {
        Encode(QByteArray(), u"e"_s);
        ADD_FAILURE();
    } catch (const EUUCode &e) {
        EXPECT_EQ(e.text().toStdString(), "Empty source stream");
    }
    QBuffer out;
    out.open(QIODevice::WriteOnly);
    EXPECT_THROW(UUEncodeFile(u"/no/such/file"_s, out, u"x"_s), EUUCode);
}

TEST(UUEncode, RoundTripAllLengths)
{
    // Every length from 1 to 99, then every 7th length up to 200; each length seeds its own random
    // data.
    for (int n = 1; n <= 200; n += (n < 100 ? 1 : 7)) {
        const QByteArray data = RandomBytes(n, quint32(n));
        QByteArray mode;
        EXPECT_EQ(Decode(Encode(data, u"r.bin"_s), &mode), data) << n;
        EXPECT_EQ(mode, QByteArray("644"));
    }
}

TEST(UUDecode, Tolerance)
{
    struct Case {
        QByteArray text;
        QByteArray expected;
        const char *what;
    } cases[] = {
        {"From: someone\r\nSubject: x\r\n\r\nsome text\r\nbegin 644 cat.txt\r\n#0V%T\r\n`\r\nend\r\ntrailer\r\n", "Cat",
         "text before and after"},
        // The line breaks an older encoder wrote: LF then CR.
        {"begin 644 cat.txt\n\r#0V%T\n\r`\n\rend\n\r", "Cat", "LF CR breaks"},
        {"begin 644 cat.txt\n#0V%T\nend\n", "Cat", "no zero-length line"},
        {"begin 644 cat.txt\n#0V\n", QByteArray("C`\0", 3), "short line reads zeros"},
        {"begin 644 cat.txt\n#0V%T\n#0V%T\n", "CatCat", "no end line"},
        {"begin 644 cat.txt\n\n#0V%T\n \n#0V%T\n", "Cat", "a blank-count line ends it"},
        {"begin 644 x\n" + QByteArray("_") + QByteArray(200, 'A') + "\n", QByteArray(), "overlong line"},
        // Part separators of a multi-part post between the data lines.
        {"begin 644 cat.txt\n#0V%T\n_=_ \n_=_ Part 002 of 005 of file cat.txt\n_=_ \n#0V%T\n`\nend\n", "CatCat",
         "separator lines"},
        {"begin 644 cat.txt\n#0V%T\nM0V%T\n#0V%T\nend\n", "CatCat", "line far too short for its count"},
        {"begin 644 x\n\x01\x02\x03\x04\n", QByteArray(), "control characters"},
    };
    // In the short-line case "#0V" asks for 3 bytes but holds only two characters. '0' and 'V'
    // give 16 and 54, bits 010000 110110, which decode to 'C', then 0x60 from the leftover bits,
    // then a zero byte for the missing characters.
    for (const Case &c : cases) {
        const QByteArray out = Decode(c.text);
        // The overlong and control-character cases have no single right output, so only the size
        // bound is checked: a count character can mean at most 63 bytes ('_' is 95 minus 32).
        if (qstrcmp(c.what, "overlong line") == 0 || qstrcmp(c.what, "control characters") == 0)
            EXPECT_LE(out.size(), 63) << c.what; // never more than the count says
        else
            EXPECT_EQ(out, c.expected) << c.what;
    }
}

TEST(UUDecode, ErrorsAndMode)
{
    for (const auto &[text, message] : {std::pair<QByteArray, const char *>{QByteArray(), "Empty source stream"},
                                        {"no uuencoded data here\n", "No begin line"}}) {
        try {
            Decode(text);
            ADD_FAILURE() << message;
        } catch (const EUUCode &e) {
            EXPECT_EQ(e.text().toStdString(), message);
        }
    }
    // Mode 444 passes through the decoder into the output file's permissions. The owner write bit
    // is set again at the end so that the temporary folder can be removed.
    QTemporaryDir dir;
    QBuffer in;
    in.setData(Encode("Cat", u"ro"_s, true));
    in.open(QIODevice::ReadOnly);
    QFile out(dir.path() + u"/ro"_s);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    QList<int> progress;
    EXPECT_EQ(UUDecode(in, out, [&](int p) { progress << p; }), QByteArray("444"));
    out.close();
    EXPECT_FALSE(QFileInfo(out.fileName()).permissions() & QFileDevice::WriteOwner);
    EXPECT_EQ(ReadFile(out.fileName()), QByteArray("Cat"));
    ASSERT_FALSE(progress.isEmpty());
    EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
    QFile::setPermissions(out.fileName(), QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

} // namespace
