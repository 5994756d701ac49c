/*
 * Drives the online update dialog against a local HTTP server. Each test publishes update.ini, a
 * zip and its Ed25519 signature, presses Update, then checks the memo, the progress bars, the
 * buttons and the files left behind. The fixture swaps the dialog's question, its window-closing
 * check and its hand-over for lambdas that count calls and return answers each test can set. It
 * points the updater at the test server and the test public key, and writes a local vantor2.ini at
 * version 1 so that a published Main=2 counts as newer. Cases cover a signed success, a foreign
 * signature, four no-download paths, cancelling mid-download and the whole run from the main
 * window to starting the updater.
 */
#include "base/paths.h"
#include "store/data_module.h"
#include "store/registry.h"
#include "ui/main/main_actions.h"
#include "ui/main/main_window.h"
#include "http_server.h"
#include "store/compress.h"
#include "test_support.h"
#include "ui/dialogs/update/update_dialog.h"
#include "update/update_files.h"
#include "update/update_signature.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <sodium.h>

using namespace vantor;

namespace {

// Signs as the maker does: Ed25519 over the archive's bytes.
struct Signer {
    // Both buffers are sized by libsodium's constants and filled by crypto_sign_keypair in the
    // constructor.
    QByteArray publicKey{crypto_sign_PUBLICKEYBYTES, '\0'};
    QByteArray secretKey{crypto_sign_SECRETKEYBYTES, '\0'};
    Signer()
    {
        // libsodium must be initialised before any key is made; a negative result means it could
        // not be.
        if (sodium_init() < 0)
            throw std::runtime_error("libsodium");
        crypto_sign_keypair(reinterpret_cast<unsigned char *>(publicKey.data()),
                            reinterpret_cast<unsigned char *>(secretKey.data()));
    }
    QByteArray sign(const QByteArray &data) const
    {
        // A detached signature has the fixed length crypto_sign_BYTES (64), so the length
        // out-parameter is passed as null.
        QByteArray sig(crypto_sign_BYTES, '\0');
        crypto_sign_detached(reinterpret_cast<unsigned char *>(sig.data()), nullptr,
                             reinterpret_cast<const unsigned char *>(data.constData()), quint64(data.size()),
                             reinterpret_cast<const unsigned char *>(secretKey.constData()));
        return sig;
    }
};

class UpdateWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The dialog checks signatures against this key. TearDown clears it so no later test
        // inherits it.
        update_testing::SetUpdatePublicKey(key.publicKey);
        SetUpdateServer(server.address());
        // Every part is at version 1 locally, so the server's Main=2 is newer.
        test::WriteFile(ProgramDir() + QStringLiteral("vantor2.ini"), "[Version]\nMain=1\nDB=1\nSSL=1\nHelp=1\nMisc=1\n");
        dialog = std::make_unique<TUpdate>();
        // Records each question and gives the answer chosen by the test, yes by default.
        dialog->SetAsk([this](const QString &question) {
            questions << question;
            return answer;
        });
        // Counts the calls. Returning false (windowsClose) stands for an open window that refuses
        // to close, which must stop the update before any download.
        dialog->SetBeforeDownload([this] {
            ++windowsAsked;
            return windowsClose;
        });
        // Counts hand-overs and always reports success.
        dialog->SetHandOver([this] {
            ++handOvers;
            return true;
        });
    }
    void TearDown() override
    {
        // The dialog is destroyed before the key is cleared, so nothing running in it can see an
        // empty key.
        dialog.reset();
        update_testing::SetUpdatePublicKey({});
    }

    // A zip of one file and the install lines that copy it into place.
    QByteArray archive(const QString &file) const
    {
        // The temporary directory is deleted on return, so the zip is read into memory before
        // then.
        QTemporaryDir dir;
        test::WriteFile(dir.path() + u'/' + file, "new contents of " + file.toUtf8());
        // One [Copy] line from the update folder to the program folder, with %INSTALLDIR% left for
        // the updater to expand. The success test expects it renumbered as 1= and expanded to
        // ProgramDir().
        test::WriteFile(dir.path() + QStringLiteral("/update.ini"),
                        "[Copy]\r\nA=%INSTALLDIR%update/" + file.toUtf8() + ",%INSTALLDIR%" + file.toUtf8() + "\r\n");
        TCompress zip(dir.path() + QStringLiteral("/out.zip"));
        if (!zip.Compress({dir.path() + u'/' + file, dir.path() + QStringLiteral("/update.ini")}))
            throw std::runtime_error("cannot make test archive");
        return test::ReadFile(dir.path() + QStringLiteral("/out.zip"));
    }
    void publishMain(const QByteArray &zip, const Signer &signer)
    {
        // The server lists Main at version 2 and maps it to main.zip. The signature is served
        // beside it as main.zip.sig.
        server.put(QStringLiteral("update.ini"), "[Version]\r\nMain=2\r\n[Files]\r\nMain=main.zip\r\n");
        server.put(QStringLiteral("main.zip"), zip);
        server.put(QStringLiteral("main.zip.sig"), signer.sign(zip));
    }
    QStringList memo() const { return dialog->Info()->toPlainText().split(u'\n'); }
    // Presses Update and waits for the unpacking; its outcome.
    std::optional<bool> updateAndWait()
    {
        // The spy exists before the click, so an Unpacked emitted during it is not missed. Its
        // single argument is the outcome.
        QSignalSpy unpacked(dialog.get(), &TUpdate::Unpacked);
        dialog->UpdateButton()->click();
        // A timeout gives nullopt, which the callers' ASSERT_EQ tells apart from a reported
        // failure.
        if (!test::WaitUntil([&] { return !unpacked.isEmpty(); }, 60000))
            return std::nullopt;
        return unpacked.first().first().toBool();
    }

    test::TempRoot root;
    test::HttpServer server;
    Signer key;
    std::unique_ptr<TUpdate> dialog;
    QStringList questions;
    bool answer = true;
    bool windowsClose = true;
    int windowsAsked = 0;
    int handOvers = 0;
};

TEST_F(UpdateWindowTest, SignedArchiveIsUnpackedAndHandedOver)
{
    const QByteArray zip = archive(QStringLiteral("vantor2"));
    publishMain(zip, key);
    // Before any press the memo holds only the prompt.
    EXPECT_TRUE(memo().first().startsWith(QStringLiteral("Press the 'Update' button")));
    ASSERT_EQ(updateAndWait(), std::optional<bool>(true));
    EXPECT_EQ(questions, QStringList{QStringLiteral("There are updates available - download them now?")});
    EXPECT_EQ(windowsAsked, 1);
    EXPECT_EQ(handOvers, 1);
    const QStringList lines = memo();
    EXPECT_EQ(lines.first(), QStringLiteral("Running version: ") + FileVersion());
    EXPECT_TRUE(lines.contains(QStringLiteral("Connecting to the update server - please wait...")));
    EXPECT_TRUE(lines.contains(QStringLiteral("Downloading update...")));
    EXPECT_TRUE(lines.contains(QStringLiteral("1 files to download in total")));
    EXPECT_EQ(lines.last(), QStringLiteral("Unpacking downloaded files - please wait..."));
    // The last transfer is the archive's signature, after the archive.
    const QString size = QString::number(crypto_sign_BYTES);
    EXPECT_EQ(dialog->DownloadProgress()->text(), size + QStringLiteral(" / ") + size);
    EXPECT_EQ(dialog->Progress()->value(), int(crypto_sign_BYTES));
    EXPECT_EQ(dialog->Progress()->maximum(), int(crypto_sign_BYTES));

    const QString script = QString::fromUtf8(test::ReadFile(InstallScriptFile()));
    EXPECT_TRUE(script.contains(QStringLiteral("[Copy]")));
    // The script's line must read 1=<ProgramDir>update/vantor2,<ProgramDir>vantor2: renumbered,
    // and with the placeholder expanded.
    EXPECT_TRUE(script.contains(QStringLiteral("1=") + ProgramDir() + QStringLiteral("update/vantor2,") + ProgramDir() +
                                QStringLiteral("vantor2")))
        << script.toStdString();
    // The archive's file has been extracted into the update folder.
    EXPECT_EQ(test::ReadFile(UpdateFolder() + QStringLiteral("vantor2")), QByteArray("new contents of vantor2"));
    EXPECT_EQ(dialog->result(), int(QDialog::Accepted));
}

TEST_F(UpdateWindowTest, ArchiveWithoutValidSignatureFails)
{
    // A valid signature made with a different key, so verification against the fixture's key
    // fails.
    const Signer stranger;
    publishMain(archive(QStringLiteral("vantor2")), stranger);
    ASSERT_EQ(updateAndWait(), std::optional<bool>(false));
    EXPECT_EQ(handOvers, 0);
    EXPECT_EQ(memo().last(), QStringLiteral("The update failed to download all the required files."));
    // A failed check leaves neither an install script nor extracted files.
    EXPECT_FALSE(QFile::exists(InstallScriptFile()));
    EXPECT_FALSE(QFile::exists(UpdateFolder() + QStringLiteral("vantor2")));
    // Both buttons are enabled again, so the user can retry or close.
    EXPECT_TRUE(dialog->UpdateButton()->isEnabled());
    EXPECT_TRUE(dialog->CloseButton()->isEnabled());
}

// Each row ends without a download: what the memo's last lines are and
// whether the question was asked.
TEST_F(UpdateWindowTest, NoDownloadCases)
{
    // Each row gives the server state, whether its version is newer, the two answers, the expected
    // last two memo lines and the number of questions asked.
    struct Case {
        const char *name;
        bool serverUp;
        bool newer;
        bool answer;
        bool windowsClose;
        QStringList tail;
        int questions;
    };
    const QString nothing = QStringLiteral("Nothing to update.");
    const Case cases[] = {
        {"all current", true, false, true, true, {QStringLiteral("Connecting to the update server - please wait..."), nothing}, 0},
        {"server down", false, true, true, true, {QStringLiteral("Unable to download the version information"), nothing}, 0},
        {"answered no", true, true, false, true, {QStringLiteral("Connecting to the update server - please wait..."), nothing}, 1},
        {"a window stays", true, true, true, false, {QStringLiteral("Connecting to the update server - please wait..."), nothing}, 1},
    };
    const QByteArray zip = archive(QStringLiteral("vantor2"));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        questions.clear();
        publishMain(zip, key);
        // Main=1 equals the local version, so there is nothing to fetch.
        if (!c.newer)
            server.put(QStringLiteral("update.ini"), "[Version]\r\nMain=1\r\n[Files]\r\nMain=main.zip\r\n");
        // An unused local port makes the connection fail for the "server down" row.
        SetUpdateServer(c.serverUp ? server.address() : QStringLiteral("http://127.0.0.1:%1").arg(test::UnusedPort()));
        answer = c.answer;
        windowsClose = c.windowsClose;
        // These paths are expected to end inside the click, before the download stage, so the
        // checks below run at once.
        dialog->UpdateButton()->click();
        EXPECT_FALSE(dialog->Downloading());
        EXPECT_EQ(memo().mid(memo().size() - 2), c.tail);
        EXPECT_EQ(questions.size(), c.questions);
        EXPECT_TRUE(dialog->UpdateButton()->isEnabled());
        EXPECT_EQ(handOvers, 0);
        // No row may leave the downloaded zip in the update folder.
        EXPECT_FALSE(QFile::exists(UpdateFolder() + QStringLiteral("main.zip")));
    }
}

TEST_F(UpdateWindowTest, CloseDuringTheDownloadStopsIt)
{
    publishMain(archive(QStringLiteral("vantor2")), key);
    QSignalSpy unpacked(dialog.get(), &TUpdate::Unpacked);
    dialog->UpdateButton()->click();
    // The download runs asynchronously and is still going right after the click. Only Close is
    // enabled.
    ASSERT_TRUE(dialog->Downloading());
    EXPECT_FALSE(dialog->UpdateButton()->isEnabled());
    EXPECT_TRUE(dialog->CloseButton()->isEnabled());
    // Closing mid-download cancels it and rejects the dialog.
    dialog->CloseButton()->click();
    EXPECT_FALSE(dialog->Downloading());
    EXPECT_EQ(memo().last(), QStringLiteral("Cancelling download"));
    EXPECT_EQ(dialog->result(), int(QDialog::Rejected));
    // Lets any queued signal be delivered; Unpacked must still never arrive.
    QCoreApplication::processEvents();
    EXPECT_TRUE(unpacked.isEmpty());
    EXPECT_EQ(handOvers, 0);
    EXPECT_FALSE(QFile::exists(InstallScriptFile()));
}

// From the main window: the windows it opened are asked first, and after
// the unpacking the updater is started and the program finishes up.
TEST_F(UpdateWindowTest, MainWindowStartsTheUpdaterAndEnds)
{
    publishMain(archive(QStringLiteral("vantor2")), key);
    const QString marker = root.root() + QStringLiteral("updater-started");
    const QString updater = ProgramDir() + QStringLiteral("kestrel");
    test::WriteFile(updater, "#!/bin/sh\ntouch '" + marker.toUtf8() + "'\n");
    QFile::setPermissions(updater, QFile::permissions(updater) | QFile::ExeOwner);

    TDM dm;
    TMain window(true);
    window.SetAsk([](const QString &) { return true; });
    QWidget viewer;
    viewer.show();
    // The viewer is registered as a window the main window opened; the update is expected to close
    // it.
    window.AddWindowToMenu(&viewer);
    QSignalSpy finished(&window, &TMain::Finished);
    std::optional<bool> handedOver;
    // Replaces the modal run of the dialog: it clicks Update, waits for Unpacked, and returns
    // whether the dialog was accepted.
    window.SetModalRun([&](QDialog &dialog) {
        auto *update = qobject_cast<TUpdate *>(&dialog);
        EXPECT_NE(update, nullptr);
        if (!update)
            return false;
        QSignalSpy unpacked(update, &TUpdate::Unpacked);
        update->UpdateButton()->click();
        if (test::WaitUntil([&] { return !unpacked.isEmpty(); }, 60000))
            handedOver = unpacked.first().first().toBool();
        return update->result() == QDialog::Accepted;
    });
    // Triggering the action runs the whole update through the hook above before returning.
    window.Actions().Action(QStringLiteral("OnlineUpdate"))->trigger();
    EXPECT_EQ(handedOver, std::optional<bool>(true));
    EXPECT_FALSE(viewer.isVisible());
    EXPECT_TRUE(test::WaitUntil([&] { return QFile::exists(marker); }, 10000));
    // The update path is expected to store IgnoreDefaultCheck as true in the machine registry
    // store.
    EXPECT_EQ(RegistryStore::Machine().ReadBool(VantorRegistryKey(), QStringLiteral("IgnoreDefaultCheck")), true);
    ASSERT_TRUE(test::WaitUntil([&] { return !finished.isEmpty(); }, 10000));
    // Once Finished is emitted the window no longer holds a session, and the install script stays
    // for the updater.
    EXPECT_EQ(window.Session(), nullptr);
    EXPECT_TRUE(QFile::exists(InstallScriptFile()));
}

} // namespace
