/*
 * Tests how a stored outgoing news message becomes an e-mail copy and how that copy is sent over
 * SMTP. MailRecipients is checked alone, as a function from comma-separated CC text to a list of
 * addresses. The fixture builds a temporary home, opens the store and folders, and puts one
 * message with a fixed subject and two body lines into Outbox. The tests then check four things
 * against that message: how MailCopyOf fills a TMailMessage from the message and its identity,
 * that SendMailCopy does nothing without a recipient, that SendMail refuses bad input before
 * connecting, and that TSmtpAccount::FromSettings reads the login only when it is switched on.
 */
#include "model/folders.h"
#include "model/identities.h"
#include "nntp/mail_copy.h"
#include "store/data_module.h"
#include "store/settings.h"
#include "test_support.h"

#include <QDir>
#include <gtest/gtest.h>
#include <memory>

using namespace vantor;
using namespace vantor::test;

namespace {

// One table row: the raw CC text as UTF-8, and the exact list MailRecipients must return, with
// order and any kept blanks included.
struct RecipientCase {
    const char *cc;
    QStringList expected;
};

// Each row pins one splitting rule. Taken together, the rows show that empty, blank and
// address-free items are dropped, and that a trailing comma adds nothing.
TEST(MailRecipients, SplitsOnCommasAndKeepsItemsThatHoldAnAddress)
{
    const RecipientCase cases[] = {
        // The first item keeps the blank before its comma; empty items go.
        {" a@example.com , , second@example.org", {QStringLiteral("a@example.com "), QStringLiteral("second@example.org")}},
        {"not an address, b@example.com", {QStringLiteral("b@example.com")}},
        {"", {}},
        {"   ", {}},
        {"nothing here, nor here", {}},
        {"Some One <one@mail.example.com>", {QStringLiteral("Some One <one@mail.example.com>")}},
        // An address needs a dot after the at sign.
        {"a@localhost, b@host.example", {QStringLiteral("b@host.example")}},
        {"x$y_z-1.2@a-b.c_d.e", {QStringLiteral("x$y_z-1.2@a-b.c_d.e")}},
        {"a@b.c,d@e.f,", {QStringLiteral("a@b.c"), QStringLiteral("d@e.f")}},
        {",,,", {}},
    };
    // The input text is streamed into the failure message, so a failing row can be told apart from
    // the other nine.
    for (const RecipientCase &c : cases)
        EXPECT_EQ(MailRecipients(QString::fromUtf8(c.cc)), c.expected) << c.cc;
}

// Gives each test a fresh home, store and folders, plus one Outbox message with a known subject
// and body. Tests add identities and CC text as they need them.
class MailCopyTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The home comes first because the store and folders created next live inside it.
        root = std::make_unique<TempRoot>();
        // The program file is written before the TDM object is constructed, so it is already there
        // when that constructor runs.
        root->writeProgramFile(QStringLiteral("shortcuts.dat"), "3,1,116\n");
        dm = std::make_unique<TDM>();
        folders = std::make_unique<TFolders>();
        // message is a raw pointer obtained from folders. TearDown resets folders first, so the
        // pointer is never read after that.
        message = folders->FolderByName(QStringLiteral("Outbox"))->NewMessage();
        message->SetSubject(QStringLiteral("Copy of a post"));
        message->SetBody({QStringLiteral("line one"), QStringLiteral("line two")});
    }
    void TearDown() override
    {
        // Teardown runs in the reverse order of SetUp: folders, then dm, then the home that holds
        // them.
        folders.reset();
        dm.reset();
        root.reset();
    }
    // Stores an identity row; its ID goes to lastIdentity.
    void addIdentity(const QString &name, const QString &email, bool isDefault)
    {
        // A local TIdentities is enough here. The tests below expect the identity to be found
        // later through its ID alone.
        TIdentities identities;
        TIdentity *identity = identities.Add(name);
        identity->SetDisplayName(name + QStringLiteral(" Person"));
        identity->SetEMail(email);
        // The identity marked as default is the one MailCopyOf uses when the message's identity is
        // -1, as the first case of the next test shows.
        identity->SetDefaultID(isDefault);
        lastIdentity = identity->ID();
    }
    // A message that passes every check in SendMail, so each bad-input case can break exactly one
    // field of it.
    TMailMessage validMail() const
    {
        TMailMessage mail;
        mail.senderName = QStringLiteral("Sender");
        mail.senderAddress = QStringLiteral("sender@example.com");
        mail.recipients = {QStringLiteral("to@example.com")};
        mail.subject = QStringLiteral("Subject");
        mail.bodyLines = {QStringLiteral("body")};
        return mail;
    }

    std::unique_ptr<TempRoot> root;
    std::unique_ptr<TDM> dm;
    std::unique_ptr<TFolders> folders;
    TLocalMessage *message = nullptr;
    // Stays -1 until addIdentity runs, then holds the ID of the row it added last.
    qint64 lastIdentity = -1;
};

TEST_F(MailCopyTest, TheCopyTakesItsSenderFromTheMessagesIdentity)
{
    addIdentity(QStringLiteral("Main"), QStringLiteral("main@example.com"), true);
    const qint64 mainId = lastIdentity;
    // The blanks around this address are deliberate: the expected sender address for this identity
    // has them trimmed.
    addIdentity(QStringLiteral("Other"), QStringLiteral(" other@example.net "), false);
    const qint64 otherId = lastIdentity;
    // "nobody" has no address in it, so the copy's recipients are expected to be only the two real
    // addresses.
    message->SetCC(QStringLiteral("a@example.com, nobody, b@example.org"));
    const QString attachment = root->root() + QStringLiteral("file.bin");
    WriteFile(attachment, "data");
    // The attachment exists on disk, and the copy is expected to carry its path unchanged.
    message->SetAttachments({attachment});

    struct Case {
        qint64 identity;
        QString name;
        QString address;
    };
    // Row 1 shows that identity -1 falls back to the default identity (Main). Rows 2 and 3 show
    // that an explicit ID picks that row's display name and address.
    const Case cases[] = {
        {-1, QStringLiteral("Main Person"), QStringLiteral("main@example.com")},
        {mainId, QStringLiteral("Main Person"), QStringLiteral("main@example.com")},
        {otherId, QStringLiteral("Other Person"), QStringLiteral("other@example.net")},
    };
    for (const Case &c : cases) {
        message->SetIdentity(c.identity);
        TMailMessage mail;
        QString error;
        // ASSERT stops the test on the first failed copy, so the field checks below never read a
        // half-filled mail. The error text is printed.
        ASSERT_TRUE(MailCopyOf(*message, mail, error)) << error.toStdString();
        EXPECT_EQ(mail.senderName, c.name);
        EXPECT_EQ(mail.senderAddress, c.address);
        EXPECT_EQ(mail.recipients, (QStringList{QStringLiteral("a@example.com"), QStringLiteral("b@example.org")}));
        EXPECT_EQ(mail.subject, QStringLiteral("Copy of a post"));
        EXPECT_EQ(mail.bodyLines, (QStringList{QStringLiteral("line one"), QStringLiteral("line two")}));
        EXPECT_EQ(mail.attachments, QStringList{attachment});
    }

    // An identity ID that names no row: no sender, and the reason says so.
    message->SetIdentity(987654);
    // A fresh mail and error are used so nothing is left over from the loop above.
    TMailMessage mail;
    QString error;
    EXPECT_FALSE(MailCopyOf(*message, mail, error));
    EXPECT_TRUE(error.contains(QStringLiteral("identity"))) << error.toStdString();
}

// With no usable recipient, SendMailCopy must succeed without touching the server. With one, a
// failure must be reported with a fixed prefix and the post's subject in parentheses.
TEST_F(MailCopyTest, NoRecipientMeansNothingIsSent)
{
    // The server setting would fail any attempt.
    Settings().SetSMTP(QStringLiteral("no such host/x"));
    for (const char *cc : {"", "just words", " , "}) {
        message->SetCC(QString::fromUtf8(cc));
        // Filling error with "stale" first proves that SendMailCopy clears it even when it returns
        // true.
        QString error = QStringLiteral("stale");
        EXPECT_TRUE(SendMailCopy(*message, error)) << cc;
        EXPECT_TRUE(error.isEmpty());
    }
    message->SetCC(QStringLiteral("someone@example.com"));
    // A default identity is added so the copy gets a sender. The failure then comes from the
    // server setting, not from the identity check.
    addIdentity(QStringLiteral("Main"), QStringLiteral("main@example.com"), true);
    QString error;
    EXPECT_FALSE(SendMailCopy(*message, error));
    EXPECT_TRUE(error.startsWith(QStringLiteral("Could not send the e-mail copy: "))) << error.toStdString();
    EXPECT_TRUE(error.endsWith(QStringLiteral("(Copy of a post)"))) << error.toStdString();
}

TEST_F(MailCopyTest, BadInputIsRefusedBeforeAnyConnection)
{
    TSmtpAccount account;
    account.server = QStringLiteral("127.0.0.1:1"); // nothing listens; never reached below
    struct Case {
        const char *what;
        // Gets the row's own copies of the account and mail, so a change never leaks into the next
        // row.
        std::function<void(TSmtpAccount &, TMailMessage &)> change;
        const char *errorPart;
    };
    const QString missing = root->root() + QStringLiteral("missing.bin");
    // A folder path is used as an attachment to show that an existing path that is not a readable
    // file is also refused.
    const QString folder = root->root();
    const Case cases[] = {
        {"server with a path", [](TSmtpAccount &a, TMailMessage &) { a.server = QStringLiteral("host/path"); },
         "mail server setting"},
        {"port not a number", [](TSmtpAccount &a, TMailMessage &) { a.server = QStringLiteral("host:smtp"); },
         "mail server setting"},
        {"port out of range", [](TSmtpAccount &a, TMailMessage &) { a.server = QStringLiteral("host:70000"); },
         "mail server setting"},
        {"empty server", [](TSmtpAccount &a, TMailMessage &) { a.server.clear(); }, "mail server setting"},
        {"sender without address", [](TSmtpAccount &, TMailMessage &m) { m.senderAddress.clear(); },
         "usable e-mail address"},
        {"line break in a recipient",
         [](TSmtpAccount &, TMailMessage &m) { m.recipients = {QStringLiteral("a@b.c\r\nRCPT TO:<x@y.z>")}; },
         "Not a usable e-mail address"},
        {"no recipient", [](TSmtpAccount &, TMailMessage &m) { m.recipients.clear(); }, "no recipient"},
        {"missing attachment", [missing](TSmtpAccount &, TMailMessage &m) { m.attachments = {missing}; },
         "Cannot read the attached file"},
        {"folder as attachment", [folder](TSmtpAccount &, TMailMessage &m) { m.attachments = {folder}; },
         "Cannot read the attached file"},
        {"unreadable CA file",
         [missing](TSmtpAccount &a, TMailMessage &) { a.caFile = missing; }, "certificate file"},
    };
    for (const Case &c : cases) {
        // Copies the base account and builds a fresh valid mail for every row.
        TSmtpAccount a = account;
        TMailMessage m = validMail();
        c.change(a, m);
        QString error;
        EXPECT_FALSE(SendMail(a, m, error)) << c.what;
        EXPECT_TRUE(error.contains(QString::fromUtf8(c.errorPart))) << c.what << ": " << error.toStdString();
    }
}

// Only checks that the reason is not empty, since its wording comes from the transport.
TEST_F(MailCopyTest, AnUnreachableServerGivesTheTransportsReason)
{
    TSmtpAccount account;
    account.server = QStringLiteral("127.0.0.1:1");
    // Keeps the wait short if the connection attempt hangs instead of being refused at once.
    account.connectTimeoutSeconds = 5;
    QString error;
    EXPECT_FALSE(SendMail(account, validMail(), error));
    EXPECT_FALSE(error.isEmpty());
}

// The stored password must stay out of the account while login is off, even though it is set in
// the settings.
TEST_F(MailCopyTest, SettingsGiveTheAccountAndTheLoginOnlyWhenAsked)
{
    Settings().SetSMTP(QStringLiteral("mail.example.com:587"));
    Settings().SetSMTPUsername(QStringLiteral("user"));
    Settings().SetSMTPPassword(QStringLiteral("secret"));
    Settings().SetSMTPLogin(false);
    // Read with login off: the server is copied, and the password comes back empty.
    TSmtpAccount account = TSmtpAccount::FromSettings();
    EXPECT_EQ(account.server, QStringLiteral("mail.example.com:587"));
    EXPECT_FALSE(account.login);
    EXPECT_TRUE(account.password.isEmpty());
    Settings().SetSMTPLogin(true);
    // After login is switched on, a fresh read picks up both the user name and the password.
    account = TSmtpAccount::FromSettings();
    EXPECT_TRUE(account.login);
    EXPECT_EQ(account.user, QStringLiteral("user"));
    EXPECT_EQ(account.password, QStringLiteral("secret"));
}

} // namespace
