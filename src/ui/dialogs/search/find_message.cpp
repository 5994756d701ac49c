#include "ui/dialogs/search/find_message.h"

#include "app/commands.h"
#include "base/lang.h"
#include "model/newsgroups.h"
#include "model/servers.h"
#include "ui/app/translate_form.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace vantor {

// Dialog that takes a search phrase, match options and a scope, then calls TCommands::Find with a
// callback that drives the progress bar. Three radio buttons choose the scope; scopeChanged
// enables the account and group lists to suit it. Choosing an account refills the group list from
// that server's newsgroups. Find checks the phrase, builds the request, hides the bar once the
// call returns, and accepts. All messages go through the replaceable m_inform, and m_peak and
// m_maximum record the last search's progress.
TFindMessage::TFindMessage(TCommands &commands, TServers &servers, QWidget *parent)
    : QDialog(parent), m_commands(commands), m_servers(servers)
{
    setObjectName(QStringLiteral("FindMessage"));
    setWindowTitle(QStringLiteral("Find Messages"));
    // Default reporter: a modal information box titled like the dialog. SetInform can replace it.
    m_inform = [this](const QString &text) { QMessageBox::information(this, windowTitle(), text); };

    auto *layout = new QVBoxLayout(this);
    auto *searchLine = new QFormLayout;
    m_search = new QLineEdit(this);
    m_search->setObjectName(QStringLiteral("SearchEdit"));
    auto *searchLabel = new QLabel(QStringLiteral("Search:"), this);
    searchLabel->setObjectName(QStringLiteral("SearchLabel"));
    // The buddy lets the label's mnemonic move focus to the edit.
    searchLabel->setBuddy(m_search);
    searchLine->addRow(searchLabel, m_search);
    layout->addLayout(searchLine);

    m_subjects = new QCheckBox(QStringLiteral("Search in message subjects."), this);
    m_subjects->setObjectName(QStringLiteral("SubjectCheck"));
    // Subjects are searched by default; bodies and regular expressions start off.
    m_subjects->setChecked(true);
    m_bodies = new QCheckBox(QStringLiteral("Search in message bodies."), this);
    m_bodies->setObjectName(QStringLiteral("BodyCheck"));
    m_regex = new QCheckBox(QStringLiteral("Search using a regular expression."), this);
    m_regex->setObjectName(QStringLiteral("RegexCheck"));
    layout->addWidget(m_subjects);
    layout->addWidget(m_bodies);
    layout->addWidget(m_regex);

    auto *scope = new QGroupBox(this);
    scope->setObjectName(QStringLiteral("ScopeGroup"));
    // Carries the same radioGroup property that TOptionsPanel::Group sets on its boxes.
    scope->setProperty("radioGroup", true);
    auto *scopeLayout = new QVBoxLayout(scope);
    const char *scopeTexts[3] = {"Search in all accounts and newsgroups.",
                                 "Search in a specific account and its newsgroups.", "Search in a specific newsgroup."};
    for (int i = 0; i < 3; ++i) {
        m_scope[i] = new QRadioButton(QString::fromLatin1(scopeTexts[i]), scope);
        scopeLayout->addWidget(m_scope[i]);
        connect(m_scope[i], &QRadioButton::toggled, this, [this](bool on) {
            // toggled also fires for the button being switched off, so this filter runs
            // scopeChanged once per switch.
            if (on)
                scopeChanged();
        });
    }
    layout->addWidget(scope);

    auto *lists = new QFormLayout;
    m_accounts = new QComboBox(this);
    m_accounts->setObjectName(QStringLiteral("AccountList"));
    m_groups = new QComboBox(this);
    m_groups->setObjectName(QStringLiteral("GroupList"));
    auto *accountLabel = new QLabel(QStringLiteral("Account:"), this);
    accountLabel->setObjectName(QStringLiteral("AccountLabel"));
    accountLabel->setBuddy(m_accounts);
    auto *groupLabel = new QLabel(QStringLiteral("Newsgroup:"), this);
    groupLabel->setObjectName(QStringLiteral("GroupLabel"));
    groupLabel->setBuddy(m_groups);
    lists->addRow(accountLabel, m_accounts);
    lists->addRow(groupLabel, m_groups);
    layout->addLayout(lists);
    for (int s = 0; s < m_servers.Count(); ++s)
        m_accounts->addItem(m_servers.Items(s)->DisplayName(), m_servers.Items(s)->NNTP());
    m_accounts->setCurrentIndex(-1);
    // Connected only after filling and clearing the selection, so building the list never triggers
    // accountChanged. The group list stays empty until an account is picked.
    connect(m_accounts, &QComboBox::currentIndexChanged, this, &TFindMessage::accountChanged);

    m_bar = new QProgressBar(this);
    m_bar->setObjectName(QStringLiteral("FindProgress"));
    // Hidden until a search runs.
    m_bar->setVisible(false);
    layout->addWidget(m_bar);

    auto *buttons = new QDialogButtonBox(this);
    auto *find = buttons->addButton(QStringLiteral("Find"), QDialogButtonBox::AcceptRole);
    find->setObjectName(QStringLiteral("FindButton"));
    // As the default button, Find is pressed by Enter in the search field.
    find->setDefault(true);
    auto *cancel = buttons->addButton(QStringLiteral("Cancel"), QDialogButtonBox::RejectRole);
    cancel->setObjectName(QStringLiteral("CancelButton"));
    // Wired to Find directly, not to the box's accepted signal, so the dialog closes only through
    // Find's own accept.
    connect(find, &QPushButton::clicked, this, &TFindMessage::Find);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    layout->addWidget(buttons);

    // Starts at "all accounts", with both lists disabled.
    m_scope[0]->setChecked(true);
    scopeChanged();
    TranslateForm(this);
}

void TFindMessage::scopeChanged()
{
    // The account list serves both narrower scopes; the group list serves only the single-group
    // scope.
    m_accounts->setEnabled(!m_scope[0]->isChecked());
    m_groups->setEnabled(m_scope[2]->isChecked());
}

void TFindMessage::accountChanged()
{
    // Clearing drops any group chosen for the previous account.
    m_groups->clear();
    // With no account selected, currentData is empty, and a missing server leaves the list empty.
    const TServer *server = m_servers.Find(m_accounts->currentData().toString());
    const TNewsgroups *groups = server ? server->Newsgroups() : nullptr;
    for (int g = 0; groups && g < groups->Count(); ++g)
        m_groups->addItem(groups->Items(g)->DisplayName(), groups->Items(g)->GroupName());
    m_groups->setCurrentIndex(-1);
}

void TFindMessage::Find()
{
    // A phrase of only spaces counts as empty, but a valid phrase is sent untrimmed.
    if (m_search->text().trimmed().isEmpty()) {
        m_inform(LangString(QStringLiteral("FindMessage"), QStringLiteral("SearchPhraseError"),
                            QStringLiteral("You need to enter a search phrase")));
        return;
    }
    TCommands::TFindRequest request;
    request.text = m_search->text();
    request.subjects = m_subjects->isChecked();
    request.bodies = m_bodies->isChecked();
    request.regex = m_regex->isChecked();
    const bool oneAccount = !m_scope[0]->isChecked();
    const bool oneGroup = m_scope[2]->isChecked();
    // A narrower scope with nothing chosen in it scans nothing.
    const bool nothingChosen =
        (oneAccount && m_accounts->currentIndex() < 0) || (oneGroup && m_groups->currentIndex() < 0);
    // Reset before each search, so both stay 0 when nothing is scanned.
    m_peak = 0;
    m_maximum = 0;
    // When the scope has no selection, nothing is searched, yet the dialog still accepts below.
    if (!nothingChosen) {
        if (oneAccount)
            request.host = m_accounts->currentData().toString();
        if (oneGroup)
            request.groupName = m_groups->currentData().toString();
        m_bar->setValue(0);
        m_bar->setVisible(true);
        m_commands.Find(request, [this](int done, int total) {
            // qMax keeps the maximum at 1 or more. With a total of 0, minimum and maximum would
            // both be 0, and QProgressBar would show a busy indicator instead of progress.
            m_bar->setMaximum(qMax(total, 1));
            m_bar->setValue(done);
            // Paints at once rather than waiting for the event loop.
            m_bar->repaint();
            m_peak = qMax(m_peak, done);
            m_maximum = total;
        });
        m_bar->setVisible(false);
    }
    // Accepts whether or not a search actually ran.
    accept();
}

} // namespace vantor
