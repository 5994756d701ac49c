/*
 * Forwards the main window's message-list calls to the message pane, which holds the list's
 * contents and focus.
 */
#include "ui/main/main_window.h"

#include "ui/main/message_pane.h"

namespace vantor {

void TMain::FillMessageList(const TMessageListContext &context)
{
    m_messagePane->Fill(context);
}

void TMain::ClearMessageList()
{
    m_messagePane->Clear();
}

void TMain::RefreshMessageList()
{
    m_messagePane->Refresh();
}

TNewsMessage *TMain::FocusedMessage() const
{
    return m_messagePane->Focused();
}

} // namespace vantor
