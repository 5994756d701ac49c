/*
 * Sets the program up on its first run through four pages in this order: a welcome, the name and
 * e-mail of the default identity, the connection type, and a closing summary. The connection
 * page's class and object name say Step4 and the summary's say Step3, yet the connection page is
 * added third. CreatePages keeps pointers to the fields of these pages, and Finish passes their
 * values to CompleteFirstRun. An exception from that call is logged and shown to the user, and
 * makes Finish return false.
 */
#include "ui/dialogs/wizards/first_run_wizard.h"

#include "app/commands_setup.h"
#include "base/lang.h"
#include "base/log.h"

#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QVBoxLayout>

namespace vantor {

namespace {

class TFirstRunStep1 : public TWizardChild {
public:
    explicit TFirstRunStep1(QWidget *parent)
        : TWizardChild(QStringLiteral("FirstRunStep1"), QStringLiteral("Welcome"),
                       QStringLiteral("Thank you for installing Vantor"), parent)
    {
        AddText(QStringLiteral("WelcomeLabel"),
                QStringLiteral("As this is the first time you have run Vantor, you need to go through a few simple\n"
                               "steps to get Vantor set-up for use.\n\n"
                               "Just press the 'Next' button below to start."));
        Body()->addStretch(1);
    }
};

class TFirstRunStep2 : public TWizardChild {
public:
    // The wizard reference is used only to show the validation messages.
    TFirstRunStep2(TWizardBase &wizard, QWidget *parent)
        : TWizardChild(QStringLiteral("FirstRunStep2"), QStringLiteral("Your Identity"),
                       QStringLiteral("Please enter your name and e-mail address."), parent),
          m_wizard(wizard)
    {
        AddText(QStringLiteral("ExplanationLabel"),
                QStringLiteral("Vantor signs the messages you post with an identity: the name and e-mail address "
                               "that others see as the sender. The details below become your default identity; "
                               "you can add more identities later."));
        m_name = new QLineEdit(this);
        m_name->setObjectName(QStringLiteral("IdentityName"));
        m_email = new QLineEdit(this);
        m_email->setObjectName(QStringLiteral("IdentityEMail"));
        auto *form = new QFormLayout;
        form->addRow(new QLabel(QStringLiteral("Your Name:"), this), m_name);
        form->addRow(new QLabel(QStringLiteral("Your E-Mail Address:"), this), m_email);
        Body()->addLayout(form);
        Body()->addStretch(1);
    }
    QLineEdit *Name() const { return m_name; }
    QLineEdit *EMail() const { return m_email; }

    // Focus goes to the name field each time the page is shown.
    void Shown() override { m_name->setFocus(); }

    bool Validate() override
    {
        // refuse focuses the offending field and shows the text from LangString for the given key
        // under the FirstRunStep2 section, with the English text passed along. It returns false so
        // the wizard stays on the page.
        const auto refuse = [this](QLineEdit *field, const char *key, const char *text) {
            field->setFocus();
            m_wizard.TellUser(false, LangString(QStringLiteral("FirstRunStep2"), QString::fromLatin1(key),
                                                QString::fromLatin1(text)));
            return false;
        };
        // The fields are trimmed only for this check. "  " counts as empty, but Finish receives
        // the text untrimmed.
        if (m_name->text().trimmed().isEmpty())
            return refuse(m_name, "NameErrorMessage", "Please enter your name");
        if (m_email->text().trimmed().isEmpty())
            return refuse(m_email, "EMailErrorMessage", "Please enter your e-mail address");
        return true;
    }

private:
    TWizardBase &m_wizard;
    QLineEdit *m_name = nullptr;
    QLineEdit *m_email = nullptr;
};

class TFirstRunStep4 : public TWizardChild {
public:
    explicit TFirstRunStep4(QWidget *parent)
        : TWizardChild(QStringLiteral("FirstRunStep4"), QStringLiteral("Your Internet Connection"),
                       QStringLiteral("Select the type of internet connection you have."), parent)
    {
        m_broadband = new QRadioButton(QStringLiteral("I have a broadband connection."), this);
        m_broadband->setObjectName(QStringLiteral("Broadband"));
        // Broadband starts checked. The two radio buttons share a parent, so checking one clears
        // the other.
        m_broadband->setChecked(true);
        Body()->addWidget(m_broadband);
        // A 24-pixel left margin indents each explanation under its button.
        AddText(QStringLiteral("BroadbandLabel"),
                QStringLiteral("The body of a message is downloaded as soon as you select its header."))
            ->setContentsMargins(24, 0, 0, 8);
        m_dialup = new QRadioButton(QStringLiteral("I have a dialup modem connection."), this);
        m_dialup->setObjectName(QStringLiteral("Dialup"));
        Body()->addWidget(m_dialup);
        AddText(QStringLiteral("DialupLabel"),
                QStringLiteral("You mark the messages you want to read, and their bodies are downloaded "
                               "together in one go, keeping your time online short."))
            ->setContentsMargins(24, 0, 0, 8);
        Body()->addStretch(1);
    }
    QRadioButton *Broadband() const { return m_broadband; }
    QRadioButton *Dialup() const { return m_dialup; }

private:
    QRadioButton *m_broadband = nullptr;
    QRadioButton *m_dialup = nullptr;
};

class TFirstRunStep3 : public TWizardChild {
public:
    explicit TFirstRunStep3(QWidget *parent)
        : TWizardChild(QStringLiteral("FirstRunStep3"), QStringLiteral("Set-up Complete"),
                       QStringLiteral("Vantor is set-up and ready to run."), parent)
    {
        AddText(QStringLiteral("CompleteLabel"),
                QStringLiteral("Your default identity has been created; you can change it from the Tools menu.\n\n"
                               "Vantor has been configured for the speed of your internet connection.\n\n"
                               "To read news, add a news server and its newsgroups from the Tools menu, or "
                               "right-click the Servers entry and choose \"Add new account\"."));
        Body()->addStretch(1);
    }
};

} // namespace

TFirstRunWizard::TFirstRunWizard(QWidget *parent)
    : TWizardBase(QStringLiteral("FirstRunWizard"), QStringLiteral("First Run Wizard"), parent)
{
}

void TFirstRunWizard::CreatePages()
{
    AddPage(new TFirstRunStep1(this));
    // The page's fields are kept in members because Finish reads them after the last page.
    auto *identity = new TFirstRunStep2(*this, this);
    m_name = identity->Name();
    m_email = identity->EMail();
    AddPage(identity);
    auto *connection = new TFirstRunStep4(this);
    m_broadband = connection->Broadband();
    m_dialup = connection->Dialup();
    AddPage(connection);
    // The summary page has nothing to fill in; Finish does the setup after it.
    AddPage(new TFirstRunStep3(this));
}

bool TFirstRunWizard::Finish()
{
    try {
        // Only the broadband state is passed; a checked dialup button is the case where it is
        // false.
        CompleteFirstRun(m_name->text(), m_email->text(), m_broadband->isChecked());
        return true;
    } catch (const std::exception &e) {
        LogException(QStringLiteral("First run: "), e);
        TellUser(true, QString::fromUtf8(e.what()));
        // false is returned after the error has been shown.
        return false;
    }
}

} // namespace vantor
