// The folder tree's commands on accounts, groups and views, and the online
// commands. Each acts on the focused entry through the command layer; its
// enable rule says for which entries it is offered.
#include "ui/main/main_window.h"

#include "app/session.h"
#include "base/log.h"
#include "filters/views.h"
#include "model/newsgroups.h"
#include "model/servers.h"
#include "ui/dialogs/filters/view_options.h"
#include "ui/main/main_actions.h"
#include "ui/main/main_texts.h"
#include "ui/models/folder_tree_model.h"

#include <QAction>
#include <algorithm>
#include <QColorDialog>
#include <QElapsedTimer>
#include <QTime>
#include <QTreeView>

namespace vantor {

namespace {

// Depth-first search for the entry of this kind and ID, fetching lazily made children first so
// entries come into being on the way; an invalid index means none. It descends only where the kind
// can lie: seeking view 7, it goes ServersHead, then each server, then each group, then that
// group's views.
QModelIndex findEntry(TFolderTreeModel &model, FolderEntryKind kind, qint64 id, const QModelIndex &parent)
{
    if (model.canFetchMore(parent))
        model.fetchMore(parent);
    for (int r = 0; r < model.rowCount(parent); ++r) {
        const QModelIndex i = model.index(r, 0, parent);
        const FolderEntryKind k = model.Kind(i);
        if (k == kind) {
            // An entry of the sought kind whose object is missing gets -2 in place of an ID before
            // the compare.
            const qint64 found = kind == FolderEntryKind::Server ? (model.Server(i) ? model.Server(i)->ID() : -2)
                                 : kind == FolderEntryKind::Group ? (model.Group(i) ? model.Group(i)->ID() : -2)
                                 : kind == FolderEntryKind::View  ? (model.View(i) ? model.View(i)->ID() : -2)
                                                                  : -2;
            if (found == id)
                return i;
        }
        // Only the servers' branch holds servers, groups and views.
        const bool descend = k == FolderEntryKind::ServersHead || (k == FolderEntryKind::Server && kind != k) ||
                             (k == FolderEntryKind::Group && kind == FolderEntryKind::View);
        if (descend) {
            if (const QModelIndex below = findEntry(model, kind, id, i); below.isValid())
                return below;
        }
    }
    return {};
}

} // namespace

void TMain::wireCommands()
{
    // The colour dialog is the default only when no prompt was set beforehand; its cancel gives an
    // invalid colour, which becomes none.
    if (!m_colourInput) {
        m_colourInput = [this](const QColor &offered) -> std::optional<QColor> {
            const QColor colour = QColorDialog::getColor(offered, this);
            return colour.isValid() ? std::optional<QColor>(colour) : std::nullopt;
        };
    }
    wireTreeCommands();
    wireOnlineCommands();
    wireMessageCommands();
    wireContextMenus();
}

// Enable rules test this, so every command that needs it turns off once the session has finished
// up; the command bodies then call it without a null check.
TCommands *TMain::commandLayer() const
{
    return m_session && !m_session->Finished() ? &m_session->Commands() : nullptr;
}

FolderEntryKind TMain::focusedKind() const
{
    return m_folderModel->Kind(m_folderTree->currentIndex());
}

// False without a session or a focused entry, so the kind lambdas below give null then as well.
bool TMain::focusedIs(std::initializer_list<FolderEntryKind> kinds) const
{
    if (!m_session || !m_folderTree->currentIndex().isValid())
        return false;
    const FolderEntryKind kind = focusedKind();
    return std::find(kinds.begin(), kinds.end(), kind) != kinds.end();
}

bool TMain::selectEntry(FolderEntryKind kind, qint64 id)
{
    const QModelIndex index = findEntry(*m_folderModel, kind, id, {});
    if (!index.isValid())
        return false;
    // Moves the focus to the found entry; it is not just looked up.
    m_folderTree->setCurrentIndex(index);
    return true;
}

void TMain::logTimeTaken(const char *what, qint64 ms) const
{
    // The milliseconds become a time of day counted from midnight, so 1234 ms prints as
    // "00:00:01:234".
    WriteLog(QString::fromLatin1(what) + QStringLiteral(" time taken ") +
             QTime(0, 0).addMSecs(int(ms)).toString(QStringLiteral("hh:mm:ss:zzz")));
}

void TMain::wireTreeCommands()
{
    TMainActions &a = *m_actions;
    const auto current = [this] { return m_folderTree->currentIndex(); };
    // The focused entry's object when it is of that kind.
    const auto server = [this, current] {
        return focusedIs({FolderEntryKind::Server}) ? m_folderModel->Server(current()) : nullptr;
    };
    const auto group = [this, current] {
        return focusedIs({FolderEntryKind::Group}) ? m_folderModel->Group(current()) : nullptr;
    };
    const auto view = [this, current] {
        return focusedIs({FolderEntryKind::View}) ? m_folderModel->View(current()) : nullptr;
    };
    // A write the core fails throws; the action's wrapper logs it.

    a.SetCommand(QStringLiteral("ExpandFolder"), [this, current] { m_folderTree->expand(current()); },
                 [this, current] {
                     return m_folderModel->hasChildren(current()) && !m_folderTree->isExpanded(current());
                 });
    a.SetCommand(QStringLiteral("CollapseFolder"), [this, current] { m_folderTree->collapse(current()); },
                 [this, current] { return current().isValid() && m_folderTree->isExpanded(current()); });

    a.SetCommand(QStringLiteral("AddAccount"), [this] {
        // A cancel or a blank host does nothing. The folder list is rebuilt even when the save
        // failed, and only a saved account is focused, found again by its ID because the rebuild
        // replaces every entry.
        const std::optional<QString> host = m_input(MainText("CreateAccount1"), MainText("CreateAccount2"), {});
        if (!commandLayer() || !host || host->trimmed().isEmpty())
            return;
        const TResult<TServer *> added = commandLayer()->SaveAccount(TAccountChanges{.host = host->trimmed()});
        RebuildFolderList();
        if (added.ok())
            selectEntry(FolderEntryKind::Server, added.value->ID());
    }, [this] { return commandLayer() != nullptr; });
    a.SetCommand(QStringLiteral("RenameServer"), [this, server] {
        TServer *s = server();
        if (!s)
            return;
        const std::optional<QString> name =
            m_input(MainText("RenameMessage1"), MainText("RenameMessage2"), s->DisplayName());
        // An unchanged name is skipped; the ID is kept before the rename because the rebuild
        // replaces the entry that held the server.
        if (!name || name->trimmed().isEmpty() || name->trimmed() == s->DisplayName())
            return;
        const qint64 id = s->ID();
        TCommands::RenameServer(*s, *name);
        RebuildFolderList();
        selectEntry(FolderEntryKind::Server, id);
    }, [server] { return server() != nullptr; });
    a.SetCommand(QStringLiteral("DeleteServer"), [this, server] {
        TServer *s = server();
        if (!s || !m_ask(MainText("DeleteServerMessage")))
            return;
        // The message list may show the records of one of its groups.
        ClearMessageList();
        const QString host = s->NNTP();
        // Removal goes by the server's NNTP host; an error is recorded and the tree is rebuilt
        // either way. The enable rule withholds this while the server has online work.
        const QString error = commandLayer()->RemoveAccount(host);
        if (!error.isEmpty())
            AddError(error);
        RebuildFolderList();
    }, [this, server] { return server() && commandLayer() && !commandLayer()->ServerHasOnlineWork(*server()); });

    a.SetCommand(QStringLiteral("RenameGroup"), [this, group] {
        TNewsgroup *g = group();
        if (!g)
            return;
        const std::optional<QString> name =
            m_input(MainText("RenameGroup1"), MainText("RenameGroup2"), g->DisplayName());
        // Only a cancel stops here: an empty or unchanged group name is still passed on. No
        // rebuild follows, just a repaint and the info page again.
        if (!name)
            return;
        TCommands::RenameGroup(*g, *name);
        m_folderTree->viewport()->update();
        ShowInfoPage();
    }, [group] { return group() != nullptr; });
    a.SetCommand(QStringLiteral("QuickUnsubscribe"), [this, group] {
        TNewsgroup *g = group();
        if (!g || !m_ask(MainText("UnsubscribeConfirmMessage")))
            return;
        // The group's own server is looked up by its ServerID; after the unsubscribe the group's
        // entry is gone, so the focus goes to that server's entry.
        TServer *s = m_session->Servers().FindByID(g->ServerID());
        if (!s)
            return;
        ClearMessageList();
        const QString name = g->GroupName();
        const qint64 serverId = s->ID();
        const QString error = commandLayer()->Unsubscribe(*s, name);
        if (!error.isEmpty())
            AddError(error);
        RebuildFolderList();
        selectEntry(FolderEntryKind::Server, serverId);
    }, [this, group] { return group() && commandLayer() && !commandLayer()->GroupHasOnlineWork(*group()); });
    a.SetCommand(QStringLiteral("ResetNewsgroup"), [this, group] {
        TNewsgroup *g = group();
        if (!g || !m_ask(MainText("ResetConfirmMessage")))
            return;
        TCommands::ResetGroup(*g);
    }, [group] { return group() && !group()->HeaderDownloadRunning(); });

    a.SetCommand(QStringLiteral("AddView"), [this, group, current] {
        TNewsgroup *g = group();
        if (!g)
            return;
        // The group's index is taken before the view is added, so that entry's views are reloaded
        // and expanded to show the new one.
        const QModelIndex entry = current();
        TCommands::AddDefaultView(*g);
        m_folderModel->ReloadViews(entry);
        m_folderTree->expand(entry);
    }, [group] { return group() != nullptr; });
    // Reloading a group's views frees every view object: the list lets go
    // first, and the entry is found again by its ID.
    a.SetCommand(QStringLiteral("RenameView"), [this, view] {
        TView *v = view();
        if (!v)
            return;
        const std::optional<QString> name = m_input(MainText("RenameView1"), MainText("RenameView2"), v->Name());
        if (!name || name->trimmed().isEmpty() || name->trimmed() == v->Name())
            return;
        ClearMessageList();
        // The view's parent entry is its group; it is kept because the reload frees the view and
        // the entries under the group.
        const QModelIndex groupEntry = m_folderTree->currentIndex().parent();
        const qint64 id = v->ID();
        TCommands::RenameView(*v, *name);
        m_folderModel->ReloadViews(groupEntry);
        selectEntry(FolderEntryKind::View, id);
    }, [view] { return view() != nullptr; });
    a.SetCommand(QStringLiteral("DeleteView"), [this, view] {
        TView *v = view();
        if (!v || !m_ask(QStringLiteral("Delete this view - are you sure ?")))
            return;
        // The group's entry takes the focus before the view's entry goes;
        // the list is left empty.
        const QModelIndex groupEntry = m_folderTree->currentIndex().parent();
        m_folderTree->setCurrentIndex(groupEntry);
        ClearMessageList();
        TCommands::RemoveView(*v);
        // The group's entry already holds the focus, so the info page shown afterwards is the
        // group's.
        m_folderModel->ReloadViews(groupEntry);
        ShowInfoPage();
    }, [view] { return view() != nullptr; });
    a.SetCommand(QStringLiteral("ViewProperties"), [this, view] {
        TView *v = view();
        if (!v)
            return;
        // The list lets go before the dialog, as the reload afterwards frees the view object; the
        // view's ID and group entry are kept first.
        ClearMessageList();
        TNewsgroup &g = *v->Group();
        const QModelIndex groupEntry = m_folderTree->currentIndex().parent();
        const qint64 id = v->ID();
        TViewOptions editor(m_session->Commands(), g, v, this);
        editor.exec();
        m_folderModel->ReloadViews(groupEntry);
        // When no view with that ID is found after the reload, the group's entry takes the focus
        // instead.
        if (!selectEntry(FolderEntryKind::View, id))
            m_folderTree->setCurrentIndex(groupEntry);
        ShowInfoPage();
    }, [view] { return view() != nullptr; });
    a.SetCommand(QStringLiteral("RefreshView"), [this] { ReloadSelectedEntry(); }, [this] {
        // Offered for groups, views, My Threads and Found Messages: each entry whose list the
        // folder-selection handling fills.
        return focusedIs(
            {FolderEntryKind::Group, FolderEntryKind::View, FolderEntryKind::MyThreads, FolderEntryKind::Found});
    });

    a.SetCommand(QStringLiteral("SyncMyThreads"), [this] {
        // When My Threads is focused, it is shown again after the sync starts.
        commandLayer()->StartSyncMyThreads();
        if (focusedIs({FolderEntryKind::MyThreads}))
            ReloadSelectedEntry();
    }, [this] { return commandLayer() && m_session->Servers().Count() > 0; });
    a.SetCommand(QStringLiteral("EmptyFound"), [this] {
        // The list is emptied before Found Messages is, as it may be showing those records; the
        // entry is then reloaded when it is focused.
        ClearMessageList();
        commandLayer()->EmptyFound();
        if (focusedIs({FolderEntryKind::Found}))
            ReloadSelectedEntry();
    }, [this] { return commandLayer() != nullptr; });
}

void TMain::wireOnlineCommands()
{
    TMainActions &a = *m_actions;
    // The rule for commands that span every account: a live command layer and at least one
    // account.
    const auto anyServer = [this] { return commandLayer() && m_session->Servers().Count() > 0; };
    const auto current = [this] { return m_folderTree->currentIndex(); };

    a.SetCommand(QStringLiteral("GroupHeaders"), [this, current] {
        // The logged time covers only the queuing call.
        TNewsgroup *g = focusedIs({FolderEntryKind::Group}) ? m_folderModel->Group(current()) : nullptr;
        if (!g)
            return;
        QElapsedTimer taken;
        taken.start();
        commandLayer()->QueueHeaders(*g);
        logTimeTaken("Group headers", taken.elapsed());
    }, [this] { return commandLayer() && focusedIs({FolderEntryKind::Group}); });
    a.SetCommand(QStringLiteral("ServerHeaders"), [this, current] {
        // For a focused group, the server is looked up by the group's ServerID; focus on any other
        // kind does nothing.
        TServer *s = m_folderModel->Server(current());
        if (TNewsgroup *g = m_folderModel->Group(current()))
            s = m_session->Servers().FindByID(g->ServerID());
        if (!s || !focusedIs({FolderEntryKind::Server, FolderEntryKind::Group}))
            return;
        QElapsedTimer taken;
        taken.start();
        commandLayer()->QueueServerHeaders(*s);
        logTimeTaken("Server headers", taken.elapsed());
    }, [this] { return commandLayer() && focusedIs({FolderEntryKind::Server, FolderEntryKind::Group}); });
    a.SetCommand(QStringLiteral("AllHeaders"), [this] {
        QElapsedTimer taken;
        taken.start();
        commandLayer()->QueueAllHeaders();
        logTimeTaken("All headers", taken.elapsed());
    }, anyServer);
    a.SetCommand(QStringLiteral("DownloadMarked"), [this] {
        TCommands *c = commandLayer();
        c->DownloadMarked(c->AllGroups(), false);
    }, anyServer);
    a.SetCommand(QStringLiteral("SendQueued"), [this] { commandLayer()->StartSendQueued(); },
                 [this] { return commandLayer() != nullptr; });
    a.SetCommand(QStringLiteral("StopOnline"), [this] { m_session->StopOnlineOperations(); },
                 [this] { return commandLayer() != nullptr; });
    // Catching up changes the read state everything shows, so the tree, the list and the info page
    // are all repainted.
    const auto caughtUp = [this] {
        m_folderTree->viewport()->update();
        RefreshMessageList();
        ShowInfoPage();
    };
    a.SetCommand(QStringLiteral("CatchUpServer"), [this, current, caughtUp] {
        TServer *s = focusedIs({FolderEntryKind::Server}) ? m_folderModel->Server(current()) : nullptr;
        if (!s)
            return;
        // CatchUpServer passes the focused server; CatchupAll below passes null in place of a
        // server.
        commandLayer()->CatchUp(s);
        caughtUp();
    }, [this] { return commandLayer() && focusedIs({FolderEntryKind::Server}); });
    a.SetCommand(QStringLiteral("CatchupAll"), [this, caughtUp] {
        commandLayer()->CatchUp(nullptr);
        caughtUp();
    }, anyServer);
}

} // namespace vantor
