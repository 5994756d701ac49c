/*
 * Builds the identity editor: line edits for the identity name, address and display name, a
 * signature box holding either typed text or a file path, and OK, Cancel and Help. The constructor
 * fills each field from the given identity, or leaves it empty when the identity is null. OK
 * collects the fields through Values and asks TCommands::CheckIdentity for a problem. It then
 * either reports the problem and focuses that field, or passes the values to SaveIdentity, whose
 * result replaces the held identity before the dialog closes. Messages and file choosing go
 * through replaceable functions set up in the constructor.
 */
#include "ui/dialogs/identities/edit_identity.h"

#include "app/commands.h"
#include "base/lang.h"
#include "model/identities.h"
#include "ui/app/translate_form.h"
#include "ui/dialogs/small/help_viewer.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace vantor {

namespace {

// Looks up a string in the EditIdentity section by key, passing the English text along with it to
// LangString.
QString text(const char *key, const char *english)
{
    return LangString(QStringLiteral("EditIdentity"), QString::fromLatin1(key), QString::fromLatin1(english));
}

// Makes a line edit with its starting text and an object name, so the field can be found by name.
QLineEdit *edit(const char *name, const QString &value, QWidget *parent)
{
    auto *e = new QLineEdit(value, parent);
    e->setObjectName(QString::fromLatin1(name));
    return e;
}

} // namespace

TEditIdentity::TEditIdentity(TCommands &commands, TIdentity *identity, QWidget *parent)
    : QDialog(parent), m_commands(commands), m_identity(identity)
{
    setObjectName(QStringLiteral("EditIdentity"));
    setWindowTitle(QStringLiteral("Identity"));
    // These are the defaults. SetInform and SetChooseFile replace them, so when a test has set its
    // own, accept and the browse button open no real box.
    m_inform = [this](const QString &message) { QMessageBox::information(this, windowTitle(), message); };
    m_chooseFile = [this] {
        return QFileDialog::getOpenFileName(this, text("SelectFileTitle", "Select signature text file"), {},
                                            QStringLiteral("Text Files (*.txt);;All Files (*)"));
    };

    // A null identity means a new one, so every field starts empty.
    m_name = edit("IdentityNameEdit", identity ? identity->Name() : QString(), this);
    m_email = edit("EMailEdit", identity ? identity->EMail() : QString(), this);
    m_displayName = edit("DisplayNameEdit", identity ? identity->DisplayName() : QString(), this);
    auto *fields = new QFormLayout;
    fields->addRow(QStringLiteral("Identity Name"), m_name);
    fields->addRow(QStringLiteral("E-Mail Address"), m_email);
    fields->addRow(QStringLiteral("Display Name"), m_displayName);

    auto *signature = new QGroupBox(QStringLiteral("Signature Text"), this);
    signature->setObjectName(QStringLiteral("SignatureGroup"));
    m_text = new QPlainTextEdit(identity ? identity->Text() : QString(), signature);
    m_text->setObjectName(QStringLiteral("SignatureEdit"));
    m_text->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_fromFile = new QCheckBox(QStringLiteral("Use text from a file"), signature);
    m_fromFile->setObjectName(QStringLiteral("FromFileCheck"));
    // This stays unchecked for a new identity, because the null test short-circuits before
    // ReadFromFile is called.
    m_fromFile->setChecked(identity && identity->ReadFromFile());
    m_filename = edit("FilenameEdit", identity ? identity->Filename() : QString(), signature);
    // The path is read-only, so it changes only through the browse button's chooser.
    m_filename->setReadOnly(true);
    m_browse = new QPushButton(QStringLiteral("..."), signature);
    m_browse->setObjectName(QStringLiteral("BrowseButton"));
    // Connected after setChecked, so the starting state raises no toggled signal; the constructor
    // calls fileBoxChanged itself instead.
    connect(m_fromFile, &QCheckBox::toggled, this, &TEditIdentity::fileBoxChanged);
    connect(m_browse, &QPushButton::clicked, this, [this] {
        const QString file = m_chooseFile();
        // An empty result means no file was chosen, so the previous path is kept.
        if (!file.isEmpty())
            m_filename->setText(file);
    });
    auto *fileRow = new QHBoxLayout;
    fileRow->addWidget(m_filename, 1);
    fileRow->addWidget(m_browse);
    auto *signatureLayout = new QVBoxLayout(signature);
    signatureLayout->addWidget(m_text, 1);
    signatureLayout->addWidget(m_fromFile);
    signatureLayout->addLayout(fileRow);

    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Cancel | QDialogButtonBox::Ok | QDialogButtonBox::Help, this);
    buttons->button(QDialogButtonBox::Ok)->setDefault(true);
    // accepted goes to the overriding accept, which validates before closing; rejected closes at
    // once without saving.
    connect(buttons, &QDialogButtonBox::accepted, this, &TEditIdentity::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(buttons, &QDialogButtonBox::helpRequested, this,
            [this] { TViewHelp::ShowModal(this, QStringLiteral("identities.htm")); });

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(fields);
    layout->addWidget(signature, 1);
    layout->addWidget(buttons);
    TranslateForm(this);
    // Sets the file controls for the starting checkbox value, which no toggled signal has
    // reported.
    fileBoxChanged();
    resize(460, 420);
}

void TEditIdentity::fileBoxChanged()
{
    // Both file controls follow the checkbox, while the typed signature text stays editable either
    // way.
    m_filename->setEnabled(m_fromFile->isChecked());
    m_browse->setEnabled(m_fromFile->isChecked());
}

TIdentityValues TEditIdentity::Values() const
{
    // Copies the current field contents without checking them; only accept validates.
    TIdentityValues v;
    v.name = m_name->text();
    v.email = m_email->text();
    v.displayName = m_displayName->text();
    v.text = m_text->toPlainText();
    v.readFromFile = m_fromFile->isChecked();
    v.filename = m_filename->text();
    return v;
}

void TEditIdentity::accept()
{
    const TIdentityValues v = Values();
    QLineEdit *field = nullptr;
    QString message;
    // CheckIdentity reports one problem. Each named case picks the field to fix and its message,
    // while None leaves field null.
    switch (TCommands::CheckIdentity(v)) {
    case TCommands::IdentityProblem::NoName:
        field = m_name;
        message = text("IdentityNameMessage", "You need to enter a name for this Identity");
        break;
    case TCommands::IdentityProblem::NoEMail:
        field = m_email;
        message = text("IdentityEMailMessage", "You need to enter an e-mail address for this Identity");
        break;
    case TCommands::IdentityProblem::NoDisplayName:
        field = m_displayName;
        message = text("DisplayNameMessage", "You need to enter a display name for this Identity");
        break;
    case TCommands::IdentityProblem::None:
        break;
    }
    // On a problem the dialog stays open, focus moves to that field and nothing is saved.
    if (field) {
        m_inform(message);
        field->setFocus();
        return;
    }
    // m_identity takes SaveIdentity's result, so Identity() after OK gives what was saved even
    // when the dialog began with null.
    m_identity = m_commands.SaveIdentity(m_identity, v);
    QDialog::accept();
}

} // namespace vantor
