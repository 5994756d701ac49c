/*
 * Tests DecodeArticles and TDecodeThread. Each test builds raw news articles in memory and decodes
 * them into the target folder of a fresh temporary directory. It then checks the TDecodeOutcome
 * fields and the written bytes, and that nothing appears beside the target folder. The helpers
 * wrap a body in a short header block (Article), uuencode bytes between two QBuffers (UU) and
 * package raw text as a TDecodeArticle (Downloaded). The thread tests start TDecodeThread objects,
 * collect their Finished and Progress signals on this thread, and then check that the objects
 * deleted themselves.
 */
#include "content/decode_thread.h"
#include "content/uuencode.h"
#include "test_support.h"
#include "yenc_test_support.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QPointer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace vantor;
using namespace vantor::test;
using namespace Qt::Literals::StringLiterals;

namespace {

// The blank line after Message-ID ends the header block; the body is appended unchanged, so
// callers pass it with CRLF line ends as real articles have.
QByteArray Article(const QByteArray &subject, const QByteArray &body)
{
    return "From: poster@example.invalid\r\nSubject: " + subject
        + "\r\nNewsgroups: alt.binaries.test\r\nMessage-ID: <x@y>\r\n\r\n" + body;
}

// UUEncode reads from one open device and writes to another, so the input is wrapped in a
// read-only QBuffer and the output is collected in a write-only one. The name goes on the begin
// line, which a later test relies on.
QByteArray UU(const QByteArray &data, const QString &name)
{
    QBuffer in;
    in.setData(data);
    in.open(QIODevice::ReadOnly);
    QBuffer out;
    out.open(QIODevice::WriteOnly);
    UUEncode(in, out, name);
    return out.data();
}

// MessageId defaults to 1 and is what ResultMessageId is compared against. One test resets Raw to
// stand for an article whose download is missing.
TDecodeArticle Downloaded(const QByteArray &raw, qint64 id = 1)
{
    TDecodeArticle a;
    a.MessageId = id;
    a.Raw = raw;
    return a;
}

class DecodeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The trailing slash lets the tests build expected paths as target plus a file name, and
        // these must equal the paths the decoder reports.
        target = dir.path() + u"/target/"_s;
        QDir().mkpath(target);
    }
    QStringList entries(const QString &folder) const
    {
        // Hidden is included so stray dot-files are counted too, and sorting by name keeps Joined
        // comparisons stable.
        return QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name);
    }
    // Nothing but the target folder may appear next to it.
    void expectNothingOutside() const { EXPECT_EQ(Joined(entries(dir.path())), "target"); }

    // A new fixture is made for each test, so every test starts with an empty folder, which is
    // removed with its contents afterwards.
    QTemporaryDir dir;
    QString target;
};

// The cases show that only the text after the last '/', '\\' or ':' is kept, that blanks at both
// ends are trimmed and control characters dropped, and that an empty result, "." or ".." falls
// back to the given default, e.g. "x/.." gives "unknown.uue".
TEST(SafeLeafName, Cases)
{
    struct Case {
        QString in;
        QString out;
    } cases[] = {
        {u"pic.jpg"_s, u"pic.jpg"_s},          {u"../../etc/passwd"_s, u"passwd"_s},
        {u"C:\\dir\\x.bin"_s, u"x.bin"_s},     {u"a:b"_s, u"b"_s},
        {u"dir/"_s, u"unknown.uue"_s},         {u".."_s, u"unknown.uue"_s},
        {u"x/.."_s, u"unknown.uue"_s},         {u"."_s, u"unknown.uue"_s},
        {u"  spaced name.txt  "_s, u"spaced name.txt"_s}, {u"bad\x01\x1fname"_s, u"badname"_s},
        {QString(), u"unknown.uue"_s},
    };
    // The input is streamed after the check so that a failure names its case.
    for (const Case &c : cases)
        EXPECT_EQ(SafeLeafName(c.in, u"unknown.uue"_s).toStdString(), c.out.toStdString()) << c.in.toStdString();
}

TEST_F(DecodeTest, YencPartsInAnyOrderLandAtTheirOffsets)
{
    // 12 * 500 - 77 = 5923 bytes gives eleven full 500-byte parts and a last part of only 423
    // bytes, so the last part is shorter than the others.
    const QByteArray data = RandomBytes(12 * 500 - 77, 1);
    QList<TDecodeArticle> set;
    // The order a subject sort shows twelve parts in: 1, 10, 11, 12, 2 ... 9.
    for (int part : {1, 10, 11, 12, 2, 3, 4, 5, 6, 7, 8, 9}) {
        const QByteArray subject = "file.bin (" + QByteArray::number(part) + "/12)";
        // Each article's MessageId is its part number, so the expected ResultMessageId of 1 is the
        // id given to part 1.
        set << Downloaded(Article(subject, PartPost(data, "file.bin", part, 12, 500)), part);
    }
    const TDecodeOutcome o = DecodeArticles(set, target);
    EXPECT_TRUE(o.Complete);
    EXPECT_TRUE(o.Stored);
    EXPECT_TRUE(o.Error.isEmpty()) << o.Error.toStdString();
    EXPECT_EQ(o.ResultMessageId, 1);
    EXPECT_EQ(Joined(o.AttachmentFiles), Joined({target + u"file.bin"_s}));
    EXPECT_EQ(ReadFile(target + u"file.bin"_s), data);
    // Also shows that decoding leaves no temporary or partial files beside the target.
    expectNothingOutside();
}

TEST_F(DecodeTest, MissingArticleDecodesNothing)
{
    const QByteArray data = RandomBytes(2000, 2);
    QList<TDecodeArticle> set;
    // All four articles keep the default id; only their subjects and yEnc bodies differ.
    for (int part = 1; part <= 4; ++part)
        set << Downloaded(Article("f (" + QByteArray::number(part) + "/4)", PartPost(data, "f.bin", part, 4, 500)));
    // Clearing the third part's raw text leaves a gap in the set, and the decoder must then write
    // nothing at all, not even the parts it has.
    set[2].Raw.reset();
    const TDecodeOutcome o = DecodeArticles(set, target);
    EXPECT_FALSE(o.Complete);
    EXPECT_FALSE(o.Stored);
    EXPECT_TRUE(entries(target).isEmpty());
}

TEST_F(DecodeTest, PartZeroDescriptionIsSkippedForTheTests)
{
    const QByteArray data = RandomBytes(1500, 3);
    QList<TDecodeArticle> set;
    // Part 0 carries only plain text and no encoded data, so it must not hinder storing parts 1 to
    // 3 as f.bin.
    set << Downloaded(Article("f (0/3)", "Here is a file.\r\nEnjoy.\r\n"));
    for (int part = 1; part <= 3; ++part)
        set << Downloaded(Article("f (" + QByteArray::number(part) + "/3)", PartPost(data, "f.bin", part, 3, 500)));
    const TDecodeOutcome o = DecodeArticles(set, target);
    EXPECT_TRUE(o.Stored);
    EXPECT_EQ(ReadFile(target + u"f.bin"_s), data);
}

TEST_F(DecodeTest, UuencodedBlocksGetUniqueNamesInTheTarget)
{
    const QByteArray data = RandomBytes(1000, 4);
    QByteArray noName = UU(data, QString());
    // With an empty name UU writes "begin 644 " before the line end; dropping the blank leaves a
    // begin line with no name, which falls back to unknown.uue.
    noName.replace("begin 644 \r\n", "begin 644\r\n");
    const QList<TDecodeArticle> set = {Downloaded(Article("x", "text first\r\n\r\n" + noName))};
    TDecodeOutcome o = DecodeArticles(set, target);
    EXPECT_EQ(Joined(o.AttachmentFiles), Joined({target + u"unknown.uue"_s}));
    // The same set decoded again finds unknown.uue taken and writes unknown1.uue instead of
    // overwriting it.
    o = DecodeArticles(set, target);
    EXPECT_EQ(Joined(o.AttachmentFiles), Joined({target + u"unknown1.uue"_s}));
    EXPECT_EQ(ReadFile(target + u"unknown1.uue"_s), data);
    expectNothingOutside();
}

// Many blocks of one name in one article each get their own file, numbered
// on from the names already taken (by an earlier decode too); a block whose
// "end" line is missing stops at the next "begin", so the blocks after it
// keep their own data.
TEST_F(DecodeTest, BlocksOfOneNameAreNumberedAndAMissingEndStopsAtTheNextBlock)
{
    // A file already holding the name makes numbering start at 1, and its content must stay as it
    // was.
    WriteFile(target + u"same.bin"_s, "taken");
    const QByteArray first = RandomBytes(300, 7);
    const QByteArray second = RandomBytes(200, 8);
    const QByteArray third = RandomBytes(100, 9);
    QByteArray cut = UU(first, u"same.bin"_s);
    // Cutting just before "end\r\n" leaves the first block without an end line, so it runs
    // straight into the second block's begin line.
    cut.truncate(cut.indexOf("end\r\n"));
    const QByteArray body = cut + UU(second, u"same.bin"_s) + UU(third, u"same.bin"_s);
    const TDecodeOutcome o = DecodeArticles({Downloaded(Article("x", body))}, target);
    EXPECT_EQ(Joined(o.AttachmentFiles),
              Joined({target + u"same1.bin"_s, target + u"same2.bin"_s, target + u"same3.bin"_s}));
    EXPECT_EQ(ReadFile(target + u"same1.bin"_s), first);
    EXPECT_EQ(ReadFile(target + u"same2.bin"_s), second);
    EXPECT_EQ(ReadFile(target + u"same3.bin"_s), third);
    EXPECT_EQ(ReadFile(target + u"same.bin"_s), "taken");
    expectNothingOutside();
}

TEST_F(DecodeTest, HostileNamesStayInTheTarget)
{
    const QByteArray a = RandomBytes(100, 5);
    const QByteArray b = RandomBytes(100, 6);
    const QByteArray c = RandomBytes(100, 7);
    // One name climbs out with ".." segments, one is only "..", and one is a Windows path with a
    // drive letter and backslashes.
    const QByteArray body = UU(a, u"../../outside.bin"_s) + UU(b, u".."_s) + UU(c, u"C:\\temp\\win.bin"_s);
    const TDecodeOutcome o = DecodeArticles({Downloaded(Article("x", body))}, target);
    EXPECT_EQ(Joined(o.AttachmentFiles),
              Joined({target + u"outside.bin"_s, target + u"unknown.uue"_s, target + u"win.bin"_s}));
    EXPECT_EQ(ReadFile(target + u"outside.bin"_s), a);
    EXPECT_EQ(ReadFile(target + u"unknown.uue"_s), b);
    EXPECT_EQ(ReadFile(target + u"win.bin"_s), c);
    expectNothingOutside();

    // yEnc: separators are dropped from the name; "..", which names a
    // folder, is refused and ends the run with the decoder's text.
    TDecodeOutcome y = DecodeArticles({Downloaded(Article("y", SinglePartPost(a, "../../up/y.bin")))}, target);
    // Unlike uuencode, yEnc does not cut the name at a separator: the separators are removed, so
    // "../../up/y.bin" becomes "....upy.bin".
    EXPECT_EQ(Joined(y.AttachmentFiles), Joined({target + u"....upy.bin"_s}));
    EXPECT_EQ(ReadFile(target + u"....upy.bin"_s), a);
    y = DecodeArticles({Downloaded(Article("y", SinglePartPost(a, "..")))}, target);
    // Only the start of the message is checked, as the rest is the path the decoder tried.
    EXPECT_TRUE(y.Error.startsWith(u"Could not create output file: "_s)) << y.Error.toStdString();
    expectNothingOutside();
}

TEST_F(DecodeTest, MimePartsTakeTheirNames)
{
    const QByteArray one = RandomBytes(300, 8);
    const QByteArray two = RandomBytes(200, 9);
    // Base64 is wrapped at 76 characters per line with CRLF, the line length MIME allows.
    auto b64 = [](const QByteArray &d) {
        QByteArray e = d.toBase64(), out;
        for (qsizetype i = 0; i < e.size(); i += 76)
            out += e.mid(i, 76) + "\r\n";
        return out;
    };
    // The text part writes no file. The second part takes its name from a folded Content-Type name
    // parameter. The third takes its name from a Content-Disposition filename whose "../" is
    // stripped, and spells its encoding "Base64" to show case does not matter.
    const QByteArray body = "This is a multi-part message in MIME format\r\n\r\n"
                            "--BOUNDARY\r\nContent-Type: text/plain\r\n\r\nHello\r\n"
                            "--BOUNDARY\r\nContent-Type: image/png;\r\n name=\"typed.png\"\r\n"
                            "Content-Transfer-Encoding: base64\r\n\r\n"
        + b64(one)
        + "--BOUNDARY\r\nContent-Type: application/octet-stream\r\nContent-Transfer-Encoding: Base64\r\n"
          "Content-Disposition: attachment; filename=\"../disposed.bin\"\r\n\r\n"
        + b64(two) + "--BOUNDARY--\r\n";
    const QByteArray raw = "From: a@b\r\nSubject: m\r\nMIME-Version: 1.0\r\n"
                           "Content-Type: multipart/mixed; boundary=\"BOUNDARY\"\r\n\r\n"
        + body;
    // The whole article is one MIME message here, not built with Article, so its own multipart
    // header is read.
    const TDecodeOutcome o = DecodeArticles({Downloaded(raw)}, target);
    EXPECT_EQ(Joined(o.AttachmentFiles), Joined({target + u"typed.png"_s, target + u"disposed.bin"_s}));
    EXPECT_EQ(ReadFile(target + u"typed.png"_s), one);
    EXPECT_EQ(ReadFile(target + u"disposed.bin"_s), two);
    expectNothingOutside();
}

TEST_F(DecodeTest, MissingTargetFolderIsAnError)
{
    const TDecodeOutcome o =
        DecodeArticles({Downloaded(Article("y", SinglePartPost("abc", "y.bin")))}, dir.path() + u"/none"_s);
    // No folder is created for a missing target; the error names the full path the decoder tried
    // to open.
    EXPECT_EQ(o.Error.toStdString(), (u"Could not create output file: "_s + dir.path() + u"/none/y.bin"_s).toStdString());
}

TEST_F(DecodeTest, ThreadReportsAndFreesItself)
{
    // 400000 bytes are enough for the test to expect at least one Progress signal before Finished.
    const QByteArray data = RandomBytes(400000, 10);
    auto *thread = new TDecodeThread({Downloaded(Article("t", SinglePartPost(data, "t.bin")), 77)}, target);
    // The QPointer turns null once the thread object is deleted, which is how the end of the test
    // sees that it freed itself.
    QPointer<TDecodeThread> alive(thread);
    // Taken on this thread, as the window takes them.
    QObject receiver;
    QList<TDecodeOutcome> finished;
    QList<int> progress;
    // With a receiver on this thread, signals emitted from the worker are queued and the lambdas
    // run here, so the lists need no locking.
    QObject::connect(thread, &TDecodeThread::Finished, &receiver, [&](const TDecodeOutcome &o) { finished << o; });
    QObject::connect(thread, &TDecodeThread::Progress, &receiver, [&](int percent) { progress << percent; });
    thread->start();
    // Waits up to 20000 ms for Finished; without it the outcome would be read before the worker
    // delivered it.
    ASSERT_TRUE(test::WaitUntil([&] { return !finished.isEmpty(); }, 20000));
    const TDecodeOutcome outcome = finished.first();
    EXPECT_EQ(outcome.ResultMessageId, 77);
    EXPECT_EQ(Joined(outcome.AttachmentFiles), Joined({target + u"t.bin"_s}));
    EXPECT_FALSE(progress.isEmpty());
    EXPECT_EQ(ReadFile(target + u"t.bin"_s), data);
    EXPECT_TRUE(test::WaitUntil([&] {
        // Posted DeferredDelete events are sent explicitly so a pending deleteLater on the thread
        // object can run while the test waits.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return alive.isNull();
    }));
}

// Before the store goes away (a restore) every decoding is stopped and its
// outcome handed over: nothing of it may arrive afterwards.
TEST_F(DecodeTest, StopAllEndsEveryDecodingAndDeliversItsOutcome)
{
    // With no decoding running, StopAll returns true even with a zero wait.
    EXPECT_TRUE(TDecodeThread::StopAll(0)); // nothing runs
    QObject receiver;
    QList<TDecodeOutcome> finished;
    QList<QPointer<TDecodeThread>> threads;
    for (int i = 0; i < 2; ++i) {
        // Two 2 MB decodings, with distinct seeds, names and ids, so both are likely still running
        // when StopAll is called.
        const QByteArray data = RandomBytes(2000000, 20 + i);
        const QString name = u"big%1.bin"_s.arg(i);
        auto *thread = new TDecodeThread({Downloaded(Article("t", SinglePartPost(data, name.toLatin1())), 80 + i)},
                                         target);
        QObject::connect(thread, &TDecodeThread::Finished, &receiver,
                         [&](const TDecodeOutcome &o) { finished << o; });
        threads << thread;
        thread->start();
    }
    // StopAll waits up to 60000 ms for every running decoding to end.
    ASSERT_TRUE(TDecodeThread::StopAll(60000));
    // Both outcomes are already in the list although this thread processed no events, so StopAll
    // hands them over before it returns.
    EXPECT_EQ(finished.size(), 2);
    for (const QPointer<TDecodeThread> &thread : std::as_const(threads))
        EXPECT_TRUE(thread.isNull());
    // Processing events afterwards must add no further Finished outcome.
    QCoreApplication::processEvents();
    EXPECT_EQ(finished.size(), 2);
}

} // namespace
