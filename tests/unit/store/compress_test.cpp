/*
 * Checks TCompress, which writes zip archives from file patterns and extracts them into a folder.
 * Entries are stored and extracted under bare names only. A failed compression keeps the old
 * archive, and damaged or unreadable archives make extraction fail. Each test works in its own
 * QTemporaryDir. Some build archives through TCompress; others write them with test::WriteZip, to
 * control entry names the way an archive from elsewhere could have them. BareEntryName is also
 * checked directly against a table.
 */
#include "store/compress.h"
#include "test_support.h"
#include "zip_support.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <zip.h>

namespace vantor {
namespace {

using test::ReadFile;
using test::WriteFile;

class CompressTest : public ::testing::Test {
protected:
    // Joins a name onto the temporary folder, so every file a test touches stays inside it.
    QString path(const QString &name) const { return m_dir.path() + u'/' + name; }
    QString mkdir(const QString &name) const
    {
        QDir().mkpath(path(name));
        // The trailing slash lets callers append a file name straight away.
        return path(name) + u'/';
    }
    QTemporaryDir m_dir;
};

TEST_F(CompressTest, PatternsAndFilesRoundTripUnderBareNames)
{
    const QString src = mkdir(QStringLiteral("src"));
    WriteFile(src + QStringLiteral("servers.adt"), "servers table");
    WriteFile(src + QStringLiteral("Servers.idx"), "an index file");
    WriteFile(src + QStringLiteral("newsgroups.adt"), QByteArray(300000, 'g'));
    WriteFile(src + QStringLiteral("other.adt"), "not listed");
    const QString sub = mkdir(QStringLiteral("src/deeper"));
    WriteFile(sub + QStringLiteral("settings.ini"), "[Settings]\nA=1\n");

    TCompress zip(path(QStringLiteral("a.zip")));
    QList<int> percents;
    zip.SetProgress([&](int p) { percents << p; });
    // A pattern matches every file it covers, a missing file is skipped without failing the call,
    // and a file in a subfolder is still stored under its bare name.
    ASSERT_TRUE(zip.Compress({src + QStringLiteral("servers.*"), src + QStringLiteral("newsgroups.*"),
                              src + QStringLiteral("missing.ini"), sub + QStringLiteral("settings.ini")}));
    // Files lists the entries pattern by pattern; "servers.*" matches both servers.adt and
    // Servers.idx, and other.adt matches no pattern.
    EXPECT_EQ(zip.Files(), (QStringList{QStringLiteral("Servers.idx"), QStringLiteral("servers.adt"),
                                        QStringLiteral("newsgroups.adt"), QStringLiteral("settings.ini")}));
    // Stored by bare name: no folder of the machine that made the archive.
    EXPECT_EQ(test::ZipEntryNames(path(QStringLiteral("a.zip"))), zip.Files());
    ASSERT_FALSE(percents.isEmpty());
    EXPECT_EQ(percents.last(), 100);
    // Progress only rises and ends at 100.
    EXPECT_TRUE(std::is_sorted(percents.begin(), percents.end()));

    const QString out = mkdir(QStringLiteral("out"));
    // This stale file checks that extraction overwrites files already in the folder.
    WriteFile(out + QStringLiteral("servers.adt"), "old contents to be overwritten");
    percents.clear();
    ASSERT_TRUE(zip.ExtractAll(out));
    EXPECT_EQ(ReadFile(out + QStringLiteral("servers.adt")), "servers table");
    EXPECT_EQ(ReadFile(out + QStringLiteral("Servers.idx")), "an index file");
    EXPECT_EQ(ReadFile(out + QStringLiteral("newsgroups.adt")), QByteArray(300000, 'g'));
    EXPECT_EQ(ReadFile(out + QStringLiteral("settings.ini")), "[Settings]\nA=1\n");
    EXPECT_FALSE(QFile::exists(out + QStringLiteral("other.adt")));
    ASSERT_FALSE(percents.isEmpty());
    EXPECT_EQ(percents.last(), 100);
    EXPECT_TRUE(std::is_sorted(percents.begin(), percents.end()));
}

TEST_F(CompressTest, ExistingArchiveIsReplacedNotExtended)
{
    WriteFile(path(QStringLiteral("one.txt")), "1");
    WriteFile(path(QStringLiteral("two.txt")), "2");
    TCompress zip(path(QStringLiteral("b.zip")));
    ASSERT_TRUE(zip.Compress({path(QStringLiteral("one.txt"))}));
    ASSERT_TRUE(zip.Compress({path(QStringLiteral("two.txt"))}));
    // The second Compress call makes a new archive holding only its own file.
    EXPECT_EQ(test::ZipEntryNames(path(QStringLiteral("b.zip"))), QStringList{QStringLiteral("two.txt")});
}

TEST_F(CompressTest, FailedCompressionKeepsTheOldArchive)
{
    WriteFile(path(QStringLiteral("one.txt")), "1");
    TCompress zip(path(QStringLiteral("c.zip")));
    ASSERT_TRUE(zip.Compress({path(QStringLiteral("one.txt"))}));
    const QByteArray before = ReadFile(path(QStringLiteral("c.zip")));
    // Nothing matches, so the call fails and the archive on disk stays byte for byte as it was.
    EXPECT_FALSE(zip.Compress({path(QStringLiteral("nothing-*.txt")), path(QStringLiteral("absent.txt"))}));
    EXPECT_EQ(ReadFile(path(QStringLiteral("c.zip"))), before);

    TCompress nowhere(path(QStringLiteral("no/such/folder/d.zip")));
    // The archive's folder does not exist, so writing fails.
    EXPECT_FALSE(nowhere.Compress({path(QStringLiteral("one.txt"))}));
}

TEST_F(CompressTest, EntryNamesNeverPlaceFilesOutsideTheFolder)
{
    const QString zipPath = path(QStringLiteral("evil.zip"));
    // Each of these names tries to reach beyond the output folder or to make folders; only its
    // last part may be used.
    test::WriteZip(zipPath, {{QStringLiteral("../x"), "dot-dot"},
                             {QStringLiteral("a/b/c.txt"), "nested"},
                             {QStringLiteral("win\\dir\\w.txt"), "backslashes"},
                             {QStringLiteral("/abs/root.txt"), "absolute"},
                             {QStringLiteral("folder/"), ""},
                             {QStringLiteral("sub/.."), "dots only"}});
    const QString out = mkdir(QStringLiteral("deep/out"));
    TCompress zip(zipPath);
    ASSERT_TRUE(zip.ExtractAll(out));
    // "folder/" and "sub/.." have no bare name and are skipped, leaving four files in archive
    // order.
    EXPECT_EQ(zip.Files(), (QStringList{QStringLiteral("x"), QStringLiteral("c.txt"), QStringLiteral("w.txt"),
                                        QStringLiteral("root.txt")}));
    EXPECT_EQ(ReadFile(out + QStringLiteral("x")), "dot-dot");
    EXPECT_EQ(ReadFile(out + QStringLiteral("c.txt")), "nested");
    EXPECT_EQ(ReadFile(out + QStringLiteral("w.txt")), "backslashes");
    EXPECT_EQ(ReadFile(out + QStringLiteral("root.txt")), "absolute");
    // The "../x" entry landed inside out, not in its parent folder.
    EXPECT_FALSE(QFile::exists(path(QStringLiteral("deep/x"))));
    EXPECT_EQ(QDir(out).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).size(), 4);
}

TEST_F(CompressTest, BareEntryNames)
{
    const struct {
        const char *entry;
        const char *bare;
    } cases[] = {{"a.txt", "a.txt"},   {"../x", "x"},     {"a/b/c", "c"}, {"a\\b", "b"},
                 {"dir/", ""},         {"..", ""},        {"x/.", ""},    {"./y", "y"},
                 {"..\\..\\z.ini", "z.ini"}};
    for (const auto &c : cases)
        EXPECT_EQ(BareEntryName(QString::fromUtf8(c.entry)), QString::fromUtf8(c.bare)) << c.entry;
}

TEST_F(CompressTest, MarkerAndSingleFileExtraction)
{
    const QString zipPath = path(QStringLiteral("m.zip"));
    test::WriteZip(zipPath, {{QStringLiteral("servers.adt"), "s"}, {QStringLiteral("old/Backup.INI"), "[Vantor Backup]\nVersion=1\n"}});
    const QString out = mkdir(QStringLiteral("marker"));
    TCompress zip(zipPath);
    // The marker is found by its bare name even though it sits under "old/" in the archive, and
    // nothing else is extracted.
    ASSERT_TRUE(zip.ExtractMarker(out));
    EXPECT_EQ(zip.Files(), QStringList{QStringLiteral("Backup.INI")});
    EXPECT_FALSE(QFile::exists(out + QStringLiteral("servers.adt")));

    test::WriteZip(zipPath, {{QStringLiteral("servers.adt"), "s"}});
    // An archive without the marker makes ExtractMarker fail, while a single file is still found
    // with its letter case ignored.
    EXPECT_FALSE(zip.ExtractMarker(mkdir(QStringLiteral("marker2"))));
    EXPECT_TRUE(zip.ExtractFile(QStringLiteral("SERVERS.adt"), mkdir(QStringLiteral("single"))));
}

TEST_F(CompressTest, UnreadableArchivesFail)
{
    const QString out = mkdir(QStringLiteral("out"));
    EXPECT_FALSE(TCompress(path(QStringLiteral("absent.zip"))).ExtractAll(out));
    WriteFile(path(QStringLiteral("text.zip")), "this is not a zip archive at all");
    EXPECT_FALSE(TCompress(path(QStringLiteral("text.zip"))).ExtractAll(out));
    test::WriteZip(path(QStringLiteral("folders-only.zip")), {{QStringLiteral("a/"), ""}});
    // An archive holding only folders has no file to extract, and that counts as a failure.
    EXPECT_FALSE(TCompress(path(QStringLiteral("folders-only.zip"))).ExtractAll(out));
}

TEST_F(CompressTest, DamagedEntryFailsTheExtraction)
{
    const QString zipPath = path(QStringLiteral("damaged.zip"));
    QByteArray payload;
    for (int i = 0; i < 5000; ++i)
        payload += QByteArray::number(i * 7919) + ' ';
    test::WriteZip(zipPath, {{QStringLiteral("good.txt"), "fine"}, {QStringLiteral("bad.txt"), payload}});
    // Flip bytes in the middle of the second entry's compressed data.
    QByteArray raw = ReadFile(zipPath);
    // The first "bad.txt" found is in the entry's local header, so 40 bytes on lands in that
    // entry's data and not in the good entry.
    const qsizetype at = raw.indexOf("bad.txt") + 40;
    ASSERT_LT(at + 10, raw.size());
    for (qsizetype i = at; i < at + 10; ++i)
        raw[i] = char(raw[i] ^ 0x5a);
    WriteFile(zipPath, raw);
    const QString out = mkdir(QStringLiteral("out"));
    TCompress zip(zipPath);
    EXPECT_FALSE(zip.ExtractAll(out));
    EXPECT_FALSE(zip.ErrorText().isEmpty());
    // The failure leaves no partly written bad.txt behind.
    EXPECT_FALSE(QFile::exists(out + QStringLiteral("bad.txt")));
}

TEST_F(CompressTest, ExecuteBitsSurviveTheRoundTrip)
{
    const QString src = mkdir(QStringLiteral("src"));
    WriteFile(src + QStringLiteral("program"), "#!/bin/sh\n");
    // Only the owner's execute bit is added, so data.txt is the control case.
    QFile::setPermissions(src + QStringLiteral("program"), QFile::permissions(src + QStringLiteral("program")) | QFile::ExeOwner);
    WriteFile(src + QStringLiteral("data.txt"), "plain");
    TCompress zip(path(QStringLiteral("x.zip")));
    ASSERT_TRUE(zip.Compress({src + QStringLiteral("*")}));
    const QString out = mkdir(QStringLiteral("out"));
    ASSERT_TRUE(zip.ExtractAll(out));
    // The execute bit comes back after extraction and is not added to a plain file.
    EXPECT_TRUE(QFileInfo(out + QStringLiteral("program")).isExecutable());
    EXPECT_FALSE(QFileInfo(out + QStringLiteral("data.txt")).isExecutable());
}

} // namespace
} // namespace vantor
