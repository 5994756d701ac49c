/*
 * Builds the backup and restore wizards from text pages, a settings page, an archive-choosing page
 * and a final work page. The archive page writes the chosen file into the wizard's m_path through
 * a reference. The work page fills the wizard's TWorkIndicator with its hidden label and bar.
 * Finish runs BackupData or RestoreData through withIndicator, which shows the indicator and feeds
 * percent reports into the bar, then tells the user the result. Finish reads the pointers and path
 * set by CreatePages and the pages, so it relies on those having run.
 */
#include "ui/dialogs/wizards/backup_wizards.h"

#include "app/commands_maintenance.h"
#include "base/log.h"
#include "maintenance/backup.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QProgressBar>
#include <QVBoxLayout>

namespace vantor {

namespace {

// A page whose Validate asks for the archive; cancelling keeps the page.
class TChooseArchivePage : public TWizardChild {
public:
    // The page keeps references to the wizard and to the path string, so both must outlive it.
    // Here they are the wizard and its own m_path member.
    TChooseArchivePage(TWizardBase &wizard, const QString &name, const QString &title, const QString &subtitle,
                       const QString &text, QString &path, bool save)
        : TWizardChild(name, title, subtitle, &wizard), m_wizard(wizard), m_path(path), m_save(save)
    {
        AddText(QStringLiteral("ExplanationLabel"), text);
        Body()->addStretch(1);
    }
    bool Validate() override
    {
        // save picks the save dialog and the backup filter; otherwise the open dialog and the
        // restore filter are used.
        const QString chosen =
            m_save ? m_wizard.ChooseFileName(QStringLiteral("Select backup location"),
                                             QStringLiteral("Backup Archive (backup.zip);;Zip archives (*.zip)"), true)
                   : m_wizard.ChooseFileName(QStringLiteral("Select archive to restore"),
                                             QStringLiteral("Backup Files (backup.zip);;Zip archives (*.zip)"), false);
        // An empty name leaves m_path as it was and returns false, so the wizard does not move on.
        if (chosen.isEmpty())
            return false;
        m_path = chosen;
        return true;
    }

private:
    TWizardBase &m_wizard;
    QString &m_path;
    bool m_save;
};

// A page of text (and, on the last page, the label and bar that show
// while working).
TWizardChild *textPage(QWidget *parent, const QString &name, const QString &title, const QString &subtitle,
                       const QString &text)
{
    auto *page = new TWizardChild(name, title, subtitle, parent);
    page->AddText(QStringLiteral("ExplanationLabel"), text);
    page->Body()->addStretch(1);
    return page;
}

TWizardChild *workPage(QWidget *parent, const QString &name, const QString &title, const QString &subtitle,
                       const QString &text, const QString &working, TWorkIndicator &work)
{
    // The working label goes under the text and the bar under the label. Both are hidden until
    // withIndicator shows them.
    TWizardChild *page = textPage(parent, name, title, subtitle, text);
    work.label = page->AddText(QStringLiteral("WorkingLabel"), working);
    work.label->hide();
    work.bar = new QProgressBar(page);
    work.bar->setObjectName(QStringLiteral("ProgressBar"));
    work.bar->setRange(0, 100);
    work.bar->hide();
    page->Body()->addWidget(work.bar);
    return page;
}

// Shows the label and bar with the wait cursor while the work runs; the
// bar follows the percent done and the window repaints at each report.
template <typename Work>
auto withIndicator(const TWorkIndicator &indicator, Work &&work)
{
    // The label and bar are shown and the queued events processed, so they appear before the work
    // blocks the window.
    indicator.label->show();
    indicator.bar->setValue(0);
    indicator.bar->show();
    QApplication::setOverrideCursor(Qt::WaitCursor);
    QApplication::processEvents();
    // The callback captures the indicator by reference and is valid only during this call. User
    // input is not processed while it repaints, so clicks are not handled mid-work.
    const TPercentCallback progress = [&indicator](int percent) {
        indicator.bar->setValue(percent);
        QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    };
    // The work's result is passed back unchanged; the indicator is hidden and the cursor restored
    // only after the work returns.
    auto result = work(progress);
    indicator.label->hide();
    indicator.bar->hide();
    QApplication::restoreOverrideCursor();
    return result;
}

// The titles are shared by every page of each wizard.
const QString kBackupTitle = QStringLiteral("Backup Wizard");
const QString kRestoreTitle = QStringLiteral("Restore Wizard");

} // namespace

TBackupWizard::TBackupWizard(QWidget *parent) : TWizardBase(QStringLiteral("BackupWizard"), QStringLiteral("Backup"), parent)
{
}

void TBackupWizard::CreatePages()
{
    AddPage(textPage(this, QStringLiteral("BackupWizardStep1"), kBackupTitle,
                     QStringLiteral("Introduction to the backup wizard."),
                     QStringLiteral("This wizard backs up all your settings, accounts, newsgroups and news messages "
                                    "into one archive file.\n\nYou can later restore the backup on this computer, or "
                                    "use it to move Vantor to another computer.")));
    // A local page type exposes its checkbox so the wizard can keep a pointer to it. The box
    // starts checked, so settings are included unless cleared.
    struct SettingsPage : TWizardChild {
        explicit SettingsPage(QWidget *parent)
            : TWizardChild(QStringLiteral("BackupWizardStep2"), kBackupTitle,
                           QStringLiteral("Select whether to backup your settings."), parent)
        {
            box = new QCheckBox(QStringLiteral("Include Vantor personal settings in the backup."), this);
            box->setObjectName(QStringLiteral("IncludeSettings"));
            box->setChecked(true);
            Body()->addWidget(box);
            Body()->addStretch(1);
        }
        QCheckBox *box = nullptr;
    };
    auto *settings = new SettingsPage(this);
    // Finish reads this pointer to decide whether personal settings go into the archive.
    m_includeSettings = settings->box;
    AddPage(settings);
    // The page writes the chosen save location into m_path before the last page is reached.
    AddPage(new TChooseArchivePage(*this, QStringLiteral("BackupWizardStep3"), kBackupTitle,
                                   QStringLiteral("Select the backup file location."),
                                   QStringLiteral("When you press Next you are asked where to save the backup. "
                                                  "Choose a place with plenty of free disk space: the backup "
                                                  "holds all your news messages."),
                                   m_path, true));
    AddPage(workPage(this, QStringLiteral("BackupWizardStep4"), kBackupTitle,
                     QStringLiteral("Ready to create the backup."),
                     QStringLiteral("Press Finish to start the backup."),
                     QStringLiteral("Performing backup - please wait..."), m_work));
}

bool TBackupWizard::Finish()
{
    // The percent callback from withIndicator is handed on to BackupData, together with the path
    // chosen on the earlier page.
    const TResult<int> result = withIndicator(m_work, [this](const TPercentCallback &progress) {
        return BackupData(m_path, m_includeSettings->isChecked(), progress);
    });
    if (result.ok())
        TellUser(false, BackupSuccessMessage());
    else
        TellUser(true, result.error);
    // true is returned after success and failure alike; the outcome reaches the user only through
    // TellUser.
    return true;
}

TRestoreWizard::TRestoreWizard(QWidget *parent)
    : TWizardBase(QStringLiteral("RestoreWizard"), QStringLiteral("Restore Wizard"), parent)
{
}

void TRestoreWizard::CreatePages()
{
    AddPage(textPage(this, QStringLiteral("RestoreWizardStep1"), kRestoreTitle,
                     QStringLiteral("Introduction to the restore wizard."),
                     QStringLiteral("This wizard restores a backup made by the backup wizard.\n\n"
                                    "Warning: restoring a backup overwrites all your current accounts, newsgroups "
                                    "and news messages.")));
    // false selects the open dialog, so the user picks an existing archive.
    AddPage(new TChooseArchivePage(*this, QStringLiteral("RestoreWizardStep2"), kRestoreTitle,
                                   QStringLiteral("Select the file to restore."),
                                   QStringLiteral("When you press Next you are asked for the backup file to restore."),
                                   m_path, false));
    AddPage(workPage(this, QStringLiteral("RestoreWizardStep3"), kRestoreTitle,
                     QStringLiteral("Ready to restore the backup."),
                     QStringLiteral("Press Finish to start restoring the backup."),
                     QStringLiteral("Restoring backup - please wait..."), m_work));
}

bool TRestoreWizard::Finish()
{
    const TResult<int> result = withIndicator(
        m_work, [this](const TPercentCallback &progress) { return RestoreData(m_path, progress); });
    // Restored() reports this flag after the last step.
    m_restored = result.ok();
    if (m_restored)
        TellUser(false, RestoredMessage());
    else
        TellUser(true, result.error);
    return true;
}

} // namespace vantor
