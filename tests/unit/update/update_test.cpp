/*
 * Drives the update client against a local web server. Each test gets a fresh home folder, its own
 * server, and a new signing key pair whose public half is installed as the update key. Tests build
 * zips with archive(), put them and their detached signatures on the server with publish(), run
 * the download thread, then call UnpackUpdate and inspect the merged install script and the update
 * folder. A signature can only pass once SetUp has installed m_key's public key, and TearDown
 * clears that key so none outlives its test.
 */
#include "base/ini_file.h"
#include "base/paths.h"
#include "http_server.h"
#include "store/compress.h"
#include "store/registry.h"
#include "test_support.h"
#include "update/download_thread.h"
#include "update/update_files.h"
#include "update/update_install.h"
#include "update/update_signature.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <sodium.h>

namespace vantor {
namespace {

using test::ReadFile;
using test::WriteFile;

// Each construction makes a new key pair, so the fixture key and any second KeyPair differ.
// sodium_init must succeed before key generation, and a negative return throws instead of going
// on.
struct KeyPair {
    // Buffers are sized to the library's constants because crypto_sign_keypair writes exactly that
    // many bytes through raw pointers.
    QByteArray publicKey{crypto_sign_PUBLICKEYBYTES, '\0'};
    QByteArray secretKey{crypto_sign_SECRETKEYBYTES, '\0'};
    KeyPair()
    {
        if (sodium_init() < 0)
            throw std::runtime_error("libsodium");
        crypto_sign_keypair(reinterpret_cast<unsigned char *>(publicKey.data()),
                            reinterpret_cast<unsigned char *>(secretKey.data()));
    }
    // Returns a detached signature of exactly crypto_sign_BYTES. The length out-pointer may be
    // null because that size is fixed. The download test relies on this size when it checks the
    // last progress report.
    QByteArray sign(const QByteArray &data) const
    {
        QByteArray sig(crypto_sign_BYTES, '\0');
        crypto_sign_detached(reinterpret_cast<unsigned char *>(sig.data()), nullptr,
                             reinterpret_cast<const unsigned char *>(data.constData()), quint64(data.size()),
                             reinterpret_cast<const unsigned char *>(secretKey.constData()));
        return sig;
    }
};

using Entries = QList<QPair<QString, QByteArray>>;

class UpdateTest : public ::testing::Test {
protected:
    // Points the code under test at this fixture's server and key. The address has no path;
    // UpdateUrl appends /update/<name>, which is where HttpServer::put writes files.
    void SetUp() override
    {
        m_root.home();
        update_testing::SetUpdatePublicKey(m_key.publicKey);
        SetUpdateServer(m_server.address());
    }
    // Clears the key so the next test starts without one until its own SetUp installs a new key.
    void TearDown() override { update_testing::SetUpdatePublicKey({}); }

    QString programDir() const { return ProgramDir(); }

    // A zip made the way the maker would, from files of those names.
    QByteArray archive(const Entries &entries) const
    {
        // Files are written into a scratch folder and zipped by path. The zip is read back before
        // the folder is deleted at scope end, so the returned bytes outlive it. A failed Compress
        // throws, so a test never publishes a broken archive by accident.
        QTemporaryDir dir;
        QStringList files;
        for (const auto &[name, data] : entries) {
            WriteFile(dir.path() + u'/' + name, data);
            files << dir.path() + u'/' + name;
        }
        TCompress zip(dir.path() + QStringLiteral("/out.zip"));
        if (!zip.Compress(files))
            throw std::runtime_error("cannot make test archive");
        return ReadFile(dir.path() + QStringLiteral("/out.zip"));
    }
    // Puts an archive and its signature on the server.
    void publish(const QString &name, const QByteArray &zip, const KeyPair *signer = nullptr)
    {
        // Signs with m_key unless another signer is passed, so a test can publish a signature that
        // is valid but comes from a key the client does not hold.
        m_server.put(name, zip);
        m_server.put(name + QStringLiteral(".sig"), (signer ? signer : &m_key)->sign(zip));
    }
    // Builds an archive's instruction file with CRLF line ends and keys spaced by ten. Two copy
    // lines give Line0 and Line10. The merge test expects the merged script to renumber them from
    // 1. An empty list leaves its whole section out.
    static QByteArray updateIni(const QStringList &copies, const QStringList &renames = {},
                                const QStringList &pre = {}, const QStringList &post = {})
    {
        QByteArray out;
        const auto section = [&](const char *name, const QStringList &lines) {
            if (lines.isEmpty())
                return;
            out += QByteArray("[") + name + "]\r\n";
            for (int i = 0; i < lines.size(); ++i)
                out += "Line" + QByteArray::number(i * 10) + "=" + lines[i].toUtf8() + "\r\n";
        };
        section("Copy", copies);
        section("Rename", renames);
        section("PreDelete", pre);
        section("PostDelete", post);
        return out;
    }
    // Serves update.ini with a [Version] section of component numbers and a [Files] section naming
    // each component's archive.
    void serveVersions(const QByteArray &versionSection, const QByteArray &filesSection)
    {
        m_server.put(QStringLiteral("update.ini"),
                     "[Version]\r\n" + versionSection + "\r\n[Files]\r\n" + filesSection + "\r\n");
    }

    // Holds what the thread emitted: status lines, each transfer's total size at its start, and
    // every (received, total) progress pair.
    struct Download {
        bool ok = false;
        QStringList lines;
        QList<qint64> starts;
        QList<QPair<qint64, qint64>> progress;
    };
    // Runs a TDownloadThread to its end and records its signals. Because the receiver lives on
    // this thread, the lambdas run only when this thread processes events. finished comes from the
    // last signal, so every earlier line and progress report has been delivered by then. With
    // stopFirst, the stop is requested before the thread starts.
    Download download(const QStringList &files, bool stopFirst = false)
    {
        Download d;
        TDownloadThread thread(files);
        // Taken on this thread, as a window takes them: queued, in order,
        // the end last.
        QObject receiver;
        bool finished = false;
        QObject::connect(&thread, &TDownloadThread::StatusLine, &receiver, [&](const QString &l) { d.lines << l; });
        QObject::connect(&thread, &TDownloadThread::TransferStarted, &receiver, [&](qint64 t) { d.starts << t; });
        QObject::connect(&thread, &TDownloadThread::TransferProgress, &receiver,
                         [&](qint64 r, qint64 t) { d.progress.append({r, t}); });
        QObject::connect(&thread, &QThread::finished, &receiver, [&] { finished = true; });
        if (stopFirst)
            thread.RequestStop();
        thread.start();
        // Succeeded is read only after finished, so the thread has made its last write. The 60 s
        // limit bounds a hung transfer.
        EXPECT_TRUE(test::WaitUntil([&] { return finished; }, 60000));
        d.ok = thread.Succeeded();
        return d;
    }

    // Members are built in declaration order: the temporary root comes first, the server next, the
    // key last. SetUp runs after all three exist.
    test::TempRoot m_root;
    test::HttpServer m_server;
    KeyPair m_key;
};

// Nothing on the server is above the local numbers: Main is 3 on both sides, DB is 1 against 2,
// Misc is 7 on both. CompareVersions still lists five components with Main first, DB second and
// the served Misc value last.
TEST_F(UpdateTest, NothingNewerLeavesTheFileListEmpty)
{
    WriteFile(programDir() + QStringLiteral("vantor2.ini"), "[Version]\nMain=3\nDB=2\nSSL=1\nHelp=1\nMisc=7\n");
    serveVersions("Main=3\r\nDB=1\r\nMisc=7", "Main=main.zip\r\nDB=db.zip");
    ASSERT_TRUE(FetchVersionFile());
    EXPECT_TRUE(FilesToUpdate().isEmpty());
    // Saved with plain line breaks.
    EXPECT_FALSE(ReadFile(ServerVersionFile()).contains('\r'));
    const auto versions = CompareVersions();
    ASSERT_EQ(versions.size(), 5);
    EXPECT_EQ(versions[0].name, QStringLiteral("Main"));
    EXPECT_EQ(versions[1].local, 2);
    EXPECT_EQ(versions[1].server, 1);
    EXPECT_EQ(versions[4].server, 7);
}

// Only DB rises, from 2 to 5, so only its archive name from [Files] is returned. SSL=1 on the
// server is not listed even though the local file has no SSL entry.
TEST_F(UpdateTest, OneComponentNewer)
{
    WriteFile(programDir() + QStringLiteral("vantor2.ini"), "[Version]\nMain=3\nDB=2\n");
    serveVersions("Main=3\r\nDB=5\r\nSSL=1", "Main=main.zip\r\nDB=db-5.zip\r\nSSL=ssl.zip");
    ASSERT_TRUE(FetchVersionFile());
    EXPECT_EQ(FilesToUpdate(), QStringList{QStringLiteral("db-5.zip")});
}

// No local file exists at first, and nothing is listed. Then local SSL=0 is below the server's
// assumed 1, while Help=1 equals it, so only ssl.zip follows. The second call sees the file
// written in between, so FilesToUpdate rereads it.
TEST_F(UpdateTest, MissingServerKeyCountsAsOne)
{
    // The server's file lacks SSL: it stays at 1, newer only than a local 0.
    serveVersions("Main=1", "SSL=ssl.zip\r\nHelp=help.zip");
    ASSERT_TRUE(FetchVersionFile());
    EXPECT_TRUE(FilesToUpdate().isEmpty());
    WriteFile(programDir() + QStringLiteral("vantor2.ini"), "[Version]\nSSL=0\nHelp=1\n");
    EXPECT_EQ(FilesToUpdate(), QStringList{QStringLiteral("ssl.zip")});
}

// UnusedPort gives a port with no listener, so the fetch fails with a reason. The version file
// from an earlier check is deleted rather than kept, which leaves FilesToUpdate empty. The
// download then adds its failure line after its two opening lines.
TEST_F(UpdateTest, ServerDownGivesTheMessageAndNoVersionFile)
{
    WriteFile(ServerVersionFile(), "[Version]\nMain=9\n"); // from an earlier check
    SetUpdateServer(QStringLiteral("http://127.0.0.1:%1").arg(test::UnusedPort()));
    QString why;
    EXPECT_FALSE(FetchVersionFile(&why));
    EXPECT_FALSE(why.isEmpty());
    EXPECT_FALSE(QFile::exists(ServerVersionFile()));
    EXPECT_TRUE(FilesToUpdate().isEmpty());
    EXPECT_EQ(UpdateMessage(QStringLiteral("UnableToDownloadMessage")),
              QStringLiteral("Unable to download the version information"));

    const Download d = download({QStringLiteral("main.zip")});
    EXPECT_FALSE(d.ok);
    EXPECT_EQ(d.lines, (QStringList{QStringLiteral("Downloading update..."), QStringLiteral("1 files to download in total"),
                                    QStringLiteral("Unable to download the update")}));
}

// The server answers but has no update.ini; this must fail the same way and leave no version file.
TEST_F(UpdateTest, MissingVersionFileOnTheServerFails)
{
    EXPECT_FALSE(FetchVersionFile());
    EXPECT_FALSE(QFile::exists(ServerVersionFile()));
}

// Both archives' Copy lines are merged in archive order and numbered from 1, with %INSTALLDIR%
// replaced by the program folder. The leftover script's '1=left over' must not survive, so the old
// script is replaced, not appended to.
TEST_F(UpdateTest, TwoArchivesMergeIntoOneScriptInOrder)
{
    const QString dir = programDir();
    publish(QStringLiteral("main.zip"),
            archive({{QStringLiteral("update.ini"),
                      updateIni({QStringLiteral("%INSTALLDIR%update/vantor2,%INSTALLDIR%vantor2"),
                                 QStringLiteral("%INSTALLDIR%update/lang.ini,%INSTALLDIR%lang.ini")},
                                {QStringLiteral("%INSTALLDIR%old.dat,%INSTALLDIR%older.dat")},
                                {QStringLiteral("%INSTALLDIR%stale.txt")})},
                     {QStringLiteral("vantor2"), "new program"},
                     {QStringLiteral("lang.ini"), "[Update]\n"}}));
    publish(QStringLiteral("help.zip"),
            archive({{QStringLiteral("update.ini"),
                      updateIni({QStringLiteral("%INSTALLDIR%update/index.html,%INSTALLDIR%help/index.html"),
                                 QStringLiteral("%INSTALLDIR%update/tips.dat,%INSTALLDIR%tips.dat")},
                                {}, {}, {QStringLiteral("%INSTALLDIR%update/index.html")})},
                     {QStringLiteral("index.html"), "<html>"},
                     {QStringLiteral("tips.dat"), "tip"}}));
    const QStringList files = {QStringLiteral("main.zip"), QStringLiteral("help.zip")};
    WriteFile(InstallScriptFile(), "[Copy]\n1=left over\n");

    const Download d = download(files);
    ASSERT_TRUE(d.ok) << d.lines.join(u'\n').toStdString();
    EXPECT_EQ(d.lines.size(), 2);
    // Each archive is fetched before its signature. So the first start reports main.zip's size,
    // and the final progress pair has received the signature's fixed size.
    ASSERT_EQ(d.starts.size(), 4); // two archives, two signatures
    EXPECT_EQ(d.starts[0], QFileInfo(UpdateFolder() + QStringLiteral("main.zip")).size());
    ASSERT_FALSE(d.progress.isEmpty());
    EXPECT_EQ(d.progress.last().first, crypto_sign_BYTES);

    const UnpackResult r = UnpackUpdate(files);
    ASSERT_TRUE(r.ok) << r.detail.toStdString();
    const IniDocument script = LoadIniFile(InstallScriptFile());
    EXPECT_EQ(script.sectionKeys(QStringLiteral("Copy")),
              (QStringList{QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3"), QStringLiteral("4")}));
    EXPECT_EQ(script.sectionValues(QStringLiteral("Copy")),
              (QStringList{dir + QStringLiteral("update/vantor2,") + dir + QStringLiteral("vantor2"),
                           dir + QStringLiteral("update/lang.ini,") + dir + QStringLiteral("lang.ini"),
                           dir + QStringLiteral("update/index.html,") + dir + QStringLiteral("help/index.html"),
                           dir + QStringLiteral("update/tips.dat,") + dir + QStringLiteral("tips.dat")}));
    EXPECT_EQ(script.sectionValues(QStringLiteral("Rename")),
              QStringList{dir + QStringLiteral("old.dat,") + dir + QStringLiteral("older.dat")});
    EXPECT_EQ(script.value(QStringLiteral("PreDelete"), QStringLiteral("1")), dir + QStringLiteral("stale.txt"));
    EXPECT_EQ(script.value(QStringLiteral("PostDelete"), QStringLiteral("1")), dir + QStringLiteral("update/index.html"));

    // The unpacked files wait for the updater; archives, signatures and
    // instructions are gone.
    EXPECT_EQ(ReadFile(UpdateFolder() + QStringLiteral("vantor2")), "new program");
    EXPECT_EQ(ReadFile(UpdateFolder() + QStringLiteral("tips.dat")), "tip");
    for (const QString &gone : {QStringLiteral("main.zip"), QStringLiteral("main.zip.sig"), QStringLiteral("help.zip"),
                                QStringLiteral("help.zip.sig"), QStringLiteral("update.ini")})
        EXPECT_FALSE(QFile::exists(UpdateFolder() + gone)) << gone.toStdString();
}

// Whatever the download reports, UnpackUpdate must fail in every case with nothing extracted and
// no script written. The download's result is ignored because some cases transfer fine and fail
// only at verification.
TEST_F(UpdateTest, BadSignaturesFailTheUpdateAndUnpackNothing)
{
    const KeyPair stranger;
    const QByteArray good = archive({{QStringLiteral("update.ini"), updateIni({QStringLiteral("%INSTALLDIR%update/a,%INSTALLDIR%a")})},
                                     {QStringLiteral("a"), "payload"}});
    QByteArray tampered = good;
    // Flipping one bit 30 bytes from the end changes the content but keeps the size, so only the
    // signature check can notice.
    tampered[tampered.size() - 30] = char(tampered[tampered.size() - 30] ^ 1);
    const struct {
        const char *name;
        std::function<void()> setUp;
    } cases[] = {
        {"signed by another key", [&] { publish(QStringLiteral("a.zip"), good, &stranger); }},
        {"archive changed after signing",
         [&] {
             m_server.put(QStringLiteral("a.zip"), tampered);
             m_server.put(QStringLiteral("a.zip.sig"), m_key.sign(good));
         }},
        {"signature cut short",
         [&] {
             m_server.put(QStringLiteral("a.zip"), good);
             m_server.put(QStringLiteral("a.zip.sig"), m_key.sign(good).left(40));
         }},
        {"no signature on the server",
         [&] {
             m_server.put(QStringLiteral("a.zip"), good);
             m_server.remove(QStringLiteral("a.zip.sig"));
         }},
        {"build without a key",
         [&] {
             publish(QStringLiteral("a.zip"), good);
             // Clearing the key after a correct publish leaves the client nothing to verify
             // against, and the unpack is still expected to fail.
             update_testing::SetUpdatePublicKey({});
         }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts with an empty update folder and the right key, because the previous
        // case may have cleared the key or left files behind.
        QDir(UpdateFolder()).removeRecursively();
        update_testing::SetUpdatePublicKey(m_key.publicKey);
        c.setUp();
        download({QStringLiteral("a.zip")});
        const UnpackResult r = UnpackUpdate({QStringLiteral("a.zip")});
        EXPECT_FALSE(r.ok);
        EXPECT_FALSE(QFile::exists(InstallScriptFile()));
        EXPECT_FALSE(QFile::exists(UpdateFolder() + QStringLiteral("a")));
        EXPECT_FALSE(QFile::exists(UpdateFolder() + QStringLiteral("update.ini")));
    }
}

// An archive without update.ini fails the update, and the reason names that archive.
TEST_F(UpdateTest, ArchiveWithoutInstructionsFailsTheWholeUpdate)
{
    publish(QStringLiteral("first.zip"), archive({{QStringLiteral("readme.txt"), "no instructions"}}));
    publish(QStringLiteral("second.zip"),
            archive({{QStringLiteral("update.ini"), updateIni({QStringLiteral("%INSTALLDIR%update/b,%INSTALLDIR%b")})},
                     {QStringLiteral("b"), "fine"}}));
    const QStringList files = {QStringLiteral("first.zip"), QStringLiteral("second.zip")};
    ASSERT_TRUE(download(files).ok);
    const UnpackResult r = UnpackUpdate(files);
    EXPECT_FALSE(r.ok);
    EXPECT_TRUE(r.detail.contains(QStringLiteral("first.zip"))) << r.detail.toStdString();
    EXPECT_FALSE(QFile::exists(InstallScriptFile()));
    // The later archive was still unpacked: only the script is withheld.
    EXPECT_TRUE(QFile::exists(UpdateFolder() + QStringLiteral("b")));
}

TEST_F(UpdateTest, MissingArchiveFailsTheUpdate)
{
    // The archive was never placed in the update folder, so unpacking fails before any script
    // exists.
    EXPECT_FALSE(UnpackUpdate({QStringLiteral("never-downloaded.zip")}).ok);
    EXPECT_FALSE(QFile::exists(InstallScriptFile()));
}

// Each bad line gets its own archive. Every path is expected to start with %INSTALLDIR% and to
// stay inside the program folder once '..' is resolved. Copy and Rename need two paths, and
// PreDelete may not name the folder itself. A single bad line must fail the whole unpack.
TEST_F(UpdateTest, ScriptPathsOutsideTheProgramFolderAreRefused)
{
    const char *lines[][2] = {
        {"Copy", "%INSTALLDIR%update/x,/etc/cron.d/x"},
        {"Copy", "/home/someone/x,%INSTALLDIR%x"},
        {"Copy", "%INSTALLDIR%update/x,%INSTALLDIR%../x"},
        {"Copy", "%INSTALLDIR%update/x"},
        {"Copy", "update/x,x"},
        {"Rename", "%INSTALLDIR%a,%INSTALLDIR%update/../../a"},
        {"PreDelete", "%INSTALLDIR%"},
        {"PreDelete", "/tmp/x"},
        {"PostDelete", "%INSTALLDIR%help/../../x"},
    };
    for (const auto &line : lines) {
        SCOPED_TRACE(std::string(line[0]) + " " + line[1]);
        const QByteArray ini = QByteArray("[") + line[0] + "]\n1=" + line[1] + "\n";
        const QByteArray zip = archive({{QStringLiteral("update.ini"), ini}, {QStringLiteral("x"), "x"}});
        // The archive and its signature go straight into the update folder, skipping the download,
        // since only UnpackUpdate is tested here. mkpath creates the folder, which nothing else
        // has made yet.
        QDir().mkpath(UpdateFolder());
        WriteFile(UpdateFolder() + QStringLiteral("p.zip"), zip);
        WriteFile(UpdateFolder() + QStringLiteral("p.zip.sig"), m_key.sign(zip));
        EXPECT_FALSE(UnpackUpdate({QStringLiteral("p.zip")}).ok);
        EXPECT_FALSE(QFile::exists(InstallScriptFile()));
    }
    // Inside the folder is fine, also through a harmless "..".
    const QByteArray zip = archive({{QStringLiteral("update.ini"), "[Copy]\n1=%INSTALLDIR%update/../update/x,%INSTALLDIR%x\n"},
                                    {QStringLiteral("x"), "x"}});
    WriteFile(UpdateFolder() + QStringLiteral("p.zip"), zip);
    WriteFile(UpdateFolder() + QStringLiteral("p.zip.sig"), m_key.sign(zip));
    EXPECT_TRUE(UnpackUpdate({QStringLiteral("p.zip")}).ok);
}

// Server-given names with separators, '..', a backslash, or no characters are refused. Spaces,
// dots and dashes are allowed.
TEST_F(UpdateTest, ArchiveNamesFromTheServerMustBeBareNames)
{
    for (const QString &name : {QStringLiteral("../escape.zip"), QStringLiteral("sub/a.zip"), QStringLiteral(""),
                                QStringLiteral(".."), QStringLiteral("a\\b.zip")})
        EXPECT_FALSE(IsAcceptableArchiveName(name)) << name.toStdString();
    EXPECT_TRUE(IsAcceptableArchiveName(QStringLiteral("main-2.0 final.zip")));

    // The file exists at the requested path, so a failure cannot come from a missing file, only
    // from the name being refused.
    m_server.put(QStringLiteral("../escape.zip"), "x");
    const Download d = download({QStringLiteral("../escape.zip")});
    EXPECT_FALSE(d.ok);
    // Nothing may land one level above the update folder.
    EXPECT_FALSE(QFile::exists(programDir() + QStringLiteral("escape.zip")));
    EXPECT_FALSE(UnpackUpdate({QStringLiteral("../escape.zip")}).ok);
}

TEST_F(UpdateTest, StoppedDownloadLeavesNoArchive)
{
    // The input is 4 MiB (4 << 20 bytes). The stop is requested before the thread starts, and no
    // partial archive may be left for UnpackUpdate to find.
    publish(QStringLiteral("big.zip"), archive({{QStringLiteral("big.bin"), QByteArray(4 << 20, 'b')}}));
    const Download d = download({QStringLiteral("big.zip")}, true);
    EXPECT_FALSE(d.ok);
    EXPECT_FALSE(QFile::exists(UpdateFolder() + QStringLiteral("big.zip")));
    EXPECT_FALSE(UnpackUpdate({QStringLiteral("big.zip")}).ok);
    EXPECT_FALSE(QFile::exists(InstallScriptFile()));
}

TEST_F(UpdateTest, ServerAddressForms)
{
    const struct {
        const char *setting;
        const char *url;
    } cases[] = {
        {"updates.example.com", "http://updates.example.com/update/main.zip"},
        {"http://127.0.0.1:8080/", "http://127.0.0.1:8080/update/main.zip"},
        {"https://example.com/vantor", "https://example.com/vantor/update/main.zip"},
    };
    for (const auto &c : cases) {
        SetUpdateServer(QString::fromLatin1(c.setting));
        EXPECT_EQ(UpdateUrl(QStringLiteral("main.zip")).toString(), QString::fromLatin1(c.url));
    }
    // The name is percent-encoded, so the space becomes %20 and '#' becomes %23 instead of
    // starting a fragment.
    EXPECT_EQ(UpdateUrl(QStringLiteral("a b#1.zip")).toString(QUrl::FullyEncoded),
              QStringLiteral("https://example.com/vantor/update/a%20b%231.zip"));
    // An empty setting falls back to the built-in VANTOR_UPDATE_URL.
    SetUpdateServer(QString());
    EXPECT_EQ(UpdateServer(), QStringLiteral(VANTOR_UPDATE_URL));
}

TEST_F(UpdateTest, HandOverMarksTheDefaultCheckAndStartsTheUpdater)
{
    // The updater here is a shell script that writes its working folder to a marker file outside
    // the program folder.
    const QString marker = m_root.root() + QStringLiteral("kestrel-started");
    WriteFile(programDir() + QStringLiteral("kestrel"), "#!/bin/sh\npwd > '" + marker.toUtf8() + "'\n");
    QFile::setPermissions(programDir() + QStringLiteral("kestrel"),
                          QFile::permissions(programDir() + QStringLiteral("kestrel")) | QFile::ExeOwner);
    ASSERT_TRUE(StartUpdater());
    // IgnoreDefaultCheck must be recorded as true in the machine store before the updater runs.
    EXPECT_EQ(RegistryStore::Machine().ReadBool(VantorRegistryKey(), QStringLiteral("IgnoreDefaultCheck")), true);
    ASSERT_TRUE(test::WaitUntil([&] { return QFile::exists(marker); }, 5000, 25));
    // cleanPath on both sides drops the trailing slash that programDir() carries and pwd does not.
    // This checks that the updater was started with the program folder as its working folder.
    EXPECT_EQ(QDir::cleanPath(QString::fromUtf8(ReadFile(marker).trimmed())), QDir::cleanPath(programDir()));

    QFile::remove(programDir() + QStringLiteral("kestrel"));
    // With the updater file gone, StartUpdater reports failure.
    EXPECT_FALSE(StartUpdater());
}

TEST(UpdateVersion, VersionTextIsTheProjectVersion)
{
    // The second check catches a build where VANTOR_VERSION is defined as empty.
    EXPECT_EQ(FileVersion(), QStringLiteral(VANTOR_VERSION));
    EXPECT_FALSE(FileVersion().isEmpty());
}

} // namespace
} // namespace vantor
