#include "ui/main/main_window.h"

#include <QStandardItemModel>
#include <QTreeView>

namespace vantor {

void TMain::FillMessageList(const TMessageListContext &) {}

void TMain::ClearMessageList() {}

void TMain::RefreshMessageList()
{
    m_messageTree->viewport()->update();
}

TNewsMessage *TMain::FocusedMessage() const
{
    return nullptr;
}

} // namespace vantor
