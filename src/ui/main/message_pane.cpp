/*
 * Implements TMessagePane, which swaps the form's placeholder model on the message list for a
 * TMessageTreeModel, keeps the context of the list shown, and drives the preview and attachment
 * list from the focused row. Fill sorts the list by the header's sort column, hands it to the
 * model and clears the preview; moving the current row then runs showFocused, which builds the
 * preview page and marks a shown body read through the list. Navigation walks the message tree
 * depth first through NextInTree and PreviousInTree and ends in select, whose move of the current
 * row brings the preview along. Message commands are registered on the window's action table with
 * enable rules that look up the session on each call.
 */
#include "ui/main/message_pane.h"

#include "app/session.h"
#include "model/my_threads.h"
#include "model/newsgroups.h"
#include "store/settings.h"
#include "ui/main/main_actions.h"
#include "ui/models/message_tree_model.h"
#include "ui/preview/html_view.h"
#include "ui/preview/message_preview.h"

#include <QAction>
#include <QHeaderView>
#include <QKeyEvent>
#include <QSet>
#include <QTreeView>
#include <QTreeWidget>

namespace vantor {

namespace {

TNewsMessage *threadRoot(TNewsMessage *m)
{
    // Follows parents to the top; null stays null.
    while (m && m->Parent())
        m = m->Parent();
    return m;
}

TNewsMessage *lastDescendant(TNewsMessage *m)
{
    // Takes the last child until none is left, giving the node last in depth-first order under m.
    while (m && m->ChildCount() > 0)
        m = m->ChildAt(m->ChildCount() - 1);
    return m;
}

} // namespace

TMessagePane::TMessagePane(TMain &window, QTreeView *tree, THTMLView *htmlView, QTreeWidget *attachments,
                           QTreeView *folderTree)
    : QObject(&window), m_window(window), m_tree(tree), m_preview(htmlView), m_attachments(attachments),
      m_folderTree(folderTree), m_model(new TMessageTreeModel(tree))
{
    // The window's form made the list with its (translated) captions.
    QAbstractItemModel *placeholder = tree->model();
    // Only columns both models have get a caption: a placeholder with 10 columns and a model with
    // 8 copies the first 8.
    for (int c = 0; placeholder && c < placeholder->columnCount() && c < TMessageTreeModel::ColumnCount; ++c)
        m_model->setHeaderData(c, Qt::Horizontal, placeholder->headerData(c, Qt::Horizontal));
    tree->setModel(m_model);
    // The placeholder goes only once the new model is set and only when it is a different object.
    if (placeholder && placeholder != m_model)
        placeholder->deleteLater();
    tree->setDragEnabled(true);
    tree->setDragDropMode(QAbstractItemView::DragOnly);
    // The filter catches Delete while My Threads is shown.
    tree->installEventFilter(this);

    connect(tree->selectionModel(), &QItemSelectionModel::currentChanged, this, [this] {
        // The list is not to be touched while it tells of a change (rows
        // leaving move the focus): the preview, which may mark read, waits.
        if (m_model->Changing())
            QMetaObject::invokeMethod(this, &TMessagePane::showFocused, Qt::QueuedConnection);
        else
            showFocused();
    });
    connect(tree->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this] { m_window.Actions().UpdateEnabled(); });
    connect(tree, &QTreeView::clicked, this, &TMessagePane::clicked);
    connect(tree, &QTreeView::doubleClicked, this, &TMessagePane::doubleClicked);
    // Fill and Clear set m_context before SetList, so a reset they cause finds the lists equal and
    // keeps the context.
    connect(m_model, &QAbstractItemModel::modelReset, this, [this] {
        // The shown list went (its group was removed): nothing of it is kept.
        if (m_model->List() != m_context.list) {
            m_context = TMessageListContext{};
            clearPreview();
        }
    });
    // The preview's decode link goes through the command, so its enable rule still applies.
    connect(htmlView, &THTMLView::DecodeRequested, this, [this] { trigger("DecodeBinary"); });
    m_window.WhenSession([this](TSession &session) {
        connect(&session, &TSession::GroupChanged, this, &TMessagePane::groupChanged);
    });
    wireCommands();
}

void TMessagePane::trigger(const char *action) const
{
    // Missing or disabled actions do nothing, so clicks, keys and links obey the same enable rules
    // as menus.
    if (QAction *a = m_window.Actions().Action(QString::fromLatin1(action)); a && a->isEnabled())
        a->trigger();
}

void TMessagePane::wireCommands()
{
    TMainActions &a = m_window.Actions();
    auto shown = [this] { return m_context.list != nullptr; };
    auto focused = [this] { return Focused() != nullptr; };
    auto selected = [this] { return m_context.list && m_tree->selectionModel()->hasSelection(); };

    a.SetCommand(QStringLiteral("NextMessage"), [this] { SelectNextMessage(); }, shown);
    a.SetCommand(QStringLiteral("PreviousMessage"), [this] { SelectPreviousMessage(); }, shown);
    a.SetCommand(QStringLiteral("NextThread"), [this] { SelectNextThread(); }, shown);
    a.SetCommand(QStringLiteral("PreviousThread"), [this] { SelectPreviousThread(); }, shown);
    a.SetCommand(QStringLiteral("NextUnread"), [this] { SelectNextUnread(); }, shown);
    // Expands the current row and every row below it.
    a.SetCommand(QStringLiteral("ExpandThread"), [this] { m_tree->expandRecursively(m_tree->currentIndex()); },
                 focused);
    a.SetCommand(QStringLiteral("CollapseThread"), [this] {
        // The view moves to the root too, so the current row is not left inside the collapsed
        // thread.
        const QModelIndex root = m_model->IndexOf(threadRoot(Focused()));
        m_tree->collapse(root);
        m_tree->setCurrentIndex(root);
    }, focused);
    // The session goes before the window at finish-up: looked up at each call.
    auto commands = [this] {
        TSession *session = m_window.Session();
        return session && !session->Finished() ? &session->Commands() : nullptr;
    };
    auto onThreads = [this, commands, focused] { return commands() && m_context.list && focused(); };
    // Needs a selection, not a focused row; the toggle applies to every selected message.
    a.SetCommand(QStringLiteral("ThreadMarkDownload"),
                 [this, commands] { commands()->ToggleThreadMarks(*m_context.list, Selected()); },
                 [commands, selected] { return commands() && selected(); });
    a.SetCommand(QStringLiteral("WatchMessage"),
                 [this, commands] { commands()->ToggleWatchThreads(*m_context.list, Selected()); }, onThreads);
    a.SetCommand(QStringLiteral("IgnoreMessage"),
                 [this, commands] { commands()->ToggleIgnoreThreads(*m_context.list, Selected()); }, onThreads);
    // Enabled only for a focused message in a group whose body is not yet downloaded.
    a.SetCommand(QStringLiteral("DownloadSingle"),
                 [this, commands] { commands()->DownloadSingle(*m_context.group, *Focused()); },
                 [this, commands] { return commands() && m_context.group && Focused() && !Focused()->Downloaded(); });
    a.SetCommand(QStringLiteral("DeleteMyThread"), [this] {
        // Only a TMyThreads list can lose threads; the enable rule tests the context's myThreads
        // flag.
        auto *myThreads = dynamic_cast<TMyThreads *>(m_context.list);
        if (!myThreads)
            return;
        QList<TNewsMessage *> roots;
        QSet<TNewsMessage *> seen;
        // Each thread goes once in order of first appearance: selecting a reply and its root gives
        // one root.
        for (TNewsMessage *m : Selected()) {
            TNewsMessage *root = threadRoot(m);
            if (!seen.contains(root)) {
                seen.insert(root);
                roots.append(root);
            }
        }
        myThreads->RemoveThreads(roots);
    }, [this, selected] { return m_context.myThreads && selected(); });
}

void TMessagePane::Fill(const TMessageListContext &context)
{
    const QHeaderView *header = m_tree->header();
    // The range check skips sorting when no valid sort column is set.
    const int column = header->sortIndicatorSection();
    // Sorted before it is shown: a layout change over a million shown rows costs more.
    if (context.list && column >= 0 && column < TMessageTreeModel::ColumnCount)
        context.list->Sort(MessageColumn(column), header->sortIndicatorOrder() == Qt::AscendingOrder);
    // The context goes first so the model's reset in SetList finds the same list and keeps it.
    m_context = context;
    m_model->SetList(context.list, context.binaries);
    clearPreview();
    m_window.Actions().UpdateEnabled();
}

void TMessagePane::Clear()
{
    m_context = TMessageListContext{};
    m_model->SetList(nullptr, false);
    clearPreview();
    m_window.Actions().UpdateEnabled();
}

void TMessagePane::Refresh()
{
    m_tree->viewport()->update();
    // Repaints always, but builds the preview again only when a row is selected.
    if (m_tree->selectionModel()->hasSelection())
        showFocused();
}

TNewsMessage *TMessagePane::Focused() const
{
    return TMessageTreeModel::Message(m_tree->currentIndex());
}

QList<TNewsMessage *> TMessagePane::Selected() const
{
    QList<TNewsMessage *> messages;
    // One index in column 0 for each fully selected row.
    for (const QModelIndex &i : m_tree->selectionModel()->selectedRows(0))
        messages.append(TMessageTreeModel::Message(i));
    return messages;
}

void TMessagePane::clearPreview()
{
    m_attachments->clear();
    m_attachments->hide();
    // An empty page blanks the preview.
    m_preview->ShowArticlePage(QString());
}

void TMessagePane::showFocused()
{
    // Nothing to show once the finish-up has freed the lists.
    if (m_window.Session() && m_window.Session()->Finished())
        return;
    TNewsMessage *m = Focused();
    m_attachments->clear();
    m_attachments->hide();
    m_window.Actions().UpdateEnabled();
    // With no focused message or no list the window's info page is shown instead.
    if (!m || !m_context.list) {
        m_window.ShowInfoPage();
        return;
    }
    const TPreviewPage page = BuildPreviewPage(*m, m_context.binaries);
    m_preview->ShowArticlePage(page.html, page.decodeLink);
    for (const TPreviewAttachment &file : page.attachments) {
        auto *item = new QTreeWidgetItem(m_attachments, {file.fileName, QString::number(file.size)});
        // The file's path is kept in the item's UserRole.
        item->setData(0, Qt::UserRole, file.path);
    }
    m_attachments->setVisible(!page.attachments.isEmpty());
    // In a binaries list only a part numbered 1 or lower shows a body: part 2 of a downloaded
    // binary is not marked read by previewing it.
    const bool bodyShown = m->Downloaded() && !(m_context.binaries && m->PartNumber() > 1);
    if (bodyShown && !m->Read()) {
        // Through the list, so the counts of the thread and the folder follow at once.
        m_context.list->SetRead(m, true);
        m_folderTree->viewport()->update();
        m_window.Actions().UpdateEnabled();
    }
}

void TMessagePane::clicked(const QModelIndex &index)
{
    // With the BodyDownload setting at 2, a single click on a row triggers DownloadSingle, which
    // its enable rule still gates.
    if (index.isValid() && Settings().CachedInteger(SettingId::BodyDownload) == 2)
        trigger("DownloadSingle");
}

void TMessagePane::doubleClicked(const QModelIndex &index)
{
    TNewsMessage *m = TMessageTreeModel::Message(index);
    if (!m)
        return;
    // Downloaded messages open in a viewer; otherwise a BodyDownload setting of 1 downloads the
    // body, and any other value toggles the thread's download mark.
    if (m->Downloaded())
        trigger("ViewNewsMessage");
    else if (Settings().CachedInteger(SettingId::BodyDownload) == 1)
        trigger("DownloadSingle");
    else
        trigger("ThreadMarkDownload");
}

bool TMessagePane::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_tree && m_context.myThreads
        && (event->type() == QEvent::ShortcutOverride || event->type() == QEvent::KeyPress)) {
        // ShortcutOverride is accepted so no shortcut takes Delete and Qt sends it on as a
        // KeyPress; only the KeyPress runs the command.
        auto *key = static_cast<QKeyEvent *>(event);
        if (key->key() == Qt::Key_Delete && key->modifiers() == Qt::NoModifier) {
            // In My Threads, Delete takes the threads out of the folder.
            event->accept();
            if (event->type() == QEvent::KeyPress)
                trigger("DeleteMyThread");
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}

void TMessagePane::groupChanged(qint64 groupId)
{
    // No shown list means nothing to repaint or refresh.
    if (!m_context.list)
        return;
    // Rows come and go by the list's own notices; what is left is to show
    // the shown list's state again when its group (or a cross-group list)
    // changed. A notice without a group only repaints.
    if (groupId < 0)
        m_tree->viewport()->update();
    else if (!m_context.group || m_context.group->ID() == groupId)
        Refresh();
}

TNewsMessage *TMessagePane::NextInTree(const TBaseNewsMessages &list, TNewsMessage *node)
{
    // With no node the walk starts at the first root, and a node with children goes to its first
    // child.
    if (!node)
        return list.RootCount() > 0 ? list.Roots(0) : nullptr;
    if (node->FirstChild())
        return node->FirstChild();
    // Otherwise it climbs until a node has a next sibling, or a next root at top level: with root
    // A holding A1 and A2 and then root B, the next after A2 is B.
    for (; node; node = node->Parent()) {
        if (node->Parent()) {
            if (node->NextSibling())
                return node->NextSibling();
        } else if (node->Row() + 1 < list.RootCount()) {
            return list.Roots(node->Row() + 1);
        }
    }
    return nullptr;
}

TNewsMessage *TMessagePane::PreviousInTree(const TBaseNewsMessages &list, TNewsMessage *node)
{
    // With no node the walk starts at the last root's deepest last descendant.
    if (!node)
        return list.RootCount() > 0 ? lastDescendant(list.Roots(list.RootCount() - 1)) : nullptr;
    // A first child goes to its parent; the first root has none, so the walk ends there.
    if (node->Row() == 0)
        return node->Parent();
    // Otherwise the previous sibling's deepest last descendant: from root B after A holding A1 and
    // A2, the previous is A2.
    TNewsMessage *before = node->Parent() ? node->Parent()->ChildAt(node->Row() - 1) : list.Roots(node->Row() - 1);
    return lastDescendant(before);
}

TNewsMessage *TMessagePane::select(TNewsMessage *message)
{
    QItemSelectionModel *selection = m_tree->selectionModel();
    if (!message) {
        // Running out clears the selection, so nothing stays selected.
        selection->clear();
        return nullptr;
    }
    const QModelIndex index = m_model->IndexOf(message);
    // Opens the closed threads above it.
    m_tree->scrollTo(index);
    // Moving the current row sends currentChanged, which previews the message.
    selection->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    return message;
}

TNewsMessage *TMessagePane::SelectMessage(qint64 id)
{
    TNewsMessage *message = m_context.list ? m_context.list->FindByID(id) : nullptr;
    // An ID not in the shown list leaves the selection as it was.
    return message ? select(message) : nullptr;
}

TNewsMessage *TMessagePane::SelectNextMessage()
{
    // With nothing focused, NextInTree starts at the first root.
    return m_context.list ? select(NextInTree(*m_context.list, Focused())) : nullptr;
}

TNewsMessage *TMessagePane::SelectPreviousMessage()
{
    return m_context.list ? select(PreviousInTree(*m_context.list, Focused())) : nullptr;
}

TNewsMessage *TMessagePane::SelectNextThread()
{
    if (!m_context.list)
        return nullptr;
    TNewsMessage *m = NextInTree(*m_context.list, Focused());
    // Skips to the next node without a parent: from A2 it passes to root B.
    while (m && m->Parent())
        m = NextInTree(*m_context.list, m);
    return select(m);
}

TNewsMessage *TMessagePane::SelectPreviousThread()
{
    if (!m_context.list)
        return nullptr;
    // From root B this is A2, whose root A is selected; from the first root it is null and the
    // selection is cleared.
    TNewsMessage *m = PreviousInTree(*m_context.list, Focused());
    // Straight up to the root: the same node the walk back would reach.
    return select(threadRoot(m));
}

TNewsMessage *TMessagePane::SelectNextUnread()
{
    if (!m_context.list)
        return nullptr;
    TNewsMessage *m = NextInTree(*m_context.list, Focused());
    // Skips read messages; when every later one is read the selection is cleared.
    while (m && m->Read())
        m = NextInTree(*m_context.list, m);
    return select(m);
}

} // namespace vantor
