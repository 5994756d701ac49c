/*
 * Unit tests for the base helpers: INI parsing and writing, language strings and placeholders, the
 * home folder under a data root, debug-only logging, the error queue shared between threads,
 * day-count date values and a few small utilities. Tests that touch files first create a
 * test::TempRoot, so paths resolve inside a throwaway folder. Debug mode and the error queue are
 * global state, so the tests that change them put them back or drain them, keeping later tests
 * independent.
 */
#include "base/assertion.h"
#include "base/datetime.h"
#include "base/ini_file.h"
#include "base/lang.h"
#include "base/log.h"
#include "base/paths.h"
#include "base/utils.h"
#include "test_support.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QThread>
#include <gtest/gtest.h>

using namespace vantor;

TEST(IniDocument, KeysIgnoreCaseAndValuesKeepEqualsSigns)
{
    // The text mixes CRLF and LF line ends, and the custom header value holds several '=' signs;
    // only the first '=' on a line splits the key from the value.
    const IniDocument doc = IniDocument::parse("[Settings]\r\nDownloadHeaderCount=10\n[CustomHeaders]\n0=X-Face: a=b=c\n");
    // Section and key are asked for in lower case but written in mixed case, so lookups must
    // ignore case.
    EXPECT_EQ(doc.value(QStringLiteral("settings"), QStringLiteral("downloadheadercount")).value(), u"10");
    // sectionValues gives only the values, in file order, without their keys.
    EXPECT_EQ(doc.sectionValues(QStringLiteral("CustomHeaders")), QStringList{QStringLiteral("X-Face: a=b=c")});
    // value returns an optional, so a missing key is empty rather than an empty string.
    EXPECT_FALSE(doc.value(QStringLiteral("Settings"), QStringLiteral("Missing")).has_value());
}

TEST(IniDocument, RoundTripKeepsOrderAndEmptySections)
{
    IniDocument doc;
    doc.setValue(QStringLiteral("A"), QStringLiteral("k1"), QStringLiteral("v1"));
    // "K1" replaces the value of "k1" instead of adding a second key, and the first spelling is
    // the one kept.
    doc.setValue(QStringLiteral("A"), QStringLiteral("K1"), QStringLiteral("v2")); // same key, other case
    // Clearing a section that does not exist creates it empty, and the round trip must keep it.
    doc.clearSection(QStringLiteral("Empty"));
    // A line-based format cannot hold a newline; it comes back as a space, as the check further
    // down shows.
    doc.setValue(QStringLiteral("A"), QStringLiteral("k2"), QStringLiteral("line1\nline2"));
    const IniDocument back = IniDocument::parse(doc.serialize());
    // Keys come back once each, in the order they were first set.
    EXPECT_EQ(back.sectionKeys(QStringLiteral("A")), (QStringList{QStringLiteral("k1"), QStringLiteral("k2")}));
    EXPECT_EQ(back.value(QStringLiteral("A"), QStringLiteral("k1")).value(), u"v2");
    EXPECT_EQ(back.value(QStringLiteral("A"), QStringLiteral("k2")).value(), u"line1 line2");
    EXPECT_TRUE(back.hasSection(QStringLiteral("Empty")));
}

TEST(Lang, MissingFileGivesDefaultsAndPlaceholdersAreCaseExact)
{
    // The temp root has no lang.ini, so LangString falls back to its third argument.
    test::TempRoot root;
    EXPECT_EQ(LangString(QStringLiteral("Main"), QStringLiteral("ExitPrompt"), QStringLiteral("Exit Vantor - Are you sure ?")),
              u"Exit Vantor - Are you sure ?");
    const QString text = QStringLiteral("%%MESSAGECOUNT%% new headers for %%GROUPNAME%% (%%GROUPNAME%%, %%groupname%%)");
    // Each exact-case occurrence is replaced; the lower-case one and the other placeholder are
    // left as they are.
    EXPECT_EQ(ReplacePlaceholder(text, QStringLiteral("%%GROUPNAME%%"), QStringLiteral("alt.test")),
              u"%%MESSAGECOUNT%% new headers for alt.test (alt.test, %%groupname%%)");
}

TEST(Lang, FileValuesWinAndEmptyValueIsEmpty)
{
    test::TempRoot root;
    // Label1 holds backslash-n and backslash-r as literal characters, not line breaks.
    root.writeProgramFile(QStringLiteral("lang.ini"), "[Main]\nExitPrompt=Beenden?\nEmpty=\nLabel1=one\\ntwo\\r\n");
    EXPECT_EQ(LangString(QStringLiteral("main"), QStringLiteral("exitprompt"), QStringLiteral("x")), u"Beenden?");
    // A key that is present but empty gives empty text, not the default.
    EXPECT_EQ(LangString(QStringLiteral("Main"), QStringLiteral("Empty"), QStringLiteral("x")), u"");
    EXPECT_EQ(LangString(QStringLiteral("Other"), QStringLiteral("ExitPrompt"), QStringLiteral("x")), u"x");
    // UnescapeLangText turns the literal \n and \r into real CR and LF characters.
    EXPECT_EQ(UnescapeLangText(LangString(QStringLiteral("Main"), QStringLiteral("Label1"), QString())), u"one\ntwo\r");
}

TEST(Paths, HomeFolderIsDataRootPlusLoginAndCreated)
{
    test::TempRoot root;
    // The path is the data root set by TempRoot plus LoginName, created on disk and returned with
    // a trailing slash.
    const QString home = CreateHomeDir();
    EXPECT_TRUE(home.startsWith(root.root()));
    EXPECT_TRUE(home.endsWith(u'/'));
    EXPECT_TRUE(QDir(home).exists());
    EXPECT_EQ(QDir(home).dirName(), LoginName());
}

TEST(Paths, UncreatableHomeFolderIsAnAssertion)
{
    test::TempRoot root;
    // A plain file named blocker sits where a folder is needed, so blocker/sub can never be
    // created.
    test::WriteFile(root.root() + QStringLiteral("blocker"), "not a folder");
    SetDataRoot(root.root() + QStringLiteral("blocker/sub"));
    // The failure arrives as an AssertionFailure exception rather than a return value.
    try {
        CreateHomeDir();
        FAIL() << "expected an assertion";
    } catch (const AssertionFailure &e) {
        EXPECT_EQ(e.text(), u"CreateHomeDir failed to create the directory");
    }
}

TEST(Log, DebugModeOnlyFromTheFirstParameter)
{
    // Only the first parameter counts, compared without case; "DEBUG" in second place leaves debug
    // mode off, and so does an empty list.
    const struct { QStringList params; bool debug; } cases[] = {
        {{QStringLiteral("debug")}, true},
        {{QStringLiteral("DeBuG"), QStringLiteral("x")}, true},
        {{QStringLiteral("news://a/b"), QStringLiteral("DEBUG")}, false},
        {{}, false},
    };
    for (const auto &c : cases) {
        SetCommandLineParameters(c.params);
        EXPECT_EQ(IsDebugMode(), c.debug) << c.params.join(u' ').toStdString();
    }
    // Debug mode is global, so it is switched off again for the tests that follow.
    SetCommandLineParameters({});
}

TEST(Log, FileRecreatedEachStartWithWholeLinesFromManyThreads)
{
    test::TempRoot root;
    // WriteLog writes only in debug mode, so it must be on before the file is opened.
    SetCommandLineParameters({QStringLiteral("DEBUG")});
    OpenLogFile();
    WriteLog(QStringLiteral("first run"));
    // The second open must start a fresh file; the count of 800 below proves the "first run" line
    // is gone.
    OpenLogFile(); // a second start
    QList<QThread *> threads;
    for (int t = 0; t < 4; ++t)
        threads << QThread::create([t] {
            for (int i = 0; i < 200; ++i)
                WriteLog(QStringLiteral("thread %1 line %2").arg(t).arg(i));
        });
    for (QThread *th : threads)
        th->start();
    for (QThread *th : threads) {
        th->wait();
        delete th;
    }
    // Closing first makes sure every write has reached the file before it is read.
    CloseLogFile();
    SetCommandLineParameters({});
    const QStringList lines = QString::fromUtf8(test::ReadFile(CreateHomeDir() + QStringLiteral("vantor.log"))).split(u'\n', Qt::SkipEmptyParts);
    // Exactly 800 lines means none were lost and none came from the first run; every line matching
    // the shape means no two writes were mixed within a line.
    ASSERT_EQ(lines.size(), 800);
    const QRegularExpression shape(QStringLiteral("^\\d\\d/\\d\\d/\\d\\d \\d\\d:\\d\\d:\\d\\d - thread \\d line \\d+$"));
    for (const QString &l : lines)
        ASSERT_TRUE(shape.match(l).hasMatch()) << l.toStdString();
}

TEST(Log, WriteLogOutsideDebugModeTouchesNothing)
{
    test::TempRoot root;
    SetCommandLineParameters({});
    WriteLog(QStringLiteral("ignored"));
    EXPECT_FALSE(QFile::exists(CreateHomeDir() + QStringLiteral("vantor.log")));
}

TEST(ErrorQueue, FirstInFirstOutAcrossThreads)
{
    // The queue is process-wide, so anything left by earlier tests is drained first.
    while (TakePendingError()) {
    }
    QThread *t = QThread::create([] {
        for (int i = 0; i < 5; ++i)
            AddError(QStringLiteral("error %1").arg(i));
    });
    t->start();
    t->wait();
    delete t;
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(TakePendingError().value_or(QString()), QStringLiteral("error %1").arg(i));
    EXPECT_FALSE(TakePendingError().has_value());
}

TEST(Log, ExceptionTextIsClassNameAndMessage)
{
    // The text is the exception's class name without its namespace, then " : ", then its message.
    EXPECT_EQ(ExceptionText(std::runtime_error("boom")), u"runtime_error : boom");
}

TEST(DateTime, ValuesRoundTripFromTheEpoch)
{
    // Day 0 is 30 December 1899 at midnight.
    EXPECT_DOUBLE_EQ(ToDateTimeValue(QDateTime(QDate(1899, 12, 30), QTime(0, 0))), 0.0);
    // Two whole days after day 0, plus 18 of 24 hours (0.75 of a day), gives 2.75.
    EXPECT_DOUBLE_EQ(ToDateTimeValue(QDateTime(QDate(1900, 1, 1), QTime(18, 0))), 2.75);
    const QDateTime dt(QDate(2026, 12, 16), QTime(5, 44, 41));
    EXPECT_EQ(FromDateTimeValue(ToDateTimeValue(dt)), dt);
    EXPECT_FALSE(DateTimeDisplayFormat().isEmpty());
}

TEST(Utils, SmallHelpers)
{
    // 255 fills the lowest byte, and that byte is printed first; likewise 32768 is the middle byte
    // and 16711680 the highest, so the byte order is reversed.
    EXPECT_EQ(ColourToHex(255), u"FF0000");
    EXPECT_EQ(ColourToHex(32768), u"008000");
    EXPECT_EQ(ColourToHex(16711680), u"0000FF");
    EXPECT_EQ(PercentOf(1000, 250), 25);
    EXPECT_EQ(PercentOf(50, 10), 100); // total / 100 is 0
    // The extension check ignores case and any folder part; .jpeg is not accepted.
    EXPECT_TRUE(IsImageFile(QStringLiteral("a/B.PNG")));
    EXPECT_FALSE(IsImageFile(QStringLiteral("a.jpeg")));

    test::TempRoot root;
    const QString path = root.root() + QStringLiteral("file.bin");
    EXPECT_EQ(UniqueFileName(path), path);
    test::WriteFile(path, "x");
    test::WriteFile(root.root() + QStringLiteral("file1.bin"), "x");
    // With file.bin and file1.bin both taken, a number is inserted before the extension and raised
    // until the name is free, giving file2.bin.
    EXPECT_EQ(UniqueFileName(path), root.root() + QStringLiteral("file2.bin"));
}
