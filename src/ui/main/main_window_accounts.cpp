/*
 * Opens the account windows (all accounts, one account's options, the identities) as modal dialogs
 * over the session's command layer and collections, then brings the folder tree or info page up to
 * date. wireAccountDialogs binds them to their commands, and each entry point returns at once when
 * there is no session.
 */
#include "ui/main/main_window.h"

#include "app/session.h"
#include "model/servers.h"
#include "ui/models/folder_tree_model.h"
#include "ui/dialogs/accounts/account_options.h"
#include "ui/dialogs/accounts/accounts_window.h"
#include "ui/dialogs/identities/user_identities.h"
#include "ui/main/main_actions.h"

#include <QTreeView>

namespace vantor {

void TMain::wireAccountDialogs()
{
    if (!m_session)
        return;
    TMainActions &a = *m_actions;
    a.SetCommand(QStringLiteral("AccountsAction"), [this] { ShowAccounts(); });
    a.SetCommand(QStringLiteral("UserIDs"), [this] { ShowIdentities(); });
    a.SetCommand(
        QStringLiteral("ServerProperties"),
        [this] {
            if (TServer *server = m_folderModel->Server(m_folderTree->currentIndex()))
                ShowAccountOptions(*server);
        },
        [this] { return m_folderModel->Server(m_folderTree->currentIndex()) != nullptr; });
}

void TMain::ShowAccounts()
{
    if (!m_session)
        return;
    TAccounts accounts(m_session->Commands(), m_session->Servers(), m_session->Identities(), this);
    accounts.SetAsk(m_ask);
    accounts.SetInput(m_input);
    // Runs inside the dialog before it takes the account away: the folder model is cleared
    // outright, and RebuildFolderList after exec makes the tree again.
    accounts.SetRemoving([this](TServer &server) {
        // Nothing shown may point into the account's groups once it is gone.
        server.StopOnlineWork();
        ClearMessageList();
        m_folderModel->Clear();
    });
    accounts.exec();
    RebuildFolderList();
}

void TMain::ShowAccountOptions(TServer &server)
{
    if (!m_session)
        return;
    TAccountOptions options(m_session->Commands(), server, m_session->Identities(), this);
    options.exec();
    // The entry shows the display name it reads now.
    m_folderTree->viewport()->update();
    ShowInfoPage();
}

void TMain::ShowIdentities()
{
    if (!m_session)
        return;
    TUserIdentities identities(m_session->Commands(), m_session->Identities(), this);
    identities.SetAsk(m_ask);
    identities.exec();
}

} // namespace vantor
