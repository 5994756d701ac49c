#pragma once

#include "ui/dialogs/wizards/wizard_base.h"

class QLineEdit;
class QRadioButton;

namespace vantor {

// Shown before the main window while the store holds no identity: the
// user's name and address become the default identity, the kind of
// connection decides how bodies are downloaded. Nothing is written unless
// the wizard is finished.
class TFirstRunWizard : public TWizardBase {
    Q_OBJECT
public:
    explicit TFirstRunWizard(QWidget *parent = nullptr);

    // The fields, for the tests (valid once the wizard has started).
    QLineEdit *IdentityName() const { return m_name; }
    QLineEdit *IdentityEMail() const { return m_email; }
    QRadioButton *Broadband() const { return m_broadband; }
    QRadioButton *Dialup() const { return m_dialup; }

protected:
    void CreatePages() override;
    bool Finish() override;

private:
    QLineEdit *m_name = nullptr;
    QLineEdit *m_email = nullptr;
    QRadioButton *m_broadband = nullptr;
    QRadioButton *m_dialup = nullptr;
};

} // namespace vantor
