#include "ui/main/main_window.h"

#include "app/session.h"
#include "model/shortcuts.h"
#include "store/settings.h"
#include "ui/dialogs/options/options.h"
#include "ui/main/main_actions.h"
#include "ui/main/message_pane.h"
#include "ui/main/tray.h"
#include "ui/models/message_tree_model.h"

#include <QAction>

namespace vantor {

void TMain::wireOptions()
{
    if (!m_session)
        return;
    m_actions->SetCommand(QStringLiteral("ProgramOptions"), [this] { ShowOptions(); });
}

void TMain::ShowOptions()
{
    if (!m_session)
        return;
    {
        TOptions options(m_session->Shortcuts(), ShortcutScreens(m_actions->All()), this);
        // Window-modal, so the help window it opens takes input beside it.
        options.setWindowModality(Qt::WindowModal);
        options.SetHelp([this](const QString &page) { ShowHelp(page); });
        if (m_runOptions)
            m_runOptions(options);
        else
            options.exec();
    }
    // Apply may have saved before a Cancel, so the window follows the
    // stored values whichever way the dialog closed.
    m_messagePane->Model().RebuildStateFonts();
    m_actions->ApplyShortcuts(m_session->Shortcuts());
    if (!m_minimised)
        m_tray->SetVisible(Settings().ShowTrayIcon());
}

} // namespace vantor
