#pragma once

#include <QList>

namespace vantor {

class TNewsMessage;

// What a message list tells the views over it, in the shape an item model
// forwards as it is: rows under a parent node (null for the thread roots),
// first to last, told before and after the list changes them. Between the
// two calls of a pair the list still shows the old rows; after the second
// it shows the new ones. A commit of many rows comes as one pair per parent
// whose children change (new threads at the end of the roots are one pair,
// however many there are), never one pair per row.
//
// Called on the thread that owns the list (the user-interface thread for
// anything a view shows). A listener must not change the list from a call.
class TMessageListListener {
public:
    virtual ~TMessageListListener() = default;

    // New nodes, each with its replies, at rows first..last under parent.
    virtual void RowsAboutToBeInserted(TNewsMessage *parent, int first, int last) = 0;
    virtual void RowsInserted(TNewsMessage *parent, int first, int last) = 0;
    // Nodes leaving with their replies. The records are freed after
    // RowsRemoved returns; nothing may keep them.
    virtual void RowsAboutToBeRemoved(TNewsMessage *parent, int first, int last) = 0;
    virtual void RowsRemoved(TNewsMessage *parent, int first, int last) = 0;
    // The same records in another arrangement (a sort, a rethread that moved
    // shown rows); new rows may come with it. Every record shown before is
    // still alive and answers Row and Parent for its new place.
    virtual void LayoutAboutToBeChanged() = 0;
    virtual void LayoutChanged() = 0;
    // Records whose shown state changed (read, download and deletion marks,
    // watched, ignored, colour, downloaded), with the ancestors whose count
    // of unread replies changed with them. Their rows stay where they are.
    virtual void MessagesChanged(const QList<TNewsMessage *> &messages) = 0;
    // Every record's state may have changed at once (a whole group marked).
    virtual void AllMessagesChanged() = 0;
    // The number of unread (or unread watched) records of the list changed.
    virtual void UnreadCountChanged() {}
    // The list is being freed (its group went): drop every reference to it.
    virtual void ListDestroyed() {}
    // False for a listener that follows only UnreadCountChanged: the list
    // then spares itself working out rows while no other listener does.
    virtual bool FollowsRows() const { return true; }
};

} // namespace vantor
