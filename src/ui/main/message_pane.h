#pragma once

#include "ui/main/main_window.h"

#include <QObject>
#include <QPointer>

class QModelIndex;
class QTreeView;
class QTreeWidget;

namespace vantor {

class TMessageTreeModel;

// The main window's message list and preview: fills the list with the list
// of the focused folder entry, previews the focused message, moves through
// the list, and gives the message commands their bodies and enable rules.
// Lives as long as the window; TMain forwards its seams here.
class TMessagePane : public QObject {
    Q_OBJECT
public:
    TMessagePane(TMain &window, QTreeView *tree, THTMLView *htmlView, QTreeWidget *attachments,
                 QTreeView *folderTree);

    TMessageTreeModel &Model() const { return *m_model; }
    const TMessageListContext &Context() const { return m_context; }

    void Fill(const TMessageListContext &context);
    void Clear();
    void Refresh();
    TNewsMessage *Focused() const;
    QList<TNewsMessage *> Selected() const;

    // Navigation in tree order (depth first, closed threads too); each
    // returns the message selected, or null when nothing is left (and then
    // nothing is selected).
    TNewsMessage *SelectNextMessage();
    TNewsMessage *SelectPreviousMessage();
    TNewsMessage *SelectNextThread();
    TNewsMessage *SelectPreviousThread();
    TNewsMessage *SelectNextUnread();
    // Selects and previews a message of the shown list (its thread opened);
    // null when the list does not show it.
    TNewsMessage *SelectMessage(qint64 id);

    // The order navigation walks in.
    static TNewsMessage *NextInTree(const TBaseNewsMessages &list, TNewsMessage *node);
    static TNewsMessage *PreviousInTree(const TBaseNewsMessages &list, TNewsMessage *node);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void wireCommands();
    void showFocused();
    void clearPreview();
    TNewsMessage *select(TNewsMessage *message);
    void clicked(const QModelIndex &index);
    void doubleClicked(const QModelIndex &index);
    void groupChanged(qint64 groupId);
    void trigger(const char *action) const;

    TMain &m_window;
    QTreeView *m_tree;
    THTMLView *m_preview;
    QTreeWidget *m_attachments;
    QTreeView *m_folderTree;
    TMessageTreeModel *m_model;
    TMessageListContext m_context;
};

} // namespace vantor
