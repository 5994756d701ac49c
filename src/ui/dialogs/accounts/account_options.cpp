/*
 * An account's settings editor with five pages: General, Server, Identity, Advanced and
 * Certificate. Each page builder fills its fields from the server, and Values() reads all the
 * fields back into one value set. save() asks the commands object to check that set, shows a
 * refusal on the page at fault, and only then saves. The trusted and refused certificates are held
 * in m_trusted and m_refused. Trusting or untrusting changes only those members and
 * m_trustChanged, and Values() includes the trust fields only once that flag is set.
 */
#include "ui/dialogs/accounts/account_options.h"

#include "base/lang.h"
#include "model/identities.h"
#include "model/servers.h"
#include "ui/app/translate_form.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace vantor {

namespace {

const QString kSection = QStringLiteral("AccountOptions");

QString text(const char *key, const char *english)
{
    // Looks up a translated string in the AccountOptions section of the language file, with the
    // English text given as the fallback.
    return LangString(kSection, QString::fromLatin1(key), QString::fromLatin1(english));
}

QString when(const QDateTime &time)
{
    // Times are always shown in UTC with a fixed format, so the text reads the same whatever the
    // local time zone.
    return time.toUTC().toString(QStringLiteral("yyyy-MM-dd HH:mm 'UTC'"));
}

// The lines a user compares with what the server's operator published.
QString detailsText(const QSslCertificate &certificate)
{
    // One line per fact, joined with newlines; the labels are translated but the values are shown
    // as DescribeCertificate returns them.
    const TCertificateDetails d = DescribeCertificate(certificate);
    return QStringList{
        text("SubjectLabel", "Subject:") + u' ' + d.subject,
        text("IssuerLabel", "Issuer:") + u' ' + d.issuer,
        text("ValidFromLabel", "Valid from:") + u' ' + when(d.validFrom),
        text("ValidToLabel", "Valid to:") + u' ' + when(d.validTo),
        text("FingerprintLabel", "SHA-256 fingerprint:") + u' ' + d.sha256,
    }.join(u'\n');
}

QLabel *detailsLabel(const char *name, QWidget *parent)
{
    auto *label = new QLabel(parent);
    label->setObjectName(QString::fromLatin1(name));
    // The text can be selected with the mouse, so the user can copy a fingerprint to compare it.
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    label->setWordWrap(true);
    return label;
}

} // namespace

TAccountOptions::TAccountOptions(TCommands &commands, TServer &server, const TIdentities &identities,
                                 QWidget *parent)
    : TPagedEditor(QStringLiteral("accounts.htm"), parent), m_commands(commands), m_server(server),
      m_identities(identities)
{
    setObjectName(QStringLiteral("AccountOptions"));
    setWindowTitle(QStringLiteral("Account Options"));
    // Both certificates are read before the pages are built, because showCertificates and the
    // trust buttons depend on them.
    m_refused = TCommands::RefusedCertificate(server);
    m_trusted = TCommands::TrustedCertificate(server);

    addPage(text("GeneralHeader", "General"), generalPage());
    addPage(text("ServerHeader", "Server"), serverPage());
    addPage(text("IdentityHeader", "Identity"), identityPage());
    addPage(text("AdvancedHeader", "Advanced"), advancedPage());
    addPage(text("CertificateHeader", "Certificate"), certificatePage());
    TranslateForm(this);
    // These run after every page exists, because they use the labels, the buttons and the login
    // radio buttons that the page builders create.
    showCertificates();
    loginChanged();
    watchChanges();
    // A refused certificate is what the user came for.
    if (!m_refused.IsNull())
        ShowPage(CertificatePage);
    resize(560, 380);
}

QWidget *TAccountOptions::generalPage()
{
    auto *page = new QWidget(this);
    m_displayName = new QLineEdit(m_server.DisplayName(), page);
    m_displayName->setObjectName(QStringLiteral("DisplayNameEdit"));
    (new QFormLayout(page))->addRow(QStringLiteral("Account Name:"), m_displayName);
    return page;
}

QWidget *TAccountOptions::serverPage()
{
    auto *page = new QWidget(this);
    auto *form = new QFormLayout(page);
    m_host = new QLineEdit(m_server.NNTP(), page);
    m_host->setObjectName(QStringLiteral("ServerEdit"));
    m_port = new QSpinBox(page);
    m_port->setObjectName(QStringLiteral("PortSpin"));
    // The port range covers the valid TCP ports, and a timeout of 0 to 3600 is allowed.
    m_port->setRange(1, 65535);
    m_port->setValue(m_server.NNTPPort());
    m_timeout = new QSpinBox(page);
    m_timeout->setObjectName(QStringLiteral("TimeoutSpin"));
    m_timeout->setRange(0, 3600);
    m_timeout->setValue(m_server.NNTPTimeout());
    form->addRow(QStringLiteral("News Server:"), m_host);
    form->addRow(QStringLiteral("Server Port:"), m_port);
    form->addRow(QStringLiteral("Server Timeout:"), m_timeout);

    auto *login = new QGroupBox(QStringLiteral("Server Login"), page);
    login->setObjectName(QStringLiteral("LoginGroup"));
    login->setProperty("radioGroup", true);
    auto *loginLayout = new QFormLayout(login);
    const char *names[3] = {"NoLoginRadio", "NormalLoginRadio", "ForceLoginRadio"};
    const char *captions[3] = {"No login", "Normal Login", "Force Login"};
    for (int i = 0; i < 3; ++i) {
        m_login[i] = new QRadioButton(QString::fromLatin1(captions[i]), login);
        m_login[i]->setObjectName(QString::fromLatin1(names[i]));
        loginLayout->addRow(m_login[i]);
    }
    // The stored login mode is clamped to the three buttons. For example, a stored 5 checks Force
    // Login and -1 checks No login.
    m_login[qBound(0, m_server.NNTPLogin(), 2)]->setChecked(true);
    m_user = new QLineEdit(m_server.NNTPUsername(), login);
    m_user->setObjectName(QStringLiteral("UserEdit"));
    m_password = new QLineEdit(m_server.NNTPPassword(), login);
    m_password->setObjectName(QStringLiteral("PasswordEdit"));
    m_password->setEchoMode(QLineEdit::Password);
    loginLayout->addRow(QStringLiteral("Username:"), m_user);
    loginLayout->addRow(QStringLiteral("Password:"), m_password);
    // Each toggle, on or off, runs loginChanged again, so the username and password fields follow
    // the checked button.
    for (QRadioButton *mode : m_login)
        connect(mode, &QRadioButton::toggled, this, &TAccountOptions::loginChanged);
    form->addRow(login);
    return page;
}

QWidget *TAccountOptions::identityPage()
{
    auto *page = new QWidget(this);
    m_identityList = new QTreeWidget(page);
    m_identityList->setObjectName(QStringLiteral("IdentityList"));
    m_identityList->setHeaderLabels({QStringLiteral("Identity Name")});
    m_identityList->setRootIsDecorated(false);
    // -1 shows the default; an ID no identity has shows none chosen.
    const TIdentity *current = m_identities.Pick(m_server.Identity());
    for (int i = 0; i < m_identities.Count(); ++i) {
        const TIdentity *identity = m_identities.Items(i);
        auto *item = new QTreeWidgetItem(m_identityList, {identity->Name()});
        // The identity's ID travels with the item, and Values() reads it back from there.
        item->setData(0, Qt::UserRole, identity->ID());
        if (identity == current)
            m_identityList->setCurrentItem(item);
    }
    connect(m_identityList, &QTreeWidget::currentItemChanged, this, &TAccountOptions::changed);
    (new QVBoxLayout(page))->addWidget(m_identityList);
    return page;
}

QWidget *TAccountOptions::advancedPage()
{
    auto *page = new QWidget(this);
    auto *layout = new QVBoxLayout(page);
    m_neverQP = new QCheckBox(QStringLiteral("Never send messages to this server with quoted printable encoding"), page);
    m_neverQP->setObjectName(QStringLiteral("NeverQPCheck"));
    m_neverQP->setChecked(m_server.NeverUseQP());
    m_secure = new QCheckBox(QStringLiteral("The server requires a secure connection (SSL)"), page);
    m_secure->setObjectName(QStringLiteral("SecureCheck"));
    m_secure->setChecked(m_server.Secure());
    connect(m_secure, &QCheckBox::toggled, this,
            [this](bool on) { m_port->setValue(TCommands::PortForSecure(on, m_port->value())); });
    layout->addWidget(m_neverQP);
    layout->addWidget(m_secure);
    layout->addStretch(1);
    return page;
}

QWidget *TAccountOptions::certificatePage()
{
    auto *page = new QWidget(this);
    auto *layout = new QVBoxLayout(page);

    m_refusedBox = new QGroupBox(QStringLiteral("Certificate presented by the server"), page);
    m_refusedBox->setObjectName(QStringLiteral("RefusedGroup"));
    auto *refused = new QVBoxLayout(m_refusedBox);
    m_refusedReason = detailsLabel("RefusedReasonLabel", m_refusedBox);
    m_refusedDetails = detailsLabel("RefusedDetailsLabel", m_refusedBox);
    m_trust = new QPushButton(QStringLiteral("Trust This Certificate"), m_refusedBox);
    m_trust->setObjectName(QStringLiteral("TrustButton"));
    connect(m_trust, &QPushButton::clicked, this, &TAccountOptions::TrustPresented);
    refused->addWidget(m_refusedReason);
    refused->addWidget(m_refusedDetails);
    refused->addWidget(m_trust, 0, Qt::AlignLeft);

    auto *trustedBox = new QGroupBox(QStringLiteral("Certificate trusted for this account"), page);
    trustedBox->setObjectName(QStringLiteral("TrustedGroup"));
    auto *trusted = new QVBoxLayout(trustedBox);
    m_trustedDetails = detailsLabel("TrustedDetailsLabel", trustedBox);
    m_untrust = new QPushButton(QStringLiteral("Stop Trusting"), trustedBox);
    m_untrust->setObjectName(QStringLiteral("UntrustButton"));
    connect(m_untrust, &QPushButton::clicked, this, &TAccountOptions::Untrust);
    trusted->addWidget(m_trustedDetails);
    trusted->addWidget(m_untrust, 0, Qt::AlignLeft);

    layout->addWidget(m_refusedBox);
    layout->addWidget(trustedBox);
    layout->addStretch(1);
    return page;
}

void TAccountOptions::showCertificates()
{
    if (m_refused.IsNull()) {
        m_refusedReason->setText(text("NoRefusedMessage", "No certificate of this server has been refused."));
        m_refusedDetails->clear();
    } else {
        m_refusedReason->setText(text("RefusedMessage", "The secure connection failed:") + u' ' + m_refused.reason);
        m_refusedDetails->setText(detailsText(m_refused.certificate));
    }
    // Trust is offered only when a refused certificate exists and differs from the one already
    // trusted.
    m_trust->setEnabled(!m_refused.IsNull() && m_refused.certificate != m_trusted);
    m_trustedDetails->setText(m_trusted.isNull()
                                  ? text("NoTrustedMessage", "Only the certificates the system trusts are accepted.")
                                  : detailsText(m_trusted));
    m_untrust->setEnabled(!m_trusted.isNull());
}

void TAccountOptions::TrustPresented()
{
    if (m_refused.IsNull())
        return;
    // Only the local copy changes; nothing is stored until save() passes Values() on.
    m_trusted = m_refused.certificate;
    m_trustChanged = true;
    showCertificates();
    changed();
}

void TAccountOptions::Untrust()
{
    // A null certificate means none is trusted, and Values() turns it into untrust = true.
    m_trusted = QSslCertificate();
    m_trustChanged = true;
    showCertificates();
    changed();
}

void TAccountOptions::loginChanged()
{
    const bool on = !m_login[0]->isChecked();
    m_user->setEnabled(on);
    m_password->setEnabled(on);
}

TAccountOptionsValues TAccountOptions::Values() const
{
    TAccountOptionsValues v;
    v.displayName = m_displayName->text();
    v.host = m_host->text();
    v.port = m_port->value();
    v.timeout = m_timeout->value();
    for (int i = 0; i < 3; ++i) {
        // The value from the last checked button wins; with the radio buttons in one group, at
        // most one is checked.
        if (m_login[i]->isChecked())
            v.login = i;
    }
    v.user = m_user->text();
    v.password = m_password->text();
    // With no identity chosen, v.identity keeps its default from TAccountOptionsValues.
    if (const QTreeWidgetItem *item = m_identityList->currentItem())
        v.identity = item->data(0, Qt::UserRole).toLongLong();
    v.neverUseQP = m_neverQP->isChecked();
    v.secure = m_secure->isChecked();
    // The trust fields are set only after a trust change, so a plain save does not touch the
    // stored trust.
    if (m_trustChanged) {
        v.untrust = m_trusted.isNull();
        v.trust = m_trusted;
    }
    return v;
}

void TAccountOptions::refuse(Page page, QWidget *field, const char *key, const char *english)
{
    ShowPage(page);
    // Switches to the page with the problem, shows the message, and puts the cursor in the field
    // to correct.
    inform(text(key, english));
    field->setFocus();
}

bool TAccountOptions::save()
{
    const TAccountOptionsValues v = Values();
    // Checking comes before saving, so a missing or already used host name stops the save with
    // nothing written.
    switch (m_commands.CheckAccount(m_server, v)) {
    case TCommands::AccountProblem::NoHost:
        refuse(ServerPage, m_host, "ServerNameMessage", "You need to enter a news server name");
        return false;
    case TCommands::AccountProblem::HostTaken:
        refuse(ServerPage, m_host, "ServerTakenMessage", "Another account already uses this news server");
        return false;
    case TCommands::AccountProblem::None:
        break;
    }
    const QString error = m_commands.SaveAccountOptions(m_server, v);
    // A non-empty string from SaveAccountOptions is an error to show, and the dialog stays open
    // because save returns false.
    if (!error.isEmpty()) {
        inform(error);
        return false;
    }
    // After a successful save the trust change counts as stored, and the refused certificate is
    // read again from the server, so the certificate page shows the stored state.
    m_trustChanged = false;
    m_refused = TCommands::RefusedCertificate(m_server);
    showCertificates();
    return true;
}

} // namespace vantor
