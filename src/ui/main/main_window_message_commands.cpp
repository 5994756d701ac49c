// The commands on the messages of the message list: read states, the
// highlight, deleting, blocking the sender and cancelling an own article.
#include "ui/main/main_window.h"

#include "app/session.h"
#include "base/log.h"
#include "filters/views.h"
#include "model/news_message.h"
#include "model/newsgroups.h"
#include "ui/main/main_actions.h"
#include "ui/main/main_texts.h"
#include "ui/main/message_pane.h"
#include "ui/models/folder_tree_model.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QTreeView>

namespace vantor {

namespace {

// A colour value keeps red in its lowest byte, then green, then blue.
qint32 colourValue(const QColor &c)
{
    // Worked example: red 255, green 128, blue 0 packs to 255 | 32768 | 0 = 33023 (0x0080FF).
    return qint32(c.red() | (c.green() << 8) | (c.blue() << 16));
}

} // namespace

// Registers the message-list commands with their enable and check rules. Every lambda re-reads the
// pane and the command layer when it is called, so enabling follows the current focus rather than
// the state at wiring time.
void TMain::wireMessageCommands()
{
    TMainActions &a = *m_actions;
    TMessagePane &pane = *m_messagePane;
    // With no command layer, list yields null, so every rule built on list or focused is false and
    // those commands stay disabled.
    const auto list = [this, &pane] { return commandLayer() ? pane.Context().list : nullptr; };
    const auto focused = [list, &pane] { return list() ? pane.Focused() : nullptr; };
    const auto inGroupOrView = [this] { return focusedIs({FolderEntryKind::Group, FolderEntryKind::View}); };
    const auto repaint = [this] {
        m_folderTree->viewport()->update();
        m_messageTree->viewport()->update();
    };

    // The focused entry's group (a view's group for a view).
    const auto entryGroup = [this]() -> TNewsgroup * {
        // A View entry gives its view's group and a Group entry gives the group itself; any other
        // kind gives null, which disables Mark All.
        const QModelIndex current = m_folderTree->currentIndex();
        if (TView *view = focusedIs({FolderEntryKind::View}) ? m_folderModel->View(current) : nullptr)
            return view->Group();
        return focusedIs({FolderEntryKind::Group}) ? m_folderModel->Group(current) : nullptr;
    };
    // One body registers both the read and the unread variants; the read flag picks the command
    // name and the value passed on.
    for (const bool read : {true, false}) {
        a.SetCommand(read ? QStringLiteral("MarkAllAsRead") : QStringLiteral("MarkAllAsUnread"),
                     [this, entryGroup, repaint, read] {
                         // The group is looked up again at run time, since focus may have changed
                         // after the enable check.
                         if (TNewsgroup *g = entryGroup()) {
                             TCommands::MarkGroupRead(*g, read);
                             repaint();
                         }
                     },
                     [this, entryGroup] { return commandLayer() && entryGroup(); });
        a.SetCommand(read ? QStringLiteral("MarkThreadRead") : QStringLiteral("MarkThreadUnread"),
                     [this, list, &pane, repaint, read] {
                         // The whole selection is marked, not only the focused message, and the
                         // whole list is told it changed because a thread's messages need not be
                         // the selected rows.
                         commandLayer()->SetThreadsRead(pane.Selected(), read);
                         list()->NotifyAllChanged();
                         repaint();
                     },
                     [focused] { return focused() != nullptr; });
    }

    // The check marks mirror the focused message's own Watched and Ignored flags.
    a.SetCheckRule(QStringLiteral("WatchMessage"), [focused] { return focused() && focused()->Watched(); });
    a.SetCheckRule(QStringLiteral("IgnoreMessage"), [focused] { return focused() && focused()->Ignored(); });
    a.SetCommand(QStringLiteral("HighlightSubThread"), [this, list, focused] {
        TNewsMessage *m = focused();
        if (!m)
            return;
        // Works as a toggle: a message that already has a custom highlight loses it (nullopt)
        // without asking for a colour.
        if (m->CustomHighlight()) {
            commandLayer()->HighlightSubThread(*list(), *m, std::nullopt);
            return;
        }
        // Green is the colour preset in the picker; an empty optional means the user cancelled.
        const std::optional<QColor> colour = m_colourInput(Qt::green);
        // The dialog ran the event loop: the list may have changed meanwhile.
        if (!colour || focused() != m)
            return;
        commandLayer()->HighlightSubThread(*list(), *m, colourValue(*colour));
    }, [focused] { return focused() != nullptr; });
    a.SetCheckRule(QStringLiteral("HighlightSubThread"),
                   [focused] { return focused() && focused()->CustomHighlight(); });

    // The marks are toggled, so running the command again on the same selection takes them off.
    a.SetCommand(QStringLiteral("DeleteMessage"),
                 [list, &pane] { TCommands::ToggleDeletionMarks(*list(), pane.Selected()); },
                 [focused, inGroupOrView] { return focused() && inGroupOrView(); });
    a.SetCommand(QStringLiteral("DeleteThread"), [this, list, &pane] {
        const QList<TNewsMessage *> selected = pane.Selected();
        // Nothing happens with an empty selection or a refused confirmation.
        if (selected.isEmpty() || !m_ask(QStringLiteral("Delete the selected threads - are you sure ?")))
            return;
        commandLayer()->DeleteThreads(*list(), pane.Selected());
        m_folderTree->viewport()->update();
        ShowInfoPage();
    }, [focused, inGroupOrView] { return focused() && inGroupOrView(); });
    a.SetCommand(QStringLiteral("DeleteFound"), [this, &pane] {
        // Enabled only on a Found entry, and only found threads are removed, with the info page
        // shown afterwards.
        commandLayer()->RemoveFoundThreads(pane.Selected());
        ShowInfoPage();
    }, [this, focused] { return focused() && focusedIs({FolderEntryKind::Found}); });

    a.SetCommand(QStringLiteral("BlockSender"), [this, focused] {
        if (TNewsMessage *m = focused())
            commandLayer()->BlockSender(*m);
    }, [this, focused] {
        // Blocking is offered in groups, views, MyThreads and Found, and in no other entry kind.
        return focused() && focusedIs({FolderEntryKind::Group, FolderEntryKind::View, FolderEntryKind::MyThreads,
                                       FolderEntryKind::Found});
    });

    // Only the user's own articles, and only in a shown newsgroup: the
    // cancel goes to that group through its account.
    a.SetCommand(QStringLiteral("CancelMessage"), [this, focused] {
        TNewsMessage *m = focused();
        if (!m || !m_ask(QStringLiteral("Cancel this message on the server - are you sure ?")))
            return;
        // The id is taken before the reason dialog runs the event loop, so the cancel still
        // targets this article if focus moves meanwhile.
        const qint64 id = m->ID();
        const std::optional<QString> reason = m_input(MainText("CancelMessage1"), MainText("CancelMessage2"), {});
        if (!reason)
            return;
        // A reason that is blank after trimming is refused with a notice, and nothing is sent.
        if (reason->trimmed().isEmpty()) {
            QMessageBox::information(this, windowTitle(), MainText("CancelErrorMessage"));
            return;
        }
        // The wait cursor covers only the blocking Cancel call and is restored before any error is
        // added.
        QApplication::setOverrideCursor(Qt::WaitCursor);
        // The layer may be gone after the dialogs; the call is then skipped and the error stays
        // empty.
        const QString error = commandLayer() ? commandLayer()->Cancel(id, reason->trimmed()) : QString();
        QApplication::restoreOverrideCursor();
        if (!error.isEmpty())
            AddError(error);
        m_panel0->setText(QStringLiteral("Cancellation message sent"));
    }, [this, focused, &pane] {
        // IsOwnArticle is checked last, only once a focused message exists in a shown newsgroup.
        return focused() && focusedIs({FolderEntryKind::Group}) && pane.Context().group &&
               commandLayer()->IsOwnArticle(*focused());
    });
}

} // namespace vantor
