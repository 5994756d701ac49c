/*
 * Tests how TSettings objects sharing one INI file keep their memory copy in step with the disk.
 * Getters look at the file again, so writes by another TSettings or by an outside process become
 * visible. Each changed key is announced once through SettingChanged. Painting getters such as
 * StateFont and CachedLogical read memory only, until Refresh or the file watcher takes the change
 * in. Settings() is reloaded around every test so it reads the current temporary root. Other
 * checks cover reads during threaded writes, broken or missing files falling back to defaults, and
 * Settings() following the data root.
 */
#include "base/assertion.h"
#include "base/ini_file.h"
#include "base/paths.h"
#include "store/settings.h"
#include "test_support.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QThread>
#include <atomic>
#include <gtest/gtest.h>
#include <thread>

using namespace vantor;
using namespace Qt::Literals::StringLiterals;

namespace {

// The keys a spy saw, in order.
QList<SettingId> changedKeys(const QSignalSpy &spy)
{
    // Each spy entry is one signal's argument list, whose first element is the SettingId.
    QList<SettingId> keys;
    for (const QList<QVariant> &args : spy)
        keys << args.at(0).value<SettingId>();
    return keys;
}

// Another program writing the file: by a new file renamed over the old one
// (as this program and most editors do), or in place.
enum class Writer { Rename, InPlace };

// Rename writes a sibling file and moves it over the path, so the path gets a new file. InPlace
// truncates and rewrites the same file.
void writeFromOutside(Writer how, const QString &path, const QByteArray &content)
{
    const QString script = how == Writer::Rename ? u"printf '%s' \"$1\" > \"$2.new\" && mv \"$2.new\" \"$2\""_s
                                                 : u"printf '%s' \"$1\" > \"$2\""_s;
    QProcess sh;
    // The arguments after the script become $0, $1 (the content) and $2 (the path). printf '%s'
    // writes the bytes literally, with no quoting or formatting of their own.
    sh.start(u"sh"_s, {u"-c"_s, script, u"sh"_s, QString::fromUtf8(content), path});
    ASSERT_TRUE(sh.waitForFinished(30000));
    ASSERT_EQ(sh.exitCode(), 0) << sh.readAllStandardError().toStdString();
}

class SettingsMemoryTest : public ::testing::Test {
protected:
    // Settings() outlives each test, so it is reloaded on both sides to drop the state of the
    // previous root.
    void SetUp() override { Settings().Reload(); }
    void TearDown() override { Settings().Reload(); }

    test::TempRoot root;
    // Members start in declaration order, so root already exists when home() is called here.
    const QString path = root.home() + u"settings.ini"_s;
};

TEST_F(SettingsMemoryTest, SecondObjectOnTheFileSeesEachWriteAtItsNextGet)
{
    TSettings a(path);
    TSettings b(path);
    EXPECT_EQ(b.DownloadHeaderCount(), 2500); // b has read the file before a writes
    a.SetDownloadHeaderCount(17);
    EXPECT_EQ(b.DownloadHeaderCount(), 17);
    b.SetSMTP(u"news.example.org"_s);
    EXPECT_EQ(a.SMTP(), u"news.example.org");
    EXPECT_EQ(a.DownloadHeaderCount(), 17) << "b's write kept a's value";

    const SettingFont font{u"Noto Sans"_s, 10, 255, false, true, false, false};
    a.SetFont(u"Body"_s, font);
    EXPECT_TRUE(b.Font(u"Body"_s) == font);
    b.SetIntegerValue(u"FiltersFormTop"_s, 44);
    EXPECT_EQ(a.IntegerValue(u"FiltersFormTop"_s, -1), 44);

    // Lists move between objects only through an explicit Save on one side and Load on the other.
    a.CustomHeaders().SetItems({u"X-One: 1"_s, u"X-Two: a=b"_s});
    a.CustomHeaders().Save();
    b.CustomHeaders().Load();
    EXPECT_EQ(b.CustomHeaders().Items(), QStringList({u"X-One: 1"_s, u"X-Two: a=b"_s}));

    // The process-wide object on the same file is one more reader.
    EXPECT_EQ(Settings().DownloadHeaderCount(), 17);
    Settings().SetDownloadHeaderCount(-1);
    EXPECT_EQ(a.DownloadHeaderCount(), -1);
}

TEST_F(SettingsMemoryTest, WritesOfAnotherProgramAreSeenAndAnnounced)
{
    // Each case gives how the outside program writes, the file text, and what the two getters must
    // return. A missing DownloadHeaderCount reads as the default 2500.
    struct Case {
        Writer how;
        const char *content;
        int headerCount;
        bool autoSync;
    } cases[] = {
        {Writer::Rename, "[Settings]\nDownloadHeaderCount=11\n", 11, true},
        {Writer::InPlace, "[Settings]\nDownloadHeaderCount=222\nMTAutoSync=0\n", 222, false},
        {Writer::Rename, "[Settings]\nMTAutoSync=0\n", 2500, false},
        {Writer::InPlace, "[Settings]\nDownloadHeaderCount=3\nMTAutoSync=1\nSMTP=x\n", 3, true},
    };
    TSettings mine(path);
    // These track the previous case, so only keys whose value really changed are expected. In case
    // three, for example, the count goes from 222 to the default 2500 and is announced, while
    // MTAutoSync stays 0 and is not.
    int lastCount = mine.DownloadHeaderCount();
    bool lastSync = mine.MTAutoSync();
    for (const Case &c : cases) {
        // The spy is made before the write, so the signals raised by the get that re-reads the
        // file are caught.
        QSignalSpy spy(&mine, &TSettings::SettingChanged);
        writeFromOutside(c.how, path, c.content);
        EXPECT_EQ(mine.DownloadHeaderCount(), c.headerCount) << c.content;
        EXPECT_EQ(mine.MTAutoSync(), c.autoSync) << c.content;
        QList<SettingId> expected;
        if (c.headerCount != lastCount)
            expected << SettingId::DownloadHeaderCount;
        if (c.autoSync != lastSync)
            expected << SettingId::MTAutoSync;
        // SMTP appears only in the last case, going from empty to x, so it is expected only there.
        if (QByteArray(c.content).contains("SMTP"))
            expected << SettingId::SMTP;
        EXPECT_EQ(changedKeys(spy), expected) << c.content;
        lastCount = c.headerCount;
        lastSync = c.autoSync;
    }
}

TEST_F(SettingsMemoryTest, EachChangedKeyIsAnnouncedOnce)
{
    TSettings a(path);
    TSettings b(path);
    QSignalSpy spy(&a, &TSettings::SettingChanged);

    // The first real change is announced once.
    a.SetDownloadHeaderCount(5);
    EXPECT_EQ(changedKeys(spy), QList<SettingId>{SettingId::DownloadHeaderCount});
    spy.clear();
    a.SetDownloadHeaderCount(5);
    // Setting 5 again, or text that parses to 5, announces nothing, because values are compared
    // and not texts.
    a.SetValueText(u"DownloadHeaderCount"_s, u"005"_s); // reads as the same number
    EXPECT_TRUE(spy.isEmpty());

    // A font group is seven keys; only those whose value changed are told.
    SettingFont f = a.Font(u"WatchedRead"_s);
    // Only colour and italic differ, so two of the group's seven keys are announced, colour before
    // italic.
    f.colour = 65280;
    f.italic = true;
    a.SetFont(u"WatchedRead"_s, f);
    EXPECT_EQ(changedKeys(spy), QList<SettingId>({SettingId::WatchedReadFontColour, SettingId::WatchedReadFontItalic}));
    spy.clear();

    // Another writer's change is told when a looks at the file again.
    b.SetSMTPUsername(u"jo"_s);
    // b writes to disk, but a says nothing until Refresh reads the file; then the keys come in the
    // order SMTPUsername, Theme.
    b.SetTheme(1);
    EXPECT_TRUE(spy.isEmpty());
    a.Refresh();
    EXPECT_EQ(changedKeys(spy), QList<SettingId>({SettingId::SMTPUsername, SettingId::Theme}));
    spy.clear();
    a.Refresh();
    EXPECT_TRUE(spy.isEmpty()) << "an unchanged file tells nothing";

    // Keys outside the table and lists are no scalar keys: nothing to tell.
    a.SetIntegerValue(u"FiltersFormLeft"_s, 3);
    a.CustomHeaders().Add(u"X-A: b"_s);
    a.CustomHeaders().Save();
    EXPECT_TRUE(spy.isEmpty());
}

TEST_F(SettingsMemoryTest, ChangeReachesAReceiverOnItsOwnThread)
{
    TSettings settings(path);
    QObject receiver;
    QList<SettingId> received;
    bool onReceiverThread = true;
    // The receiver belongs to the test thread, and the lambda records whether every call ran
    // there.
    QObject::connect(&settings, &TSettings::SettingChanged, &receiver, [&](SettingId id) {
        onReceiverThread = onReceiverThread && QThread::currentThread() == receiver.thread();
        received << id;
    });
    // The setter runs on a plain std::thread. With an automatic connection, the signal to a
    // receiver on another thread is queued, so nothing arrives until processEvents runs.
    std::thread worker([&] { settings.SetAutoHeadersDelay(30); });
    worker.join();
    // Runs the event loop in 50 ms slices, for up to 10 seconds, until the queued call is
    // delivered.
    const QDeadlineTimer deadline(10000);
    while (received.isEmpty() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    EXPECT_EQ(received, QList<SettingId>{SettingId::AutoHeadersDelay});
    EXPECT_TRUE(onReceiverThread);
}

TEST_F(SettingsMemoryTest, PaintingGettersReadMemoryOnly)
{
    TSettings settings(path);
    // StateFont(i) follows StateFontGroups order, so 0 is DownloadedUnread, 4 is WatchedUnread and
    // 7 is IgnoredRead; 8 and -1 assert.
    const QStringList groups = TSettings::StateFontGroups();
    for (int i = 0; i < groups.size(); ++i)
        EXPECT_TRUE(settings.StateFont(i) == settings.Font(groups.at(i))) << groups.at(i).toStdString();
    EXPECT_EQ(settings.StateFont(0).colour, 16711680);
    EXPECT_TRUE(settings.StateFont(0).bold);
    EXPECT_EQ(settings.StateFont(7).colour, 12632256);
    EXPECT_TRUE(settings.CachedLogical(SettingId::HighlightThread));
    EXPECT_THROW(settings.StateFont(8), AssertionFailure);
    EXPECT_THROW(settings.StateFont(-1), AssertionFailure);
    // SMTP is a text key, so asking the integer cache for it is an assertion failure.
    EXPECT_THROW(settings.CachedInteger(SettingId::SMTP), AssertionFailure);

    // Own writes are in memory at once.
    SettingFont watched = settings.Font(u"WatchedUnread"_s);
    watched.size = 14;
    settings.SetFont(u"WatchedUnread"_s, watched);
    EXPECT_EQ(settings.StateFont(4).size, 14);

    // A change on disk stays unseen until something looks at the file.
    writeFromOutside(Writer::Rename, path,
                     "[Settings]\nIgnoredReadFontColour=255\nHighlightThread=0\nWatchedUnreadFontSize=9\n");
    // The file now says 255, but memory keeps the default 12632256 until something reads the file.
    EXPECT_EQ(settings.StateFont(7).colour, 12632256);
    EXPECT_TRUE(settings.CachedLogical(SettingId::HighlightThread));
    settings.Refresh();
    EXPECT_EQ(settings.StateFont(7).colour, 255);
    // The outside file's size 9 replaces the 14 this object set a moment ago.
    EXPECT_EQ(settings.StateFont(4).size, 9);
    EXPECT_FALSE(settings.CachedLogical(SettingId::HighlightThread));
}

TEST_F(SettingsMemoryTest, WatcherTakesInOutsideChangesWithoutAGet)
{
    TSettings settings(path);
    settings.SetFirstRun(false); // the file exists and is watched
    settings.WatchFile();
    QSignalSpy spy(&settings, &TSettings::SettingChanged);
    // Polls the spy in 100 ms waits for up to 10 seconds. spy.wait runs the event loop that
    // delivers the watcher's notification, and the lambda returns whether the key was seen.
    const auto waitFor = [&](SettingId id) {
        const QDeadlineTimer deadline(10000);
        while (!changedKeys(spy).contains(id) && !deadline.hasExpired())
            spy.wait(100);
        return changedKeys(spy).contains(id);
    };

    writeFromOutside(Writer::Rename, path, "[Settings]\nFirstRun=0\nDownloadedReadFontColour=32768\n");
    ASSERT_TRUE(waitFor(SettingId::DownloadedReadFontColour));
    EXPECT_EQ(settings.StateFont(1).colour, 32768);
    // The new file replaced the watched one; the next change is seen too.
    writeFromOutside(Writer::InPlace, path, "[Settings]\nFirstRun=0\nDownloadedReadFontColour=255\nTheme=2\n");
    // Theme is new in the second write, so its announcement proves the watcher still follows the
    // file after the rename.
    ASSERT_TRUE(waitFor(SettingId::Theme));
    EXPECT_EQ(settings.StateFont(1).colour, 255);
}

TEST_F(SettingsMemoryTest, ReadersOnThreadsNeverSeeHalfAWrite)
{
    // Every write puts one round number into a whole font group and a
    // counter; a reader that sees values of two rounds in one font, or a
    // number that was never written, has seen half a write.
    constexpr int rounds = 40;
    TSettings writer(path);
    // A second object that reads again the file written by writer.
    TSettings reader(path); // takes the file in again after each write
    writer.SetDownloadHeaderCount(1);
    // Round r goes into the name, size and colour, and its parity into bold. A font mixing rounds,
    // for example size 5 with name F4, fails the consistency check.
    const auto fontOf = [](int r) { return SettingFont{u"F%1"_s.arg(r), r, r, r % 2 == 0, false, false, false}; };
    // Round 1 is written and taken in before the threads start, so readers never meet the default
    // font, which the consistency check would reject.
    writer.SetFont(u"IgnoredRead"_s, fontOf(1));
    reader.Refresh();
    std::atomic<bool> done{false};
    std::atomic<int> bad{0};
    std::atomic<int> reads{0};
    const auto consistent = [&](const SettingFont &f) {
        return f.size >= 1 && f.size <= rounds && f.name == u"F%1"_s.arg(f.size) && f.colour == f.size
            && f.bold == (f.size % 2 == 0);
    };
    std::vector<std::thread> readers;
    // This reader goes through getters that look at the file.
    readers.emplace_back([&] {
        while (!done.load()) {
            const int n = reader.DownloadHeaderCount();
            if (n < 1 || n > rounds || !consistent(reader.Font(u"IgnoredRead"_s)))
                ++bad;
            ++reads;
        }
    });
    // This reader uses the memory-only StateFont of both objects.
    readers.emplace_back([&] {
        while (!done.load()) {
            if (!consistent(writer.StateFont(7)) || !consistent(reader.StateFont(7)))
                ++bad;
            ++reads;
        }
    });
    for (int r = 1; r <= rounds; ++r) {
        writer.SetFont(u"IgnoredRead"_s, fontOf(r));
        writer.SetDownloadHeaderCount(r);
    }
    done = true;
    for (std::thread &t : readers)
        t.join();
    EXPECT_EQ(bad.load(), 0);
    EXPECT_GT(reads.load(), 0);
    // Once the threads are joined, a normal get sees the last round.
    EXPECT_TRUE(reader.Font(u"IgnoredRead"_s) == fontOf(rounds));
    EXPECT_EQ(reader.DownloadHeaderCount(), rounds);
}

TEST_F(SettingsMemoryTest, BrokenOrMissingFileGivesDefaultsAndLaterWritesStay)
{
    // Written in place over a file of another size, as a crashed editor
    // might leave it; the change is seen without being asked for.
    struct Case {
        const char *what;
        QByteArray content;
        bool remove; // no file at all
        int theme;
    } cases[] = {
        {"missing", {}, true, 3},
        {"empty", "", false, 3},
        {"binary", QByteArray("\x00\xff\xfe[Sett\x00ings]\n\x01=\x02\n", 19) + QByteArray(300, '\xc3'), false, 3},
        {"cut off", "[Settings]\nTheme=1\nDownloadHea", false, 1},
        {"no section line", "Theme=1\nDownloadHeaderCount=9\n", false, 3},
    };
    // The cases are: no file; an empty file; a byte mix with NULs followed by 300 repeated bytes;
    // a file cut off mid-line that still keeps Theme=1; and keys with no section line, which leave
    // Theme at 3.
    for (const Case &c : cases) {
        TSettings settings(path);
        settings.SetDownloadHeaderCount(77); // something in memory to fall back from
        // Checks the premise of the comment above: every case changes the file's size.
        ASSERT_NE(test::ReadFile(path).size(), c.content.size()) << c.what;
        if (c.remove)
            QFile::remove(path);
        else
            test::WriteFile(path, c.content);
        // The in-memory 77 is not kept; the broken or absent file gives the default.
        EXPECT_EQ(settings.DownloadHeaderCount(), 2500) << c.what;
        EXPECT_EQ(settings.Theme(), c.theme) << c.what;
        EXPECT_EQ(settings.StateFont(0).colour, 16711680) << c.what;

        // Writes after the fallback must produce a well-formed file. A fresh object and a raw
        // parse both find the new values.
        settings.SetAutoHeadersDelay(42);
        settings.SetSMTP(u"after.example.org"_s);
        EXPECT_EQ(settings.AutoHeadersDelay(), 42) << c.what;
        TSettings fresh(path);
        EXPECT_EQ(fresh.AutoHeadersDelay(), 42) << c.what;
        EXPECT_EQ(fresh.SMTP(), u"after.example.org") << c.what;
        EXPECT_EQ(IniDocument::parse(test::ReadFile(path)).value(u"Settings"_s, u"AutoHeadersDelay"_s), u"42"_s)
            << c.what;
        // Removed so that the next case starts with no file and its first Set creates one.
        QFile::remove(path);
    }
}

TEST_F(SettingsMemoryTest, FileRemovedWhileRunningFallsBackToDefaults)
{
    TSettings settings(path);
    settings.SetDownloadHeaderCount(5);
    QSignalSpy spy(&settings, &TSettings::SettingChanged);
    // Removing the file counts as a change from 5 to the default, announced once.
    ASSERT_TRUE(QFile::remove(path));
    EXPECT_EQ(settings.DownloadHeaderCount(), 2500);
    EXPECT_EQ(changedKeys(spy), QList<SettingId>{SettingId::DownloadHeaderCount});
    settings.SetDownloadHeaderCount(6);
    // A temporary object reading the file shows that the write recreated it.
    EXPECT_EQ(TSettings(path).DownloadHeaderCount(), 6);
}

TEST_F(SettingsMemoryTest, ProcessWideObjectFollowsTheDataRoot)
{
    // The nested root reads defaults and takes the 13. Pointing the data root back to the first
    // tree brings back 12, so the two writes went to different files.
    Settings().SetDownloadHeaderCount(12);
    {
        test::TempRoot other;
        EXPECT_EQ(Settings().DownloadHeaderCount(), 2500);
        Settings().SetDownloadHeaderCount(13);
        EXPECT_EQ(Settings().DownloadHeaderCount(), 13);
    }
    SetDataRoot(root.root() + u"data"_s);
    EXPECT_EQ(Settings().DownloadHeaderCount(), 12);
}

} // namespace
