// The folder tree: its entries, what selecting one shows, the info pages
// standing in the preview and their command links, drops onto the tree.
#include "ui/main/main_window.h"

#include "app/session.h"
#include "base/log.h"
#include "base/paths.h"
#include "content/text_to_html.h"
#include "filters/views.h"
#include "model/folders.h"
#include "model/found_messages.h"
#include "model/my_threads.h"
#include "model/newsgroups.h"
#include "model/servers.h"
#include "store/settings.h"
#include "ui/main/main_actions.h"
#include "ui/main/main_texts.h"
#include "ui/models/folder_tree_model.h"
#include "ui/preview/html_view.h"

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QRegularExpression>
#include <QStackedWidget>
#include <QTextStream>
#include <QTreeView>
#include <algorithm>

namespace vantor {

namespace {

// The info pages by the kind remembered for "shown already".
enum InfoPage { NoServersPage = 0, WelcomePage = 1, ServerPage = 2, GroupPage = 3, NoGroupsPage = 4, ViewPage = 5 };

// A group's list may only be released when nothing holds its records or
// waits on it: a header download with its filter pass, a queued or running
// marked download, or marks that a download has not taken yet.
bool groupBusy(TSession &session, const TNewsgroup *group)
{
    return group->Messages()->MarkedCount() > 0 || session.Commands().GroupHasOnlineWork(*group);
}

// Message and unread totals gathered by walking a list's threads.
struct ThreadTotals {
    int messages = 0;
    int unread = 0;
};

// Counts every entry each root's ThreadMembers returns; for example, roots yielding 3 and 2
// members with one member unread give messages 5, unread 1.
ThreadTotals threadTotals(const TBaseNewsMessages &list)
{
    ThreadTotals totals;
    for (TNewsMessage *root : list.RootList()) {
        for (const TNewsMessage *member : root->ThreadMembers()) {
            ++totals.messages;
            if (!member->Read())
                ++totals.unread;
        }
    }
    return totals;
}

} // namespace

// The tree only takes drops; selection changes go to folderSelectionChanged, and a double click on
// a group runs GroupHeaders when the setting asks for it. Drops of local messages and of messages
// onto My Threads are forwarded to the move and copy handlers.
void TMain::wireFolderTree()
{
    m_folderModel->SetBaseFont(m_folderTree->font());
    m_folderTree->setDragDropMode(QAbstractItemView::DropOnly);
    m_folderTree->setDropIndicatorShown(true);
    connect(m_folderTree->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this] { folderSelectionChanged(); });
    connect(m_folderTree, &QTreeView::doubleClicked, this, [this](const QModelIndex &index) {
        if (m_folderModel->Kind(index) == FolderEntryKind::Group && Settings().DoubleClickHeaders())
            m_actions->Action(QStringLiteral("GroupHeaders"))->trigger();
    });
    connect(m_folderModel, &TFolderTreeModel::LocalMessagesDropped, this, &TMain::moveLocalMessages);
    connect(m_folderModel, &TFolderTreeModel::MessagesDroppedOnMyThreads, this, &TMain::copyToMyThreads);

    wireLocalList();
    connect(m_htmlView, &THTMLView::PageCommand, this, &TMain::RunPageCommand);
    // Anything else the preview shows (a message, an empty page) means the
    // next info page is not "shown already".
    connect(m_htmlView, &QTextEdit::textChanged, this, [this] {
        if (!m_showingInfoPage)
            m_infoPage = -1;
    });
    // A finished header download changes the counts a page shows.
    WhenSession([this](TSession &session) {
        connect(&session, &TSession::OperationFinished, this, [this](QueueItemKind kind) {
            // Only a header download redraws the page, and only when an entry is focused to draw
            // it for.
            if (kind == QueueItemKind::Headers && m_folderTree->currentIndex().isValid())
                ShowInfoPage();
        });
    });
}

// Rebuilds the tree from the session's servers and folders, or empty without a session.
void TMain::RebuildFolderList()
{
    WriteLog(QStringLiteral("Displaying folders list"));
    // The message list may show records of a list the tree's entries lead to.
    ClearMessageList();
    ShowLocalFolder(nullptr);
    m_folderModel->Rebuild(m_session ? &m_session->Servers() : nullptr, m_session ? &m_session->Folders() : nullptr);
    // The first two heads are expanded when they have children; the focus then goes to head 0.
    for (int head = 0; head < 2; ++head) {
        const QModelIndex index = m_folderModel->Head(head);
        if (m_folderModel->hasChildren(index))
            m_folderTree->expand(index);
    }
    m_folderTree->setCurrentIndex(m_folderModel->Head(0));
    ShowInfoPage();
    WriteLog(QStringLiteral("Finished folders list"));
}

void TMain::ReloadSelectedEntry()
{
    folderSelectionChanged();
}

// Every selection change first disables the message commands; only the group branch turns
// GroupHeaders and ServerHeaders back on here.
void TMain::folderSelectionChanged()
{
    for (const char *name : {"IgnoreMessage", "WatchMessage", "GroupHeaders", "ServerHeaders", "ThreadMarkDownload",
                             "CreateReply", "SaveAsHTML", "PrintMessage"})
        m_actions->Action(QString::fromLatin1(name))->setEnabled(false);

    const QModelIndex current = m_folderTree->currentIndex();
    const FolderEntryKind kind = m_folderModel->Kind(current);
    // The four kinds backed by a news message list; m_messageListShown feeds the reply predicates.
    const bool messageList = current.isValid() && (kind == FolderEntryKind::Group || kind == FolderEntryKind::View ||
                                                   kind == FolderEntryKind::MyThreads || kind == FolderEntryKind::Found);
    ClearMessageList();
    m_messageListShown = messageList;
    updateQuickReply();

    try {
        // The list was cleared just above, so purging can release every idle group, including the
        // one just selected, which showMessageList loads again.
        if (m_session && Settings().PurgeHeaders())
            purgeHeaders();
        // No focused entry or no session: only the info page is drawn.
        if (!current.isValid() || !m_session) {
            ShowInfoPage();
            return;
        }
        switch (kind) {
        case FolderEntryKind::Folder:
            ShowLocalFolder(m_folderModel->Folder(current));
            m_lists->setCurrentWidget(m_localTree);
            break;
        case FolderEntryKind::Group:
            if (TNewsgroup *group = m_folderModel->Group(current)) {
                // The context fields are the list, its group, the group's binaries flag and a flag
                // set only for My Threads. A group loads through LoadMessages; other lists load
                // themselves.
                showMessageList({group->Messages(), group, group->IsBinaries(), false}, "LoadingGroupMessage", true);
                m_actions->Action(QStringLiteral("GroupHeaders"))->setEnabled(true);
                m_actions->Action(QStringLiteral("ServerHeaders"))->setEnabled(true);
            }
            break;
        case FolderEntryKind::View:
            if (TView *view = m_folderModel->View(current))
                showMessageList({view, view->Group(), view->Group()->IsBinaries(), false}, "LoadingThreadsMessage", false);
            break;
        case FolderEntryKind::MyThreads:
            showMessageList({&m_session->MyThreads(), nullptr, false, true}, "LoadingThreadsMessage", false);
            break;
        case FolderEntryKind::Found:
            showMessageList({&m_session->FoundMessages(), nullptr, false, false}, "LoadingThreadsMessage", false);
            break;
        default:
            break;
        }
        // Any entry other than a local folder empties the local list.
        if (kind != FolderEntryKind::Folder)
            ShowLocalFolder(nullptr);
    } catch (const std::exception &e) {
        LogException(QStringLiteral("FolderTree"), e);
    }
    // Also reached after a logged exception, so the preview still gets a page.
    ShowInfoPage();
}

// Walks each group of each server; groups not loaded or still busy are kept, the others are
// released with their counts reset.
void TMain::purgeHeaders()
{
    TServers &servers = m_session->Servers();
    for (int s = 0; s < servers.Count(); ++s) {
        const TNewsgroups *groups = servers.Items(s)->Newsgroups();
        for (int g = 0; groups && g < groups->Count(); ++g) {
            TNewsgroup *group = groups->Items(g);
            if (!group->Messages()->IsLoaded() || groupBusy(*m_session, group))
                continue;
            // The views show the group's records: they let go first.
            if (auto *views = dynamic_cast<TViews *>(group->ViewsPart()))
                for (int v = 0; v < views->Count(); ++v)
                    views->Items(v)->Clear();
            group->Unload();
            group->ResetCounts();
        }
    }
}

// A load that throws is logged, and the list is still filled with whatever was loaded.
void TMain::showMessageList(const TMessageListContext &context, const char *loadingKey, bool group)
{
    QApplication::setOverrideCursor(Qt::WaitCursor);
    m_panel0->setText(MainText(loadingKey));
    // Paint the status text before the load holds the thread.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    try {
        if (group)
            context.group->LoadMessages();
        else
            context.list->Load();
    } catch (const std::exception &e) {
        LogException(QStringLiteral("Loading a message list"), e);
    }
    m_panel0->clear();
    QApplication::restoreOverrideCursor();
    m_lists->setCurrentWidget(m_messageTree);
    FillMessageList(context);
}

// Chooses the page in this order: no servers, no entry, server, group, view, then welcome for the
// rest (My Threads, Found, local folders, heads).
void TMain::ShowInfoPage()
{
    try {
        const QModelIndex current = m_folderTree->currentIndex();
        const FolderEntryKind kind = m_folderModel->Kind(current);
        // A message shown in the preview stays there: the pages stand in
        // only while the list has no message selected.
        if (FocusedMessage() && (kind == FolderEntryKind::Group || kind == FolderEntryKind::View ||
                                 kind == FolderEntryKind::MyThreads || kind == FolderEntryKind::Found))
            return;
        // A local folder with a selected row keeps that message in the preview.
        if (kind == FolderEntryKind::Folder && m_localTree->currentIndex().isValid())
            return;
        // With no server at all the no-servers page is shown whatever entry is focused.
        const bool servers = m_session && m_session->Servers().Count() > 0;
        if (!servers) {
            showTemplate(NoServersPage, "noservers.htm", {});
            return;
        }
        if (!current.isValid()) {
            TTextToHTML empty;
            m_htmlView->ShowOwnPage(empty.GetHTML());
            return;
        }
        const auto number = [](qint64 n) { return QString::number(n); };
        // A server with no groups gets the no-groups page instead of its totals.
        if (TServer *server = m_folderModel->Server(current)) {
            TNewsgroups *groups = server->Newsgroups();
            if (!groups || groups->Count() == 0) {
                showTemplate(NoGroupsPage, "nogroups.htm", {{QStringLiteral("servername"), server->DisplayName()}});
                return;
            }
            showTemplate(ServerPage, "serverinfo.htm",
                         {{QStringLiteral("servername"), server->DisplayName()},
                          {QStringLiteral("groupcount"), number(groups->Count())},
                          {QStringLiteral("unreadcount"), number(groups->UnreadTotal())}});
            return;
        }
        if (TNewsgroup *group = m_folderModel->Group(current)) {
            const TNewsMessages *list = group->Messages();
            showTemplate(GroupPage, "groupinfo.htm",
                         {{QStringLiteral("groupname"), group->DisplayName()},
                          {QStringLiteral("messagecount"), number(list->Count())},
                          {QStringLiteral("threadcount"), number(list->RootCount())},
                          {QStringLiteral("unreadcount"), number(group->UnreadCount())}});
            return;
        }
        if (TView *view = m_folderModel->View(current)) {
            // A view's message and unread totals are counted from its threads, while its thread
            // count comes from RootCount.
            const ThreadTotals totals = threadTotals(*view);
            showTemplate(ViewPage, "viewinfo.htm",
                         {{QStringLiteral("groupname"), view->Group()->DisplayName()},
                          {QStringLiteral("viewname"), view->Name()},
                          {QStringLiteral("messagecount"), number(totals.messages)},
                          {QStringLiteral("threadcount"), number(view->RootCount())},
                          {QStringLiteral("unreadcount"), number(totals.unread)}});
            return;
        }
        showTemplate(WelcomePage, "welcome.htm", {});
    } catch (const std::exception &e) {
        LogException(QStringLiteral("Info page"), e);
    }
}

// m_infoPage remembers the last page kind; it is reset to -1 whenever the preview changes for any
// other reason.
void TMain::showTemplate(int kind, const char *file, const QList<std::pair<QString, QString>> &values)
{
    // Pages without values look the same every time: not loaded again.
    if (values.isEmpty() && m_infoPage == kind)
        return;
    // The page is read from html/ under the program directory; if it cannot be opened the error is
    // recorded and the preview keeps its current page.
    QFile page(ProgramDir() + QStringLiteral("html/") + QString::fromLatin1(file));
    if (!page.open(QIODevice::ReadOnly | QIODevice::Text)) {
        AddError(QStringLiteral("Cannot open the info page ") + page.fileName() + QStringLiteral(": ") +
                 page.errorString());
        return;
    }
    // One pass over each line: a value (a name from the server) that
    // happens to contain a placeholder is not replaced again, and every
    // value is escaped, so a name cannot bring markup or links of its own.
    static const QRegularExpression placeholder(QStringLiteral("%%([A-Za-z]+)%%"));
    QString html;
    QTextStream in(&page);
    while (!in.atEnd()) {
        const QString line = in.readLine();
        qsizetype done = 0;
        for (auto it = placeholder.globalMatch(line); it.hasNext();) {
            const QRegularExpressionMatch m = it.next();
            // Placeholder names match case-insensitively, so the keys in values must be lower
            // case. An unknown name stays in the page as written: "%%X%%" is copied through
            // unchanged.
            const QString name = m.captured(1).toLower();
            const auto value = std::find_if(values.begin(), values.end(), [&name](const auto &v) { return v.first == name; });
            if (value == values.end())
                continue;
            // done marks how far the line has been copied; the text between matches goes out
            // unchanged. For example "In %%GROUPNAME%%:" with groupname "a<b" becomes "In
            // a&lt;b:".
            html += QStringView(line).mid(done, m.capturedStart() - done);
            html += value->second.toHtmlEscaped();
            done = m.capturedEnd();
        }
        html += QStringView(line).mid(done);
        html += u'\n';
    }
    // The flag keeps the textChanged handler from resetting m_infoPage for the page shown here.
    m_showingInfoPage = true;
    m_htmlView->ShowOwnPage(html);
    m_showingInfoPage = false;
    m_infoPage = kind;
}

void TMain::RunPageCommand(const QString &link)
{
    QString command = link.trimmed().toLower();
    if (command.startsWith(u"vantor://"))
        command = command.mid(9);
    while (command.endsWith(u'/'))
        command.chop(1);
    struct PageCommand {
        const char *command;
        const char *action;
        bool thenInfoPage;
    };
    // The mark-read commands change the counts, so they redraw the info page afterwards.
    static const PageCommand table[] = {
        {"addserver", "AddAccount", false},
        {"createfilter", "FilterOptions", false},
        {"subscribegroups", "SubscribeGroups", false},
        {"serverheaders", "ServerHeaders", false},
        {"groupheaders", "GroupHeaders", false},
        {"allheaders", "AllHeaders", false},
        {"markread", "MarkAllAsRead", true},
        {"markserverread", "CatchUpServer", true},
        {"markallread", "CatchupAll", true},
        {"newview", "AddView", false},
        {"viewproperties", "ViewProperties", false},
        {"groupproperties", "GroupProperties", false},
        {"serverproperties", "ServerProperties", false},
    };
    // The commands' enabled state as the folder tree's context menu would
    // have it for the focused entry.
    m_actions->UpdateEnabled();
    for (const PageCommand &c : table) {
        if (command != QLatin1String(c.command))
            continue;
        m_actions->Action(QString::fromLatin1(c.action))->trigger();
        if (c.thenInfoPage)
            ShowInfoPage();
        return;
    }
    // A command not in the table is only logged.
    WriteLog(QStringLiteral("Unknown page command: ") + command);
}

// Adds the threads of the dropped messages to My Threads; only a focused group or view yields a
// list, so other entries do nothing.
void TMain::copyToMyThreads(const QList<qint64> &ids)
{
    if (!m_session)
        return;
    const QModelIndex current = m_folderTree->currentIndex();
    // The IDs are of the shown list; a view's threads go under its group.
    TNewsgroup *group = m_folderModel->Group(current);
    TBaseNewsMessages *shown = group ? group->Messages() : nullptr;
    if (TView *view = m_folderModel->View(current)) {
        group = view->Group();
        shown = view;
    }
    if (!shown)
        return;
    m_panel0->setText(MainText("CopyingMessage"));
    // IDs not in the shown list map to null and are skipped.
    const QHash<qint64, TNewsMessage *> byId = shown->IndexByID();
    // Two messages of one thread add the thread once.
    QList<TNewsMessage *> roots;
    // Each message is walked up to its thread root; a reply and its root both yield that root
    // once.
    for (qint64 id : ids) {
        TNewsMessage *message = byId.value(id);
        while (message && message->Parent())
            message = message->Parent();
        if (message && !roots.contains(message))
            roots << message;
    }
    for (TNewsMessage *root : std::as_const(roots))
        m_session->Commands().AddToMyThreads({group, root});
    m_panel0->clear();
}

} // namespace vantor
