/*
 * Tests the backup and restore round trip of PerformBackup and PerformRestore against a private
 * store built by test::StoreFixture. SetUp fills the store with two servers, 300 messages, a
 * blocked sender and a settings file, and changeStore alters each of these so a restore has
 * something visible to undo. Restores run with the store closed, as restore() does. The tests
 * compare snapshot() maps and raw file bytes before and after, to prove that a refused or failed
 * restore leaves every table and file as it was. Two maintenance_testing hooks inject a failing
 * placement step and a low free-space reading, and TearDown clears both.
 */
#include "base/ini_file.h"
#include "maintenance/backup.h"
#include "maintenance_fixture.h"
#include "store/database.h"
#include "test_support.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace vantor {
namespace {

using test::ReadFile;
using test::WriteFile;

// The ten tables a backup holds, each stored as the name plus .adt. The tests expect exactly these
// entries, plus backup.ini and, when asked for, settings.ini. Adding a table here therefore also
// moves the restore count of 11 (ten tables and the settings).
const QString kBackedUp[] = {QStringLiteral("servers"),  QStringLiteral("newsgroups"),
                             QStringLiteral("newsmessages"), QStringLiteral("MyThreads"),
                             QStringLiteral("folders"),  QStringLiteral("messages"),
                             QStringLiteral("views"),    QStringLiteral("filters"),
                             QStringLiteral("identities"), QStringLiteral("blockedsenders")};

class BackupTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Baseline the backups capture: two servers, 300 messages with 500-character bodies tagged
        // first, one blocked sender, and ShowTips=0 in settings.ini.
        m_store.addServer(QStringLiteral("news.example.com"));
        m_store.addServer(QStringLiteral("news.example.org"));
        m_store.addMessages(300, 500, QStringLiteral("first"));
        Query block(QStringLiteral("blockedsenders"), QStringLiteral("insert into blockedsenders (Sender) values (:S)"));
        block.Bind(QStringLiteral(":S"), QStringLiteral("spam@example.com"));
        block.Exec();
        WriteFile(m_store.home() + QStringLiteral("settings.ini"), "[Settings]\nShowTips=0\n");
    }
    void TearDown() override
    {
        // Cleared here as well as inside the tests, so a test stopped early by a failed ASSERT
        // does not leave its hook set for the next test.
        maintenance_testing::SetRestorePlaceHook({});
        maintenance_testing::SetFreeSpaceHook({});
    }

    // Every backed-up table's rows, read through the store.
    QMap<QString, QStringList> snapshot()
    {
        // Keyed by table name. QMap equality then compares every table's rows in ID order, so any
        // added, deleted or edited row makes two snapshots differ.
        QMap<QString, QStringList> rows;
        for (const QString &t : kBackedUp)
            rows.insert(t, test::TableRows(t));
        return rows;
    }
    // Changes every kind of thing a restore must undo.
    void changeStore()
    {
        // Each step touches a different table or file: 50 more messages, one of the two servers
        // gone, every folder renamed, and ShowTips flipped to 1. A restore that skips any of them
        // is caught.
        m_store.addMessages(50, 10, QStringLiteral("later"));
        Query del(QStringLiteral("servers"), QStringLiteral("delete from servers where NNTP = :H"));
        del.Bind(QStringLiteral(":H"), QStringLiteral("news.example.com"));
        del.Exec();
        Query upd(QStringLiteral("folders"), QStringLiteral("update folders set DisplayName = 'renamed'"));
        upd.Exec();
        WriteFile(m_store.home() + QStringLiteral("settings.ini"), "[Settings]\nShowTips=1\n");
    }
    // Restores the way the newsreader does: store closed around the work.
    RestoreResult restore(const QString &archive, int *count = nullptr)
    {
        // Closing first releases the table files so PerformRestore can replace them. Reopening
        // afterwards lets snapshot() read the result through a fresh data module.
        m_store.closeStore();
        const RestoreResult r = PerformRestore(archive, {}, count);
        m_store.openStore();
        return r;
    }
    QString archive(const QString &name = QStringLiteral("backup.zip")) const { return m_store.root().root() + name; }
    QStringList homeFiles() const
    {
        // Includes hidden entries and folders, sorted by name, so a dot-named working file or
        // folder left by a backup or restore is listed and caught by the startsWith('.') checks.
        return QDir(m_store.home()).entryList(QDir::Files | QDir::Hidden | QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
    }
    QByteArray marker(int version) const
    {
        return "[Vantor Backup]\nVersion=" + QByteArray::number(version) + "\n";
    }

    test::StoreFixture m_store;
};

TEST_F(BackupTest, ArchiveHoldsTheListedTablesTheMarkerAndTheSettings)
{
    int stored = 0;
    QList<int> percents;
    // stored receives the number of archive entries written. With settings that is 12: the ten
    // tables, backup.ini and settings.ini.
    ASSERT_TRUE(PerformBackup(archive(), true, [&](int p) { percents << p; }, &stored));
    QStringList expected;
    for (const QString &t : kBackedUp)
        expected << t + QStringLiteral(".adt");
    expected << QStringLiteral("backup.ini") << QStringLiteral("settings.ini");
    // Compared as a whole list, so any extra or missing entry fails.
    EXPECT_EQ(test::ZipEntryNames(archive()), expected);
    EXPECT_EQ(stored, expected.size());
    EXPECT_FALSE(percents.isEmpty());
    // No marker and no working folder left behind.
    EXPECT_FALSE(QFile::exists(m_store.home() + QStringLiteral("backup.ini")));
    for (const QString &f : homeFiles())
        EXPECT_FALSE(f.startsWith(u'.')) << f.toStdString();

    // Passing false leaves settings.ini out of the archive.
    ASSERT_TRUE(PerformBackup(archive(QStringLiteral("nosettings.zip")), false));
    EXPECT_FALSE(test::ZipEntryNames(archive(QStringLiteral("nosettings.zip"))).contains(QStringLiteral("settings.ini")));
}

TEST_F(BackupTest, BackupThenRestoreGivesBackEveryRow)
{
    // The rows are committed but still in the write-ahead log, not yet in the
    // table files: the backup must hold them all the same.
    const auto before = snapshot();
    // Precondition: a non-empty -wal file means recent rows are not yet folded into
    // newsmessages.adt, so a backup that copied only the .adt files would lose them.
    ASSERT_GT(QFile(m_store.home() + QStringLiteral("newsmessages.adt-wal")).size(), 0);
    ASSERT_TRUE(PerformBackup(archive(), true));

    changeStore();
    ASSERT_NE(snapshot(), before);
    int restored = 0;
    ASSERT_EQ(restore(archive(), &restored), RestoreResult::Restored);
    EXPECT_EQ(restored, 11); // ten tables and the settings
    EXPECT_EQ(snapshot(), before);
    EXPECT_EQ(ReadFile(m_store.home() + QStringLiteral("settings.ini")), "[Settings]\nShowTips=0\n");
    EXPECT_FALSE(QFile::exists(m_store.home() + QStringLiteral("backup.ini")));
    // The restored store takes new rows.
    m_store.addMessages(1, 10, QStringLiteral("after"));
}

TEST_F(BackupTest, RestoreOnAnotherMachineGivesBackEveryRow)
{
    const auto before = snapshot();
    ASSERT_TRUE(PerformBackup(archive(), false));
    // The archive bytes are read while the first root still exists, then written into a separate
    // temporary folder for the restore under the new root.
    const QByteArray zip = ReadFile(archive());

    m_store.closeStore();
    test::TempRoot other; // a new data root: an empty machine
    QTemporaryDir keep;
    WriteFile(keep.path() + QStringLiteral("/b.zip"), zip);
    ASSERT_EQ(PerformRestore(keep.path() + QStringLiteral("/b.zip")), RestoreResult::Restored);
    // Opens a data module on the restored files so snapshot() can read them under the new root.
    TDM dm;
    EXPECT_EQ(snapshot(), before);
    // Tables outside the backup were created by the table check.
    EXPECT_TRUE(Store::TableExists(QStringLiteral("shortcuts")));
}

TEST_F(BackupTest, RestoreWithoutSettingsKeepsTheCurrentSettings)
{
    ASSERT_TRUE(PerformBackup(archive(), false));
    changeStore();
    ASSERT_EQ(restore(archive()), RestoreResult::Restored);
    // The archive was made without settings, so the ShowTips=1 written by changeStore must survive
    // the restore.
    EXPECT_EQ(ReadFile(m_store.home() + QStringLiteral("settings.ini")), "[Settings]\nShowTips=1\n");
}

TEST_F(BackupTest, InvalidArchivesRestoreNothing)
{
    // Each case is an archive that must be refused: no marker, a marker whose Version is 0, absent
    // or negative, or a marker under a different section name.
    const struct {
        const char *name;
        QList<QPair<QString, QByteArray>> entries;
    } cases[] = {
        {"no marker", {{QStringLiteral("servers.adt"), "junk"}}},
        {"version 0", {{QStringLiteral("backup.ini"), "[Vantor Backup]\nVersion=0\n"}, {QStringLiteral("servers.adt"), "junk"}}},
        {"no version", {{QStringLiteral("backup.ini"), "[Vantor Backup]\nOther=3\n"}, {QStringLiteral("servers.adt"), "junk"}}},
        {"negative", {{QStringLiteral("backup.ini"), "[Vantor Backup]\nVersion=-2\n"}, {QStringLiteral("servers.adt"), "junk"}}},
        {"wrong section", {{QStringLiteral("backup.ini"), "[Backup]\nVersion=1\n"}, {QStringLiteral("servers.adt"), "junk"}}},
    };
    const auto before = snapshot();
    // File bytes are read with the store closed, the same state PerformRestore runs in, so each
    // case is compared against files at rest.
    m_store.closeStore();
    const QStringList filesBefore = homeFiles();
    QMap<QString, QByteArray> bytes;
    for (const QString &f : filesBefore)
        bytes.insert(f, ReadFile(m_store.home() + f));
    m_store.openStore();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        test::WriteZip(archive(QStringLiteral("bad.zip")), c.entries);
        m_store.closeStore();
        EXPECT_EQ(PerformRestore(archive(QStringLiteral("bad.zip"))), RestoreResult::InvalidBackup);
        // A refused archive must leave the home folder with the same names and, in the loop below,
        // the same bytes in each file.
        EXPECT_EQ(homeFiles(), filesBefore);
        for (const QString &f : filesBefore)
            EXPECT_EQ(ReadFile(m_store.home() + f), bytes.value(f)) << f.toStdString();
        m_store.openStore();
    }
    EXPECT_EQ(snapshot(), before);
    m_store.closeStore();
    // An archive path that does not exist is also reported as InvalidBackup, not as Failed.
    EXPECT_EQ(PerformRestore(archive(QStringLiteral("absent.zip"))), RestoreResult::InvalidBackup);
    m_store.openStore();
}

TEST_F(BackupTest, EntryWithFolderPartIsRefusedAndNothingLands)
{
    ASSERT_TRUE(PerformBackup(archive(), false));
    changeStore();
    const auto changed = snapshot();
    QList<QPair<QString, QByteArray>> entries;
    // Copies every genuine entry so the archive is otherwise valid, and only the added ../x entry
    // can cause the refusal.
    for (const test::ZipItem &item : test::ReadZip(archive()))
        entries.append({QString::fromUtf8(item.name), item.data});
    entries.append({QStringLiteral("../x"), "escaped?"});
    test::WriteZip(archive(QStringLiteral("dots.zip")), entries);
    m_store.closeStore();
    QString reason;
    EXPECT_EQ(PerformRestore(archive(QStringLiteral("dots.zip")), {}, nullptr, &reason), RestoreResult::InvalidBackup);
    EXPECT_EQ(reason, u"the entry \"../x\" has a folder in its name");
    // The store is open again after the restore, also when it was refused.
    EXPECT_TRUE(Store::IsOpen());
    m_store.openStore();
    // Checks both places the ../x name could land, the home folder and data/x under the root.
    EXPECT_FALSE(QFile::exists(m_store.home() + QStringLiteral("x")));
    EXPECT_FALSE(QFile::exists(m_store.root().root() + QStringLiteral("data/x")));
    EXPECT_EQ(snapshot(), changed);
}

TEST_F(BackupTest, FullDiskIsReportedAsAFullDiskAndTouchesNothing)
{
    ASSERT_TRUE(PerformBackup(archive(), true));
    changeStore();
    const auto changed = snapshot();
    // Reports 65,536 bytes free. The archive's 300 message bodies alone hold 150,000 characters,
    // so PerformRestore must give up before replacing anything.
    maintenance_testing::SetFreeSpaceHook([] { return qint64(64 * 1024); });
    m_store.closeStore();
    QString reason;
    // Failed rather than InvalidBackup: the archive is sound, only the space is short.
    EXPECT_EQ(PerformRestore(archive(), {}, nullptr, &reason), RestoreResult::Failed);
    maintenance_testing::SetFreeSpaceHook({});
    m_store.openStore();
    EXPECT_TRUE(reason.startsWith(u"no space left on the device")) << reason.toStdString();
    // The reason also names the home folder, the place that lacks the space.
    EXPECT_TRUE(reason.contains(m_store.home())) << reason.toStdString();
    EXPECT_EQ(snapshot(), changed);
}

TEST_F(BackupTest, RestoredFilesArePrivate)
{
    ASSERT_TRUE(PerformBackup(archive(), true));
    // A settings file readable by everyone before: the restored one is not.
    QFile::setPermissions(m_store.home() + QStringLiteral("settings.ini"),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
    ASSERT_EQ(restore(archive()), RestoreResult::Restored);
    for (const QString &name : {QStringLiteral("settings.ini"), QStringLiteral("servers.adt"), QStringLiteral("newsmessages.adt")})
        EXPECT_EQ(test::FileMode(m_store.home() + name), 0600) << name.toStdString();
}

TEST_F(BackupTest, RestoreFailingInTheMiddleLeavesTheOldStoreIntact)
{
    ASSERT_TRUE(PerformBackup(archive(), true));
    changeStore();
    const auto changed = snapshot();
    const QByteArray settings = ReadFile(m_store.home() + QStringLiteral("settings.ini"));

    // Fail when the fourth file is to be put in place: three are new by then.
    int calls = 0;
    // The counter starts at 1, so the hook returns false only on its fourth call, when three files
    // are already in their new place.
    maintenance_testing::SetRestorePlaceHook([&](const QString &) { return ++calls != 4; });
    EXPECT_EQ(restore(archive()), RestoreResult::Failed);
    // Exactly four calls: the restore stops at the first failed placement instead of trying the
    // remaining files.
    EXPECT_EQ(calls, 4);
    // The three files placed before the fault are rolled back, so every table and the settings
    // match the changed store.
    EXPECT_EQ(snapshot(), changed);
    EXPECT_EQ(ReadFile(m_store.home() + QStringLiteral("settings.ini")), settings);
    for (const QString &f : homeFiles())
        EXPECT_FALSE(f.startsWith(u'.')) << f.toStdString();

    // Without the fault the same archive restores.
    maintenance_testing::SetRestorePlaceHook({});
    ASSERT_EQ(restore(archive()), RestoreResult::Restored);
    // Without the hook the backup's contents come back, and they differ from the changed store.
    EXPECT_NE(snapshot(), changed);
}

TEST_F(BackupTest, DamagedArchiveReplacesNothing)
{
    ASSERT_TRUE(PerformBackup(archive(), false));
    changeStore();
    const auto changed = snapshot();
    // Damage the data of the last table in the archive: the tables before it
    // extract fine, so a one-by-one restore would already have replaced them.
    QByteArray raw = ReadFile(archive());
    // Flips 16 bytes starting 60 bytes past the first occurrence of the last entry's name, leaving
    // every earlier entry untouched.
    const qsizetype at = raw.indexOf("blockedsenders.adt") + 60;
    for (qsizetype i = at; i < at + 16; ++i)
        raw[i] = char(raw[i] ^ 0x33);
    WriteFile(archive(), raw);
    // A damaged archive is not a valid backup, and the user is told which
    // file of it is damaged.
    m_store.closeStore();
    QString reason;
    // Extraction damage counts as InvalidBackup, and the reason carries the damaged entry's name.
    EXPECT_EQ(PerformRestore(archive(), {}, nullptr, &reason), RestoreResult::InvalidBackup);
    EXPECT_TRUE(reason.contains(u"blockedsenders.adt")) << reason.toStdString();
    m_store.openStore();
    EXPECT_EQ(snapshot(), changed);
}

TEST_F(BackupTest, BackupTargetIsReplaced)
{
    // A file already at the target that is not a zip must be overwritten, not opened and added to.
    WriteFile(archive(), "an old file that is not even a zip");
    ASSERT_TRUE(PerformBackup(archive(), false));
    EXPECT_TRUE(test::ZipEntryNames(archive()).contains(QStringLiteral("servers.adt")));
    // A target whose folder does not exist makes the backup fail, and the marker it writes into
    // home is still removed.
    EXPECT_FALSE(PerformBackup(m_store.root().root() + QStringLiteral("missing/folder/b.zip"), false));
    EXPECT_FALSE(QFile::exists(m_store.home() + QStringLiteral("backup.ini")));
}

} // namespace
} // namespace vantor
