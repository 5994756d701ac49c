// vantor-cli restore against hostile archives: each is refused with its
// reason, and the store stays as it was and readable.
#include "base/paths.h"
#include "maintenance_fixture.h"
#include "test_support.h"

#include <QDir>
#include <QRandomGenerator>
#include <gtest/gtest.h>

#include <sqlite3.h>
#include <sys/stat.h>
#include <zip.h>

namespace vantor {
namespace {

using test::ReadFile;
using test::RunCli;
using test::WriteFile;
using test::ZipItem;

QStringList words(std::initializer_list<const char *> list)
{
    QStringList out;
    for (const char *w : list)
        out << QString::fromUtf8(w);
    return out;
}

QByteArray randomBytes(qsizetype size, quint32 seed)
{
    // The same seed gives the same bytes, so each case's junk is reproducible, and different seeds
    // keep cases from sharing content.
    QRandomGenerator gen(seed);
    QByteArray data(size, Qt::Uninitialized);
    for (char &c : data)
        c = char(gen.generate() & 0xff);
    return data;
}

// A copy of a table file with one more statement run on it.
QByteArray alteredTable(const QString &dir, const QByteArray &table, const char *sql)
{
    const QString path = dir + QStringLiteral("altered.adt");
    // Removes the previous copy first, so each call starts from the given table bytes rather than
    // an earlier altered file.
    QFile::remove(path);
    WriteFile(path, table);
    sqlite3 *db = nullptr;
    // The copy is changed with plain SQLite, outside the store. The result is a well-formed table
    // file that only the restore's own content checks can reject.
    sqlite3_open(QFile::encodeName(path).constData(), &db);
    const int rc = sqlite3_exec(db, sql, nullptr, nullptr, nullptr);
    sqlite3_close(db);
    EXPECT_EQ(rc, SQLITE_OK) << sql;
    return ReadFile(path);
}

class RestoreCli : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The CLI gets its own data folder under the temp root. Its store files live in
        // data/<login name>/.
        m_data = m_root.root() + QStringLiteral("cli");
        m_home = m_data + u'/' + LoginName() + u'/';
        ASSERT_EQ(cli(words({"account", "add", "news.test"})).code, 0);
        ASSERT_EQ(cli(words({"group", "subscribe", "news.test", "alt.test"})).code, 0);
        ASSERT_EQ(cli(words({"settings", "set", "ShowTip", "0"})).code, 0);
        // The backup holds news.test with alt.test subscribed and ShowTip 0.
        const test::CliRun backup = cli({QStringLiteral("backup"), good(), QStringLiteral("--settings")});
        ASSERT_EQ(backup.code, 0) << backup.err.toStdString();
        m_entries = test::ReadZip(good());
        // What a refused restore must keep: the store as it is now, not as
        // the backup has it.
        ASSERT_EQ(cli(words({"account", "add", "second.test"})).code, 0);
        ASSERT_EQ(cli(words({"settings", "set", "ShowTip", "1"})).code, 0);
        m_before = state();
    }

    test::CliRun cli(const QStringList &args) { return RunCli(m_data, args); }
    QString good() const { return m_root.root() + QStringLiteral("good.zip"); }
    QString hostile() const { return m_root.root() + QStringLiteral("hostile.zip"); }

    QByteArray entry(const char *name) const
    {
        for (const ZipItem &item : m_entries)
            if (item.name == name)
                return item.data;
        ADD_FAILURE() << "no entry " << name;
        return {};
    }
    // The backup's entries with one replaced (or, when absent, added).
    QList<ZipItem> with(const ZipItem &changed) const
    {
        QList<ZipItem> items = m_entries;
        for (ZipItem &item : items)
            if (item.name == changed.name) {
                // Only the first entry with that name is replaced.
                item = changed;
                return items;
            }
        items.append(changed);
        return items;
    }

    // What the store shows through the command line, and every byte of its files.
    QStringList state()
    {
        // Combines three CLI readouts with a name and content hash for each home entry. Both what
        // the store reports and its raw bytes must stay the same.
        QStringList s;
        for (const QStringList &args : {words({"account", "list"}), words({"group", "list", "news.test"}),
                                        words({"settings", "get", "ShowTip"})}) {
            const test::CliRun r = cli(args);
            EXPECT_EQ(r.code, 0) << r.err.toStdString();
            s << r.out;
        }
        const QStringList files = QDir(m_home).entryList(QDir::Files | QDir::Hidden | QDir::Dirs | QDir::NoDotAndDotDot,
                                                         QDir::Name);
        for (const QString &f : files)
            s << f + u' ' + QString::number(qHash(ReadFile(m_home + f)));
        return s;
    }

    test::TempRoot m_root;
    QString m_data;
    QString m_home;
    QList<ZipItem> m_entries;
    QStringList m_before;
};

TEST_F(RestoreCli, HostileArchivesAreRefusedAndTheStoreStaysAsItWas)
{
    const QByteArray servers = entry("servers.adt");
    const QByteArray newsgroups = entry("newsgroups.adt");
    // Random bytes the size of servers.adt, with the first 100 bytes (the length of an SQLite file
    // header) taken from the real table.
    QByteArray tableHeaderThenJunk = randomBytes(servers.size(), 7);
    tableHeaderThenJunk.replace(0, 100, servers.left(100));
    const QString scratch = m_root.root();
    const struct {
        const char *name;
        QList<ZipItem> items;
        // 128 << 20 is 134,217,728 zero bytes. 64 << 20 is 67,108,864 zero bytes stored with
        // bzip2, which shrinks them to a small entry and so trips the growth check. The link case
        // gives S_IFLNK | 0777 as the entry's mode and a path as its data.
        const char *reason;
    } cases[] = {
        {"random bytes as a table", with({"servers.adt", randomBytes(servers.size(), 1)}),
         "\"servers.adt\" is not a table file"},
        {"a table's header over junk", with({"servers.adt", tableHeaderThenJunk}), "servers.adt cannot be restored"},
        {"symbolic link", with({"servers.adt", "/etc/passwd", S_IFLNK | 0777}), "\"servers.adt\" is a link"},
        {"name cut at a NUL byte", with({QByteArray("servers.adt\0.txt", 16), randomBytes(4096, 2)}),
         "NUL byte in its name"},
        {"upper-case duplicate", with({"SERVERS.ADT", randomBytes(servers.size(), 3)}),
         "\"servers.adt\" and \"SERVERS.ADT\" name the same file"},
        {"folder part", with({"../servers.adt", servers}), "\"../servers.adt\" has a folder in its name"},
        {"folder entry", with({"sub/", QByteArray()}), "\"sub/\" is a link or a folder"},
        {"huge entry of zeros", with({"servers.adt", QByteArray(128 << 20, '\0')}),
         "\"servers.adt\" is not a table file"},
        {"absurd compression ratio", with({"servers.adt", QByteArray(64 << 20, '\0'), 0, ZIP_CM_BZIP2}),
         "would grow from"},
        {"another table's file", with({"servers.adt", newsgroups}), "it holds no table servers"},
        {"a column missing", with({"servers.adt", alteredTable(scratch, servers, "alter table servers drop column Secure")}),
         "has no column Secure"},
        {"a trigger", with({"servers.adt", alteredTable(scratch, servers,
                                                          "create trigger t after insert on servers begin "
                                                          "delete from servers; end")}),
         "holds a trigger or view"},
        {"no marker", QList<ZipItem>{{"servers.adt", servers}}, "holds no backup.ini"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case overwrites the same hostile.zip before running the CLI restore.
        test::WriteZipItems(hostile(), c.items);
        const test::CliRun r = cli({QStringLiteral("restore"), hostile()});
        EXPECT_EQ(r.code, 1);
        // Exit code 1 and the fixed prefix mark a refusal, and the case's reason must follow.
        EXPECT_TRUE(r.err.startsWith(u"The file does not appear to be a valid Vantor backup: ")) << r.err.toStdString();
        EXPECT_TRUE(r.err.contains(QString::fromUtf8(c.reason))) << r.err.toStdString();
        // state() unchanged means neither the CLI output nor any byte in home moved.
        EXPECT_EQ(state(), m_before);
    }
    // The genuine archive still restores over the same store.
    const test::CliRun r = cli({QStringLiteral("restore"), good()});
    // After all thirteen refusals the genuine archive restores: second.test, added after the
    // backup, is gone and ShowTip is back to 0.
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_FALSE(cli(words({"account", "list"})).out.contains(u"second.test"));
    EXPECT_EQ(cli(words({"settings", "get", "ShowTip"})).out, u"0\n");
}

TEST_F(RestoreCli, EntriesNoBackupMakesAreLeftInTheArchive)
{
    // The genuine entries plus five that a backup never writes: a script, a log, a table outside
    // the backed-up ten, a write-ahead log and an ini file.
    QList<ZipItem> items = m_entries;
    items.append(ZipItem{"evil.sh", "#!/bin/sh\nrm -rf ~\n"});
    items.append(ZipItem{"vantor.log", "a log from elsewhere"});
    items.append(ZipItem{"FoundMessages.adt", entry("servers.adt")});
    items.append(ZipItem{"servers.adt-wal", "a foreign write-ahead log"});
    items.append(ZipItem{"registry.ini", "[Software\\Brackwell\\Vantor2]\nPassedURL=news://x/y\n"});
    test::WriteZipItems(hostile(), items);
    // Read first so the check below can prove the archive's FoundMessages.adt did not replace the
    // home copy.
    const QByteArray found = ReadFile(m_home + QStringLiteral("FoundMessages.adt"));

    const test::CliRun r = cli({QStringLiteral("restore"), hostile()});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    // The extras are skipped rather than refused: the restore succeeds and still counts only the
    // 11 expected files.
    EXPECT_EQ(r.out, u"11\n"); // ten tables and the settings
    EXPECT_FALSE(QFile::exists(m_home + QStringLiteral("evil.sh")));
    EXPECT_FALSE(QFile::exists(m_home + QStringLiteral("vantor.log")));
    EXPECT_FALSE(QFile::exists(m_home + QStringLiteral("registry.ini")));
    EXPECT_EQ(ReadFile(m_home + QStringLiteral("FoundMessages.adt")), found);
    // The backup's tables did land: the account added after it is gone, while news.test remains.
    EXPECT_FALSE(cli(words({"account", "list"})).out.contains(u"second.test"));
    const test::CliRun accounts = cli(words({"account", "list"}));
    EXPECT_EQ(accounts.code, 0);
    EXPECT_TRUE(accounts.out.contains(u"news.test")) << accounts.out.toStdString();
}

} // namespace
} // namespace vantor
