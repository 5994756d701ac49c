/*
 * Manages subscriptions for the account chosen in the combo. The left list holds the server's
 * known groups that are not yet subscribed, the right list the subscribed ones, and moving lines
 * subscribes or unsubscribes through TCommands at once. m_names mirrors the left list, so counts
 * stay right as lines move. When a server has no group list, or on Get New or Reset, a download
 * runs on the server: m_downloading marks it, disables the controls and filters progress events by
 * server ID, and the server's OnGroupListDone callback reloads the lists. Window size and position
 * are read from the settings and saved back on close.
 */
#include "ui/dialogs/groups/setup_newsgroups.h"

#include "app/commands.h"
#include "base/lang.h"
#include "base/log.h"
#include "model/newsgroups.h"
#include "model/servers.h"
#include "nntp/online_worker.h"
#include "store/settings.h"
#include "ui/app/translate_form.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTime>
#include <QTimer>
#include <QVBoxLayout>

namespace vantor {

namespace {

// Serves as the object name, the language section and the log section.
const QString kSection = QStringLiteral("SetupNewsgroups");

QPushButton *button(const char *name, const char *caption, QWidget *parent)
{
    auto *b = new QPushButton(QString::fromUtf8(caption), parent);
    b->setObjectName(QString::fromLatin1(name));
    // None of these buttons becomes the default that Enter presses, so Enter in the filter box
    // runs only Filter.
    b->setAutoDefault(false);
    return b;
}

QListWidget *groupList(const char *name, QWidget *parent)
{
    auto *list = new QListWidget(parent);
    list->setObjectName(QString::fromLatin1(name));
    list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    return list;
}

} // namespace

TSetupNewsgroups::TSetupNewsgroups(TCommands &commands, TServers &servers, TOnlineEvents &events, QWidget *parent)
    : QDialog(parent), m_commands(commands), m_servers(servers)
{
    setObjectName(kSection);
    setWindowTitle(QStringLiteral("Groups"));
    setMinimumSize(557, 346);
    m_ask = [this](const QString &question) {
        return QMessageBox::question(this, windowTitle(), question) == QMessageBox::Yes;
    };
    m_accounts = new QComboBox(this);
    m_accounts->setObjectName(QStringLiteral("AccountCombo"));
    for (int i = 0; i < servers.Count(); ++i)
        m_accounts->addItem(servers.Items(i)->DisplayName(), servers.Items(i)->ID());
    // No account is chosen at first; the lists stay empty until the user picks one or a preset
    // fires.
    m_accounts->setCurrentIndex(-1);
    m_unsubscribed = groupList("UnsubscribedList", this);
    m_subscribed = groupList("SubscribedList", this);
    m_filter = new QLineEdit(this);
    m_filter->setObjectName(QStringLiteral("FilterEdit"));

    QPushButton *filter = button("FilterButton", "Filter", this);
    QPushButton *addAll = button("AddAllButton", ">>", this);
    QPushButton *add = button("AddButton", ">", this);
    QPushButton *remove = button("RemoveButton", "<", this);
    QPushButton *removeAll = button("RemoveAllButton", "<<", this);
    QPushButton *getNew = button("GetNewButton", "Get New", this);
    QPushButton *reset = button("ResetButton", "Reset", this);
    m_close = button("CloseButton", "Close", this);
    // Close is left out, so it stays usable during a download and can offer to cancel it.
    m_buttons = {filter, addAll, add, remove, removeAll, getNew, reset};

    auto *accountLabel = new QLabel(QStringLiteral("Account:"), this);
    accountLabel->setObjectName(QStringLiteral("AccountLabel"));
    auto *leftLabel = new QLabel(QStringLiteral("Unsubscribed Newsgroups"), this);
    leftLabel->setObjectName(QStringLiteral("UnsubscribedLabel"));
    auto *rightLabel = new QLabel(QStringLiteral("Subscribed Newsgroups"), this);
    rightLabel->setObjectName(QStringLiteral("SubscribedLabel"));

    auto *top = new QHBoxLayout;
    top->addWidget(accountLabel);
    top->addWidget(m_accounts, 1);
    auto *middle = new QVBoxLayout;
    middle->addStretch();
    for (QPushButton *b : {addAll, add, remove, removeAll})
        middle->addWidget(b);
    middle->addStretch();
    auto *lists = new QGridLayout;
    lists->addWidget(leftLabel, 0, 0);
    lists->addWidget(rightLabel, 0, 2);
    lists->addWidget(m_unsubscribed, 1, 0);
    lists->addLayout(middle, 1, 1);
    lists->addWidget(m_subscribed, 1, 2);
    // The two lists share the width.
    lists->setColumnStretch(0, 1);
    lists->setColumnStretch(2, 1);
    auto *filterRow = new QHBoxLayout;
    filterRow->addWidget(m_filter, 1);
    filterRow->addWidget(filter);
    auto *bottom = new QHBoxLayout;
    bottom->addWidget(getNew);
    bottom->addWidget(reset);
    bottom->addStretch();
    bottom->addWidget(m_close);
    auto *status = new QHBoxLayout;
    for (int i = 0; i < 3; ++i) {
        m_panels[i] = new QLabel(this);
        m_panels[i]->setObjectName(QStringLiteral("StatusPanel%1").arg(i));
        m_panels[i]->setFrameShape(QFrame::StyledPanel);
        // Panel 1, the count, keeps its natural width; the other two share the rest.
        status->addWidget(m_panels[i], i == 1 ? 0 : 1);
    }
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addLayout(lists, 1);
    layout->addLayout(filterRow);
    layout->addLayout(bottom);
    layout->addLayout(status);

    // Started by Preset; half a second later the preset account is chosen as if picked. An ID not
    // in the combo does nothing.
    m_presetTimer = new QTimer(this);
    m_presetTimer->setSingleShot(true);
    m_presetTimer->setInterval(500);
    connect(m_presetTimer, &QTimer::timeout, this, [this] {
        const int row = m_accounts->findData(m_presetId);
        if (row >= 0)
            ChooseAccount(row);
    });
    // activated fires only for user picks, so setCurrentIndex inside ChooseAccount does not
    // trigger it again.
    connect(m_accounts, &QComboBox::activated, this, &TSetupNewsgroups::ChooseAccount);
    connect(filter, &QPushButton::clicked, this, &TSetupNewsgroups::Filter);
    connect(m_filter, &QLineEdit::returnPressed, this, &TSetupNewsgroups::Filter);
    connect(add, &QPushButton::clicked, this, &TSetupNewsgroups::SubscribeSelected);
    connect(addAll, &QPushButton::clicked, this, &TSetupNewsgroups::SubscribeAll);
    connect(remove, &QPushButton::clicked, this, &TSetupNewsgroups::UnsubscribeSelected);
    connect(removeAll, &QPushButton::clicked, this, &TSetupNewsgroups::UnsubscribeAll);
    connect(m_unsubscribed, &QListWidget::itemDoubleClicked, this, &TSetupNewsgroups::SubscribeSelected);
    connect(m_subscribed, &QListWidget::itemDoubleClicked, this, &TSetupNewsgroups::UnsubscribeSelected);
    connect(getNew, &QPushButton::clicked, this, &TSetupNewsgroups::GetNew);
    connect(reset, &QPushButton::clicked, this, &TSetupNewsgroups::ResetList);
    connect(m_close, &QPushButton::clicked, this, &TSetupNewsgroups::reject);
    connect(&events, &TOnlineEvents::GroupListProgress, this, [this](qint64 serverId, int count, const QString &name) {
        // Progress for any other server, or after the download has ended, is ignored.
        if (!m_downloading || m_downloading->ID() != serverId)
            return;
        m_panels[2]->setText(name);
        m_panels[1]->setText(groupsText(count));
    });
    TranslateForm(this);

    const TSettings &s = Settings();
    const int w = s.SubscribeFormWidth(), h = s.SubscribeFormHeight(), x = s.SubscribeFormLeft(),
              y = s.SubscribeFormTop();
    // Stored sizes of zero or less fall back to 640 by 420; the position is used only when both
    // coordinates are stored, that is, not -1.
    resize(w > 0 ? w : 640, h > 0 ? h : 420);
    if (x != -1 && y != -1)
        move(x, y);
}

// The weak handle from Alive() is checked first, so a server destroyed meanwhile is not touched;
// clearing the callback means a later finish reaches nothing here.
TSetupNewsgroups::~TSetupNewsgroups()
{
    // A download left running ends without this window.
    if (m_downloading && !m_downloadingAlive.expired())
        m_downloading->OnGroupListDone = nullptr;
}

QString TSetupNewsgroups::text(const char *key, const char *defaultText) const
{
    return LangString(kSection, QString::fromLatin1(key), QString::fromUtf8(defaultText));
}

QString TSetupNewsgroups::groupsText(qsizetype count) const
{
    // Example: 1500 gives "1500 groups" with the default text.
    return text("GroupsMessage", "%%GROUPCOUNT%% groups").replace(QStringLiteral("%%GROUPCOUNT%%"),
                                                                    QString::number(count));
}

QString TSetupNewsgroups::PanelText(int panel) const
{
    // Panels run 0 to 2; any other index gives an empty string.
    return panel >= 0 && panel < 3 ? m_panels[panel]->text() : QString();
}

void TSetupNewsgroups::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // After showing, a width below 557 is raised to 557 and the height is kept.
    if (width() < 557)
        resize(557, height());
}

void TSetupNewsgroups::Preset(const TServer *server)
{
    // A null server stores -1 and starts no timer.
    m_presetId = server ? server->ID() : -1;
    if (server)
        m_presetTimer->start();
}

TServer *TSetupNewsgroups::Account() const
{
    const QVariant id = m_accounts->currentData();
    // With no line chosen the data is invalid and the result is null.
    return id.isValid() ? m_servers.FindByID(id.toLongLong()) : nullptr;
}

void TSetupNewsgroups::ChooseAccount(int row)
{
    // Refused while a download runs, so when it finishes, loadAccount reloads the lists of the
    // account that is still chosen.
    if (m_downloading)
        return;
    m_accounts->setCurrentIndex(row);
    m_unsubscribed->clear();
    m_subscribed->clear();
    m_names.clear();
    // Timing starts here, so a download begun from the question below reports its time.
    m_started.start();
    TServer *server = Account();
    if (!server)
        return;
    // A stored group list is shown at once; only an empty one leads to the question and a
    // download.
    if (!server->GetGroupList().isEmpty()) {
        loadAccount();
        return;
    }
    const QString question = text("ConnectMessage1", "This server currently has no newsgroups - shall I get them now ?") +
                             QStringLiteral("\n\n") +
                             text("ConnectMessage2",
                                  "Please ensure you have an active Internet connection before clicking Yes");
    // Declining leaves both lists empty for this account.
    if (m_ask(question))
        startDownload(false, "GettingGroupsMessage", "Getting groups...");
}

void TSetupNewsgroups::fillLists(const QStringList &names, bool sort)
{
    TServer *server = Account();
    if (!server)
        return;
    QStringList unsubscribed;
    TNewsgroups *groups = server->Newsgroups();
    // Example: names a, b, c with b subscribed put a and c on the left; the right list shows the
    // subscriptions in store order, unsorted.
    for (const QString &name : names) {
        if (!groups->Contains(name))
            unsubscribed.append(name);
    }
    if (sort)
        unsubscribed.sort();
    // m_names holds exactly the left list's names, and the counts read from it.
    m_names = unsubscribed;
    m_unsubscribed->clear();
    m_unsubscribed->addItems(unsubscribed);
    m_subscribed->clear();
    for (int i = 0; i < groups->Count(); ++i)
        m_subscribed->addItem(groups->Items(i)->GroupName());
}

void TSetupNewsgroups::loadAccount()
{
    TServer *server = Account();
    if (!server)
        return;
    m_panels[0]->setText(text("LoadingGroupsMessage", "Loading groups..."));
    fillLists(server->GetGroupList(), true);
    m_panels[0]->setText(text("FinishedLoadingMessage", "Finished loading"));
    // Counts only unsubscribed groups; panel 2 is cleared of the last progress name.
    m_panels[1]->setText(groupsText(m_names.size()));
    m_panels[2]->clear();
}

void TSetupNewsgroups::setControlsEnabled(bool enabled)
{
    for (QPushButton *b : m_buttons)
        b->setEnabled(enabled);
    for (QWidget *w : {static_cast<QWidget *>(m_accounts), static_cast<QWidget *>(m_unsubscribed),
                       static_cast<QWidget *>(m_subscribed), static_cast<QWidget *>(m_filter)})
        w->setEnabled(enabled);
}

void TSetupNewsgroups::startDownload(bool reset, const char *stateKey, const char *stateText)
{
    TServer *server = Account();
    // Nothing starts without an account or while another download runs.
    if (!server || m_downloading)
        return;
    setControlsEnabled(false);
    m_panels[0]->setText(text(stateKey, stateText));
    // Set before starting, so progress events sent during the start already match this server.
    m_downloading = server;
    // A weak handle, checked later before the server is touched again.
    m_downloadingAlive = server->Alive();
    // The callback is left in place when it has run (it cannot take itself
    // away while it runs); once this window is gone it does nothing.
    server->OnGroupListDone = [window = QPointer<TSetupNewsgroups>(this)] {
        if (window)
            window->downloadFinished();
    };
    server->StartGroupListDownload(reset);
    if (!server->GroupListDownloadRunning()) {
        // No online operations to run it (the window was made without them).
        server->OnGroupListDone = nullptr;
        m_downloading = nullptr;
        setControlsEnabled(true);
    }
}

void TSetupNewsgroups::downloadFinished()
{
    // Cleared first, so actions that are refused while m_downloading is set work again.
    m_downloading = nullptr;
    setControlsEnabled(true);
    loadAccount();
    m_panels[0]->setText(text("FinishedMessage", "Finished getting groups"));
    // Shows the milliseconds elapsed since m_started as a clock time; e.g. 75000 ms shows
    // 00:01:15.
    const QString taken = QTime(0, 0).addMSecs(int(m_started.elapsed())).toString(QStringLiteral("hh:mm:ss"));
    m_panels[2]->setText(text("TimeTakenMessage", "Time taken %%TIMETAKEN%%").replace(QStringLiteral("%%TIMETAKEN%%"), taken));
}

void TSetupNewsgroups::GetNew()
{
    if (!Account())
        return;
    // Restarts the timer, so the time taken counts from this click.
    m_started.start();
    // Passes false on to StartGroupListDownload, where ResetList passes true; both show the same
    // state text.
    startDownload(false, "GettingNewMessage", "Getting new groups...");
}

void TSetupNewsgroups::ResetList()
{
    // Asks before a reset; No, or no account chosen, does nothing.
    if (!Account() || !m_ask(text("ResetListMessage", "Reset your newsgroup list - are you sure ?")))
        return;
    m_started.start();
    startDownload(true, "GettingNewMessage", "Getting new groups...");
}

void TSetupNewsgroups::Filter()
{
    TServer *server = Account();
    if (!server || m_downloading)
        return;
    m_panels[0]->setText(text("FilteringMessage", "Filtering groups..."));
    // Wraps the filter in asterisks, e.g. comp becomes *comp* and an empty box gives *; the lists
    // are rebuilt from the matches.
    fillLists(m_commands.GroupList(*server, QStringLiteral("*") + m_filter->text() + QStringLiteral("*")), true);
    m_panels[0]->setText(text("FinishedFilteringMessage", "Finished filtering groups"));
    // The count is of matching unsubscribed groups only.
    m_panels[1]->setText(groupsText(m_names.size()));
}

void TSetupNewsgroups::moveSelected(QListWidget *from, bool subscribe)
{
    TServer *server = Account();
    if (!server || m_downloading)
        return;
    const QList<QListWidgetItem *> items = from->selectedItems();
    // An empty selection returns before the unsubscribe question is asked.
    if (items.isEmpty())
        return;
    // Unsubscribing deletes the group's messages: asked first, as the
    // folder tree does.
    if (!subscribe &&
        !m_ask(text("UnsubscribeConfirmMessage", "Unsubscribe from this group - are you sure ?")))
        return;
    QListWidget *to = subscribe ? m_subscribed : m_unsubscribed;
    // Each name is handled on its own: a failure is logged and its line stays where it was, while
    // the others move.
    for (QListWidgetItem *item : items) {
        const QString name = item->text();
        if (subscribe) {
            const TResult<TNewsgroup *> added = m_commands.Subscribe(*server, name);
            if (!added.ok()) {
                WriteLog(added.error);
                continue;
            }
            // Keeps m_names in step with the left list, so its count stays right.
            m_names.removeOne(name);
        } else {
            const QString error = m_commands.Unsubscribe(*server, name);
            if (!error.isEmpty()) {
                WriteLog(error);
                continue;
            }
            m_names.append(name);
        }
        // Deletes the old item and appends a new one at the end of the other list, unsorted.
        delete from->takeItem(from->row(item));
        to->addItem(name);
    }
}

void TSetupNewsgroups::SubscribeSelected()
{
    moveSelected(m_unsubscribed, true);
}

void TSetupNewsgroups::SubscribeAll()
{
    // Selecting everything first lets moveSelected handle the whole list under the same rules and
    // failures.
    m_unsubscribed->selectAll();
    moveSelected(m_unsubscribed, true);
}

void TSetupNewsgroups::UnsubscribeSelected()
{
    moveSelected(m_subscribed, false);
}

void TSetupNewsgroups::UnsubscribeAll()
{
    m_subscribed->selectAll();
    // Selects every line, so the question is asked once for the whole list.
    moveSelected(m_subscribed, false);
}

void TSetupNewsgroups::reject()
{
    // During a download the user may cancel it; the server is stopped only on Yes and only while
    // it still exists. The window closes either way.
    if (m_downloading && m_ask(text("CancelMessage", "Cancel current online operation ?"))
        && !m_downloadingAlive.expired())
        m_downloading->StopOnlineWork();
    // Geometry is saved whenever the window leaves through reject, which both Close and Esc take.
    saveGeometrySettings();
    QDialog::reject();
}

void TSetupNewsgroups::saveGeometrySettings() const
{
    try {
        TSettings &s = Settings();
        s.SetSubscribeFormLeft(x());
        s.SetSubscribeFormTop(y());
        s.SetSubscribeFormWidth(width());
        s.SetSubscribeFormHeight(height());
    } catch (const std::exception &e) {
        LogException(kSection, e);
    }
}

} // namespace vantor
