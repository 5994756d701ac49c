/*
 * Builds the General, Editing Messages, My Threads, Downloading, Sending, Attachments and Keyboard
 * pages of the options dialog. Most controls are made by a TOptionsPanel and tied to one setting
 * through bindCheck, bindChoice, bindSpin or bindText. Values that span several controls or need
 * their own handling, such as the header count, the custom header list and the SMTP password, get
 * their own load and save pair. Buttons that decide which other controls are usable are connected
 * to updateEnabling, which Load also calls after loading.
 */
#include "base/log.h"
#include "store/secret.h"
#include "ui/dialogs/options/options.h"
#include "ui/dialogs/options/options_panel.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTreeWidget>

namespace vantor {

namespace {
// Shown in the count field while every header is wanted.
constexpr int kShownHeaderCount = 500;
} // namespace

void TOptions::addGeneralPages()
{
    // Each page function starts with a tree group and hangs its pages under it with addPage.
    QTreeWidgetItem *top = addGroup(OptionsText("GeneralHeader", "General"));

    TOptionsPanel confirm("ConfirmationPanel", "Confirmation Options", this);
    bindCheck(confirm.Check("ConfirmExitCheck", "Confirm before exiting Vantor."), SettingId::ConfirmExit);
    bindCheck(confirm.Check("ConfirmTrashCheck", "Confirm before emptying 'Deleted Items' folder."),
              SettingId::ConfirmTrash);
    bindCheck(confirm.Check("CheckDefaultCheck", "Check whether Vantor is the default newsreader."),
              SettingId::CheckDefault);
    confirm.End();
    addPage(OptionsText("ConfirmationHeader", "Confirmation"), confirm.Widget(), top);

    TOptionsPanel performance("PerformancePanel", "Performance Options", this);
    performance.Group("MemoryGroup", "Memory Usage");
    QRadioButton *keep = performance.Radio("KeepHeadersRadio", "Keep headers in memory once loaded.");
    QRadioButton *purge = performance.Radio("PurgeHeadersRadio", "Remove headers from memory when not needed.");
    performance.EndGroup();
    // Keep stands for 0 and purge for 1, so a stored false selects keep.
    bindChoice({keep, purge}, SettingId::PurgeHeaders, {0, 1});
    performance.End();
    addPage(OptionsText("PerformanceHeader", "Performance"), performance.Widget(), top);

    TOptionsPanel behaviour("BehaviourPanel", "Program Behaviour", this);
    bindCheck(behaviour.Check("ShowTrayIconCheck", "Show Vantor icon in the system tray"), SettingId::ShowTrayIcon);
    bindCheck(behaviour.Check("MinimizeToTrayCheck", "Minimize to the system tray"), SettingId::MinimizeToTray);
    bindCheck(behaviour.Check("ShowPopupCheck", "Popup a notification window when new headers are downloaded"),
              SettingId::ShowPopup);
    bindCheck(behaviour.Check("PopupWhenMinimizedCheck", "Only popup notification when Vantor is minimized"),
              SettingId::PopupWhenMinimized);
    bindCheck(behaviour.Check("SuppressErrorLogCheck", "Prevent the error log window from being displayed"),
              SettingId::SuppressErrorLog);
    behaviour.End();
    addPage(OptionsText("BehaviourHeader", "Behaviour"), behaviour.Widget(), top);
}

void TOptions::addEditingPages()
{
    QTreeWidgetItem *top = addGroup(OptionsText("EditingHeader", "Editing Messages"));

    TOptionsPanel spelling("SpellingPanel", "Spell Checking", this);
    QLabel *link = spelling.Label("SpellingLink", "To change the spell checking settings, click here");
    // The label's own text is HTML-escaped and wrapped in a link so it still reads the same as
    // rich text. The link target is never inspected: any activation just emits
    // SpellingSetupRequested.
    link->setText(QStringLiteral("<a href=\"spelling\">%1</a>").arg(link->text().toHtmlEscaped()));
    link->setTextFormat(Qt::RichText);
    connect(link, &QLabel::linkActivated, this, &TOptions::SpellingSetupRequested);
    spelling.End();
    addPage(OptionsText("SpellingHeader", "Spelling"), spelling.Widget(), top);

    TOptionsPanel encoding("EncodingPanel", "Default Encoding", this);
    QListWidget *encodings = encodingList(encoding.Widget(), "EncodingList");
    encoding.Add(encodings, 1);
    bindEncoding(encodings, SettingId::DefaultEncoding);
    addPage(OptionsText("EncodingHeader", "Default Encoding"), encoding.Widget(), top);

    TOptionsPanel custom("CustomHeadersPanel", "Custom Headers", this);
    custom.Label("HeadersLabel", "Headers");
    m_customHeaders = new QListWidget(custom.Widget());
    m_customHeaders->setObjectName(QStringLiteral("HeadersList"));
    custom.Add(m_customHeaders, 1);
    custom.Row();
    auto *add = new QPushButton(QStringLiteral("Add"), custom.Widget());
    add->setObjectName(QStringLiteral("AddHeaderButton"));
    auto *remove = new QPushButton(QStringLiteral("Delete"), custom.Widget());
    // updateEnabling looks this button up by its object name, so the name must stay as it is.
    remove->setObjectName(QStringLiteral("DeleteHeaderButton"));
    custom.Add(add);
    custom.Add(remove);
    custom.EndRow();
    connect(add, &QPushButton::clicked, this, [this] {
        const std::optional<QString> header =
            m_input(OptionsText("CustomHeaderMessage1", "Custom Header"),
                    OptionsText("CustomHeaderMessage2", "Enter the new header"));
        // A cancelled or empty entry adds nothing and is not an edit; a header already in the list
        // is added again as it is.
        if (header && !header->isEmpty()) {
            m_customHeaders->addItem(*header);
            edited();
        }
    });
    connect(remove, &QPushButton::clicked, this, [this] {
        // With no current item this deletes nothing; deleting a QListWidgetItem takes it out of
        // the list.
        delete m_customHeaders->currentItem();
        edited();
        // The current item may be gone now, so the Delete button's state is worked out again.
        updateEnabling();
    });
    connect(m_customHeaders, &QListWidget::currentRowChanged, this, &TOptions::updateEnabling);
    bind(
        [this] {
            SettingsList &list = Settings().CustomHeaders();
            // The list object reloads before its items are copied, so the control shows what the
            // list holds after that load.
            list.Load();
            m_customHeaders->clear();
            m_customHeaders->addItems(list.Items());
        },
        [this] {
            QStringList lines;
            for (int i = 0; i < m_customHeaders->count(); ++i)
                lines << m_customHeaders->item(i)->text();
            SettingsList &list = Settings().CustomHeaders();
            // A list with the same lines in the same order is neither set nor saved.
            if (list.Items() == lines)
                return;
            list.SetItems(lines);
            list.Save();
        });
    addPage(OptionsText("CustomHeader", "Custom Headers"), custom.Widget(), top);

    TOptionsPanel netiquette("NetiquettePanel", "Netiquette", this);
    netiquette.Group("TopPostGroup", "When replying to a message, place new text");
    QRadioButton *above = netiquette.Radio("TopPostRadio", "At the top of the new message.");
    QRadioButton *below = netiquette.Radio("BottomPostRadio", "At the bottom of the new message.");
    netiquette.EndGroup();
    // TopPost is true for the top: above stands for 1 and below for 0.
    bindChoice({above, below}, SettingId::TopPost, {1, 0});
    bindCheck(netiquette.Check("CheckQuotingCheck", "Prompt if a reply has excessive quoted text."),
              SettingId::CheckQuoting);
    netiquette.End();
    addPage(OptionsText("NetiquetteHeader", "Netiquette"), netiquette.Widget(), top);
}

void TOptions::addMyThreadsPages()
{
    QTreeWidgetItem *top = addGroup(OptionsText("MyThreadsHeader", "My Threads"));

    TOptionsPanel controlling("MyThreadsPanel", "My Threads", this);
    bindCheck(controlling.Check("MTWatchedCheck", "Treat threads in 'My Threads' as watched messages."),
              SettingId::MTWatched);
    controlling.End();
    addPage(OptionsText("ControllingHeader", "Controlling"), controlling.Widget(), top);

    TOptionsPanel sync("SynchronisingPanel", "Synchronising My Threads", this);
    QRadioButton *automatic =
        sync.Radio("AutoSyncRadio", "Automatically synchronise when new headers are downloaded.");
    QRadioButton *manual = sync.Radio("ManualSyncRadio", "Use manual synchronisation only.");
    // MTAutoSync is true for automatic and false for manual, so a stored false selects the manual
    // button.
    bindChoice({automatic, manual}, SettingId::MTAutoSync, {1, 0});
    sync.End();
    addPage(OptionsText("SyncHeader", "Synchronising"), sync.Widget(), top);
}

void TOptions::addDownloadingPages()
{
    QTreeWidgetItem *top = addGroup(OptionsText("DownloadingHeader", "Downloading"));

    TOptionsPanel headers("HeadersPanel", "Downloading Headers", this);
    bindCheck(headers.Check("MarkReadOnDownloadCheck", "Mark all old messages as read when downloading new headers."),
              SettingId::MarkReadOnDownload);
    headers.Group("NewGroupGroup", "When downloading headers for a new group");
    QRadioButton *all = headers.Radio("AllHeadersRadio", "Download all available headers");
    headers.Row();
    m_lastHeaders = headers.Radio("LastHeadersRadio", "Download the last");
    // Range 1 to 99999999. The all-headers case (-1) is kept in the radio buttons, not in the spin
    // box.
    m_headerCount = headers.Spin("HeaderCountSpin", 1, 99999999);
    headers.Label("HeadersCountLabel", "headers");
    headers.EndRow();
    headers.EndGroup();
    bind(
        [this, all] {
            // A stored -1 means all headers: the all button is checked and the spin box starts at
            // 500. Any other count, such as 200, checks the last button and shows 200.
            const int count = Settings().DownloadHeaderCount();
            (count == -1 ? all : m_lastHeaders)->setChecked(true);
            m_headerCount->setValue(count == -1 ? kShownHeaderCount : count);
        },
        [this] {
            // The spin value is stored only while the last button is checked; otherwise -1 is
            // stored and the spin value is dropped.
            storeInteger(SettingId::DownloadHeaderCount, m_lastHeaders->isChecked() ? m_headerCount->value() : -1);
        });
    bindCheck(headers.Check("DownloadOnStartupCheck", "Automatically download new headers when Vantor starts."),
              SettingId::DownloadOnStartup);
    bindCheck(headers.Check("DoubleClickHeadersCheck", "Double clicking a newsgroup downloads new headers."),
              SettingId::DoubleClickHeaders);
    headers.Row();
    m_autoHeaders = headers.Check("AutoHeadersCheck", "Automatically download new headers every");
    m_autoHeadersDelay = headers.Spin("AutoHeadersDelaySpin", 1, 9999);
    headers.Label("MinutesLabel", "minutes.");
    headers.EndRow();
    // The check and the delay are separate settings, each bound on its own after the row is built.
    bindCheck(m_autoHeaders, SettingId::AutoHeaders);
    bindSpin(m_autoHeadersDelay, SettingId::AutoHeadersDelay);
    headers.End();
    addPage(OptionsText("HeadersHeader", "Headers"), headers.Widget(), top);

    TOptionsPanel bodies("MessageBodiesPanel", "Downloading Message Bodies", this);
    QRadioButton *batch = bodies.Radio("BatchBodiesRadio", "Messages must be marked and then batch downloaded.");
    QRadioButton *doubleClick =
        bodies.Radio("DoubleClickBodiesRadio", "Messages can be downloaded with a double mouse click.");
    QRadioButton *selected = bodies.Radio("SelectBodiesRadio", "Messages are download when the header is selected.");
    // The stored value is the button index, 0 to 2; any value outside that selects batch.
    bindChoice({batch, doubleClick, selected}, SettingId::BodyDownload, {0, 1, 2});
    bodies.End();
    addPage(OptionsText("MessageBodiesHeader", "Message Bodies"), bodies.Widget(), top);
}

void TOptions::addSendingPages()
{
    QTreeWidgetItem *top = addGroup(OptionsText("SendingHeader", "Sending"));

    TOptionsPanel mail("EMailPanel", "Sending E-Mail", this);
    mail.Row();
    mail.Label("SMTPLabel", "Outgoing mail server:");
    bindText(mail.Edit("SMTPEdit"), SettingId::SMTP);
    mail.EndRow();
    m_smtpLogin = mail.Check("SMTPLoginCheck", "My mail server requires me to login");
    bindCheck(m_smtpLogin, SettingId::SMTPLogin);
    mail.Row();
    mail.Label("SMTPUsernameLabel", "Server Username:");
    m_smtpUser = mail.Edit("SMTPUsernameEdit");
    mail.EndRow();
    bindText(m_smtpUser, SettingId::SMTPUsername);
    mail.Row();
    mail.Label("SMTPPasswordLabel", "Server Password:");
    m_smtpPassword = mail.Edit("SMTPPasswordEdit");
    m_smtpPassword->setEchoMode(QLineEdit::Password);
    mail.EndRow();
    // The password goes through the protected accessors only, never as text.
    bind(
        [this] {
            // A stored password that cannot be read is logged and shown as empty, so Load carries
            // on with the other bindings.
            try {
                m_smtpPassword->setText(Settings().SMTPPassword());
            } catch (const std::exception &e) {
                LogException(QStringLiteral("Options"), e);
                m_smtpPassword->clear();
            }
        },
        [this] {
            // The field is compared with the unprotected stored form, so an unchanged, already
            // protected password is not written again.
            const QString clear = m_smtpPassword->text();
            const QString stored = Settings().Text(SettingId::SMTPPassword);
            // A password stored before protection existed is protected now.
            if (UnprotectSecret(stored) != clear || (!stored.isEmpty() && !IsProtectedSecret(stored)))
                Settings().SetSMTPPassword(clear);
        });
    mail.End();
    addPage(OptionsText("EMailHeader", "E-Mail"), mail.Widget(), top);
}

void TOptions::addAttachmentPages()
{
    QTreeWidgetItem *top = addGroup(OptionsText("AttachmentsHeader", "Attachments"));

    TOptionsPanel sending("SendingAttachmentsPanel", "Sending Attachments", this);
    QRadioButton *uue = sending.Radio("UUERadio", "Send using UUE encoding.");
    QRadioButton *mime = sending.Radio("MIMERadio", "Send using Base64 MIME encoding.");
    m_yEnc = sending.Radio("YEncRadio", "Send using YEnc encoding.");
    // Stored 1 to 3 for UUE, MIME and yEnc; any other value, such as 0, selects UUE.
    bindChoice({uue, mime, m_yEnc}, SettingId::AttachmentType, {1, 2, 3});
    m_split = sending.Check("SplitCheck", "Split large attachments.");
    bindCheck(m_split, SettingId::SplitAttachments);
    sending.Row();
    m_splitSize = sending.Spin("SplitSizeSpin", 1, 99999);
    // Starts empty; updateEnabling sets its text from the encoding chosen.
    m_splitUnit = sending.Label("SplitUnitLabel", "");
    sending.EndRow();
    bindSpin(m_splitSize, SettingId::SplitSize);
    bindCheck(sending.Check("ZeroPartCheck", "Add a 0 part message."), SettingId::ZeroPartAttachment);
    sending.End();
    addPage(OptionsText("SendingHeader2", "Sending"), sending.Widget(), top);

    TOptionsPanel receiving("ReceivingAttachmentsPanel", "Receiving Attachments", this);
    QRadioButton *ask = receiving.Radio("AskDirectoryRadio", "Select directory to save attachments to each time");
    m_singleDirectory = receiving.Radio("SingleDirectoryRadio", "Use a single directory for attachments");
    bindChoice({ask, m_singleDirectory}, SettingId::SingleAttachmentDirectory, {0, 1});
    receiving.Label("AttachmentDirectoryLabel", "Attachment directory:");
    receiving.Row();
    m_directory = receiving.Edit("AttachmentDirectoryEdit");
    auto *browse = new QPushButton(QStringLiteral("..."), receiving.Widget());
    browse->setObjectName(QStringLiteral("BrowseButton"));
    // Caps the button at three times the width of four dots.
    browse->setMaximumWidth(browse->fontMetrics().horizontalAdvance(QStringLiteral("....")) * 3);
    receiving.Add(browse);
    receiving.EndRow();
    m_browse = browse;
    bindText(m_directory, SettingId::AttachmentDirectory);
    connect(browse, &QPushButton::clicked, this, [this] {
        const QString folder = m_chooseFolder(OptionsText("AttachmentMessage", "Select attachment directory"),
                                              m_directory->text());
        // An empty result, as from a cancelled folder chooser, keeps the current text.
        if (!folder.isEmpty())
            m_directory->setText(folder);
    });
    receiving.End();
    addPage(OptionsText("ReceivingHeader", "Receiving"), receiving.Widget(), top);

    // These four buttons decide which controls are usable. m_smtpLogin was made by
    // addSendingPages, so that must have run first.
    for (QAbstractButton *button : {static_cast<QAbstractButton *>(m_yEnc), static_cast<QAbstractButton *>(m_split),
                                    static_cast<QAbstractButton *>(m_smtpLogin),
                                    static_cast<QAbstractButton *>(m_singleDirectory)})
        connect(button, &QAbstractButton::toggled, this, &TOptions::updateEnabling);
}

void TOptions::addKeyboardPage(const QList<TShortcutScreen> &screens)
{
    QTreeWidgetItem *top = addGroup(OptionsText("KeyboardHeader", "Keyboard"));
    TOptionsPanel keys("ShortcutsPanel", "Keyboard Shortcuts", this);
    m_shortcutTree = new TShortcutTree(screens, keys.Widget());
    keys.Add(m_shortcutTree, 1);
    keys.Label("ShortcutsHint", "(Double-click a shortcut to modify)");
    // Shortcut changes turn Apply on like other edits. The tree itself is loaded and saved in Load
    // and save, not through a binding.
    connect(m_shortcutTree, &TShortcutTree::ShortcutEdited, this, &TOptions::edited);
    addPage(OptionsText("ShortcutsHeader", "Shortcuts"), keys.Widget(), top);
}

void TOptions::updateEnabling()
{
    // The split size is usable only while splitting is on, and the unit reads kilobytes for yEnc
    // and lines for the other encodings.
    m_splitSize->setEnabled(m_split->isChecked());
    m_splitUnit->setText(m_yEnc->isChecked() ? OptionsText("KiloByteMessage", "kilobytes per file section")
                                             : OptionsText("LinesMessage", "lines per file section"));
    m_smtpUser->setEnabled(m_smtpLogin->isChecked());
    m_smtpPassword->setEnabled(m_smtpLogin->isChecked());
    m_directory->setEnabled(m_singleDirectory->isChecked());
    m_browse->setEnabled(m_singleDirectory->isChecked());
    // The Delete button is not kept in a member, so it is found by object name; it is usable only
    // while a header is current.
    if (QWidget *remove = findChild<QWidget *>(QStringLiteral("DeleteHeaderButton")))
        remove->setEnabled(m_customHeaders->currentItem() != nullptr);
}

} // namespace vantor
