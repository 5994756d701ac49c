/*
 * Walks the first-run wizard by clicking its Next, Previous and Cancel buttons, and checks page
 * titles, button states, the identity page's checks and what Finish writes. Texts for the user go
 * through SetTell into told; the fixture's callback also fails the test on any text sent as an
 * error. ResetLanguageFile runs around each test, so a language file written by one test does not
 * change the texts of the next. FirstRunNeeded tells whether the wizard has been finished: it
 * stays true until Finish and is unchanged by Cancel.
 */
#include "app/commands_setup.h"
#include "base/lang.h"
#include "model/identities.h"
#include "store/data_module.h"
#include "store/settings.h"
#include "test_support.h"
#include "ui/dialogs/wizards/first_run_wizard.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <gtest/gtest.h>
#include <memory>

using namespace vantor;

namespace {

class FirstRunWizardTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        root = std::make_unique<test::TempRoot>();
        // Drops any language texts loaded earlier, so the wizard starts with its default texts.
        ResetLanguageFile();
        dm = std::make_unique<TDM>();
        wizard = std::make_unique<TFirstRunWizard>();
        // The identity page's refusals arrive here with error false; any text sent with error true
        // fails the test.
        wizard->SetTell([this](bool error, const QString &text) {
            told << text;
            EXPECT_FALSE(error);
        });
        // Start shows page 1; the tests count pages from 1.
        wizard->Start();
    }
    void TearDown() override
    {
        // The wizard goes before the store; the language texts are cleared again so a translated
        // file does not reach later tests, and the root goes last.
        wizard.reset();
        dm.reset();
        ResetLanguageFile();
        root.reset();
    }
    void next() { wizard->NextButton()->click(); }
    QString pageTitle() const { return wizard->CurrentPage()->TitleLabel()->text(); }
    // Goes to the identity page and types into it.
    void fillIdentity(const QString &name, const QString &email)
    {
        // From the welcome page one Next reaches page 2; the ASSERT only returns from this helper.
        next();
        ASSERT_EQ(wizard->PageNumber(), 2);
        wizard->IdentityName()->setText(name);
        wizard->IdentityEMail()->setText(email);
    }

    std::unique_ptr<test::TempRoot> root;
    std::unique_ptr<TDM> dm;
    std::unique_ptr<TFirstRunWizard> wizard;
    QStringList told;
};

TEST_F(FirstRunWizardTest, PagesInOrderWithTheirButtons)
{
    // A fresh root has never finished the wizard.
    EXPECT_TRUE(FirstRunNeeded());
    EXPECT_EQ(wizard->windowTitle(), QStringLiteral("First Run Wizard"));
    const QStringList titles = test::Strings({"Welcome", "Your Identity", "Your Internet Connection", "Set-up Complete"});
    // The identity is filled so Next can leave page 2; going back to page 1 then lets the loop
    // walk all four pages.
    fillIdentity(QStringLiteral("A. Reader"), QStringLiteral("reader@example.org"));
    wizard->PreviousButton()->click();
    for (int page = 1; page <= 4; ++page) {
        SCOPED_TRACE(page);
        ASSERT_EQ(wizard->PageNumber(), page);
        EXPECT_EQ(pageTitle(), titles[page - 1]);
        // Previous is disabled only on page 1, and only the last page's Next reads Finish.
        EXPECT_EQ(wizard->PreviousButton()->isEnabled(), page > 1);
        EXPECT_EQ(wizard->NextButton()->text(), page == 4 ? QStringLiteral("Finish") : QStringLiteral("Next"));
        if (page < 4)
            next();
    }
    // Back from page 4 to page 3 shows the connection page, with Broadband chosen since nothing
    // set it.
    wizard->PreviousButton()->click();
    EXPECT_EQ(wizard->PageNumber(), 3);
    EXPECT_TRUE(wizard->Broadband()->isChecked());
    // No page change told the user anything.
    EXPECT_TRUE(told.isEmpty());
}

// Each row: what is typed, the text the user is told (none: the page is left).
TEST_F(FirstRunWizardTest, IdentityPageRefusesBlankFields)
{
    struct Case {
        const char *name;
        const char *email;
        const char *told;
        const char *focus; // object name of the field given the focus
    };
    const Case cases[] = {
        {"", "reader@example.org", "Please enter your name", "IdentityName"},
        {"   ", "reader@example.org", "Please enter your name", "IdentityName"},
        {"", "", "Please enter your name", "IdentityName"},
        {"A. Reader", "", "Please enter your e-mail address", "IdentityEMail"},
        {"A. Reader", " \t ", "Please enter your e-mail address", "IdentityEMail"},
    };
    wizard->show(); // focus is only given to a shown window
    // Starts on page 2 with both fields empty; each case then types over them.
    fillIdentity({}, {});
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.name) + "|" + c.email);
        told.clear();
        wizard->IdentityName()->setText(QString::fromUtf8(c.name));
        wizard->IdentityEMail()->setText(QString::fromUtf8(c.email));
        // Next must refuse: the page stays 2, exactly one text is told and the focus moves to the
        // offending field. Blank-only input counts as empty, and with both empty the name is
        // reported first.
        next();
        EXPECT_EQ(wizard->PageNumber(), 2);
        EXPECT_EQ(told, QStringList{QString::fromUtf8(c.told)});
        ASSERT_NE(wizard->focusWidget(), nullptr);
        EXPECT_EQ(wizard->focusWidget()->objectName(), QString::fromLatin1(c.focus));
    }
    // With both fields filled, Next reaches page 3 without telling anything.
    told.clear();
    wizard->IdentityName()->setText(QStringLiteral("A. Reader"));
    wizard->IdentityEMail()->setText(QStringLiteral("reader@example.org"));
    next();
    EXPECT_EQ(wizard->PageNumber(), 3);
    EXPECT_TRUE(told.isEmpty());
}

TEST_F(FirstRunWizardTest, LanguageFileGivesTheTexts)
{
    // Sections for the wizard and its second step; ResetLanguageFile has to run after writing so
    // the new file is read.
    root->writeProgramFile(QStringLiteral("lang.ini"),
                           "[FirstRunWizard]\nNextMessage=Weiter\nFinishMessage=Fertig\n"
                           "[FirstRunStep2]\nNameErrorMessage=Name fehlt\n");
    ResetLanguageFile();
    // A wizard of its own is made after the reset, so it is built with the translated texts.
    TFirstRunWizard translated;
    translated.SetTell([this](bool, const QString &text) { told << text; });
    translated.Start();
    EXPECT_EQ(translated.NextButton()->text(), QStringLiteral("Weiter"));
    // Two clicks: to page 2, then a Next with empty fields, refused with the translated name text.
    translated.NextButton()->click();
    translated.NextButton()->click();
    EXPECT_EQ(told, QStringList{QStringLiteral("Name fehlt")});
    // Any non-blank values pass; two more clicks reach page 4, whose button shows the translated
    // Finish text.
    translated.IdentityName()->setText(QStringLiteral("x"));
    translated.IdentityEMail()->setText(QStringLiteral("y"));
    translated.NextButton()->click();
    translated.NextButton()->click();
    EXPECT_EQ(translated.NextButton()->text(), QStringLiteral("Fertig"));
}

// Finishing writes the default identity as typed and BodyDownload from the
// kind of connection.
TEST_F(FirstRunWizardTest, FinishWritesIdentityAndBodyDownload)
{
    struct Case {
        bool dialup;
        int bodyDownload;
    };
    // Broadband must give BodyDownload 2 and dial-up 0; the setting is set to 1 beforehand so
    // either result shows a write.
    for (const Case c : {Case{false, 2}, Case{true, 0}}) {
        SCOPED_TRACE(c.dialup);
        // Store and root are rebuilt for each case, so the second run starts unfinished and with
        // no identity.
        wizard.reset();
        dm.reset();
        root.reset(); // its end clears the data root: before the next one
        root = std::make_unique<test::TempRoot>();
        dm = std::make_unique<TDM>();
        Settings().SetBodyDownload(1);
        ASSERT_TRUE(FirstRunNeeded());
        TFirstRunWizard run;
        run.Start();
        run.NextButton()->click();
        // The surrounding spaces are typed deliberately: Finish must store the name and e-mail
        // untrimmed.
        run.IdentityName()->setText(QStringLiteral(" A. Reader "));
        run.IdentityEMail()->setText(QStringLiteral("reader@example.org "));
        run.NextButton()->click();
        (c.dialup ? run.Dialup() : run.Broadband())->setChecked(true);
        run.NextButton()->click();
        // Next from page 3 only reaches the last page; the result stays Rejected and nothing is
        // written before Finish.
        EXPECT_EQ(run.result(), int(QDialog::Rejected)); // not finished yet
        EXPECT_TRUE(FirstRunNeeded());
        run.NextButton()->click();
        EXPECT_EQ(run.result(), int(QDialog::Accepted));

        EXPECT_FALSE(FirstRunNeeded());
        // A new TIdentities reads what Finish wrote: exactly one identity, named Default and
        // returned as the default.
        const TIdentities identities;
        ASSERT_EQ(identities.Count(), 1);
        const TIdentity *identity = identities.DefaultIdentity();
        ASSERT_NE(identity, nullptr);
        EXPECT_EQ(identity->Name(), QStringLiteral("Default"));
        EXPECT_EQ(identity->DisplayName(), QStringLiteral(" A. Reader "));
        EXPECT_EQ(identity->EMail(), QStringLiteral("reader@example.org "));
        EXPECT_EQ(Settings().BodyDownload(), c.bodyDownload);
    }
}

// Cancelling on any page, the last one too, writes nothing: the wizard comes
// again at the next start.
TEST_F(FirstRunWizardTest, CancelWritesNothing)
{
    // Set before the loop: every cancelled run must leave this 1 untouched.
    Settings().SetBodyDownload(1);
    for (int page = 1; page <= 4; ++page) {
        SCOPED_TRACE(page);
        // A new wizard for each page, cancelled there after filling the pages before it; dial-up
        // is chosen so page 4 would change BodyDownload if Cancel wrote anything.
        TFirstRunWizard run;
        run.Start();
        for (int p = 1; p < page; ++p) {
            if (p == 2) {
                run.IdentityName()->setText(QStringLiteral("A. Reader"));
                run.IdentityEMail()->setText(QStringLiteral("reader@example.org"));
            }
            if (p == 3)
                run.Dialup()->setChecked(true);
            run.NextButton()->click();
        }
        ASSERT_EQ(run.PageNumber(), page);
        run.CancelButton()->click();
        EXPECT_EQ(run.result(), int(QDialog::Rejected));
        EXPECT_TRUE(FirstRunNeeded());
        EXPECT_EQ(Settings().BodyDownload(), 1);
    }
}

TEST_F(FirstRunWizardTest, ToolbarLayoutsGoBackToTheirDefaults)
{
    TSettings &s = Settings();
    // Each of the three toolbar lists is saved with a non-default item.
    for (SettingsList *list : {&s.MainToolbar(), &s.ViewToolbar(), &s.EditToolbar()}) {
        list->SetItems({QStringLiteral("-1")});
        list->Save();
    }
    // ResetToolbarLayouts must write the defaults back to the file, which Load then reads.
    ResetToolbarLayouts();
    for (SettingsList *list : {&s.MainToolbar(), &s.ViewToolbar(), &s.EditToolbar()}) {
        SCOPED_TRACE(list->Section().toStdString());
        list->Load(); // from the file
        EXPECT_EQ(list->Items(), list->Defaults());
        // A non-empty default keeps the match above from passing with both lists empty.
        EXPECT_FALSE(list->Defaults().isEmpty());
    }
}

} // namespace
