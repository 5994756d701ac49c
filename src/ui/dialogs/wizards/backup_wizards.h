#pragma once

#include "ui/dialogs/wizards/wizard_base.h"

class QCheckBox;
class QLabel;
class QProgressBar;

namespace vantor {

// The label and bar of a wizard's last page, hidden until the work runs.
struct TWorkIndicator {
    QLabel *label = nullptr;
    QProgressBar *bar = nullptr;
};

// Writes the whole local store (and, when chosen, the personal settings)
// into one zip archive. The last step does the work and then closes.
class TBackupWizard : public TWizardBase {
    Q_OBJECT
public:
    explicit TBackupWizard(QWidget *parent = nullptr);

    QCheckBox *IncludeSettings() const { return m_includeSettings; }
    const TWorkIndicator &Work() const { return m_work; }
    // The archive chosen on page 3 (empty before).
    QString ArchivePath() const { return m_path; }

protected:
    void CreatePages() override;
    bool Finish() override;

private:
    QCheckBox *m_includeSettings = nullptr;
    TWorkIndicator m_work;
    QString m_path;
};

// Puts a backup archive back into the home folder. The caller has closed
// the session before and opens it again afterwards, whatever happened.
class TRestoreWizard : public TWizardBase {
    Q_OBJECT
public:
    explicit TRestoreWizard(QWidget *parent = nullptr);

    const TWorkIndicator &Work() const { return m_work; }
    QString ArchivePath() const { return m_path; }
    // Valid after the last step: the archive was restored.
    bool Restored() const { return m_restored; }

protected:
    void CreatePages() override;
    bool Finish() override;

private:
    TWorkIndicator m_work;
    QString m_path;
    bool m_restored = false;
};

} // namespace vantor
