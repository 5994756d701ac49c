// The Accounts and Account Options windows, the Identities and Identity
// windows: what they load, what they write, their checks and questions.
#include "app/commands.h"
#include "model/identities.h"
#include "model/servers.h"
#include "nntp/presented_certificates.h"
#include "store/data_module.h"
#include "test_support.h"
#include "ui/dialogs/accounts/account_options.h"
#include "ui/dialogs/accounts/accounts_window.h"
#include "ui/dialogs/identities/edit_identity.h"
#include "ui/dialogs/identities/user_identities.h"
#include "window_fixture.h"

#include <QApplication>
#include <QCheckBox>
#include <QDeadlineTimer>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTimer>
#include <QTreeWidget>
#include <gtest/gtest.h>
#include <memory>

using namespace vantor;

namespace {

// Finds a child widget by object name. A missing child is recorded as a test failure with the
// name, and nullptr is returned.
template <typename T> T *child(QObject *parent, const char *name)
{
    T *found = parent->findChild<T *>(QString::fromLatin1(name));
    EXPECT_NE(found, nullptr) << name;
    return found;
}

// Each test starts with a fresh temporary root and data module, and with server and identity
// tables that TCommands works on. The tables also hold one account created for the host news.test.
class AccountDialogsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        root = std::make_unique<test::TempRoot>();
        dm = std::make_unique<TDM>();
        servers = std::make_unique<TServers>();
        identities = std::make_unique<TIdentities>();
        commands = std::make_unique<TCommands>(TCoreRefs{.servers = servers.get(), .identities = identities.get()});
        // Created through the commands, so it is stored the way the dialogs expect. value is the
        // new TServer, which stays owned by servers.
        server = commands->SaveAccount(TAccountChanges{.host = QStringLiteral("news.test")}).value;
        ASSERT_NE(server, nullptr);
    }
    void TearDown() override
    {
        // commands goes first, because it holds raw pointers to servers and identities.
        commands.reset();
        identities.reset();
        servers.reset();
        dm.reset();
        root.reset();
    }
    // Adds an identity with a placeholder e-mail address through the commands. When asked, it then
    // makes that identity the default in a separate change.
    TIdentity *identity(const char *name, bool isDefault = false)
    {
        TIdentity *made = commands->AddIdentity(QString::fromLatin1(name),
                                                TIdentityChanges{.email = QStringLiteral("x@y.test")});
        if (isDefault)
            commands->ChangeIdentity(made->ID(), TIdentityChanges{.makeDefault = true});
        return made;
    }
    // A new Account Options window for the fixture account. Any message the window shows is
    // appended to informed, so tests can compare texts.
    std::unique_ptr<TAccountOptions> options()
    {
        auto o = std::make_unique<TAccountOptions>(*commands, *server, *identities);
        o->SetInform([this](const QString &text) { informed << text; });
        return o;
    }
    // The column-0 texts of the top-level items, in the order the list shows them.
    static QStringList names(const QTreeWidget *list)
    {
        QStringList out;
        for (int i = 0; i < list->topLevelItemCount(); ++i)
            out << list->topLevelItem(i)->text(0);
        return out;
    }
    // First item whose text matches exactly, or nullptr.
    static QTreeWidgetItem *item(QTreeWidget *list, const char *name)
    {
        const QList<QTreeWidgetItem *> found = list->findItems(QString::fromLatin1(name), Qt::MatchExactly);
        return found.isEmpty() ? nullptr : found.first();
    }

    std::unique_ptr<test::TempRoot> root;
    std::unique_ptr<TDM> dm;
    std::unique_ptr<TServers> servers;
    std::unique_ptr<TIdentities> identities;
    std::unique_ptr<TCommands> commands;
    TServer *server = nullptr;
    QStringList informed;
};

// Checks that the window loads the stored values, then changes one field at a time and saves after
// each change.
TEST_F(AccountDialogsTest, AccountOptionsLoadAndSaveEachField)
{
    identity("Main", true);
    TIdentity *work = identity("Work");
    server->SetNNTPLogin(1);
    server->SetNNTPUsername(QStringLiteral("olduser"));
    server->SetNNTPPassword(QStringLiteral("oldpass"));
    auto o = options();
    // Loaded as stored.
    EXPECT_EQ(child<QLineEdit>(o.get(), "DisplayNameEdit")->text(), QStringLiteral("news.test"));
    EXPECT_EQ(child<QLineEdit>(o.get(), "ServerEdit")->text(), QStringLiteral("news.test"));
    // 119 and 15 are the defaults for an account that was saved with only a host. Login mode 1
    // shows as the normal-login choice.
    EXPECT_EQ(child<QSpinBox>(o.get(), "PortSpin")->value(), 119);
    EXPECT_EQ(child<QSpinBox>(o.get(), "TimeoutSpin")->value(), 15);
    EXPECT_TRUE(child<QRadioButton>(o.get(), "NormalLoginRadio")->isChecked());
    EXPECT_EQ(child<QLineEdit>(o.get(), "UserEdit")->text(), QStringLiteral("olduser"));
    EXPECT_EQ(child<QLineEdit>(o.get(), "PasswordEdit")->echoMode(), QLineEdit::Password);
    // Identity -1 shows the default chosen.
    EXPECT_EQ(child<QTreeWidget>(o.get(), "IdentityList")->currentItem()->text(0), QStringLiteral("Main"));
    // Nothing has changed yet, so Apply is disabled.
    EXPECT_FALSE(o->ApplyButton()->isEnabled());

    // One row per field: how to change it in the window, and how to recognise the stored result.
    struct Field {
        const char *what;
        std::function<void()> change;
        std::function<bool(const TServer &)> stored;
    };
    QTreeWidget *list = child<QTreeWidget>(o.get(), "IdentityList");
    const Field fields[] = {
        {"account name", [&] { child<QLineEdit>(o.get(), "DisplayNameEdit")->setText(QStringLiteral("Mine")); },
         [](const TServer &s) { return s.DisplayName() == QStringLiteral("Mine"); }},
        {"host", [&] { child<QLineEdit>(o.get(), "ServerEdit")->setText(QStringLiteral("news2.test")); },
         [](const TServer &s) { return s.NNTP() == QStringLiteral("news2.test"); }},
        {"port", [&] { child<QSpinBox>(o.get(), "PortSpin")->setValue(8119); },
         [](const TServer &s) { return s.NNTPPort() == 8119; }},
        {"timeout", [&] { child<QSpinBox>(o.get(), "TimeoutSpin")->setValue(60); },
         [](const TServer &s) { return s.NNTPTimeout() == 60; }},
        {"force login", [&] { child<QRadioButton>(o.get(), "ForceLoginRadio")->setChecked(true); },
         [](const TServer &s) { return s.NNTPLogin() == 2; }},
        {"user", [&] { child<QLineEdit>(o.get(), "UserEdit")->setText(QStringLiteral("me")); },
         [](const TServer &s) { return s.NNTPUsername() == QStringLiteral("me"); }},
        {"password", [&] { child<QLineEdit>(o.get(), "PasswordEdit")->setText(QStringLiteral("pw")); },
         [](const TServer &s) { return s.NNTPPassword() == QStringLiteral("pw"); }},
        {"identity", [&] { list->setCurrentItem(item(list, "Work")); },
         [work](const TServer &s) { return s.Identity() == work->ID(); }},
        {"never QP", [&] { child<QCheckBox>(o.get(), "NeverQPCheck")->setChecked(true); },
         [](const TServer &s) { return s.NeverUseQP(); }},
    };
    // Earlier changes stay in the window, so each Apply also saves the rows before it. Reading a
    // new TServers proves that the values reached the stored table, not just this object.
    for (const Field &f : fields) {
        f.change();
        // Each change enables Apply, and a successful Apply disables it again.
        EXPECT_TRUE(o->ApplyButton()->isEnabled()) << f.what;
        ASSERT_TRUE(o->Apply()) << f.what;
        EXPECT_FALSE(o->ApplyButton()->isEnabled()) << f.what;
        // A fresh load of the table has it.
        TServers reloaded;
        const TServer *stored = reloaded.FindByID(server->ID());
        ASSERT_NE(stored, nullptr);
        EXPECT_TRUE(f.stored(*stored)) << f.what;
    }
    // None of these saves showed a message.
    EXPECT_TRUE(informed.isEmpty());
}

// Login mode 2 (the forced-login choice) enables the user and password boxes. Choosing no login
// disables them, and saving clears the stored credentials.
TEST_F(AccountDialogsTest, LoginFieldsFollowTheModeAndNoLoginClearsThem)
{
    server->SetNNTPLogin(2);
    server->SetNNTPUsername(QStringLiteral("me"));
    server->SetNNTPPassword(QStringLiteral("pw"));
    auto o = options();
    QLineEdit *user = child<QLineEdit>(o.get(), "UserEdit");
    QLineEdit *password = child<QLineEdit>(o.get(), "PasswordEdit");
    EXPECT_TRUE(user->isEnabled());
    child<QRadioButton>(o.get(), "NoLoginRadio")->setChecked(true);
    EXPECT_FALSE(user->isEnabled());
    EXPECT_FALSE(password->isEnabled());
    // Saving with no login stores mode 0 and empties both credentials.
    ASSERT_TRUE(o->Apply());
    EXPECT_EQ(server->NNTPLogin(), 0);
    EXPECT_TRUE(server->NNTPUsername().isEmpty());
    EXPECT_TRUE(server->NNTPPassword().isEmpty());
    // The boxes become editable again with normal login, even though they are now empty.
    child<QRadioButton>(o.get(), "NormalLoginRadio")->setChecked(true);
    EXPECT_TRUE(user->isEnabled());
    EXPECT_TRUE(password->isEnabled());
}

// Secure switches the port between 119 and 563 only while the port is the default for the other
// mode. A port typed by hand, such as 8119, stays as it is.
TEST_F(AccountDialogsTest, TheSecureBoxSwitchesOnlyTheDefaultPort)
{
    auto o = options();
    QCheckBox *secure = child<QCheckBox>(o.get(), "SecureCheck");
    QSpinBox *port = child<QSpinBox>(o.get(), "PortSpin");
    secure->setChecked(true);
    EXPECT_EQ(port->value(), 563);
    secure->setChecked(false);
    EXPECT_EQ(port->value(), 119);
    port->setValue(8119);
    secure->setChecked(true);
    EXPECT_EQ(port->value(), 8119);
    ASSERT_TRUE(o->Apply());
    EXPECT_TRUE(server->Secure());
    EXPECT_EQ(server->NNTPPort(), 8119);
}

// A host of only spaces counts as empty. A host already used by another account is refused. Each
// refusal shows one message and leaves the stored host unchanged.
TEST_F(AccountDialogsTest, AccountOptionsRefuseWithTheirTexts)
{
    // A second account on other.test is saved first, so it can be typed as a host that is already
    // used.
    commands->SaveAccount(TAccountChanges{.host = QStringLiteral("other.test")});
    auto o = options();
    QLineEdit *host = child<QLineEdit>(o.get(), "ServerEdit");
    struct Case {
        const char *host;
        const char *text;
    } cases[] = {{"  ", "You need to enter a news server name"},
                 {"other.test", "Another account already uses this news server"}};
    for (const Case &c : cases) {
        informed.clear();
        host->setText(QString::fromLatin1(c.host));
        EXPECT_FALSE(o->Apply()) << c.host;
        EXPECT_EQ(informed, QStringList{QString::fromLatin1(c.text)}) << c.host;
        EXPECT_EQ(server->NNTP(), QStringLiteral("news.test"));
    }
}

// Identity 9999 matches nothing, so no item is selected. Saving then stores -1.
TEST_F(AccountDialogsTest, AnUnknownIdentityShowsNoneChosen)
{
    identity("Main", true);
    server->SetIdentity(9999);
    auto o = options();
    EXPECT_EQ(child<QTreeWidget>(o.get(), "IdentityList")->currentItem(), nullptr);
    child<QLineEdit>(o.get(), "DisplayNameEdit")->setText(QStringLiteral("x"));
    ASSERT_TRUE(o->Apply());
    EXPECT_EQ(server->Identity(), -1);
}

// A certificate that the server presented and that was refused shows with its details and the
// reason. Trust changes only the window, and Apply stores it and clears the refusal.
TEST_F(AccountDialogsTest, TheRefusedCertificateIsShownAndTrustedOnSave)
{
    QFile file(test::TestDataPath(QStringLiteral("certificates/localhost-a.pem")));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QSslCertificate refused(file.readAll(), QSsl::Pem);
    ASSERT_FALSE(refused.isNull());
    // Records the certificate and its refusal text as presented for this account, which the window
    // then shows.
    NotePresentedCertificate(server->ID(), {refused, QStringLiteral("The certificate is self-signed, and untrusted")});
    const TCertificateDetails details = DescribeCertificate(refused);
    // 32 digest bytes of two hex digits each, plus 31 separators, make 32 * 3 - 1 = 95 characters.
    EXPECT_EQ(details.sha256.size(), 32 * 3 - 1);

    auto o = options();
    const QString shown = child<QLabel>(o.get(), "RefusedDetailsLabel")->text();
    // The expiry date is shown in UTC as yyyy-MM-dd.
    for (const QString &part : {details.subject, details.issuer, details.sha256,
                                details.validTo.toUTC().toString(QStringLiteral("yyyy-MM-dd"))})
        EXPECT_TRUE(shown.contains(part)) << shown.toStdString() << " lacks " << part.toStdString();
    EXPECT_TRUE(shown.contains(QStringLiteral("CN=localhost")));
    EXPECT_TRUE(child<QLabel>(o.get(), "RefusedReasonLabel")->text().contains(QStringLiteral("self-signed")));
    QPushButton *trust = child<QPushButton>(o.get(), "TrustButton");
    EXPECT_TRUE(trust->isEnabled());
    EXPECT_FALSE(child<QPushButton>(o.get(), "UntrustButton")->isEnabled());

    trust->click();
    // Nothing is trusted before the options are saved.
    EXPECT_TRUE(TCommands::TrustedCertificate(*server).isNull());
    EXPECT_TRUE(child<QLabel>(o.get(), "TrustedDetailsLabel")->text().contains(details.sha256));
    ASSERT_TRUE(o->Apply());
    EXPECT_EQ(TCommands::TrustedCertificate(*server), refused);
    EXPECT_TRUE(TCommands::RefusedCertificate(*server).IsNull());
    EXPECT_FALSE(child<QPushButton>(o.get(), "TrustButton")->isEnabled());

    // Cancelling a change of trust keeps what was trusted.
    {
        // Scoped so that this window is gone before the stored trust is checked. Rejecting it must
        // leave the trust unchanged.
        auto again = options();
        child<QPushButton>(again.get(), "UntrustButton")->click();
        again->reject();
    }
    EXPECT_EQ(TCommands::TrustedCertificate(*server), refused);
    // Untrust followed by Apply removes the stored trust.
    auto last = options();
    child<QPushButton>(last.get(), "UntrustButton")->click();
    ASSERT_TRUE(last->Apply());
    EXPECT_TRUE(TCommands::TrustedCertificate(*server).isNull());
}

// The Accounts list creates accounts from typed host names and opens the properties of the
// selected account. It deletes an account only after the question is answered yes.
TEST_F(AccountDialogsTest, AccountsListAddsRemovesAfterTheQuestion)
{
    TAccounts accounts(*commands, *servers, *identities);
    QStringList asked;
    bool answer = false;
    // The question is answered by answer, and every question is recorded.
    accounts.SetAsk([&](const QString &q) {
        asked << q;
        return answer;
    });
    QStringList prompts;
    // The typed name is trimmed before it is saved. A text of only spaces and a cancelled input
    // (nullopt) then add nothing, so the count stays at 2.
    std::optional<QString> typed = QStringLiteral(" added.test ");
    accounts.SetInput([&](const QString &caption, const QString &prompt, const QString &) {
        prompts << caption << prompt;
        return typed;
    });
    TServer *opened = nullptr;
    accounts.SetProperties([&](TServer &s) { opened = &s; });
    QListWidget *list = accounts.List();
    ASSERT_EQ(list->count(), 1);
    EXPECT_FALSE(accounts.RemoveButton()->isEnabled());
    EXPECT_FALSE(accounts.PropertiesButton()->isEnabled());

    accounts.AddAccount();
    EXPECT_EQ(prompts, test::Strings({"Create a new account", "Enter the news server name"}));
    ASSERT_EQ(list->count(), 2);
    EXPECT_NE(servers->Find(QStringLiteral("added.test")), nullptr);
    typed = QStringLiteral("   ");
    accounts.AddAccount();
    typed.reset();
    accounts.AddAccount();
    EXPECT_EQ(servers->Count(), 2);

    list->item(0)->setSelected(true);
    EXPECT_TRUE(accounts.RemoveButton()->isEnabled());
    accounts.ShowProperties();
    // Each list item keeps its account ID under Qt::UserRole, and Properties opens that account.
    EXPECT_EQ(opened, servers->FindByID(list->item(0)->data(Qt::UserRole).toLongLong()));

    list->item(0)->setSelected(true);
    const QString first = list->item(0)->text();
    // With answer still false, the question is asked once and nothing is deleted.
    accounts.RemoveSelected();
    EXPECT_EQ(asked, QStringList{QStringLiteral("Delete this server - are you sure ?")});
    EXPECT_EQ(servers->Count(), 2);
    answer = true;
    list->item(0)->setSelected(true);
    accounts.RemoveSelected();
    EXPECT_EQ(servers->Count(), 1);
    EXPECT_EQ(list->count(), 1);
    // After the deletion, the remaining item is the other account.
    EXPECT_NE(list->item(0)->text(), first);
    EXPECT_FALSE(accounts.RemoveButton()->isEnabled());
}

// The default identity can be edited but never removed. Removal asks first, and removing an
// identity resets any account that used it to -1.
TEST_F(AccountDialogsTest, IdentitiesListRules)
{
    identity("beta");
    identity("Alpha", true);
    identities->Load();
    TIdentity *beta = identities->FindByID(identities->Items(1)->ID());
    server->SetIdentity(beta->ID());
    TUserIdentities window(*commands, *identities);
    QStringList asked;
    bool answer = false;
    window.SetAsk([&](const QString &q) {
        asked << q;
        return answer;
    });
    QList<TIdentity *> edited;
    window.SetEdit([&](TIdentity *i) {
        edited << i;
        if (!i)
            commands->SaveIdentity(nullptr, TIdentityValues{.name = QStringLiteral("Aardvark")});
        return true;
    });
    QTreeWidget *list = window.List();
    // Alpha, the default, is shown before beta.
    EXPECT_EQ(names(list), test::Strings({"Alpha", "beta"}));
    EXPECT_FALSE(window.RemoveButton()->isEnabled());
    EXPECT_FALSE(window.PropertiesButton()->isEnabled());

    // The default can be edited, never removed.
    item(list, "Alpha")->setSelected(true);
    EXPECT_TRUE(window.PropertiesButton()->isEnabled());
    EXPECT_FALSE(window.RemoveButton()->isEnabled());
    // Nothing is asked and nothing is removed while the default is selected.
    window.RemoveSelected();
    EXPECT_TRUE(asked.isEmpty());
    EXPECT_EQ(identities->Count(), 2);

    list->clearSelection();
    item(list, "beta")->setSelected(true);
    EXPECT_TRUE(window.RemoveButton()->isEnabled());
    window.ShowProperties();
    EXPECT_EQ(edited, QList<TIdentity *>{beta});

    window.AddIdentity();
    // The newly added identity is shown after the existing ones.
    EXPECT_EQ(names(list), test::Strings({"Alpha", "beta", "Aardvark"}));

    item(list, "beta")->setSelected(true);
    window.RemoveSelected();
    // With answer false, the question names the identity and nothing is removed.
    EXPECT_EQ(asked, QStringList{QStringLiteral("Remove the identity beta - are you sure ?")});
    EXPECT_EQ(identities->Count(), 3);
    answer = true;
    item(list, "beta")->setSelected(true);
    const qint64 betaId = beta->ID();
    window.RemoveSelected();
    EXPECT_EQ(names(list), test::Strings({"Alpha", "Aardvark"}));
    // The fixture account used beta, so it falls back to -1.
    EXPECT_EQ(server->Identity(), -1);
    TIdentities reloaded;
    // A new table read from the store no longer has beta.
    EXPECT_EQ(reloaded.FindByID(betaId), nullptr);
}

// On OK, the identity dialog checks the name, the e-mail address and the display name in that
// order. It shows the first one that is missing and stays open with a Rejected result.
TEST_F(AccountDialogsTest, IdentityDialogChecksInOrderAndSaves)
{
    TEditIdentity dialog(*commands, nullptr);
    dialog.SetInform([this](const QString &text) { informed << text; });
    QLineEdit *name = child<QLineEdit>(&dialog, "IdentityNameEdit");
    QLineEdit *email = child<QLineEdit>(&dialog, "EMailEdit");
    QLineEdit *display = child<QLineEdit>(&dialog, "DisplayNameEdit");
    struct Step {
        QLineEdit *fill;
        const char *value;
        const char *text;
    } steps[] = {{nullptr, "", "You need to enter a name for this Identity"},
                 {name, "Home", "You need to enter an e-mail address for this Identity"},
                 {email, "me@home.test", "You need to enter a display name for this Identity"}};
    // Each step fills the field that the previous step reported as missing, so the next check is
    // reached. No identity is stored until every check passes.
    for (const Step &s : steps) {
        if (s.fill)
            s.fill->setText(QString::fromLatin1(s.value));
        informed.clear();
        dialog.accept();
        EXPECT_EQ(informed, QStringList{QString::fromLatin1(s.text)});
        EXPECT_EQ(dialog.result(), QDialog::Rejected);
        EXPECT_EQ(identities->Count(), 0);
    }

    // The file name box and Browse are usable only with "from file" ticked. The name can then only
    // be set through Browse.
    QCheckBox *fromFile = child<QCheckBox>(&dialog, "FromFileCheck");
    QLineEdit *filename = child<QLineEdit>(&dialog, "FilenameEdit");
    QPushButton *browse = child<QPushButton>(&dialog, "BrowseButton");
    EXPECT_FALSE(filename->isEnabled());
    EXPECT_FALSE(browse->isEnabled());
    fromFile->setChecked(true);
    EXPECT_TRUE(filename->isEnabled());
    EXPECT_TRUE(browse->isEnabled());
    EXPECT_TRUE(filename->isReadOnly());
    // Replaces the file picker with a fixed path.
    dialog.SetChooseFile([] { return QStringLiteral("/tmp/sig.txt"); });
    browse->click();
    EXPECT_EQ(filename->text(), QStringLiteral("/tmp/sig.txt"));
    child<QPlainTextEdit>(&dialog, "SignatureEdit")->setPlainText(QStringLiteral("-- \nMe"));
    display->setText(QStringLiteral("Me"));
    informed.clear();
    dialog.accept();
    EXPECT_TRUE(informed.isEmpty());
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    ASSERT_EQ(identities->Count(), 1);
    // Built from the ID, so the values come from the store, not from the dialog's own object.
    const TIdentity stored(identities->Items(0)->ID());
    EXPECT_EQ(stored.Name(), QStringLiteral("Home"));
    EXPECT_EQ(stored.EMail(), QStringLiteral("me@home.test"));
    EXPECT_EQ(stored.DisplayName(), QStringLiteral("Me"));
    EXPECT_EQ(stored.Text(), QStringLiteral("-- \nMe"));
    EXPECT_TRUE(stored.ReadFromFile());
    EXPECT_EQ(stored.Filename(), QStringLiteral("/tmp/sig.txt"));

    // Opened again it shows what it saved; Cancel stores nothing.
    TEditIdentity again(*commands, identities->Items(0));
    EXPECT_EQ(child<QLineEdit>(&again, "IdentityNameEdit")->text(), QStringLiteral("Home"));
    EXPECT_TRUE(child<QCheckBox>(&again, "FromFileCheck")->isChecked());
    EXPECT_TRUE(child<QLineEdit>(&again, "FilenameEdit")->isEnabled());
    child<QLineEdit>(&again, "IdentityNameEdit")->setText(QStringLiteral("Changed"));
    again.reject();
    EXPECT_EQ(TIdentity(stored.ID()).Name(), QStringLiteral("Home"));
}

// Cancel on a new identity adds nothing, neither to the shared table nor to a table read fresh
// from the store.
TEST_F(AccountDialogsTest, CancellingANewIdentityAddsNothing)
{
    TEditIdentity dialog(*commands, nullptr);
    child<QLineEdit>(&dialog, "IdentityNameEdit")->setText(QStringLiteral("Home"));
    dialog.reject();
    EXPECT_EQ(identities->Count(), 0);
    EXPECT_EQ(TIdentities().Count(), 0);
}

} // namespace

namespace {

// Main-window tests for the commands that open the account and identity windows.
class AccountCommandsTest : public test::WindowTest {
protected:
    // Triggers the command and closes the modal window it opens; the
    // window's object name, empty when none came up in time.
    QString opens(const char *command)
    {
        // The poll runs only while trigger() is inside a nested event loop, such as a modal
        // window's. If the command returns without one, seen stays empty. After the deadline, with
        // no modal window up, the poll stops itself.
        QString seen;
        QDeadlineTimer deadline(10000);
        QTimer poll;
        poll.setInterval(10);
        QObject::connect(&poll, &QTimer::timeout, [&] {
            if (QWidget *modal = QApplication::activeModalWidget()) {
                // The name is recorded before the window is rejected, so it is known after
                // trigger() returns.
                seen = modal->objectName();
                if (auto *dialog = qobject_cast<QDialog *>(modal))
                    dialog->reject();
            } else if (deadline.hasExpired()) {
                poll.stop();
            }
        });
        poll.start();
        action(command)->trigger();
        return seen;
    }
};

// The main window is opened first so that its actions exist. Each command must then open the
// window with the expected object name.
TEST_F(AccountCommandsTest, TheCommandsOpenTheirWindows)
{
    open();
    EXPECT_EQ(opens("AccountsAction"), QStringLiteral("Accounts"));
    EXPECT_EQ(opens("UserIDs"), QStringLiteral("UserIdentities"));
}

} // namespace
