// The context menus of the folder tree, the message list and the preview.
// Each is emptied and filled again just before it opens, from the window's
// own actions, so a command is enabled and checked alike wherever it shows.
#include "ui/main/main_window.h"

#include "base/lang.h"
#include "model/news_message.h"
#include "model/newsgroups.h"
#include "ui/main/main_actions.h"
#include "ui/main/main_texts.h"
#include "ui/main/message_pane.h"
#include "ui/models/folder_tree_model.h"
#include "ui/preview/html_view.h"

#include <QAction>
#include <QMenu>
#include <QTextCursor>
#include <QTreeView>

namespace vantor {

namespace {

// Adds the named actions; an empty name is a separator.
void fill(QMenu *menu, const TMainActions &actions, std::initializer_list<const char *> names)
{
    // The names are checked for an empty string by their first character. Actions are looked up by
    // name, so every menu shares the same QAction objects as the menu bar.
    for (const char *name : names) {
        if (!*name)
            menu->addSeparator();
        else
            menu->addAction(actions.Action(QString::fromLatin1(name)));
    }
}

} // namespace

void TMain::wireContextMenus()
{
    // The three menus are made once and parented to the window. Each opening clears and refills
    // them.
    m_folderMenu = new QMenu(this);
    m_folderMenu->setObjectName(QStringLiteral("FolderTreeMenu"));
    m_messageMenu = new QMenu(this);
    m_messageMenu->setObjectName(QStringLiteral("MessageTreeMenu"));
    m_previewMenu = new QMenu(this);
    m_previewMenu->setObjectName(QStringLiteral("PreviewMenu"));

    m_folderTree->setContextMenuPolicy(Qt::CustomContextMenu);
    // The position arrives in viewport coordinates, which is why indexAt can use it directly and
    // the popup maps it from the viewport.
    connect(m_folderTree, &QWidget::customContextMenuRequested, this, [this](const QPoint &pos) {
        // The entry under the pointer is the one the commands act on.
        if (const QModelIndex at = m_folderTree->indexAt(pos); at.isValid())
            m_folderTree->setCurrentIndex(at);
        FolderContextMenu()->popup(m_folderTree->viewport()->mapToGlobal(pos));
    });
    m_messageTree->setContextMenuPolicy(Qt::CustomContextMenu);
    // Right-clicking inside an existing selection keeps the whole selection, so a command can act
    // on several messages.
    connect(m_messageTree, &QWidget::customContextMenuRequested, this, [this](const QPoint &pos) {
        const QModelIndex at = m_messageTree->indexAt(pos);
        // A click outside the selection selects the message under it first.
        if (at.isValid() && !m_messageTree->selectionModel()->isRowSelected(at.row(), at.parent()))
            m_messageTree->selectionModel()->setCurrentIndex(
                at, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        MessageContextMenu()->popup(m_messageTree->viewport()->mapToGlobal(pos));
    });
    m_htmlView->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_htmlView, &QWidget::customContextMenuRequested, this, [this](const QPoint &pos) {
        PreviewContextMenu()->popup(m_htmlView->viewport()->mapToGlobal(pos));
    });
}

QMenu *TMain::FolderContextMenu()
{
    QMenu *menu = m_folderMenu;
    const TMainActions &a = *m_actions;
    // UpdateEnabled must come before the per-menu adjustments below. Those adjustments only narrow
    // what the rules allow (isEnabled() && ...), and calling UpdateEnabled afterwards would undo
    // them.
    menu->clear();
    m_actions->UpdateEnabled();
    const QModelIndex current = m_folderTree->currentIndex();
    // With no current entry, the menu stays empty.
    if (!current.isValid())
        return menu;
    // Only one of Expand or Collapse is visible, chosen from the entry's current state. The
    // visibility stays on the shared actions until the next opening.
    if (m_folderModel->hasChildren(current)) {
        const bool expanded = m_folderTree->isExpanded(current);
        a.Action(QStringLiteral("ExpandFolder"))->setVisible(!expanded);
        a.Action(QStringLiteral("CollapseFolder"))->setVisible(expanded);
        fill(menu, a, {"ExpandFolder", "CollapseFolder", ""});
    }
    switch (m_folderModel->Kind(current)) {
    case FolderEntryKind::LocalFoldersHead:
        fill(menu, a, {"AddNewFolder"});
        break;
    case FolderEntryKind::ServersHead:
        fill(menu, a, {"AddAccount", "", "CatchupAll", "AllHeaders", "DownloadMarked"});
        break;
    case FolderEntryKind::MyThreads:
        fill(menu, a, {"SyncMyThreads"});
        break;
    case FolderEntryKind::Found:
        fill(menu, a, {"EmptyFound"});
        break;
    case FolderEntryKind::Folder:
        fill(menu, a, {"RenameFolder", "EmptyFolder", "DeleteFolder", "AddNewFolder"});
        break;
    case FolderEntryKind::Server:
        fill(menu, a, {"RenameServer", "DeleteServer", "SubscribeGroups", "", "CatchUpServer", "ServerHeaders",
                       "DownloadMarked", "", "ServerProperties"});
        break;
    case FolderEntryKind::Group:
        fill(menu, a, {"RenameGroup", "QuickUnsubscribe", "ResetNewsgroup", "AddView", "", "GroupHeaders",
                       "DownloadMarked", "", "MarkAllAsRead", "MarkAllAsUnread", "", "GroupProperties"});
        // Here the two mark-all commands are offered only when they would change something.
        if (TNewsgroup *group = m_folderModel->Group(current)) {
            // For example, a group with 0 unread and 5 read articles gets Mark all as read
            // disabled and Mark all as unread left as its rule decided. These narrowed states last
            // until the next UpdateEnabled.
            QAction *read = a.Action(QStringLiteral("MarkAllAsRead"));
            QAction *unread = a.Action(QStringLiteral("MarkAllAsUnread"));
            read->setEnabled(read->isEnabled() && group->UnreadCount() > 0);
            unread->setEnabled(unread->isEnabled() && group->ReadCount() > 0);
        }
        break;
    case FolderEntryKind::View:
        fill(menu, a, {"RenameView", "DeleteView", "RefreshView", "", "DownloadMarked", "", "ViewProperties"});
        break;
    }
    return menu;
}

QMenu *TMain::MessageContextMenu()
{
    QMenu *menu = m_messageMenu;
    const TMainActions &a = *m_actions;
    menu->clear();
    m_actions->UpdateEnabled();
    fill(menu, a, {"DownloadMarked"});
    // Without a focused message, or without a current folder entry, only Download marked messages
    // is offered.
    TNewsMessage *focused = m_messagePane->Focused();
    if (!focused || !m_folderTree->currentIndex().isValid())
        return menu;
    // A reply needs the article's text.
    QAction *reply = a.Action(QStringLiteral("CreateReply"));
    // This narrows the shared action, so the menu bar's Reply entry also stays disabled until its
    // menu refreshes the rules.
    reply->setEnabled(reply->isEnabled() && focused->Downloaded());
    switch (m_folderModel->Kind(m_folderTree->currentIndex())) {
    case FolderEntryKind::Group:
    case FolderEntryKind::View:
        // Groups and views share one layout. Cancel message is placed between the thread commands
        // and Delete thread only when its rule enabled it.
        fill(menu, a, {"ThreadMarkDownload", "CreateNewMessage", "CreateReply", "", "MarkThreadRead",
                       "MarkThreadUnread", "WatchMessage", "IgnoreMessage", "", "ExpandThread", "CollapseThread", ""});
        // Offered only for the user's own articles in a newsgroup.
        if (QAction *cancel = a.Action(QStringLiteral("CancelMessage")); cancel->isEnabled())
            menu->addAction(cancel);
        fill(menu, a, {"DeleteThread", "", "HighlightSubThread"});
        break;
    case FolderEntryKind::MyThreads:
    case FolderEntryKind::Found: {
        // My Threads and Found share a layout without separators. Only the last, deleting entry
        // differs by kind.
        const bool found = m_folderModel->Kind(m_folderTree->currentIndex()) == FolderEntryKind::Found;
        fill(menu, a, {"ThreadMarkDownload", "CreateNewMessage", "CreateReply", "MarkThreadRead", "MarkThreadUnread",
                       "WatchMessage", "IgnoreMessage", "ExpandThread", "CollapseThread", "HighlightSubThread",
                       found ? "DeleteFound" : "DeleteMyThread"});
        break;
    }
    // The other entry kinds, such as folders and servers, get nothing beyond Download marked
    // messages.
    default:
        break;
    }
    return menu;
}

QMenu *TMain::PreviewContextMenu()
{
    QMenu *menu = m_previewMenu;
    const TMainActions &a = *m_actions;
    menu->clear();
    m_actions->UpdateEnabled();
    fill(menu, a, {"BlockSender", "", "CopyText"});
    // The selection's paragraph breaks count as spaces in a search phrase.
    const QString phrase = m_htmlView->textCursor().selectedText().replace(QChar::ParagraphSeparator, u' ').trimmed();
    // A selection of only whitespace trims to empty, so the search entry is left out.
    if (!phrase.isEmpty()) {
        QAction *search = a.Action(QStringLiteral("GoogleSelected"));
        // The caption is rebuilt on every opening from the language text, with the phrase put in
        // place of %%PHRASE%%.
        search->setText(ReplacePlaceholder(MainText("GoogleSelectedMessage"), QStringLiteral("%%PHRASE%%"), phrase));
        fill(menu, a, {"", "GoogleSelected"});
    }
    return menu;
}

} // namespace vantor
