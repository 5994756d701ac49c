#include "ui/main/main_window.h"

#include "app/session.h"
#include "base/log.h"
#include "model/folders.h"
#include "model/servers.h"
#include "model/newsgroups.h"
#include "ui/main/main_texts.h"

#include <QStandardItemModel>
#include <QTreeView>

namespace vantor {

void TMain::RebuildFolderList()
{
    // The folder tree of entries (section heads, folders, servers, groups);
    // the full tree with its counts and info pages comes with its model.
    WriteLog(QStringLiteral("Displaying folders list"));
    m_folderModel->clear();
    auto root = [this](const char *key) {
        auto *item = new QStandardItem(MainText(key));
        item->setEditable(false);
        m_folderModel->appendRow(item);
        return item;
    };
    QStandardItem *folders = root("LocalFoldersHeader");
    QStandardItem *servers = root("ServersHeader");
    root("MyThreadsHeader");
    root("FoundHeader");
    if (m_session) {
        const TFolders &all = m_session->Folders();
        for (int f = 0; f < all.Count(); ++f) {
            auto *item = new QStandardItem(all.Items(f)->DisplayName());
            item->setEditable(false);
            folders->appendRow(item);
        }
        const TServers &accounts = m_session->Servers();
        for (int s = 0; s < accounts.Count(); ++s) {
            auto *server = new QStandardItem(accounts.Items(s)->DisplayName());
            server->setEditable(false);
            const TNewsgroups *groups = accounts.Items(s)->Newsgroups();
            for (int g = 0; groups && g < groups->Count(); ++g) {
                auto *group = new QStandardItem(groups->Items(g)->DisplayName());
                group->setEditable(false);
                server->appendRow(group);
            }
            servers->appendRow(server);
        }
    }
    for (QStandardItem *head : {folders, servers})
        if (head->hasChildren())
            m_folderTree->expand(head->index());
    m_folderTree->setCurrentIndex(m_folderModel->index(0, 0));
    WriteLog(QStringLiteral("Finished folders list"));
}

void TMain::ShowInfoPage() {}

void TMain::ReloadSelectedEntry() {}

} // namespace vantor
