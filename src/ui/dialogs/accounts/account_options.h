#pragma once

#include "app/commands.h"
#include "ui/dialogs/filters/paged_editor.h"

#include <QSslCertificate>

class QCheckBox;
class QFormLayout;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QTreeWidget;

namespace vantor {

class TIdentities;
class TServer;

// One account's settings: name, server and login, identity, the advanced
// switches, and the certificate its server presented when TLS refused it,
// which the user may trust for this account alone. Checking certificates
// is never switched off here.
class TAccountOptions : public TPagedEditor {
    Q_OBJECT
public:
    enum Page { GeneralPage, ServerPage, IdentityPage, AdvancedPage, CertificatePage };

    TAccountOptions(TCommands &commands, TServer &server, const TIdentities &identities, QWidget *parent = nullptr);

    // What the controls hold now, as it would be saved.
    TAccountOptionsValues Values() const;
    // Trusts the refused certificate (on the next save).
    void TrustPresented();
    // Drops the trusted certificate (on the next save).
    void Untrust();

protected:
    bool save() override;

private:
    QWidget *generalPage();
    QWidget *serverPage();
    QWidget *identityPage();
    QWidget *advancedPage();
    QWidget *certificatePage();
    void loginChanged();
    void showCertificates();
    void refuse(Page page, QWidget *field, const char *key, const char *english);

    TCommands &m_commands;
    TServer &m_server;
    const TIdentities &m_identities;
    TPresentedCertificate m_refused;
    QSslCertificate m_trusted; // as the next save leaves it
    bool m_trustChanged = false;

    QLineEdit *m_displayName = nullptr;
    QLineEdit *m_host = nullptr;
    QSpinBox *m_port = nullptr;
    QSpinBox *m_timeout = nullptr;
    QRadioButton *m_login[3] = {};
    QLineEdit *m_user = nullptr;
    QLineEdit *m_password = nullptr;
    QTreeWidget *m_identityList = nullptr;
    QCheckBox *m_neverQP = nullptr;
    QCheckBox *m_secure = nullptr;
    QGroupBox *m_refusedBox = nullptr;
    QLabel *m_refusedReason = nullptr;
    QLabel *m_refusedDetails = nullptr;
    QPushButton *m_trust = nullptr;
    QLabel *m_trustedDetails = nullptr;
    QPushButton *m_untrust = nullptr;
};

} // namespace vantor
