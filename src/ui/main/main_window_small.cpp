/*
 * Registers the commands of the program's small windows (tip, help pages, about box, toolbar
 * setup, blocked senders, filter setup) on the main window's action table and opens those windows.
 * Help is a single window made on first use and reused after, while the tip, about and other
 * windows are made for each use. A reindex request from the help window sets the index auto-start
 * flag and then triggers PerformIndex, so the rebuild starts without further input.
 */
#include "ui/main/main_window.h"

#include "app/session.h"
#include "model/servers.h"
#include "store/settings.h"
#include "ui/dialogs/filters/filter_options.h"
#include "ui/dialogs/small/about_box.h"
#include "ui/dialogs/small/blocked_senders_window.h"
#include "ui/dialogs/small/help_viewer.h"
#include "ui/dialogs/small/setup_toolbar.h"
#include "ui/dialogs/small/tip_form.h"
#include "ui/main/main_actions.h"

#include <QAction>

namespace vantor {

void TMain::wireSmallWindows()
{
    TMainActions &a = *m_actions;
    // true makes the tip modal, unlike a non-modal ShowTip call.
    a.SetCommand(QStringLiteral("TipOfTheDay"), [this] { ShowTip(true); });
    a.SetCommand(QStringLiteral("HelpContents"), [this] { ShowHelp(QStringLiteral("contents.htm")); });
    a.SetCommand(QStringLiteral("HelpSupport"), [this] { ShowHelp(QStringLiteral("support.htm")); });
    a.SetCommand(QStringLiteral("AboutAction"), [this] {
        TAbout about(this);
        about.exec();
    });
    a.SetCommand(QStringLiteral("CustomiseToolbar"), [this] {
        // EditList edits the toolbar list kept in the settings; the toolbar is rebuilt only when
        // it reports true.
        if (TSetupToolbar::EditList(Settings().MainToolbar(), m_actions->All(), this))
            RebuildToolbar();
    });
    // Without a session when this runs, Blocked and FilterOptions get no bodies here.
    if (m_session) {
        a.SetCommand(QStringLiteral("Blocked"), [this] {
            TBlockedSender window(m_session->BlockedSenders(), this);
            window.exec();
        });
        // Filters act on the accounts' groups: none to set up without an account.
        a.SetCommand(QStringLiteral("FilterOptions"), [this] {
            TFilterSetup setup(m_session->Commands(), m_session->Filters(), m_session->Servers(), this);
            setup.exec();
        }, [this] { return m_session && !m_session->Finished() && m_session->Servers().Count() > 0; });
    }
}

void TMain::ShowTip(bool modal)
{
    // A new form is made on each call with the main window as parent; modal runs exec and returns
    // when it closes, otherwise it is shown without blocking.
    auto *tip = new TTipForm(this);
    if (modal) {
        tip->exec();
        return;
    }
    tip->show();
}

void TMain::ShowHelp(const QString &page)
{
    if (!m_help) {
        m_help = new TViewHelp(this);
        // Qt::Window makes the help a separate top-level window while the main window still owns
        // it.
        m_help->setWindowFlag(Qt::Window);
        // A closed help window stays made: the next Help shows it again.
        connect(m_help, &TViewHelp::ReindexRequested, this, [this] {
            // The index window starts its rebuild by itself when asked this way.
            RequestIndexAutoStart();
            m_actions->Action(QStringLiteral("PerformIndex"))->trigger();
        });
    }
    // The page name, such as contents.htm, selects what the help window shows.
    m_help->ShowPage(page);
}

TViewHelp *TMain::HelpWindow() const
{
    // Null until ShowHelp first runs.
    return m_help;
}

} // namespace vantor
