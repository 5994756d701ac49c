/*
 * Lists the senders held by a TBlockedSenders store, read once from its List when the dialog is
 * built. Selecting a row enables Remove. RemoveSelected unblocks that sender in the store first
 * and deletes the row only if that succeeded, so the list does not drop a sender the store still
 * holds.
 */
#include "ui/dialogs/small/blocked_senders_window.h"

#include "base/log.h"
#include "model/blocked_senders.h"
#include "ui/dialogs/small/help_viewer.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace vantor {

TBlockedSender::TBlockedSender(TBlockedSenders &senders, QWidget *parent) : QDialog(parent), m_senders(senders)
{
    setObjectName(QStringLiteral("BlockedSender"));
    setWindowTitle(QStringLiteral("Blocked Senders"));
    m_list = new QListWidget(this);
    m_list->setObjectName(QStringLiteral("SendersList"));
    // With single selection, RemoveSelected acts on at most one sender.
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->addItems(m_senders.List());
    m_remove = new QPushButton(QStringLiteral("Remove"), this);
    m_remove->setObjectName(QStringLiteral("RemoveButton"));
    m_remove->setEnabled(false);
    auto *close = new QPushButton(QStringLiteral("Close"), this);
    close->setObjectName(QStringLiteral("CloseButton"));
    auto *help = new QPushButton(QStringLiteral("Help"), this);
    help->setObjectName(QStringLiteral("HelpButton"));

    // Remove follows the selection: it is enabled only while a row is selected.
    connect(m_list, &QListWidget::itemSelectionChanged, this,
            [this] { m_remove->setEnabled(!m_list->selectedItems().isEmpty()); });
    connect(m_remove, &QPushButton::clicked, this, &TBlockedSender::RemoveSelected);
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
    connect(help, &QPushButton::clicked, this,
            [this] { TViewHelp::ShowModal(this, QStringLiteral("blockedsenders.htm")); });

    auto *buttons = new QHBoxLayout;
    buttons->addWidget(m_remove);
    buttons->addStretch(1);
    buttons->addWidget(close);
    buttons->addWidget(help);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("Blocked Senders"), this));
    layout->addWidget(m_list, 1);
    layout->addLayout(buttons);
    resize(420, 320);
}

void TBlockedSender::RemoveSelected()
{
    const QList<QListWidgetItem *> selected = m_list->selectedItems();
    if (selected.isEmpty())
        return;
    QListWidgetItem *item = selected.first();
    // A failing Unblock is logged and the row stays in place, so the user can try again.
    try {
        m_senders.Unblock(item->text());
    } catch (const std::exception &e) {
        WriteLog(QStringLiteral("Unblocking a sender: ") + QString::fromUtf8(e.what()));
        return;
    }
    delete item;
    // Once the row is deleted nothing is selected, so Remove is also disabled by hand.
    m_list->clearSelection();
    m_remove->setEnabled(false);
}

} // namespace vantor
