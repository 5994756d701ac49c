/*
 * Tests the process-wide Settings() object over settings.ini in a temporary home: key table,
 * defaults, typed and generic access, font groups, list sections, write failures, threaded writes
 * and SMTP password protection. SetUp makes a fresh TempRoot and reloads, so no state carries over
 * between tests. writeSettings puts raw text on disk and reloads, and fileDoc parses what is on
 * disk, so tests can compare memory with the file. Scalar keys sit in a Settings section; toolbars
 * and custom headers sit in their own sections with numbered keys.
 */
#include "base/assertion.h"
#include "base/ini_file.h"
#include "base/paths.h"
#include "store/secret.h"
#include "store/settings.h"
#include "test_support.h"

#include <QDir>
#include <QFile>
#include <QSet>
#include <atomic>
#include <csignal>
#include <functional>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <thread>

using namespace vantor;
using namespace Qt::Literals::StringLiterals;

namespace {

// gtest prints std::string in its messages, so QString values are converted for them.
std::string str(const QString &s)
{
    return s.toStdString();
}

class SettingsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // root is held by pointer so TearDown can destroy it before Settings() reloads.
        root = std::make_unique<test::TempRoot>();
        home = root->home();
        Settings().Reload();
    }
    void TearDown() override
    {
        root.reset();
        Settings().Reload();
    }
    QString path() const { return home + QStringLiteral("settings.ini"); }
    void writeSettings(const QByteArray &text) const
    {
        test::WriteFile(path(), text);
        Settings().Reload();
    }
    IniDocument fileDoc() const { return IniDocument::parse(test::ReadFile(path())); }

    std::unique_ptr<test::TempRoot> root;
    QString home;
};

// A key name and the text that ValueText is expected to return for it.
struct Expected {
    const char *key;
    const char *text; // effective value as ValueText gives it
};

// Defaults a user sees, across every kind and group of keys.
const Expected kDefaults[] = {
    {"MainFormLeft", "-1"},
    {"SubscribeFormHeight", "-1"},
    {"HelpWidth", "-1"},
    {"MessageTreeSortColumn", "-1"},
    {"LocalMessageTreeNewsgroupWidth", "-1"},
    {"AttachmentsItem2Width", "-1"},
    {"PreviewPosition", "0"},
    {"PreviewVisible", "1"},
    {"DownloadedUnreadFontName", "Tahoma"},
    {"DownloadedUnreadFontSize", "8"},
    {"DownloadedUnreadFontColour", "16711680"},
    {"DownloadedUnreadFontBold", "1"},
    {"DownloadedReadFontBold", "0"},
    {"NotDownloadedUnreadFontColour", "8421504"},
    {"NotDownloadedReadFontBold", "0"},
    {"WatchedUnreadFontColour", "255"},
    {"WatchedReadFontColour", "255"},
    {"IgnoredUnreadFontColour", "12632256"},
    {"IgnoredUnreadFontBold", "1"},
    {"IgnoredReadFontStrikeout", "0"},
    {"IgnoredReadFontUnderline", "0"},
    {"BodyFontName", "Tahoma"},
    {"BodyFontColour", "0"},
    {"BodyFontBold", "0"},
    {"HeadersFontColour", "32768"},
    {"HyperlinkFontColour", "16711680"},
    {"HyperlinkFontUnderline", "1"},
    {"SignatureFontColour", "8421504"},
    {"SignatureFontUnderline", "0"},
    {"SignatureFontSize", "8"},
    {"BackgroundColour", "16777215"},
    {"AutoHeaders", "0"},
    {"AutoHeadersDelay", "10"},
    {"DownloadOnStartup", "0"},
    {"DownloadHeaderCount", "2500"},
    {"DoubleClickHeaders", "0"},
    {"MarkReadOnDownload", "1"},
    {"BodyDownload", "0"},
    {"PurgeHeaders", "0"},
    {"ViewHTML", "1"},
    {"HighlightThread", "1"},
    {"HighlightSubThread", "0"},
    {"DisplayEncoding", "-1"},
    {"MTAutoSync", "1"},
    {"MTWatched", "1"},
    {"TopPost", "0"},
    {"CheckQuoting", "1"},
    {"DefaultEncoding", "-1"},
    {"AttachmentType", "1"},
    {"SplitAttachments", "0"},
    {"SplitSize", "1000"},
    {"ZeroPartAttachment", "0"},
    {"LiveSpell", "1"},
    {"EnableQuickReply", "0"},
    {"SMTP", ""},
    {"SMTPLogin", "0"},
    {"SMTPUsername", ""},
    {"SMTPPassword", ""},
    {"SingleAttachmentDirectory", "0"},
    {"ShowTrayIcon", "0"},
    {"MinimizeToTray", "0"},
    {"ShowPopup", "1"},
    {"PopupWhenMinimized", "1"},
    {"SuppressErrorLog", "0"},
    {"ConfirmExit", "1"},
    {"ConfirmTrash", "1"},
    {"CheckDefault", "1"},
    {"Theme", "3"},
    {"ShowTip", "1"},
    {"CurrentTip", "1"},
    {"FirstRun", "1"},
};

// Every listed default is checked by its text. AttachmentDirectory has no fixed text; its default
// is DownloadDir with a trailing slash. context labels each failure with its scenario.
void expectDefaults(const char *context)
{
    for (const Expected &e : kDefaults) {
        const auto value = Settings().ValueText(QLatin1StringView(e.key));
        ASSERT_TRUE(value.has_value()) << e.key;
        EXPECT_EQ(str(*value), e.text) << context << ": " << e.key;
    }
    EXPECT_EQ(Settings().AttachmentDirectory(), DownloadDir()) << context;
    EXPECT_TRUE(Settings().AttachmentDirectory().endsWith(u'/'));
    // Typed getters agree with the texts.
    EXPECT_EQ(Settings().DownloadHeaderCount(), 2500);
    EXPECT_TRUE(Settings().MTAutoSync());
    EXPECT_FALSE(Settings().PurgeHeaders());
    EXPECT_EQ(Settings().HyperlinkFontColour(), 16711680);
    EXPECT_EQ(Settings().SMTPPassword(), QString());
}

} // namespace

TEST_F(SettingsTest, KeyTableHasEveryKeyOnceWithGeneratedFontGroups)
{
    const QStringList names = Settings().KeyNames();
    EXPECT_EQ(names.size(), 164); // the 163 preferences plus the update server address
    QSet<QString> seen;
    for (const QString &n : names) {
        // Names are compared in lower case because lookups ignore case, so names that differ only
        // in letter case would collide.
        EXPECT_FALSE(seen.contains(n.toLower())) << str(n);
        seen.insert(n.toLower());
    }
    const QStringList suffixes = {u"FontName"_s, u"FontSize"_s, u"FontColour"_s, u"FontBold"_s,
                                  u"FontItalic"_s, u"FontUnderline"_s, u"FontStrikeout"_s};
    const QStringList groups = TSettings::StateFontGroups() + TSettings::ViewFontGroups();
    EXPECT_EQ(TSettings::StateFontGroups(),
              QStringList({u"DownloadedUnread"_s, u"DownloadedRead"_s, u"NotDownloadedUnread"_s,
                           u"NotDownloadedRead"_s, u"WatchedUnread"_s, u"WatchedRead"_s, u"IgnoredUnread"_s,
                           u"IgnoredRead"_s}));
    EXPECT_EQ(TSettings::ViewFontGroups(),
              QStringList({u"Body"_s, u"Headers"_s, u"Hyperlink"_s, u"Signature"_s}));
    // Every one of the 12 state and view groups must carry all seven suffixes, which makes 84 font
    // keys.
    for (const QString &g : groups)
        for (const QString &s : suffixes)
            EXPECT_TRUE(names.contains(g + s)) << str(g + s);
    // The first and last names pin the order of the table.
    EXPECT_EQ(names.first(), u"MainFormLeft");
    EXPECT_EQ(names.last(), u"FirstRun");
}

TEST_F(SettingsTest, MissingFileGivesEveryDefault)
{
    // The fresh root from SetUp has no file yet.
    ASSERT_FALSE(QFile::exists(path()));
    expectDefaults("missing file");
    EXPECT_EQ(Settings().CustomHeaders().Count(), 0);
}

TEST_F(SettingsTest, FileWithoutSettingsSectionGivesEveryDefault)
{
    // Only the Settings section feeds scalar keys, so the Other values are ignored. The list
    // section in the same file is still read.
    writeSettings("[Other]\nDownloadHeaderCount=7\nMTAutoSync=0\n\n[CustomHeaders]\n0=X-A: b\n");
    expectDefaults("no Settings section");
    EXPECT_EQ(Settings().CustomHeaders().Items(), QStringList{u"X-A: b"_s});
}

TEST_F(SettingsTest, GarbageValuesReadTheDefaults)
{
    // Each value is rejected whole and the default is read: words, yes or true for logicals,
    // trailing letters, empty, a number beyond int range, a decimal and a hex prefix. The line
    // without an equals sign is skipped.
    writeSettings("[Settings]\n"
                  "DownloadHeaderCount=lots\n"
                  "MTAutoSync=yes\n"
                  "PurgeHeaders=true\n"
                  "BodyFontColour=12x\n"
                  "Theme=\n"
                  "SplitSize=99999999999\n"
                  "MainFormLeft=1.5\n"
                  "CurrentTip=0x10\n"
                  "garbage line without equals\n");
    expectDefaults("garbage");
    EXPECT_EQ(Settings().Theme(), 3);
    EXPECT_EQ(Settings().SplitSize(), 1000);
    EXPECT_EQ(Settings().MainFormLeft(), -1);
}

TEST_F(SettingsTest, StoredValuesAreReadAsTheirType)
{
    // Section and key names match in any letter case, and the spaces around 42 are trimmed. A
    // logical is true for any non-zero number, including 5 and -3.
    writeSettings("[settings]\n"
                  "downloadheadercount= 42 \n"
                  "MTAutoSync=0\n"
                  "MTWatched=0\n"
                  "PurgeHeaders=5\n"
                  "ShowTrayIcon=-3\n"
                  "SMTP=mail.example.org\n"
                  "AttachmentDirectory=\n");
    EXPECT_EQ(Settings().DownloadHeaderCount(), 42);
    EXPECT_FALSE(Settings().MTAutoSync());
    EXPECT_FALSE(Settings().MTWatched());
    EXPECT_TRUE(Settings().PurgeHeaders());
    EXPECT_TRUE(Settings().ShowTrayIcon());
    EXPECT_EQ(Settings().SMTP(), u"mail.example.org");
    // A stored empty text is a value, not a missing key.
    EXPECT_EQ(Settings().AttachmentDirectory(), QString());
}

struct RoundTrip {
    const char *key;
    const char *text;
};

TEST_F(SettingsTest, EveryKindRoundTripsThroughTheFile)
{
    // One case per kind of key: integer, logical, font field, colour, a text with UTF-8 and an
    // equals sign, and a path with spaces.
    const RoundTrip cases[] = {
        {"DownloadHeaderCount", "-1"},
        {"MainFormWidth", "1280"},
        {"MessageTreeSortDirection", "1"},
        {"Theme", "0"},
        {"MTAutoSync", "0"},
        {"SplitAttachments", "1"},
        {"IgnoredReadFontBold", "1"},
        {"HyperlinkFontUnderline", "0"},
        {"WatchedUnreadFontColour", "65535"},
        {"BackgroundColour", "0"},
        {"SignatureFontName", "DejaVu Sans Mono"},
        {"SMTP", "smtp.example.org"},
        {"SMTPUsername", "jörg=admin"},
        {"AttachmentDirectory", "/srv/news files/"},
    };
    // Each accepted write reaches disk at once, so fileDoc sees it straight away.
    for (const RoundTrip &c : cases) {
        const QString key = QLatin1StringView(c.key);
        const QString text = QString::fromUtf8(c.text);
        ASSERT_TRUE(Settings().SetValueText(key, text)) << c.key;
        EXPECT_EQ(str(Settings().ValueText(key).value_or(u"<none>"_s)), c.text) << c.key;
        // What the file holds is exactly the text, under the key's own name.
        EXPECT_EQ(str(fileDoc().value(u"Settings"_s, key).value_or(u"<none>"_s)), c.text) << c.key;
    }
    // Every value is still there after all the other writes.
    for (const RoundTrip &c : cases)
        EXPECT_EQ(str(Settings().ValueText(QLatin1StringView(c.key)).value_or(QString())), c.text) << c.key;

    // The typed accessors reach the same keys.
    Settings().SetDownloadHeaderCount(-1);
    EXPECT_EQ(Settings().DownloadHeaderCount(), -1);
    Settings().SetMarkReadOnDownload(false);
    EXPECT_FALSE(Settings().MarkReadOnDownload());
    Settings().SetMarkReadOnDownload(true);
    EXPECT_TRUE(Settings().MarkReadOnDownload());
    // Logicals are stored as 1 or 0.
    EXPECT_EQ(fileDoc().value(u"Settings"_s, u"MarkReadOnDownload"_s), u"1"_s);
    Settings().SetBodyFontColour(255);
    EXPECT_EQ(Settings().BodyFontColour(), 255);
    Settings().SetHelpLeft(17);
    EXPECT_EQ(Settings().HelpLeft(), 17);
    Settings().SetSMTP(u"relay"_s);
    EXPECT_EQ(Settings().SMTP(), u"relay");
}

TEST_F(SettingsTest, GenericAccessRefusesUnknownKeysAndWrongTypes)
{
    // Unknown names, and texts that do not parse as the key's type, return false.
    EXPECT_FALSE(Settings().ValueText(u"NoSuchKey"_s).has_value());
    EXPECT_FALSE(Settings().SetValueText(u"NoSuchKey"_s, u"1"_s));
    EXPECT_FALSE(Settings().SetValueText(u"DownloadHeaderCount"_s, u"all"_s));
    EXPECT_FALSE(Settings().SetValueText(u"MTAutoSync"_s, u"yes"_s));
    EXPECT_FALSE(Settings().SetValueText(u"BodyFontColour"_s, u""_s));
    EXPECT_FALSE(QFile::exists(path())) << "a refused value must not be written";
    // Names are matched without regard to letter case; logicals are normalised.
    EXPECT_TRUE(Settings().SetValueText(u"mtautosync"_s, u"7"_s));
    EXPECT_EQ(Settings().ValueText(u"MTAUTOSYNC"_s), u"1"_s);
    EXPECT_EQ(fileDoc().value(u"Settings"_s, u"MTAutoSync"_s), u"1"_s);
}

TEST_F(SettingsTest, OtherWindowGeometryKeys)
{
    // IntegerValue serves names outside the table, with a default from the caller, and ignores
    // case too.
    EXPECT_EQ(Settings().IntegerValue(u"FiltersFormLeft"_s, -1), -1);
    Settings().SetIntegerValue(u"FiltersFormLeft"_s, 300);
    EXPECT_EQ(Settings().IntegerValue(u"filtersformleft"_s, -1), 300);
}

TEST_F(SettingsTest, FontGroupsInOneReadAndWrite)
{
    // Font builds one SettingFont from the seven keys of a group.
    const SettingFont unread = Settings().Font(u"DownloadedUnread"_s);
    EXPECT_EQ(unread.name, u"Tahoma");
    EXPECT_EQ(unread.size, 8);
    EXPECT_EQ(unread.colour, 16711680);
    EXPECT_TRUE(unread.bold);
    EXPECT_FALSE(unread.italic || unread.underline || unread.strikeout);
    EXPECT_TRUE(Settings().Font(u"Hyperlink"_s).underline);

    // The fields are name, size, colour, bold, italic, underline and strikeout, as the checks
    // below show.
    SettingFont f{u"Noto Serif"_s, 11, 255, false, true, true, true};
    Settings().SetFont(u"WatchedRead"_s, f);
    EXPECT_EQ(Settings().WatchedReadFontName(), u"Noto Serif");
    EXPECT_EQ(Settings().WatchedReadFontSize(), 11);
    EXPECT_EQ(Settings().WatchedReadFontColour(), 255);
    EXPECT_FALSE(Settings().WatchedReadFontBold());
    EXPECT_TRUE(Settings().WatchedReadFontItalic());
    EXPECT_TRUE(Settings().WatchedReadFontUnderline());
    EXPECT_TRUE(Settings().WatchedReadFontStrikeout());
    const SettingFont back = Settings().Font(u"WatchedRead"_s);
    EXPECT_EQ(back.name, f.name);
    EXPECT_EQ(back.size, 11);
    EXPECT_TRUE(back.strikeout);
    // An unknown group is an assertion failure, not a default.
    EXPECT_THROW(Settings().Font(u"Nonsense"_s), AssertionFailure);
}

// ---------------------------------------------------------------- lists

TEST_F(SettingsTest, CustomHeaderWithEqualsSignsReadsBackWhole)
{
    // A reference into Settings(), so the same object sees what Reload loads.
    SettingsList &headers = Settings().CustomHeaders();
    headers.Clear();
    headers.Add(u"X-Formula: a=b=c"_s);
    headers.Add(u"X-Empty:"_s);
    headers.Add(u"X-Unicode: grüße"_s);
    headers.Save();
    // Save numbers the items from 0 in list order.
    EXPECT_EQ(fileDoc().sectionKeys(u"CustomHeaders"_s), QStringList({u"0"_s, u"1"_s, u"2"_s}));
    headers.Clear();
    EXPECT_EQ(headers.Count(), 0);
    Settings().Reload(); // loaded again as at creation
    // Reload refills the list from the file even though it was cleared in memory.
    ASSERT_EQ(headers.Count(), 3);
    EXPECT_EQ(headers.Get(0), u"X-Formula: a=b=c");
    EXPECT_EQ(headers.Get(1), u"X-Empty:");
    EXPECT_EQ(headers.Get(2), u"X-Unicode: grüße");
    // Indexes outside 0 to Count-1 assert.
    EXPECT_THROW(headers.Get(3), AssertionFailure);
    EXPECT_THROW(headers.Get(-1), AssertionFailure);
}

TEST_F(SettingsTest, ListLoadTakesLinesInFileOrderWhateverTheirKeys)
{
    // Load takes values in file order and ignores their keys (5, 0, x). The stale in-memory item
    // is replaced, not kept.
    writeSettings("[MainToolbar]\n5=3\n0=-1\nx=25\n\n[Settings]\nTheme=1\n");
    SettingsList &bar = Settings().MainToolbar();
    bar.Add(u"stale"_s);
    bar.Load();
    EXPECT_EQ(bar.Items(), QStringList({u"3"_s, u"-1"_s, u"25"_s}));
    // Saving renumbers, and leaves the scalar section alone.
    bar.Save();
    // Saving writes keys 0 to 2 again and leaves Theme=1 in the Settings section readable.
    EXPECT_EQ(fileDoc().sectionKeys(u"MainToolbar"_s), QStringList({u"0"_s, u"1"_s, u"2"_s}));
    EXPECT_EQ(Settings().Theme(), 1);
}

TEST_F(SettingsTest, EmptyToolbarSavedStaysEmpty)
{
    SettingsList &bar = Settings().ViewToolbar();
    // The first Save writes the defaults; the second writes an empty section over them.
    bar.Reset();
    bar.Save();
    bar.Clear();
    bar.Save();
    EXPECT_TRUE(fileDoc().hasSection(u"ViewToolbar"_s));
    EXPECT_TRUE(fileDoc().sectionValues(u"ViewToolbar"_s).isEmpty());
    // Reset refills the defaults first, so a count of 0 shows that Load took the empty section
    // over them.
    bar.Reset();
    bar.Load();
    EXPECT_EQ(bar.Count(), 0);
}

TEST_F(SettingsTest, ResetGivesTheDefaultToolbars)
{
    struct Case {
        SettingsList *list;
        QStringList expected;
    } cases[] = {
        {&Settings().MainToolbar(),
         {u"13"_s, u"14"_s, u"22"_s, u"-1"_s, u"9"_s, u"8"_s, u"6"_s, u"-1"_s, u"4"_s, u"5"_s, u"3"_s,
          u"-1"_s, u"25"_s}},
        {&Settings().ViewToolbar(),
         {u"13"_s, u"-1"_s, u"1"_s, u"2"_s, u"-1"_s, u"11"_s, u"12"_s, u"8"_s, u"9"_s, u"10"_s, u"-1"_s,
          u"7"_s}},
        {&Settings().EditToolbar(),
         {u"1"_s, u"2"_s, u"5"_s, u"-1"_s, u"7"_s, u"6"_s, u"8"_s, u"-1"_s, u"11"_s, u"10"_s, u"3"_s}},
        {&Settings().CustomHeaders(), {}},
    };
    // A stray item must be gone after Reset. A Save, Clear and Load must then give back the same
    // defaults, which for CustomHeaders is no items.
    for (const Case &c : cases) {
        c.list->Clear();
        c.list->Add(u"99"_s);
        c.list->Reset();
        EXPECT_EQ(c.list->Items(), c.expected) << str(c.list->Section());
        c.list->Save();
        c.list->Clear();
        c.list->Load();
        EXPECT_EQ(c.list->Items(), c.expected) << str(c.list->Section());
    }
}

TEST_F(SettingsTest, CustomHeadersFollowTheDataRoot)
{
    // The headers are saved under the first root. A nested root sees none, and restoring the data
    // and program folders brings them back.
    Settings().CustomHeaders().SetItems({u"X-First: 1"_s});
    Settings().CustomHeaders().Save();
    {
        test::TempRoot other;
        Settings().Reload();
        EXPECT_EQ(Settings().CustomHeaders().Count(), 0);
        EXPECT_EQ(Settings().DownloadHeaderCount(), 2500);
    }
    SetDataRoot(root->root() + u"data"_s);
    SetProgramDir(root->programDir());
    Settings().Reload();
    EXPECT_EQ(Settings().CustomHeaders().Items(), QStringList{u"X-First: 1"_s});
}

// ---------------------------------------------------------------- failures

namespace {

// True when the folder really refuses new files (not so for root).
bool folderRefusesWrites(const QString &dir)
{
    // Tries to create a probe file; if that works, the folder takes writes and the probe is
    // removed.
    QFile probe(dir + u"probe"_s);
    if (probe.open(QIODevice::WriteOnly)) {
        probe.close();
        probe.remove();
        return false;
    }
    return true;
}

// A write that returns normally is recorded as a failure. Any SettingsError must carry exactly
// this message with the settings path.
void expectWriteError(const std::function<void()> &write, const QString &path)
{
    try {
        write();
        ADD_FAILURE() << "the write did not fail";
    } catch (const SettingsError &e) {
        EXPECT_EQ(std::string(e.what()), str(u"Unable to write to "_s + path));
    }
}

} // namespace

TEST_F(SettingsTest, ReadOnlyHomeFolderGivesTheErrorAndKeepsTheOldFile)
{
    Settings().SetDownloadHeaderCount(100);
    Settings().CustomHeaders().SetItems({u"X-Keep: 1"_s});
    Settings().CustomHeaders().Save();
    const QByteArray before = test::ReadFile(path());

    // The owner may only read and enter the folder. If writing still works, as for root, write
    // permission is restored and the test skips.
    QFile::setPermissions(home, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    if (!folderRefusesWrites(home)) {
        QFile::setPermissions(home, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        GTEST_SKIP() << "file permissions do not bind this user";
    }
    // Scalar setters and a list Save all fail with the same message.
    expectWriteError([] { Settings().SetDownloadHeaderCount(200); }, path());
    expectWriteError([] { Settings().SetSMTP(u"x"_s); }, path());
    expectWriteError([] { Settings().CustomHeaders().Save(); }, path());
    // Permission is restored before the checks, so the tree can be removed afterwards.
    QFile::setPermissions(home, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);

    // The failed writes changed neither the file nor memory, and left no other file behind.
    EXPECT_EQ(test::ReadFile(path()), before);
    EXPECT_EQ(Settings().DownloadHeaderCount(), 100);
    EXPECT_EQ(QDir(home).entryList(QDir::Files), QStringList{u"settings.ini"_s}) << "no temporary file left";
}

TEST_F(SettingsTest, WriteThatRunsOutOfSpaceKeepsTheOldFile)
{
    // A file size limit makes every write of the new file fail, for any user.
    Settings().SetSMTP(u"old.example.org"_s);
    const QByteArray before = test::ReadFile(path());

    // An 8-byte file size limit makes writing the new file fail.
    struct rlimit saved {};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    // SIGXFSZ is ignored, so going past the limit gives a write error instead of ending the
    // process.
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit tiny = saved;
    tiny.rlim_cur = 8;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &tiny), 0);
    bool threw = false;
    QString message;
    try {
        Settings().SetSMTP(u"new.example.org"_s);
    } catch (const SettingsError &e) {
        threw = true;
        message = QString::fromStdString(e.what());
    }
    // The limit and the handler are restored before any check runs.
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, oldHandler);

    EXPECT_TRUE(threw);
    EXPECT_EQ(message, u"Unable to write to "_s + path());
    EXPECT_EQ(test::ReadFile(path()), before);
    EXPECT_EQ(Settings().SMTP(), u"old.example.org");
    EXPECT_EQ(QDir(home).entryList(QDir::Files), QStringList{u"settings.ini"_s});
}

// ---------------------------------------------------------------- threads

TEST_F(SettingsTest, ConcurrentWritersKeepEveryValueAndReadersNeverSeeAHalfFile)
{
    // Two writers set disjoint keys while a counter thread steps DownloadHeaderCount, all on one
    // Settings() object and file.
    const QList<SettingId> keysA = {SettingId::MainFormLeft, SettingId::MainFormTop, SettingId::SplitSize,
                                    SettingId::CurrentTip};
    const QList<SettingId> keysB = {SettingId::ViewMessageLeft, SettingId::ViewMessageTop, SettingId::Theme,
                                    SettingId::AutoHeadersDelay};
    constexpr int rounds = 60;
    Settings().SetDownloadHeaderCount(1);
    std::atomic<bool> done{false};
    std::atomic<int> badReads{0};

    // Each key gets base plus r for r from 1 to 60, so its last value is base plus 60.
    const auto writer = [&](const QList<SettingId> &keys, int base) {
        for (int r = 1; r <= rounds; ++r)
            for (SettingId id : keys)
                Settings().SetInteger(id, base + r);
    };
    std::thread a(writer, keysA, 1000);
    std::thread b(writer, keysB, 2000);
    std::thread counter([&] {
        for (int r = 1; r <= rounds; ++r)
            Settings().SetDownloadHeaderCount(r);
    });
    // The counter must stay within 1 to 60; a read that fell back to the default 2500 would show
    // up here.
    std::thread reader([&] {
        while (!done.load()) {
            const int v = Settings().DownloadHeaderCount();
            if (v < 1 || v > rounds)
                ++badReads;
        }
    });
    a.join();
    b.join();
    counter.join();
    done = true;
    reader.join();

    EXPECT_EQ(badReads.load(), 0);
    for (SettingId id : keysA)
        EXPECT_EQ(Settings().Integer(id), 1000 + rounds) << str(SettingKeyOf(id).name);
    for (SettingId id : keysB)
        EXPECT_EQ(Settings().Integer(id), 2000 + rounds) << str(SettingKeyOf(id).name);
    EXPECT_EQ(Settings().DownloadHeaderCount(), rounds);
    const IniDocument doc = fileDoc();
    // Only the keys that were written are in the file, one section holding 4 plus 4 plus 1 keys,
    // so no defaults were written.
    EXPECT_EQ(doc.sections(), QStringList{u"Settings"_s});
    EXPECT_EQ(doc.sectionKeys(u"Settings"_s).size(), keysA.size() + keysB.size() + 1);
}

// ---------------------------------------------------------------- password

TEST_F(SettingsTest, SmtpPasswordIsStoredProtected)
{
    // The password has an equals sign, a space and a non-ASCII letter.
    const QString password = u"s3cret=pa55 wörd"_s;
    Settings().SetSMTPPassword(password);
    EXPECT_EQ(Settings().SMTPPassword(), password);
    // The file holds the protected form, and neither the whole password nor its first part appears
    // in the raw bytes.
    const QString stored = fileDoc().value(u"Settings"_s, u"SMTPPassword"_s).value_or(QString());
    EXPECT_TRUE(IsProtectedSecret(stored)) << str(stored);
    EXPECT_FALSE(test::ReadFile(path()).contains(password.toUtf8()));
    EXPECT_FALSE(test::ReadFile(path()).contains("s3cret"));
    // The command line shows what is stored, never the clear text.
    EXPECT_EQ(Settings().ValueText(u"SMTPPassword"_s), stored);
    // Setting it through the command line protects it too.
    ASSERT_TRUE(Settings().SetValueText(u"SMTPPassword"_s, u"other"_s));
    EXPECT_EQ(Settings().SMTPPassword(), u"other");
    EXPECT_FALSE(test::ReadFile(path()).contains("other"));
}

TEST_F(SettingsTest, ClearTextPasswordIsReadThenProtectedOnNextWrite)
{
    // A clear stored password is readable, because UnprotectSecret passes clear text through.
    writeSettings("[Settings]\nSMTPPassword=plain-old\n");
    EXPECT_EQ(Settings().SMTPPassword(), u"plain-old");
    // Writing it back stores the protected form.
    Settings().SetSMTPPassword(Settings().SMTPPassword());
    EXPECT_EQ(Settings().SMTPPassword(), u"plain-old");
    EXPECT_FALSE(test::ReadFile(path()).contains("plain-old"));
    // An empty password stays empty, because ProtectSecret maps empty to empty.
    Settings().SetSMTPPassword(QString());
    EXPECT_EQ(Settings().SMTPPassword(), QString());
}
