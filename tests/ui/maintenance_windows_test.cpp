/*
 * Tests the main window's maintenance dialogs: the backup and restore wizards, closing the
 * program, and the compact dialog. The fixture hooks the window's modal run, so each dialog is
 * driven in place by a test lambda while it is open. Wizard messages and file-chooser captions are
 * collected into `told` and `captions`, and the tests check those afterwards. The file chooser
 * answers with `chosenSave` or `chosenOpen`, so a test sets these before it triggers an action.
 * `TStubbornWindow`, registered with `AddWindowToMenu`, stands for another open window that can
 * refuse to close and so veto a restore or an exit.
 */
#include "app/session.h"
#include "base/paths.h"
#include "maintenance/compact_thread.h"
#include "model/folders.h"
#include "store/database.h"
#include "ui/dialogs/maintenance/compact_messages.h"
#include "ui/dialogs/wizards/backup_wizards.h"
#include "window_fixture.h"
#include "zip_support.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTreeWidget>
#include <gtest/gtest.h>

using namespace vantor;

namespace {

// A window that refuses to close while asked to, as an editor whose
// save-draft question was cancelled.
class TStubbornWindow : public QWidget {
public:
    // While true, `closeEvent` ignores the event, so a close attempt on this window fails and
    // reports failure to whoever asked.
    bool refuse = true;
    // Counts every close request whether refused or not, so a test can tell how many times the
    // main window asked.
    int asked = 0;

protected:
    void closeEvent(QCloseEvent *event) override
    {
        ++asked;
        if (refuse)
            event->ignore();
        else
            event->accept();
    }
};

class MaintenanceWindowTest : public test::WindowTest {
protected:
    // Drives the next modal dialog of the window with `drive`; counts runs.
    template <typename Dialog>
    void onDialog(std::function<void(Dialog &)> drive)
    {
        // The hook's return value tells the window whether the dialog was accepted, taken from the
        // dialog's own result after `drive` has run.
        window->SetModalRun([this, drive](QDialog &dialog) {
            ++dialogs;
            auto *typed = qobject_cast<Dialog *>(&dialog);
            // A dialog of another type fails the test and is reported as not accepted instead of
            // being driven.
            EXPECT_NE(typed, nullptr);
            if (!typed)
                return false;
            // Only wizards get the tell and file-chooser hooks and are started here; the compact
            // dialog is handed to `drive` as it is.
            if constexpr (std::is_base_of_v<TWizardBase, Dialog>) {
                typed->SetTell([this](bool error, const QString &text) { told << std::make_pair(error, text); });
                // The `save` flag picks which prepared path answers. An empty path is what the
                // cancellation test relies on to stand for a cancelled chooser.
                typed->SetChooseFile([this](const QString &caption, const QString &, bool save) {
                    captions << caption;
                    return save ? chosenSave : chosenOpen;
                });
                // `Start` runs after both hooks are set, so every message and file choice the
                // wizard makes lands in `told` and `captions`.
                typed->Start();
            }
            drive(*typed);
            return typed->result() == QDialog::Accepted;
        });
    }
    // Clicks Next until the wizard closes (or gives up after ten pages).
    static void finishWizard(TWizardBase &wizard)
    {
        // The cap of ten clicks keeps a wizard that never accepts from looping forever; the later
        // assertions then report it.
        for (int i = 0; i < 10 && wizard.result() != QDialog::Accepted; ++i)
            wizard.NextButton()->click();
    }
    void backup(bool withSettings)
    {
        onDialog<TBackupWizard>([withSettings](TBackupWizard &wizard) {
            // The first Next leaves the opening page; the settings checkbox is set only after
            // that.
            wizard.NextButton()->click();
            wizard.IncludeSettings()->setChecked(withSettings);
            finishWizard(wizard);
        });
        action("DoBackupWizard")->trigger();
    }
    void restore()
    {
        onDialog<TRestoreWizard>([](TRestoreWizard &wizard) { finishWizard(wizard); });
        action("DoRestoreWizard")->trigger();
    }
    bool hasFolder(const char *name) const
    {
        // A missing session counts as no folder, so this also works while a session is being
        // replaced.
        return window->Session() && window->Session()->Folders().FolderByName(QString::fromLatin1(name));
    }

    int dialogs = 0;
    // Pairs of (is error, text) in the order the wizard reported them.
    QList<std::pair<bool, QString>> told;
    QStringList captions;
    QString chosenSave;
    QString chosenOpen;
};

TEST_F(MaintenanceWindowTest, BackupThenRestoreThroughTheWizards)
{
    open();
    window->Session()->Folders().AddFolder(QStringLiteral("Kept"));
    // The target directory is created first, since the wizard writes the archive there.
    chosenSave = root->root() + QStringLiteral("saved/backup.zip");
    QDir().mkpath(root->root() + QStringLiteral("saved"));
    backup(true);
    ASSERT_EQ(told.size(), 1);
    EXPECT_EQ(told[0], std::make_pair(false, QStringLiteral("The backup has been completed")));
    EXPECT_EQ(captions, QStringList{QStringLiteral("Select backup location")});
    const QStringList entries = test::ZipEntryNames(chosenSave);
    EXPECT_TRUE(entries.contains(QStringLiteral("backup.ini")));
    EXPECT_TRUE(entries.contains(QStringLiteral("settings.ini")));
    EXPECT_TRUE(entries.contains(QStringLiteral("folders.adt")));
    // The `backup.ini` marker goes into the archive only; none is left behind in the home
    // directory.
    EXPECT_FALSE(QFile::exists(CreateHomeDir() + QStringLiteral("backup.ini")));

    window->Session()->Folders().AddFolder(QStringLiteral("Later"));
    const TSession *before = window->Session();
    // An editor that keeps its draft stops the restore before anything closes.
    TStubbornWindow editor;
    editor.setWindowTitle(QStringLiteral("Editor"));
    editor.show();
    // Registering the editor is what makes the restore and the exit ask it to close.
    window->AddWindowToMenu(&editor);
    told.clear();
    chosenOpen = chosenSave;
    restore();
    EXPECT_EQ(editor.asked, 1);
    // `dialogs` still counts the earlier backup wizard, so 1 means the restore wizard never
    // opened.
    EXPECT_EQ(dialogs, 1); // only the backup wizard ran
    // The unchanged session pointer shows the session was not torn down by the refused restore.
    EXPECT_EQ(window->Session(), before);
    EXPECT_TRUE(hasFolder("Later"));
    EXPECT_TRUE(told.isEmpty());

    // Once it lets go, the restore runs and the session starts anew on the
    // restored store.
    editor.refuse = false;
    TStubbornWindow viewer;
    viewer.refuse = false;
    viewer.show();
    window->AddWindowToMenu(&viewer);
    restore();
    // The count is now 2: the restore wizard ran this time.
    EXPECT_EQ(dialogs, 2);
    EXPECT_FALSE(editor.isVisible());
    EXPECT_FALSE(viewer.isVisible());
    ASSERT_EQ(told.size(), 1);
    EXPECT_EQ(told[0], std::make_pair(false, QStringLiteral("The backup has been restored")));
    ASSERT_NE(window->Session(), nullptr);
    // "Kept" comes from the archive, and "Later", added after the backup, is gone, so the store
    // really was replaced.
    EXPECT_TRUE(hasFolder("Kept"));
    EXPECT_FALSE(hasFolder("Later"));
    // The window works on the new session: the folder tree shows it.
    window->Session()->Folders().AddFolder(QStringLiteral("After"));
    EXPECT_TRUE(hasFolder("After"));
}

// Closing the program asks the same: a window that keeps its draft keeps
// the program running.
TEST_F(MaintenanceWindowTest, ExitStopsWhileAWindowRefusesToClose)
{
    open();
    window->show();
    TStubbornWindow editor;
    editor.show();
    window->AddWindowToMenu(&editor);
    // `close()` returns false because the editor ignored its close event.
    EXPECT_FALSE(window->close());
    EXPECT_EQ(editor.asked, 1);
    EXPECT_NE(window->Session(), nullptr);
    EXPECT_TRUE(window->isVisible());

    editor.refuse = false;
    EXPECT_TRUE(window->close());
    EXPECT_EQ(editor.asked, 2);
    // A successful close ends the session.
    EXPECT_EQ(window->Session(), nullptr);
}

TEST_F(MaintenanceWindowTest, BackupWithoutSettingsLeavesThemOut)
{
    open();
    chosenSave = root->root() + QStringLiteral("nosettings.zip");
    // A file already at the target; the backup replaces it, as the later zip listing shows.
    test::WriteFile(chosenSave, "an older file at the place");
    backup(false);
    ASSERT_EQ(told.size(), 1);
    EXPECT_FALSE(told[0].first);
    const QStringList entries = test::ZipEntryNames(chosenSave);
    EXPECT_TRUE(entries.contains(QStringLiteral("backup.ini")));
    EXPECT_FALSE(entries.contains(QStringLiteral("settings.ini")));
}

// Cancelling the file dialog keeps the page; cancelling the wizard still
// brings the session back.
TEST_F(MaintenanceWindowTest, CancelledChoicesAndWizards)
{
    open();
    window->Session()->Folders().AddFolder(QStringLiteral("Kept"));
    int pageAfterCancelledChoice = 0;
    onDialog<TRestoreWizard>([&](TRestoreWizard &wizard) {
        wizard.NextButton()->click();
        wizard.NextButton()->click(); // chosenOpen is empty: the dialog was cancelled
        pageAfterCancelledChoice = wizard.PageNumber();
        wizard.CancelButton()->click();
    });
    action("DoRestoreWizard")->trigger();
    // The page number the wizard reports after the Next whose file choice was cancelled; the
    // captions show the chooser was asked exactly once.
    EXPECT_EQ(pageAfterCancelledChoice, 2);
    EXPECT_EQ(captions, QStringList{QStringLiteral("Select archive to restore")});
    EXPECT_TRUE(told.isEmpty());
    // "Kept" is still there, so cancelling the wizard brought the session back.
    EXPECT_TRUE(hasFolder("Kept"));

    captions.clear();
    onDialog<TBackupWizard>([&](TBackupWizard &wizard) {
        wizard.NextButton()->click();
        wizard.NextButton()->click();
        wizard.NextButton()->click();
        pageAfterCancelledChoice = wizard.PageNumber();
        wizard.CancelButton()->click();
    });
    action("DoBackupWizard")->trigger();
    // In this test `chosenSave` is still empty, so the third Next's chooser is treated as
    // cancelled.
    EXPECT_EQ(pageAfterCancelledChoice, 3);
    EXPECT_EQ(captions, QStringList{QStringLiteral("Select backup location")});
    EXPECT_TRUE(told.isEmpty());
}

TEST_F(MaintenanceWindowTest, ArchiveWithoutMarkerIsRefused)
{
    open();
    window->Session()->Folders().AddFolder(QStringLiteral("Kept"));
    chosenOpen = root->root() + QStringLiteral("foreign.zip");
    // A zip holding a table but no `backup.ini` marker.
    test::WriteZip(chosenOpen, {{QStringLiteral("folders.adt"), QByteArray("not a table")}});
    restore();
    ASSERT_EQ(told.size(), 1);
    EXPECT_TRUE(told[0].first);
    EXPECT_TRUE(told[0].second.startsWith(QStringLiteral("The file does not appear to be a valid Vantor backup")))
        << told[0].second.toStdString();
    // The refused restore leaves the current session and its folders as they were.
    EXPECT_TRUE(hasFolder("Kept"));
}

// The compact window's lines: one per table file, newest at the top, each
// complete; the label and the button go back when the worker has ended.
TEST_F(MaintenanceWindowTest, CompactWindowListsEveryTable)
{
    open();
    // At least two tables are needed so the newest-at-top order can be checked.
    const int tables = CompactTableCount();
    ASSERT_GT(tables, 1);
    QStringList lines;
    QStringList progress;
    QString label;
    int maximum = -1;
    onDialog<TCompactMessages>([&](TCompactMessages &dialog) {
        EXPECT_EQ(dialog.StatusLabel()->text(), QStringLiteral("Press the start button to begin compacting."));
        maximum = dialog.ProgressBar()->maximum();
        dialog.StartButton()->click();
        EXPECT_EQ(dialog.StartButton()->text(), QStringLiteral("Stop"));
        EXPECT_EQ(dialog.StatusLabel()->text(), QStringLiteral("Compacting messages - please wait..."));
        // The reject is ignored while the worker is running, as `Running()` shows next.
        dialog.reject(); // refused while the worker runs
        EXPECT_TRUE(dialog.Running());
        // Waits up to 60 seconds for the worker to end.
        ASSERT_TRUE(test::WaitUntil([&] { return !dialog.Running(); }, 60000));
        for (int i = 0; i < dialog.ActionList()->topLevelItemCount(); ++i) {
            lines << dialog.ActionList()->topLevelItem(i)->text(0);
            progress << dialog.ActionList()->topLevelItem(i)->text(1);
        }
        label = dialog.StatusLabel()->text();
        EXPECT_EQ(dialog.StartButton()->text(), QStringLiteral("Start"));
        EXPECT_EQ(dialog.ProgressBar()->value(), 0);
        dialog.accept();
    });
    action("CompactData")->trigger();
    EXPECT_EQ(maximum, tables);
    EXPECT_EQ(label, QStringLiteral("Compacting complete"));
    ASSERT_EQ(lines.size(), tables);
    EXPECT_EQ(progress, QStringList(tables, QStringLiteral("Complete")));
    QStringList listed;
    // Prepending reverses the listing order, so the first file listed is expected last in the
    // dialog.
    for (const QString &file : Store::ListTableFiles(QStringLiteral("*.adt")))
        listed.prepend(QStringLiteral("Compacting file ") + file);
    EXPECT_EQ(lines, listed);
    ASSERT_NE(window->Session(), nullptr);
    window->Session()->Folders().AddFolder(QStringLiteral("After"));
    EXPECT_TRUE(hasFolder("After"));
}

TEST_F(MaintenanceWindowTest, CompactStoppedAfterTheFirstTable)
{
    open();
    QStringList lines;
    QString label;
    onDialog<TCompactMessages>([&](TCompactMessages &dialog) {
        dialog.StartButton()->click();
        // The second click is Stop, since the first click relabelled the button.
        dialog.StartButton()->click(); // Stop, before the worker is through its first table
        EXPECT_EQ(dialog.StatusLabel()->text(), QStringLiteral("Cancelling - please wait, this may take a moment"));
        ASSERT_TRUE(test::WaitUntil([&] { return !dialog.Running(); }, 60000));
        for (int i = 0; i < dialog.ActionList()->topLevelItemCount(); ++i)
            lines << dialog.ActionList()->topLevelItem(i)->text(1);
        label = dialog.StatusLabel()->text();
    });
    action("CompactData")->trigger();
    EXPECT_EQ(label, QStringLiteral("Compacting cancelled"));
    // A single line reading "Complete" means the worker stopped after finishing exactly one table.
    EXPECT_EQ(lines, QStringList{QStringLiteral("Complete")});
    EXPECT_NE(window->Session(), nullptr);
}

} // namespace
