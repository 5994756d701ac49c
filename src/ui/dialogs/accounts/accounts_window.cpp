/*
 * Runs the account list: a single-selection list of servers by display name beside Add, Remove,
 * Properties, Close and Help. Every question, host prompt, message and properties window goes
 * through a function member that the constructor fills with a modal Qt default and the header's
 * setters can replace. fill rebuilds the list from TServers, storing each server's ID in its item
 * so selected() can map the selection back. Each action that gets past its checks ends by
 * refilling, so the list and the enabled state of Remove and Properties follow the store.
 */
#include "ui/dialogs/accounts/accounts_window.h"

#include "app/commands.h"
#include "base/lang.h"
#include "model/servers.h"
#include "ui/app/translate_form.h"
#include "ui/dialogs/accounts/account_options.h"
#include "ui/dialogs/small/help_viewer.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

namespace vantor {

namespace {

QString text(const char *key, const char *english)
{
    return LangString(QStringLiteral("Accounts"), QString::fromLatin1(key), QString::fromLatin1(english));
}

QPushButton *button(const char *name, const char *caption, QWidget *parent)
{
    auto *b = new QPushButton(QString::fromLatin1(caption), parent);
    b->setObjectName(QString::fromLatin1(name));
    return b;
}

} // namespace

TAccounts::TAccounts(TCommands &commands, TServers &servers, const TIdentities &identities, QWidget *parent)
    : QDialog(parent), m_commands(commands), m_servers(servers), m_identities(identities)
{
    setObjectName(QStringLiteral("Accounts"));
    setWindowTitle(QStringLiteral("Accounts"));
    // Only a Yes answer counts; No or closing the box returns false.
    m_ask = [this](const QString &question) {
        return QMessageBox::question(this, windowTitle(), question) == QMessageBox::Yes;
    };
    // A cancelled prompt gives nullopt, so AddAccount can tell cancelling apart from an answer.
    m_input = [this](const QString &caption, const QString &prompt, const QString &offered) -> std::optional<QString> {
        bool ok = false;
        const QString answer = QInputDialog::getText(this, caption, prompt, QLineEdit::Normal, offered, &ok);
        return ok ? std::optional<QString>(answer) : std::nullopt;
    };
    m_inform = [this](const QString &message) { QMessageBox::information(this, windowTitle(), message); };
    // The options dialog lives only inside this call and exec blocks until it closes, so
    // ShowProperties refills the list only afterwards.
    m_properties = [this](TServer &server) {
        TAccountOptions options(m_commands, server, m_identities, this);
        options.exec();
    };

    m_list = new QListWidget(this);
    m_list->setObjectName(QStringLiteral("AccountsList"));
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    auto *add = button("AddButton", "Add", this);
    m_remove = button("RemoveButton", "Remove", this);
    m_propertiesButton = button("PropertiesButton", "Properties", this);
    auto *close = button("CloseButton", "Close", this);
    auto *help = button("HelpButton", "Help", this);
    connect(m_list, &QListWidget::itemSelectionChanged, this, &TAccounts::selectionChanged);
    connect(m_list, &QListWidget::itemDoubleClicked, this, &TAccounts::ShowProperties);
    connect(add, &QPushButton::clicked, this, &TAccounts::AddAccount);
    connect(m_remove, &QPushButton::clicked, this, &TAccounts::RemoveSelected);
    connect(m_propertiesButton, &QPushButton::clicked, this, &TAccounts::ShowProperties);
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
    connect(help, &QPushButton::clicked, this, [this] { TViewHelp::ShowModal(this, QStringLiteral("accounts.htm")); });

    auto *buttons = new QVBoxLayout;
    for (QPushButton *b : {add, m_remove, m_propertiesButton})
        buttons->addWidget(b);
    buttons->addStretch(1);
    buttons->addWidget(close);
    buttons->addWidget(help);
    auto *layout = new QHBoxLayout(this);
    layout->addWidget(m_list, 1);
    layout->addLayout(buttons);
    TranslateForm(this);
    // Nothing is selected at first, so selectionChanged leaves Remove and Properties disabled.
    fill(nullptr);
    resize(420, 300);
}

TServer *TAccounts::selected() const
{
    const QList<QListWidgetItem *> items = m_list->selectedItems();
    if (items.isEmpty())
        return nullptr;
    // Items hold server IDs, not pointers; the selection is mapped back through FindByID on each
    // call.
    return m_servers.FindByID(items.first()->data(Qt::UserRole).toLongLong());
}

void TAccounts::fill(const TServer *select)
{
    m_list->clear();
    for (int i = 0; i < m_servers.Count(); ++i) {
        const TServer *server = m_servers.Items(i);
        auto *item = new QListWidgetItem(server->DisplayName(), m_list);
        item->setData(Qt::UserRole, server->ID());
        if (server == select)
            item->setSelected(true);
    }
    // Called directly so the buttons match the selection fill leaves, including none when select
    // is null or not in the list.
    selectionChanged();
}

void TAccounts::selectionChanged()
{
    const bool any = selected() != nullptr;
    m_remove->setEnabled(any);
    m_propertiesButton->setEnabled(any);
}

void TAccounts::AddAccount()
{
    const std::optional<QString> host =
        m_input(text("AddMessage1", "Create a new account"), text("AddMessage2", "Enter the news server name"), {});
    // Cancelling or entering only spaces adds nothing; otherwise the host is saved trimmed, so "
    // host " becomes "host".
    if (!host || host->trimmed().isEmpty())
        return;
    const TResult<TServer *> added = m_commands.SaveAccount(TAccountChanges{.host = host->trimmed()});
    if (!added.ok())
        m_inform(added.error);
    // The list is refilled even after an error, selecting added.value, so a successful add leaves
    // the new account selected.
    fill(added.value);
}

void TAccounts::RemoveSelected()
{
    TServer *server = selected();
    if (!server)
        return;
    // The same question as the folder tree's Delete Server.
    if (!m_ask(LangString(QStringLiteral("Main"), QStringLiteral("DeleteServerMessage"),
                          QStringLiteral("Delete this server - are you sure ?"))))
        return;
    // The wait cursor covers both the removing hook and the removal, and is restored before any
    // error message appears.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // The hook runs first, while the server still exists.
    if (m_removing)
        m_removing(*server);
    const QString error = m_commands.RemoveAccount(server->NNTP());
    QApplication::restoreOverrideCursor();
    if (!error.isEmpty())
        m_inform(error);
    // The removed account can't be reselected, so the list comes back with nothing chosen.
    fill(nullptr);
}

void TAccounts::ShowProperties()
{
    TServer *server = selected();
    if (!server)
        return;
    m_properties(*server);
    // Refilling picks up a changed display name and selects the same account again.
    fill(server);
}

} // namespace vantor
