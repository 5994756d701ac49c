/*
 * Wires the main window's viewer and newsgroup commands and opens their windows: separate message
 * viewers, the newsgroups setup and a group's options. A viewer gets a TViewedMessage made by the
 * session's commands from the focused message, and steps through the main list through ViewerStep,
 * which moves the pane's selection and returns the message reached in the same form. A reply
 * request from a viewer is matched to a live message by ID before the reply editor opens. Every
 * method here returns early when there is no session.
 */
#include "ui/main/main_window.h"

#include "app/commands.h"
#include "app/session.h"
#include "model/newsgroups.h"
#include "model/servers.h"
#include "ui/dialogs/groups/newsgroup_options.h"
#include "ui/dialogs/groups/setup_newsgroups.h"
#include "ui/main/main_actions.h"
#include "ui/main/message_pane.h"
#include "ui/models/folder_tree_model.h"
#include "ui/preview/view_message.h"

#include <QAction>
#include <QTreeView>

namespace vantor {

void TMain::wireViewerAndGroups()
{
    // Without a session at wiring time these commands get no bodies.
    if (!m_session)
        return;
    TMainActions &a = *m_actions;
    auto live = [this] { return m_session && !m_session->Finished(); };
    a.SetCommand(QStringLiteral("ViewNewsMessage"), [this] { ViewFocusedMessage(); },
                 [this, live] { return live() && m_messagePane->Context().list && FocusedMessage(); });
    a.SetCommand(QStringLiteral("NewsgroupsAction"), [this] { ShowGroupsWindow(nullptr); }, live);
    a.SetCommand(QStringLiteral("SubscribeGroups"), [this] {
        // The preset is the current folder entry's server or, for a group entry, its server found
        // by ID; any other entry leaves it null.
        const QModelIndex current = m_folderTree->currentIndex();
        const TServer *server = m_folderModel->Server(current);
        if (const TNewsgroup *group = m_folderModel->Group(current); !server && group)
            server = m_session->Servers().FindByID(group->ServerID());
        ShowGroupsWindow(server);
    }, live);
    a.SetCommand(QStringLiteral("GroupProperties"), [this] {
        if (TNewsgroup *group = m_folderModel->Group(m_folderTree->currentIndex()))
            ShowNewsgroupOptions(*group);
    }, [this, live] { return live() && m_folderModel->Group(m_folderTree->currentIndex()) != nullptr; });
}

TViewMessage *TMain::ViewFocusedMessage()
{
    TNewsMessage *focused = FocusedMessage();
    if (!focused || !m_session)
        return nullptr;
    // The viewer gets a TViewedMessage value made from the focused message and the pane's group.
    const TViewedMessage copy = m_session->Commands().ViewedCopy(*focused, m_messagePane->Context().group);
    auto *viewer = new TViewMessage(this);
    viewer->setWindowFlag(Qt::Window);
    viewer->SetShortcuts(&m_session->Shortcuts());
    // Viewer navigation moves the main list's selection too, through the pane.
    viewer->SetNavigator([this](TViewerStep step) { return ViewerStep(step); });
    FollowNewsLinks(viewer->Pane());
    // The viewer is the sender, so the connection ends with it and the captured pointer is used
    // only while it exists.
    connect(viewer, &TViewMessage::ReplyRequested, this, [this, viewer](qint64 id) {
        // The follow-up goes to the message the viewer shows, looked up by
        // its ID in its group's list; the viewer's account answers it.
        if (!m_session || m_session->Finished())
            return;
        const TViewedMessage &viewed = viewer->Message();
        // The group is looked up only when the request's ID is the message the viewer shows now.
        TNewsgroup *group = viewed.id == id ? m_session->Commands().ViewedGroup(viewed) : nullptr;
        TNewsMessage *article = group ? group->Messages()->FindByID(id) : nullptr;
        // Fallback: the main list's focused message, if its ID matches; the server still comes
        // from the group when one was found.
        if (!article) {
            TNewsMessage *focusedNow = FocusedMessage();
            article = focusedNow && focusedNow->ID() == id ? focusedNow : nullptr;
        }
        if (article)
            OpenReplyEditor(*article, group ? m_session->Servers().FindByID(group->ServerID()) : nullptr);
    });
    viewer->show();
    viewer->SetMessage(copy);
    AddWindowToMenu(viewer);
    return viewer;
}

std::optional<TViewedMessage> TMain::ViewerStep(TViewerStep step)
{
    if (!m_session || m_session->Finished())
        return std::nullopt;
    TMessagePane &pane = *m_messagePane;
    TNewsMessage *reached = nullptr;
    // Each pane call selects the message reached, or clears the selection and returns null when
    // the walk runs out.
    switch (step) {
    case TViewerStep::NextMessage:
        reached = pane.SelectNextMessage();
        break;
    case TViewerStep::NextUnread:
        reached = pane.SelectNextUnread();
        break;
    case TViewerStep::NextThread:
        reached = pane.SelectNextThread();
        break;
    case TViewerStep::PreviousThread:
        reached = pane.SelectPreviousThread();
        break;
    case TViewerStep::PreviousMessage:
        reached = pane.SelectPreviousMessage();
        break;
    }
    if (!reached)
        return std::nullopt;
    // The copy uses the pane's group, as ViewFocusedMessage does.
    return m_session->Commands().ViewedCopy(*reached, pane.Context().group);
}

void TMain::ShowGroupsWindow(const TServer *preset)
{
    if (!m_session)
        return;
    TSetupNewsgroups window(m_session->Commands(), m_session->Servers(), m_session->Events(), this);
    window.SetAsk(m_ask);
    window.Preset(preset);
    window.exec();
    // The folder list is rebuilt however the window closed.
    RebuildFolderList();
}

void TMain::ShowNewsgroupOptions(TNewsgroup &group)
{
    if (!m_session)
        return;
    TNewsgroupOptions options(m_session->Commands(), group, this);
    options.exec();
    // The info page is shown again after the options window closes.
    ShowInfoPage();
}

} // namespace vantor
