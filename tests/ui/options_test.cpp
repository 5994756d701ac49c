#include "model/shortcuts.h"
#include "store/data_module.h"
#include "store/secret.h"
#include "store/settings.h"
#include "test_support.h"
#include "ui/dialogs/options/options.h"
#include "ui/dialogs/options/select_shortcut.h"
#include "ui/dialogs/small/help_viewer.h"
#include "ui/main/main_actions.h"
#include "ui/main/tray.h"
#include "window_fixture.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QSystemTrayIcon>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>

using namespace vantor;

namespace {

// The options dialog over a fresh data root with the shipped shortcuts.
class OptionsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        root = std::make_unique<test::TempRoot>();
        root->installResource(QStringLiteral("shortcuts.dat"));
        dm = std::make_unique<TDM>();
        Settings().Reload();
        shortcuts = std::make_unique<TShortcuts>();
        actionOwner = std::make_unique<QWidget>();
        mainActions = new TMainActions(actionOwner.get());
    }
    void TearDown() override
    {
        ResetLanguageFile();
        actionOwner.reset();
        shortcuts.reset();
        dm.reset();
        root.reset();
    }
    std::unique_ptr<TOptions> open()
    {
        auto dialog = std::make_unique<TOptions>(*shortcuts, ShortcutScreens(mainActions->All()));
        dialog->SetInform([this](const QString &text) { informed << text; });
        return dialog;
    }
    template <typename T> static T *child(QObject *parent, const char *name)
    {
        T *found = parent->findChild<T *>(QString::fromLatin1(name));
        EXPECT_NE(found, nullptr) << name;
        return found;
    }
    QString stored(const char *key) const
    {
        return Settings().ValueText(QString::fromLatin1(key)).value_or(QStringLiteral("?"));
    }
    QByteArray settingsFile() const { return test::ReadFile(TSettings::FilePath()); }

    std::unique_ptr<test::TempRoot> root;
    std::unique_ptr<TDM> dm;
    std::unique_ptr<TShortcuts> shortcuts;
    std::unique_ptr<QWidget> actionOwner;
    TMainActions *mainActions = nullptr;
    QStringList informed;
};

// How a row sets its control, and how the reloaded control must look.
enum class Control { Check, Uncheck, Radio, Spin, Text, EncodingLine };

struct SettingRow {
    const char *setting;
    const char *control;
    Control how;
    int number;        // spin value or encoding line
    const char *text;  // for Text
    const char *value; // stored afterwards
};

const SettingRow kRows[] = {
    {"ConfirmExit", "ConfirmExitCheck", Control::Uncheck, 0, "", "0"},
    {"ConfirmTrash", "ConfirmTrashCheck", Control::Uncheck, 0, "", "0"},
    {"CheckDefault", "CheckDefaultCheck", Control::Uncheck, 0, "", "0"},
    {"PurgeHeaders", "PurgeHeadersRadio", Control::Radio, 0, "", "1"},
    {"ShowTrayIcon", "ShowTrayIconCheck", Control::Check, 0, "", "1"},
    {"MinimizeToTray", "MinimizeToTrayCheck", Control::Check, 0, "", "1"},
    {"ShowPopup", "ShowPopupCheck", Control::Uncheck, 0, "", "0"},
    {"PopupWhenMinimized", "PopupWhenMinimizedCheck", Control::Uncheck, 0, "", "0"},
    {"SuppressErrorLog", "SuppressErrorLogCheck", Control::Check, 0, "", "1"},
    {"DefaultEncoding", "EncodingList", Control::EncodingLine, 1, "", "0"},
    {"DefaultEncoding", "EncodingList", Control::EncodingLine, 29, "", "28"},
    {"TopPost", "TopPostRadio", Control::Radio, 0, "", "1"},
    {"CheckQuoting", "CheckQuotingCheck", Control::Uncheck, 0, "", "0"},
    {"MTWatched", "MTWatchedCheck", Control::Uncheck, 0, "", "0"},
    {"MTAutoSync", "ManualSyncRadio", Control::Radio, 0, "", "0"},
    {"HighlightThread", "HighlightThreadCheck", Control::Uncheck, 0, "", "0"},
    {"HighlightSubThread", "HighlightSubThreadCheck", Control::Check, 0, "", "1"},
    {"ViewHTML", "ViewHTMLCheck", Control::Uncheck, 0, "", "0"},
    {"DisplayEncoding", "DisplayEncodingList", Control::EncodingLine, 28, "", "27"},
    {"DisplayEncoding", "DisplayEncodingList", Control::EncodingLine, 23, "", "22"},
    {"MarkReadOnDownload", "MarkReadOnDownloadCheck", Control::Uncheck, 0, "", "0"},
    {"DownloadHeaderCount", "AllHeadersRadio", Control::Radio, 0, "", "-1"},
    {"DownloadHeaderCount", "HeaderCountSpin", Control::Spin, 300, "", "300"},
    {"DownloadOnStartup", "DownloadOnStartupCheck", Control::Check, 0, "", "1"},
    {"DoubleClickHeaders", "DoubleClickHeadersCheck", Control::Check, 0, "", "1"},
    {"AutoHeaders", "AutoHeadersCheck", Control::Check, 0, "", "1"},
    {"AutoHeadersDelay", "AutoHeadersDelaySpin", Control::Spin, 25, "", "25"},
    {"BodyDownload", "DoubleClickBodiesRadio", Control::Radio, 0, "", "1"},
    {"BodyDownload", "SelectBodiesRadio", Control::Radio, 0, "", "2"},
    {"SMTP", "SMTPEdit", Control::Text, 0, "mail.example.org", "mail.example.org"},
    {"SMTPLogin", "SMTPLoginCheck", Control::Check, 0, "", "1"},
    {"SMTPUsername", "SMTPUsernameEdit", Control::Text, 0, "ann", "ann"},
    {"AttachmentType", "MIMERadio", Control::Radio, 0, "", "2"},
    {"AttachmentType", "YEncRadio", Control::Radio, 0, "", "3"},
    {"SplitAttachments", "SplitCheck", Control::Check, 0, "", "1"},
    {"SplitSize", "SplitSizeSpin", Control::Spin, 99999, "", "99999"},
    {"ZeroPartAttachment", "ZeroPartCheck", Control::Check, 0, "", "1"},
    {"SingleAttachmentDirectory", "SingleDirectoryRadio", Control::Radio, 0, "", "1"},
    {"AttachmentDirectory", "AttachmentDirectoryEdit", Control::Text, 0, "/srv/attachments/", "/srv/attachments/"},
};

void setControl(TOptions &dialog, const SettingRow &row)
{
    const QString name = QString::fromLatin1(row.control);
    switch (row.how) {
    case Control::Check:
    case Control::Uncheck:
        dialog.findChild<QCheckBox *>(name)->setChecked(row.how == Control::Check);
        break;
    case Control::Radio:
        dialog.findChild<QRadioButton *>(name)->click();
        break;
    case Control::Spin:
        dialog.findChild<QSpinBox *>(name)->setValue(row.number);
        break;
    case Control::Text:
        dialog.findChild<QLineEdit *>(name)->setText(QString::fromLatin1(row.text));
        break;
    case Control::EncodingLine:
        dialog.findChild<QListWidget *>(name)->item(row.number)->setCheckState(Qt::Checked);
        break;
    }
}

void expectControl(TOptions &dialog, const SettingRow &row)
{
    const QString name = QString::fromLatin1(row.control);
    switch (row.how) {
    case Control::Check:
    case Control::Uncheck:
        EXPECT_EQ(dialog.findChild<QCheckBox *>(name)->isChecked(), row.how == Control::Check);
        break;
    case Control::Radio:
        EXPECT_TRUE(dialog.findChild<QRadioButton *>(name)->isChecked());
        break;
    case Control::Spin:
        EXPECT_EQ(dialog.findChild<QSpinBox *>(name)->value(), row.number);
        break;
    case Control::Text:
        EXPECT_EQ(dialog.findChild<QLineEdit *>(name)->text(), QString::fromLatin1(row.text));
        break;
    case Control::EncodingLine: {
        QListWidget *list = dialog.findChild<QListWidget *>(name);
        for (int i = 0; i < list->count(); ++i)
            EXPECT_EQ(list->item(i)->checkState() == Qt::Checked, i == row.number) << "line " << i;
        break;
    }
    }
}

TEST_F(OptionsTest, EveryControlSavesItsSettingAndShowsItAgain)
{
    auto dialog = open();
    for (const SettingRow &row : kRows) {
        SCOPED_TRACE(std::string(row.setting) + " via " + row.control);
        // Each row starts from the defaults, which differ from what it stores.
        test::WriteFile(TSettings::FilePath(), QByteArray());
        Settings().Reload();
        dialog->Load();
        EXPECT_FALSE(dialog->ApplyButton()->isEnabled());
        ASSERT_NE(stored(row.setting), QString::fromLatin1(row.value));
        ASSERT_NE(dialog->findChild<QObject *>(QString::fromLatin1(row.control)), nullptr);
        setControl(*dialog, row);
        EXPECT_TRUE(dialog->ApplyButton()->isEnabled());
        ASSERT_TRUE(dialog->Apply());
        EXPECT_FALSE(dialog->ApplyButton()->isEnabled());
        EXPECT_EQ(stored(row.setting), QString::fromLatin1(row.value));
        // Shown again from the file, as a reopened dialog shows it: first
        // the defaults, then what was saved.
        const QByteArray saved = settingsFile();
        test::WriteFile(TSettings::FilePath(), QByteArray());
        Settings().Reload();
        dialog->Load();
        test::WriteFile(TSettings::FilePath(), saved);
        Settings().Reload();
        dialog->Load();
        expectControl(*dialog, row);
    }
    EXPECT_TRUE(informed.isEmpty()) << informed.join(u'\n').toStdString();
}

TEST_F(OptionsTest, AReopenedDialogShowsWhatWasSaved)
{
    {
        auto dialog = open();
        child<QCheckBox>(dialog.get(), "ConfirmExitCheck")->setChecked(false);
        child<QRadioButton>(dialog.get(), "SelectBodiesRadio")->click();
        child<QListWidget>(dialog.get(), "EncodingList")->item(28)->setCheckState(Qt::Checked);
        dialog->accept();
        EXPECT_EQ(dialog->result(), QDialog::Accepted);
    }
    auto reopened = open();
    EXPECT_FALSE(child<QCheckBox>(reopened.get(), "ConfirmExitCheck")->isChecked());
    EXPECT_TRUE(child<QRadioButton>(reopened.get(), "SelectBodiesRadio")->isChecked());
    EXPECT_EQ(child<QListWidget>(reopened.get(), "EncodingList")->item(28)->checkState(), Qt::Checked);
    EXPECT_EQ(Settings().DefaultEncoding(), 27);
}

TEST_F(OptionsTest, AllHeadersStoresMinusOneAndShowsFiveHundred)
{
    Settings().SetDownloadHeaderCount(-1);
    auto dialog = open();
    EXPECT_TRUE(child<QRadioButton>(dialog.get(), "AllHeadersRadio")->isChecked());
    EXPECT_FALSE(child<QRadioButton>(dialog.get(), "LastHeadersRadio")->isChecked());
    EXPECT_EQ(child<QSpinBox>(dialog.get(), "HeaderCountSpin")->value(), 500);
    // Saved untouched, "all" stays -1 (not the 500 shown).
    child<QCheckBox>(dialog.get(), "ViewHTMLCheck")->click();
    ASSERT_TRUE(dialog->Apply());
    EXPECT_EQ(Settings().DownloadHeaderCount(), -1);
}

TEST_F(OptionsTest, EncodingListsTickOneLineAtATime)
{
    auto dialog = open();
    QListWidget *list = child<QListWidget>(dialog.get(), "DisplayEncodingList");
    ASSERT_EQ(list->count(), 30);
    EXPECT_EQ(list->item(0)->text(), QStringLiteral("Automatic Selection"));
    EXPECT_EQ(list->item(28)->text(), QStringLiteral("UTF 8"));
    EXPECT_EQ(list->item(29)->text(), QStringLiteral("UTF 7"));
    EXPECT_EQ(list->item(0)->checkState(), Qt::Checked); // -1 by default
    list->item(5)->setCheckState(Qt::Checked);
    list->item(28)->setCheckState(Qt::Checked);
    int ticked = 0;
    for (int i = 0; i < list->count(); ++i)
        ticked += list->item(i)->checkState() == Qt::Checked;
    EXPECT_EQ(ticked, 1);
    // Unticking the ticked line leaves it ticked, so a value is always chosen.
    list->item(28)->setCheckState(Qt::Unchecked);
    EXPECT_EQ(list->item(28)->checkState(), Qt::Checked);
    ASSERT_TRUE(dialog->Apply());
    EXPECT_EQ(Settings().DisplayEncoding(), 27);
    EXPECT_EQ(Settings().DefaultEncoding(), -1);
}

TEST_F(OptionsTest, CustomHeadersAreAddedDeletedAndStoredInOrder)
{
    Settings().CustomHeaders().SetItems({QStringLiteral("X-Old: one")});
    Settings().CustomHeaders().Save();
    auto dialog = open();
    QListWidget *list = child<QListWidget>(dialog.get(), "HeadersList");
    ASSERT_EQ(list->count(), 1);
    QStringList answers = {QStringLiteral("X-Face: a=b"), QString(), QStringLiteral("X-Two: 2")};
    QStringList asked;
    dialog->SetInput([&](const QString &caption, const QString &prompt) -> std::optional<QString> {
        asked << caption + u'|' + prompt;
        const QString answer = answers.takeFirst();
        return answer.isNull() ? std::nullopt : std::optional<QString>(answer);
    });
    QPushButton *add = child<QPushButton>(dialog.get(), "AddHeaderButton");
    QPushButton *remove = child<QPushButton>(dialog.get(), "DeleteHeaderButton");
    EXPECT_FALSE(remove->isEnabled());
    for (int i = 0; i < 3; ++i)
        add->click();
    EXPECT_EQ(asked.first(), QStringLiteral("Custom Header|Enter the new header"));
    ASSERT_EQ(list->count(), 3); // the cancelled question added nothing
    list->setCurrentRow(0);
    EXPECT_TRUE(remove->isEnabled());
    remove->click();
    ASSERT_TRUE(dialog->Apply());
    TSettings reread(TSettings::FilePath());
    EXPECT_EQ(reread.CustomHeaders().Items(), QStringList({QStringLiteral("X-Face: a=b"), QStringLiteral("X-Two: 2")}));
}

TEST_F(OptionsTest, FontsAndColoursAreChosenByDoubleClickAndSaved)
{
    auto dialog = open();
    SettingFont offered;
    dialog->SetFontChooser([&](const SettingFont &current) -> std::optional<SettingFont> {
        offered = current;
        SettingFont chosen = current;
        chosen.name = QStringLiteral("Courier");
        chosen.size = 14;
        chosen.colour = 0x123456;
        chosen.italic = true;
        return chosen;
    });
    dialog->SetColourChooser([](int) -> std::optional<int> { return 0x00FFEE; });

    QListWidget *colouring = child<QListWidget>(dialog.get(), "ColouringList");
    ASSERT_EQ(colouring->count(), 8);
    EXPECT_EQ(colouring->item(2)->text(), QStringLiteral("Not downloaded and unread message header"));
    Q_EMIT colouring->itemDoubleClicked(colouring->item(2));
    EXPECT_EQ(offered, Settings().Font(QStringLiteral("NotDownloadedUnread")));
    EXPECT_EQ(colouring->item(2)->foreground().color(), QColor(0x56, 0x34, 0x12));

    dialog->show();
    QTest::mouseDClick(child<QLabel>(dialog.get(), "SignatureSample"), Qt::LeftButton);
    EXPECT_EQ(offered, Settings().Font(QStringLiteral("Signature")));
    QWidget *background = child<QWidget>(dialog.get(), "SampleBackground");
    QTest::mouseDClick(background, Qt::LeftButton, {}, QPoint(background->width() - 2, background->height() - 2));
    // Only the dialog's copy changes until saved.
    EXPECT_EQ(Settings().BackgroundColour(), 16777215);
    EXPECT_EQ(Settings().Font(QStringLiteral("Signature")).size, 8);
    ASSERT_TRUE(dialog->ApplyButton()->isEnabled());
    ASSERT_TRUE(dialog->Apply());

    const SettingFont state = Settings().Font(QStringLiteral("NotDownloadedUnread"));
    EXPECT_EQ(state.name, QStringLiteral("Courier"));
    EXPECT_EQ(state.size, 14);
    EXPECT_EQ(state.colour, 0x123456);
    EXPECT_TRUE(state.italic);
    EXPECT_TRUE(state.bold); // kept from what was offered
    EXPECT_EQ(Settings().Font(QStringLiteral("Signature")).name, QStringLiteral("Courier"));
    EXPECT_EQ(Settings().Font(QStringLiteral("Body")).size, 8); // not chosen, not changed
    EXPECT_EQ(Settings().BackgroundColour(), 0x00FFEE);
}

TEST_F(OptionsTest, CancelWritesNothingAndShowsTheStoredValuesAgain)
{
    Settings().SetConfirmExit(true);
    const QByteArray before = settingsFile();
    const int shortcutRows = shortcuts->Count();
    auto dialog = open();
    dialog->SetFontChooser([](const SettingFont &f) -> std::optional<SettingFont> {
        SettingFont changed = f;
        changed.size = 20;
        return changed;
    });
    dialog->Shortcuts()->SetChooser([](int) -> std::optional<int> { return 0; });
    QCheckBox *confirmExit = child<QCheckBox>(dialog.get(), "ConfirmExitCheck");
    confirmExit->click();
    child<QRadioButton>(dialog.get(), "AllHeadersRadio")->click();
    child<QLineEdit>(dialog.get(), "SMTPPasswordEdit")->setText(QStringLiteral("pw"));
    Q_EMIT child<QListWidget>(dialog.get(), "ColouringList")
        ->itemDoubleClicked(child<QListWidget>(dialog.get(), "ColouringList")->item(0));
    dialog->Shortcuts()->Edit(dialog->Shortcuts()->Line(ShortcutForm::MainWindow, 25));
    ASSERT_TRUE(dialog->ApplyButton()->isEnabled());

    dialog->reject();
    EXPECT_EQ(settingsFile(), before);
    TShortcuts reread;
    EXPECT_EQ(reread.Count(), shortcutRows);
    ASSERT_NE(reread.Find(ShortcutForm::MainWindow, 25), nullptr);
    EXPECT_TRUE(confirmExit->isChecked());
    EXPECT_NE(dialog->Shortcuts()->Shortcut(dialog->Shortcuts()->Line(ShortcutForm::MainWindow, 25)), 0);
}

TEST_F(OptionsTest, SmtpPasswordIsStoredProtected)
{
    const QString password = QStringLiteral("s3cret-pass\u00e9");
    {
        auto dialog = open();
        QLineEdit *field = child<QLineEdit>(dialog.get(), "SMTPPasswordEdit");
        EXPECT_EQ(field->echoMode(), QLineEdit::Password);
        field->setText(password);
        ASSERT_TRUE(dialog->Apply());
    }
    const QByteArray file = settingsFile();
    EXPECT_FALSE(file.contains(password.toUtf8()));
    EXPECT_FALSE(file.contains("s3cret"));
    EXPECT_TRUE(IsProtectedSecret(stored("SMTPPassword")));
    EXPECT_EQ(Settings().SMTPPassword(), password);
    auto reopened = open();
    EXPECT_EQ(child<QLineEdit>(reopened.get(), "SMTPPasswordEdit")->text(), password);
}

TEST_F(OptionsTest, DependentControlsFollowTheirSwitches)
{
    auto dialog = open();
    QLabel *unit = child<QLabel>(dialog.get(), "SplitUnitLabel");
    EXPECT_EQ(unit->text(), QStringLiteral("lines per file section")); // UUE by default
    child<QRadioButton>(dialog.get(), "YEncRadio")->click();
    EXPECT_EQ(unit->text(), QStringLiteral("kilobytes per file section"));
    child<QRadioButton>(dialog.get(), "MIMERadio")->click();
    EXPECT_EQ(unit->text(), QStringLiteral("lines per file section"));

    struct Rule {
        const char *switchName;
        QStringList dependents;
    };
    const Rule rules[] = {
        {"SplitCheck", {QStringLiteral("SplitSizeSpin")}},
        {"SMTPLoginCheck", {QStringLiteral("SMTPUsernameEdit"), QStringLiteral("SMTPPasswordEdit")}},
        {"SingleDirectoryRadio", {QStringLiteral("AttachmentDirectoryEdit"), QStringLiteral("BrowseButton")}},
    };
    for (const Rule &rule : rules) {
        SCOPED_TRACE(rule.switchName);
        for (const QString &name : rule.dependents)
            EXPECT_FALSE(dialog->findChild<QWidget *>(name)->isEnabled()) << name.toStdString();
        child<QAbstractButton>(dialog.get(), rule.switchName)->click();
        for (const QString &name : rule.dependents)
            EXPECT_TRUE(dialog->findChild<QWidget *>(name)->isEnabled()) << name.toStdString();
    }

    QStringList titles;
    dialog->SetFolderChooser([&](const QString &title, const QString &) {
        titles << title;
        return QStringLiteral("/data/binaries");
    });
    child<QPushButton>(dialog.get(), "BrowseButton")->click();
    EXPECT_EQ(titles, QStringList{QStringLiteral("Select attachment directory")});
    EXPECT_EQ(child<QLineEdit>(dialog.get(), "AttachmentDirectoryEdit")->text(), QStringLiteral("/data/binaries"));
}

TEST_F(OptionsTest, PageTreeShowsTheFirstPageOfATopEntry)
{
    auto dialog = open();
    QTreeWidget *tree = child<QTreeWidget>(dialog.get(), "OptionsTree");
    ASSERT_EQ(tree->topLevelItemCount(), 8);
    QStringList tops;
    for (int i = 0; i < tree->topLevelItemCount(); ++i) {
        tops << tree->topLevelItem(i)->text(0);
        EXPECT_TRUE(tree->topLevelItem(i)->isExpanded());
    }
    EXPECT_EQ(tops, test::Strings({"General", "Editing Messages", "My Threads", "Display", "Downloading", "Sending",
                                   "Attachments", "Keyboard"}));
    EXPECT_EQ(dialog->CurrentPage(), 0); // the confirmation panel
    tree->setCurrentItem(tree->topLevelItem(4));
    QWidget *headers = child<QWidget>(dialog.get(), "HeadersPanel");
    dialog->show();
    EXPECT_TRUE(headers->isVisible());
    tree->setCurrentItem(tree->topLevelItem(3)->child(2));
    EXPECT_TRUE(child<QWidget>(dialog.get(), "ColouringPanel")->isVisible());
    EXPECT_FALSE(headers->isVisible());
}

TEST_F(OptionsTest, TextsComeFromTheLanguageFile)
{
    root->writeProgramFile(QStringLiteral("lang.ini"), "[Options]\n"
                                                       "FormCaption=Optionen\n"
                                                       "GeneralHeader=Allgemein\n"
                                                       "ConfirmationHeader=Rueckfragen\n"
                                                       "ConfirmExitCheck=Vor dem Beenden fragen\n"
                                                       "KiloByteMessage=KB je Teil\n"
                                                       "CustomHeaderMessage2=Neue Kopfzeile\n"
                                                       "IgnoredReadHeader=Ignoriert und gelesen\n");
    ResetLanguageFile();
    auto dialog = open();
    EXPECT_EQ(dialog->windowTitle(), u"Optionen");
    QTreeWidget *tree = child<QTreeWidget>(dialog.get(), "OptionsTree");
    EXPECT_EQ(tree->topLevelItem(0)->text(0), u"Allgemein");
    EXPECT_EQ(tree->topLevelItem(0)->child(0)->text(0), u"Rueckfragen");
    EXPECT_EQ(tree->topLevelItem(1)->text(0), u"Editing Messages"); // no key: the English text
    EXPECT_EQ(child<QCheckBox>(dialog.get(), "ConfirmExitCheck")->text(), u"Vor dem Beenden fragen");
    EXPECT_EQ(child<QListWidget>(dialog.get(), "ColouringList")->item(7)->text(), u"Ignoriert und gelesen");
    child<QRadioButton>(dialog.get(), "YEncRadio")->click();
    EXPECT_EQ(child<QLabel>(dialog.get(), "SplitUnitLabel")->text(), u"KB je Teil");
    QString prompt;
    dialog->SetInput([&](const QString &, const QString &asked) -> std::optional<QString> {
        prompt = asked;
        return std::nullopt;
    });
    child<QPushButton>(dialog.get(), "AddHeaderButton")->click();
    EXPECT_EQ(prompt, u"Neue Kopfzeile");
}

TEST_F(OptionsTest, ShortcutTreeListsTheThreeScreens)
{
    auto dialog = open();
    TShortcutTree *tree = dialog->Shortcuts();
    ASSERT_EQ(tree->topLevelItemCount(), 3);
    EXPECT_EQ(tree->topLevelItem(0)->text(0), QStringLiteral("Main Screen"));
    EXPECT_EQ(tree->topLevelItem(1)->text(0), QStringLiteral("View Message Screen"));
    EXPECT_EQ(tree->topLevelItem(2)->text(0), QStringLiteral("Edit Message Screen"));
    int tagged = 0;
    for (const TActionDef &def : MainActionDefs())
        tagged += def.tag > 0;
    EXPECT_EQ(tree->topLevelItem(0)->childCount(), tagged);
    EXPECT_EQ(tree->topLevelItem(1)->childCount(), 12);
    EXPECT_EQ(tree->topLevelItem(2)->childCount(), 11);
    // The shipped table: Esc stops online work, Shift+F5 gets a server's headers.
    EXPECT_EQ(tree->Line(ShortcutForm::MainWindow, 25)->text(1), ShortcutText(27));
    EXPECT_EQ(tree->Shortcut(tree->Line(ShortcutForm::MainWindow, 11)), 8192 + 0x74);
    EXPECT_EQ(tree->Line(ShortcutForm::MainWindow, 25)->text(0), QStringLiteral("Stop online operations"));
    EXPECT_EQ(tree->Line(ShortcutForm::Editor, 10)->text(0), QStringLiteral("File Attachment..."));
    EXPECT_EQ(tree->Line(ShortcutForm::Viewer, 6), nullptr);
    // A command without a row shows "Not defined".
    EXPECT_EQ(tree->Line(ShortcutForm::MainWindow, 2)->text(1), QStringLiteral("Not defined"));
}

TEST_F(OptionsTest, ShortcutEditsAreStoredAndClearedRowsGo)
{
    auto dialog = open();
    TShortcutTree *tree = dialog->Shortcuts();
    QList<int> answers = {ShortcutModifier::Ctrl + ShortcutModifier::Shift + 'D', 0};
    QList<int> offered;
    tree->SetChooser([&](int current) -> std::optional<int> {
        offered << current;
        return answers.takeFirst();
    });
    Q_EMIT tree->itemDoubleClicked(tree->Line(ShortcutForm::Editor, 7), 0);
    Q_EMIT tree->itemDoubleClicked(tree->Line(ShortcutForm::MainWindow, 26), 0);
    ASSERT_EQ(offered.size(), 2);
    EXPECT_EQ(offered.at(1), shortcuts->Find(ShortcutForm::MainWindow, 26)->Shortcut);
    EXPECT_EQ(tree->Line(ShortcutForm::MainWindow, 26)->text(1), QStringLiteral("Not defined"));
    EXPECT_TRUE(dialog->ApplyButton()->isEnabled());
    // A root line asks nothing.
    Q_EMIT tree->itemDoubleClicked(tree->topLevelItem(0), 0);
    EXPECT_EQ(offered.size(), 2);
    const int rowsBefore = shortcuts->Count();
    const bool hadEditorCopy = shortcuts->Find(ShortcutForm::Editor, 7) != nullptr;
    ASSERT_NE(shortcuts->Find(ShortcutForm::MainWindow, 26), nullptr);
    ASSERT_TRUE(dialog->Apply());

    TShortcuts reread;
    ASSERT_NE(reread.Find(ShortcutForm::Editor, 7), nullptr);
    EXPECT_EQ(reread.Find(ShortcutForm::Editor, 7)->Shortcut, 24644);
    EXPECT_EQ(reread.Find(ShortcutForm::MainWindow, 26), nullptr);
    EXPECT_EQ(reread.Count(), rowsBefore + (hadEditorCopy ? 0 : 1) - 1);
}

// What the Select Shortcut field makes of a key press.
TEST(SelectShortcutTest, TakesKeysAsPressed)
{
    struct Press {
        Qt::Key key;
        Qt::KeyboardModifiers mods;
        int code;
    };
    const Press presses[] = {
        {Qt::Key_F5, Qt::NoModifier, 0x74},
        {Qt::Key_F12, Qt::NoModifier, 0x7B},
        {Qt::Key_Escape, Qt::NoModifier, 27},
        {Qt::Key_Delete, Qt::NoModifier, 0x2E},
        {Qt::Key_F5, Qt::ShiftModifier, 8192 + 0x74},
        {Qt::Key_D, Qt::ControlModifier | Qt::ShiftModifier, 24644},
        {Qt::Key_X, Qt::AltModifier, 32768 + 'X'},
        // Typing keys alone, or with Shift alone, get Alt.
        {Qt::Key_A, Qt::NoModifier, 32768 + 'A'},
        {Qt::Key_A, Qt::ShiftModifier, 32768 + 8192 + 'A'},
        {Qt::Key_7, Qt::NoModifier, 32768 + '7'},
        {Qt::Key_Insert, Qt::NoModifier, 32768 + 0x2D},
        {Qt::Key_Minus, Qt::ControlModifier, 16384 + 0xBD},
    };
    for (const Press &press : presses) {
        SCOPED_TRACE(QKeySequence(QKeyCombination(press.mods, press.key)).toString().toStdString());
        TSelectShortcut dialog(0);
        dialog.show();
        QTest::keyClick(dialog.Edit(), press.key, press.mods);
        EXPECT_EQ(dialog.Shortcut(), press.code);
        EXPECT_EQ(dialog.Edit()->text(), ShortcutText(press.code));
        EXPECT_TRUE(dialog.isVisible()); // Esc went to the field, not to the dialog
    }
}

TEST(SelectShortcutTest, BackspaceEmptiesAndModifiersAloneChangeNothing)
{
    TSelectShortcut dialog(16384 + 'C');
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Select Shortcut"));
    EXPECT_EQ(dialog.Edit()->text(), ShortcutText(16384 + 'C'));
    dialog.show();
    QTest::keyClick(dialog.Edit(), Qt::Key_Control, Qt::ControlModifier);
    QTest::keyClick(dialog.Edit(), Qt::Key_Shift, Qt::ShiftModifier);
    EXPECT_EQ(dialog.Shortcut(), 16384 + 'C');
    QTest::keyClick(dialog.Edit(), Qt::Key_Backspace);
    EXPECT_EQ(dialog.Shortcut(), 0);
    EXPECT_TRUE(dialog.Edit()->text().isEmpty());
}

TEST(SelectShortcutTest, CodesAndKeySequencesRoundTrip)
{
    for (int code : {27, 0x74, 8192 + 0x74, 24644, 32768 + 'Q', 16384 + 0x2E, 0x60 + 16384, 0x6B + 16384}) {
        const QKeySequence sequence = ShortcutKeySequence(code);
        ASSERT_FALSE(sequence.isEmpty()) << code;
        const bool keypad = (code & 0xFF) >= 0x60 && (code & 0xFF) <= 0x6F;
        EXPECT_EQ(ShortcutCode(sequence[0], keypad), code) << code;
    }
    EXPECT_EQ(ShortcutCode(QKeyCombination(Qt::Key_unknown)), 0);
}

// The main window's side: the command opens the dialog and the window
// follows what was saved.
class OptionsWindowTest : public test::WindowTest {};

TEST_F(OptionsWindowTest, ShortcutEditsReachTheMainWindowsActions)
{
    TMain &main = open();
    QAction *copy = action("CopyText");
    QAction *headers = action("GroupHeaders");
    ASSERT_FALSE(copy->shortcut().isEmpty());
    bool ran = false;
    main.SetOptionsRunner([&](TOptions &dialog) {
        ran = true;
        TShortcutTree *tree = dialog.Shortcuts();
        QList<int> answers = {0x74, 0};
        tree->SetChooser([&](int) -> std::optional<int> { return answers.takeFirst(); });
        tree->Edit(tree->Line(ShortcutForm::MainWindow, 3));
        tree->Edit(tree->Line(ShortcutForm::MainWindow, 26));
        dialog.findChild<QCheckBox *>(QStringLiteral("ShowTrayIconCheck"))->setChecked(true);
        dialog.accept();
        return dialog.result();
    });
    ASSERT_TRUE(action("ProgramOptions")->isEnabled());
    action("ProgramOptions")->trigger();
    ASSERT_TRUE(ran);
    EXPECT_EQ(headers->shortcut(), QKeySequence(Qt::Key_F5));
    EXPECT_TRUE(copy->shortcut().isEmpty());
    EXPECT_TRUE(Settings().ShowTrayIcon());
    EXPECT_EQ(main.Tray().IsVisible(), QSystemTrayIcon::isSystemTrayAvailable());
}

TEST_F(OptionsWindowTest, CancelLeavesTheActionsAndHelpOpensTheOptionsPage)
{
    root->installResource(QStringLiteral("help/options.htm"));
    root->installResource(QStringLiteral("help/contents.htm"));
    TMain &main = open();
    const QKeySequence before = action("StopOnline")->shortcut();
    ASSERT_FALSE(before.isEmpty());
    main.SetOptionsRunner([&](TOptions &dialog) {
        dialog.Shortcuts()->SetChooser([](int) -> std::optional<int> { return 0x75; });
        dialog.Shortcuts()->Edit(dialog.Shortcuts()->Line(ShortcutForm::MainWindow, 25));
        dialog.findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Help)->click();
        dialog.reject();
        return dialog.result();
    });
    action("ProgramOptions")->trigger();
    EXPECT_EQ(action("StopOnline")->shortcut(), before);
    ASSERT_NE(main.HelpWindow(), nullptr);
    // The page loads once the help window is painted.
    EXPECT_TRUE(QTest::qWaitFor([&] { return main.HelpWindow()->CurrentPage() == QStringLiteral("options.htm"); },
                                10000));
}

} // namespace
