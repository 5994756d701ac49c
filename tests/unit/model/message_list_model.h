/*
 * Adapts a TBaseNewsMessages list to QAbstractItemModel and counts the notices it receives. It
 * registers itself as the list's listener on construction, and it unregisters on destruction
 * unless the list has already announced its end. Each index carries its TNewsMessage as the
 * internal pointer, so a message's parent and row come from the message itself. Each begin notice
 * from the list opens the matching Qt insert, remove or layout step, and the paired end notice
 * closes it and bumps a public counter. Callers read the counters and call resetCounts between
 * steps. Only ListDestroyed resets the model.
 */
#pragma once

// The smallest item model over a message list: what a message list window
// needs from the core, and nothing it keeps of its own. It forwards the
// list's change notices as they come and counts them, so tests can check
// that a view hears of every change, in batches, without a reset.

#include "model/message_list_listener.h"
#include "model/news_messages.h"

#include <QAbstractItemModel>
#include <QStringList>

namespace vantor::test {

class MessageListModel : public QAbstractItemModel, public TMessageListListener {
public:
    explicit MessageListModel(TBaseNewsMessages &list) : m_list(&list) { list.AddListener(this); }
    ~MessageListModel() override
    {
        if (m_list)
            m_list->RemoveListener(this);
    }

    // Every index built here carries its message pointer, so the cast gets that pointer back; an
    // invalid index gives a null pointer.
    static TNewsMessage *node(const QModelIndex &index) { return static_cast<TNewsMessage *>(index.internalPointer()); }
    QModelIndex indexOf(TNewsMessage *m, int column = 0) const
    {
        // The row comes from the message's own Row(), so the index stays right after a reorder. A
        // null message, such as a root's parent, gives the invalid index, which stands for the top
        // level.
        return m ? createIndex(m->Row(), column, m) : QModelIndex();
    }

    QModelIndex index(int row, int column, const QModelIndex &parent = QModelIndex()) const override
    {
        // Only column 0 has children, matching rowCount, and any column outside 0..3 gives no
        // index.
        if (!m_list || column < 0 || column >= columnCount() || (parent.isValid() && parent.column() != 0))
            return {};
        TNewsMessage *m = nullptr;
        // A null result from ChildAt or Roots ends in an invalid index. At the top level the row
        // must lie in 0..RootCount()-1.
        if (parent.isValid())
            m = node(parent)->ChildAt(row);
        else if (row >= 0 && row < m_list->RootCount())
            m = m_list->Roots(row);
        return m ? createIndex(row, column, m) : QModelIndex();
    }
    QModelIndex parent(const QModelIndex &child) const override
    {
        // The parent index always uses column 0, and roots map to the invalid index through their
        // null Parent().
        return child.isValid() ? indexOf(node(child)->Parent()) : QModelIndex();
    }
    int rowCount(const QModelIndex &parent = QModelIndex()) const override
    {
        if (!m_list)
            return 0;
        if (!parent.isValid())
            return m_list->RootCount();
        // A cell in column 1 to 3 reports no rows, even when its message has replies.
        return parent.column() == 0 ? node(parent)->ChildCount() : 0;
    }
    // The columns, as data() shows them, are: 0 subject, 1 sender, 2 date, 3 lines.
    int columnCount(const QModelIndex & = QModelIndex()) const override { return 4; }
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override
    {
        if (!index.isValid() || role != Qt::DisplayRole)
            return {};
        TNewsMessage *m = node(index);
        switch (index.column()) {
        case 0: {
            const int unread = m->UnreadReplies();
            // A message with 3 unread replies shows its subject followed by " (3)". With none, it
            // shows the bare subject.
            return unread > 0 ? m->DisplaySubject() + QStringLiteral(" (%1)").arg(unread) : m->DisplaySubject();
        }
        case 1:
            return m->DisplayFrom();
        case 2:
            return m->Date();
        // Column 3 and anything beyond it fall here.
        default:
            return m->Lines();
        }
    }
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override
    {
        // The model does no reordering itself. Views learn of a new order only through the list's
        // notices.
        if (m_list)
            m_list->Sort(MessageColumn(column), order == Qt::AscendingOrder);
    }

    // The notices, forwarded.
    void RowsAboutToBeInserted(TNewsMessage *parent, int first, int last) override
    {
        // A null parent becomes the invalid index, so the rows are top level.
        beginInsertRows(indexOf(parent), first, last);
    }
    void RowsInserted(TNewsMessage *, int first, int last) override
    {
        endInsertRows();
        ++inserts;
        // The bounds are inclusive, so first 2 and last 4 add 3 rows.
        insertedRows += last - first + 1;
    }
    void RowsAboutToBeRemoved(TNewsMessage *parent, int first, int last) override
    {
        beginRemoveRows(indexOf(parent), first, last);
    }
    void RowsRemoved(TNewsMessage *, int first, int last) override
    {
        endRemoveRows();
        ++removes;
        removedRows += last - first + 1;
    }
    void LayoutAboutToBeChanged() override
    {
        // The stored list is taken after the signal so that views can turn their indexes into
        // persistent ones first. The row numbers in it go stale once the list reorders.
        Q_EMIT layoutAboutToBeChanged();
        m_before = persistentIndexList();
    }
    void LayoutChanged() override
    {
        QModelIndexList after;
        for (const QModelIndex &i : std::as_const(m_before))
            after.append(createIndex(node(i)->Row(), i.column(), node(i)));
        // The before and after lists pair up by position.
        changePersistentIndexList(m_before, after);
        m_before.clear();
        Q_EMIT layoutChanged();
        ++layouts;
    }
    void MessagesChanged(const QList<TNewsMessage *> &messages) override
    {
        for (TNewsMessage *m : messages)
            Q_EMIT dataChanged(indexOf(m, 0), indexOf(m, columnCount() - 1));
        ++changes;
        changed += messages;
    }
    void AllMessagesChanged() override
    {
        // The range covers top-level rows only. The guard avoids index(-1, ...) on an empty list.
        if (rowCount() > 0)
            Q_EMIT dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1));
        ++allChanged;
    }
    // This notice is only counted; no view signal is sent.
    void UnreadCountChanged() override { ++unreadCountChanges; }
    void ListDestroyed() override
    {
        // The list itself goes: the one change a reset is right for.
        beginResetModel();
        // The pointer is cleared between begin and end, so views re-read an empty model and the
        // destructor skips RemoveListener.
        m_list = nullptr;
        endResetModel();
    }

    // Counts of the notices received.
    void resetCounts()
    {
        // The counters and the changed list go back to empty, so the next checks see only later
        // notices.
        inserts = removes = layouts = changes = allChanged = unreadCountChanges = 0;
        insertedRows = removedRows = 0;
        changed.clear();
    }
    int inserts = 0;
    int insertedRows = 0;
    int removes = 0;
    int removedRows = 0;
    int layouts = 0;
    int changes = 0;
    int allChanged = 0;
    int unreadCountChanges = 0;
    QList<TNewsMessage *> changed;

private:
    // Null once the list is destroyed. The methods that reach the list check it first.
    TBaseNewsMessages *m_list;
    // Holds the persistent indexes between the two layout notices and is empty otherwise.
    QModelIndexList m_before;
};

// The threads as a walk shows them: each node's Message-ID, depth, row and
// count of unread replies, roots in order.
inline QStringList ThreadShape(const QList<TNewsMessage *> &roots)
{
    QStringList out;
    for (TNewsMessage *root : roots) {
        root->ForEachThreadMember([&out](TNewsMessage *m) {
            int depth = 0;
            // Depth is the number of ancestors, so a root is 0 and a reply to a reply is 2.
            for (const TNewsMessage *p = m->Parent(); p; p = p->Parent())
                ++depth;
            // One line reads as "id depth row unread", for example "<c@x> 2 0 0".
            out << QStringLiteral("%1 %2 %3 %4").arg(m->MessageID()).arg(depth).arg(m->Row()).arg(m->UnreadReplies());
        });
    }
    return out;
}

} // namespace vantor::test
