// How a message list tells the views over it what changed: the bookkeeping
// that turns a rethread, a removal or a state change into the notices of
// TMessageListListener.

#include "model/news_messages.h"

#include <algorithm>

namespace vantor {

namespace {

// Past this many separate runs of new rows one layout change costs a view
// less than a pair of notices per run (each renumbers the siblings after it).
constexpr qsizetype kMaxInsertRuns = 256;

// A run of consecutive new rows under one parent; first 3 with two nodes covers rows 3 and 4.
struct Run {
    TNewsMessage *parent; // null: the roots
    int first;
    QList<TNewsMessage *> nodes;
    int last() const { return first + int(nodes.size()) - 1; }
};

} // namespace

// Null and already added listeners are ignored. m_rowListeners counts the listeners that follow
// rows, and FollowsRows is asked again on removal, so its answer must stay the same while the
// listener is added.
void TBaseNewsMessages::AddListener(TMessageListListener *listener)
{
    if (!listener || m_listeners.contains(listener))
        return;
    m_listeners.append(listener);
    m_rowListeners += listener->FollowsRows() ? 1 : 0;
}

void TBaseNewsMessages::RemoveListener(TMessageListListener *listener)
{
    if (m_listeners.removeAll(listener) > 0)
        m_rowListeners -= listener->FollowsRows() ? 1 : 0;
}

void TBaseNewsMessages::BeginChanges()
{
    ++m_batchDepth;
}

// Batches nest: only closing the outermost one flushes, and an EndChanges without a matching
// BeginChanges does nothing.
void TBaseNewsMessages::EndChanges()
{
    if (m_batchDepth > 0 && --m_batchDepth == 0)
        flushChanges();
}

bool TBaseNewsMessages::isShown(const TNewsMessage *m) const
{
    // Records outside the threads (marked copies, replies of a removed
    // message until the next threading) have no row a view could show.
    while (m->Parent())
        m = m->Parent();
    // A root counts only when it sits at its own Row in m_roots.
    const int row = m->Row();
    return row >= 0 && row < m_roots.size() && m_roots.at(row) == m;
}

// Does nothing without listeners. A read change also queues every ancestor, whose counts of unread
// replies depend on it. The set keeps each record queued once, and the list keeps the order of
// first queuing. Nothing is queued once everything is already marked changed.
void TBaseNewsMessages::NotifyChanged(TNewsMessage *message, bool readChanged)
{
    if (!message || m_listeners.isEmpty())
        return;
    m_unreadChanged = m_unreadChanged || readChanged;
    if (hasListeners() && !m_allChanged && isShown(message)) {
        for (TNewsMessage *m = message; m; m = readChanged ? m->Parent() : nullptr) {
            if (!m_changedSet.contains(m)) {
                m_changedSet.insert(m);
                m_changed.append(m);
            }
        }
    }
    if (m_batchDepth == 0)
        flushChanges();
}

// Queued single changes are dropped, because AllMessagesChanged covers them.
void TBaseNewsMessages::NotifyAllChanged()
{
    if (m_listeners.isEmpty())
        return;
    m_allChanged = true;
    m_unreadChanged = true;
    m_changed.clear();
    m_changedSet.clear();
    if (m_batchDepth == 0)
        flushChanges();
}

void TBaseNewsMessages::flushChanges()
{
    // All pending state is taken and reset before any listener runs, so nothing stale carries into
    // the next flush.
    const bool all = std::exchange(m_allChanged, false);
    QList<TNewsMessage *> changed = std::exchange(m_changed, {});
    m_changedSet.clear();
    // A record may have left the threads since it changed (its parent went).
    changed.removeIf([this](const TNewsMessage *m) { return !isShown(m); });
    const bool unread = std::exchange(m_unreadChanged, false);
    if (m_listeners.isEmpty())
        return;
    // AllMessagesChanged replaces the per-record notice, and the unread notice comes last.
    if (all)
        notify([](TMessageListListener *l) { l->AllMessagesChanged(); });
    else if (!changed.isEmpty())
        notify([&changed](TMessageListListener *l) { l->MessagesChanged(changed); });
    if (unread)
        notify([](TMessageListListener *l) { l->UnreadCountChanged(); });
}

void TBaseNewsMessages::SetRead(TNewsMessage *message, bool value)
{
    // An unchanged value sends no notice. SetRead and SetReadInMemory differ only in the record
    // call they make.
    if (!message || message->Read() == value)
        return;
    message->SetRead(value);
    NotifyChanged(message, true);
}

void TBaseNewsMessages::SetReadInMemory(TNewsMessage *message, bool value)
{
    if (!message || message->Read() == value)
        return;
    message->SetReadInMemory(value);
    NotifyChanged(message, true);
}

void TBaseNewsMessages::SetAllReadInMemory(bool value)
{
    settle();
    // Flags first and one count after: a read per record would walk its
    // ancestors each time.
    for (TNewsMessage *m : std::as_const(m_messages))
        m->setFlag(TNewsMessage::FRead, value);
    // One CountUnread from the roots renews every count after all the flags are set.
    TNewsMessage::CountUnread(m_roots);
    NotifyAllChanged();
}

// The order is kept for applySort after each rethread, and layout notices go out only when
// hasListeners() holds.
void TBaseNewsMessages::Sort(MessageColumn column, bool ascending)
{
    m_sort = std::make_pair(column, ascending);
    if (hasListeners())
        notify([](TMessageListListener *l) { l->LayoutAboutToBeChanged(); });
    SortThreads(m_messages, m_roots, column, ascending);
    if (hasListeners())
        notify([](TMessageListListener *l) { l->LayoutChanged(); });
}

// Does nothing until Sort has been called once.
void TBaseNewsMessages::applySort()
{
    if (m_sort)
        SortThreads(m_messages, m_roots, m_sort->first, m_sort->second);
}

// Lists the threads in tree order with each node's depth. It walks down through first children and
// back up through parents to the next sibling, without recursion: root A with replies B (with
// reply C) and D gives A0, B1, C2, D1. With mark set, each node gets FWasShown, which rethread
// reads.
std::vector<TBaseNewsMessages::Shown> TBaseNewsMessages::shownNodes(bool mark) const
{
    std::vector<Shown> shown;
    shown.reserve(size_t(m_messages.size()));
    for (TNewsMessage *root : m_roots) {
        TNewsMessage *node = root;
        int depth = 0;
        for (;;) {
            shown.push_back(Shown{node, depth});
            if (mark)
                node->setFlag(TNewsMessage::FWasShown, true);
            if (node->m_firstChild) {
                node = node->m_firstChild;
                ++depth;
                continue;
            }
            while (node != root && !node->m_nextSibling) {
                node = node->m_parent;
                --depth;
            }
            if (node == root)
                break;
            node = node->m_nextSibling;
        }
    }
    return shown;
}

// Relinks the threads from such a list. path holds the current node at each depth, so a node of
// depth d becomes the last child of path[d-1]; the list above gives A the children B and D, and B
// the child C. Listed nodes must belong to m_messages. Root rows and unread counts are renewed.
void TBaseNewsMessages::rebuild(const std::vector<Shown> &shown)
{
    for (TNewsMessage *m : std::as_const(m_messages))
        m->ResetThread();
    m_roots.clear();
    std::vector<TNewsMessage *> path;
    for (const Shown &s : shown) {
        path.resize(size_t(s.depth));
        if (s.depth == 0)
            m_roots.append(s.node);
        else
            path.back()->LinkChild(s.node);
        path.push_back(s.node);
    }
    TNewsMessage::NumberRoots(m_roots);
    TNewsMessage::CountUnread(m_roots);
}

// Without row listeners it only rethreads and sorts. Otherwise it snapshots the shown tree,
// rethreads, and checks that the old nodes kept their order and depth. If they did, the new nodes
// go in as row insertions; if not, the views get one layout change.
void TBaseNewsMessages::rethread(const std::function<void()> &thread)
{
    if (!hasListeners()) {
        thread();
        applySort();
        return;
    }
    TMessageListBatch batch(*this);
    const std::vector<Shown> before = shownNodes(true);
    thread();
    applySort();

    // The new threads in tree order: every node shown before must come in
    // the same order at the same depth, and the others are new rows (with
    // their whole subtrees, which are new as well).
    QList<Run> runs;
    size_t k = 0;
    bool same = true;
    auto added = [&runs](TNewsMessage *parent, int row, TNewsMessage *node) {
        node->setFlag(TNewsMessage::FShown, true);
        if (!runs.isEmpty() && runs.back().parent == parent && runs.back().last() == row - 1)
            runs.back().nodes.append(node);
        else
            runs.append(Run{parent, row, {node}});
    };
    auto known = [&](TNewsMessage *node, int depth) {
        if (k < before.size() && before[k].node == node && before[k].depth == depth) {
            ++k;
            return true;
        }
        return false;
    };
    for (qsizetype i = 0; same && i < m_roots.size(); ++i) {
        TNewsMessage *root = m_roots[i];
        // A root new to the views is one added row; its replies come with it and are not walked.
        if (!root->flag(TNewsMessage::FWasShown)) {
            added(nullptr, int(i), root);
            continue;
        }
        if (!known(root, 0)) {
            same = false;
            break;
        }
        TNewsMessage *node = root->m_firstChild;
        int depth = 1;
        while (node) {
            bool down = false;
            if (node->flag(TNewsMessage::FWasShown)) {
                if (!known(node, depth)) {
                    same = false;
                    break;
                }
                down = node->m_firstChild != nullptr;
            } else {
                // A new node and its whole subtree make one added row under its parent; down stays
                // false, so the walk does not enter it.
                added(node->m_parent, node->m_row, node);
            }
            if (down) {
                node = node->m_firstChild;
                ++depth;
                continue;
            }
            while (node != root && !node->m_nextSibling) {
                node = node->m_parent;
                --depth;
            }
            node = node == root ? nullptr : node->m_nextSibling;
        }
    }
    // Every old node must be met again; one that vanished also forces the layout path.
    same = same && k == before.size();
    // Both marks are cleared before either path, so the next rethread starts with no node marked.
    for (const Shown &s : before)
        s.node->setFlag(TNewsMessage::FWasShown, false);
    for (const Run &run : std::as_const(runs)) {
        for (TNewsMessage *n : run.nodes)
            n->setFlag(TNewsMessage::FShown, false);
    }

    if (!same || runs.size() > kMaxInsertRuns) {
        // The views take their last look at the threads as they were, then
        // the new ones arrive in one piece.
        const std::vector<Shown> after = shownNodes(false);
        // rebuild(before) puts back the old tree only for LayoutAboutToBeChanged, and
        // rebuild(after) then installs the new one.
        rebuild(before);
        notify([](TMessageListListener *l) { l->LayoutAboutToBeChanged(); });
        rebuild(after);
        notify([](TMessageListListener *l) { l->LayoutChanged(); });
        // Threading may move unread replies, so the unread count is announced.
        m_unreadChanged = true;
        return;
    }
    if (runs.isEmpty())
        return;

    // Back to the threads as shown (the new nodes taken out, each keeping
    // its own replies), then each run goes in between its two notices.
    QSet<TNewsMessage *> parents;
    // FShown marks the new nodes again, so that each parent can keep only its old children.
    for (const Run &run : std::as_const(runs)) {
        for (TNewsMessage *n : run.nodes)
            n->setFlag(TNewsMessage::FShown, true);
        parents.insert(run.parent);
    }
    for (TNewsMessage *parent : std::as_const(parents)) {
        if (!parent) {
            m_roots.removeIf([](const TNewsMessage *m) { return m->flag(TNewsMessage::FShown); });
            TNewsMessage::NumberRoots(m_roots);
            continue;
        }
        QList<TNewsMessage *> kept;
        for (TNewsMessage *c = parent->m_firstChild; c; c = c->m_nextSibling) {
            if (!c->flag(TNewsMessage::FShown))
                kept.append(c);
        }
        // Leaves the taken children linked to nothing but their own replies.
        const QList<TNewsMessage *> all = parent->Children();
        parent->TakeChildren(0, int(all.size()) - 1);
        parent->InsertChildren(0, kept);
    }
    for (const Run &run : std::as_const(runs)) {
        for (TNewsMessage *n : run.nodes)
            n->setFlag(TNewsMessage::FShown, false);
    }
    // Runs are in tree order, so the runs of one parent come with rising rows, and each first
    // already counts the runs inserted before it.
    for (const Run &run : std::as_const(runs))
        insertRows(run.parent, run.first, run.nodes);
    m_unreadChanged = true;
}

void TBaseNewsMessages::insertRows(TNewsMessage *parent, int first, const QList<TNewsMessage *> &nodes)
{
    const int last = first + int(nodes.size()) - 1;
    // The notices bracket the actual linking, so views see the rows arrive between them.
    notify([&](TMessageListListener *l) { l->RowsAboutToBeInserted(parent, first, last); });
    if (parent) {
        parent->InsertChildren(first, nodes);
    } else {
        // Room is made with nulls and then filled, and the roots are renumbered from first on.
        m_roots.insert(first, nodes.size(), nullptr);
        std::copy(nodes.cbegin(), nodes.cend(), m_roots.begin() + first);
        TNewsMessage::NumberRoots(m_roots, first);
    }
    notify([&](TMessageListListener *l) { l->RowsInserted(parent, first, last); });
    // The parents' counts of unread replies grew.
    if (parent)
        NotifyChanged(parent, true);
}

// Groups each insert's rows into runs. The rows of one insert must rise, as the merge loop below
// also needs.
void TBaseNewsMessages::insertThreads(const std::vector<TThreadInsert> &inserts)
{
    QList<Run> runs;
    for (const TThreadInsert &in : inserts) {
        for (const auto &[row, node] : in.rows) {
            if (!runs.isEmpty() && runs.back().parent == in.parent && runs.back().last() == row - 1)
                runs.back().nodes.append(node);
            else
                runs.append(Run{in.parent, row, {node}});
        }
    }
    if (runs.isEmpty())
        return;
    TMessageListBatch batch(*this);
    noteCountsChanged();
    if (hasListeners() && runs.size() <= kMaxInsertRuns) {
        // Runs of one parent rise, so each goes in where its rows are.
        for (const Run &run : std::as_const(runs))
            insertRows(run.parent, run.first, run.nodes);
        return;
    }
    // Many places, or nobody to tell: each list of siblings is built once.
    const bool tell = hasListeners();
    if (tell)
        notify([](TMessageListListener *l) { l->LayoutAboutToBeChanged(); });
    for (const TThreadInsert &in : inserts) {
        if (in.rows.isEmpty())
            continue;
        // Merges old siblings with new nodes: old [a, b, c] with rows 1:x and 3:y gives [a], x,
        // [b], y, [c], that is [a, x, b, y, c].
        const QList<TNewsMessage *> old = in.parent ? in.parent->Children() : m_roots;
        QList<TNewsMessage *> order;
        order.reserve(old.size() + in.rows.size());
        qsizetype taken = 0;
        for (const auto &[row, node] : in.rows) {
            const qsizetype before = row - order.size();
            order.append(old.sliced(taken, before));
            taken += before;
            order.append(node);
        }
        order.append(old.sliced(taken));
        if (in.parent) {
            QList<TNewsMessage *> nodes;
            nodes.reserve(in.rows.size());
            for (const auto &row : in.rows)
                nodes.append(row.second);
            // The new children are linked at the end, then the whole list is put in merged order.
            in.parent->InsertChildren(int(old.size()), nodes);
            in.parent->ReorderChildren(order);
        } else {
            m_roots = std::move(order);
            TNewsMessage::NumberRoots(m_roots);
        }
    }
    if (tell)
        notify([](TMessageListListener *l) { l->LayoutChanged(); });
}

// Replaces every root at once. The notice tells of rows 0 to count-1 appearing, which fits a list
// whose roots were empty. Sorting runs before RowsInserted, so views read the sorted rows.
void TBaseNewsMessages::insertAllRoots(QList<TNewsMessage *> roots)
{
    const int count = int(roots.size());
    const bool tell = count > 0 && hasListeners();
    if (tell)
        notify([count](TMessageListListener *l) { l->RowsAboutToBeInserted(nullptr, 0, count - 1); });
    m_roots = std::move(roots);
    TNewsMessage::NumberRoots(m_roots);
    applySort();
    if (tell)
        notify([count](TMessageListListener *l) { l->RowsInserted(nullptr, 0, count - 1); });
    // The unread notice waits for the open batch, if there is one.
    if (count > 0 && !m_listeners.isEmpty()) {
        m_unreadChanged = true;
        if (m_batchDepth == 0)
            flushChanges();
    }
}

// Frees every record in gone. Row notices go only for shown records with no gone ancestor, since
// their rows take everything below them along.
void TBaseNewsMessages::removeRecords(const QSet<TNewsMessage *> &gone)
{
    if (gone.isEmpty())
        return;
    TMessageListBatch batch(*this);
    if (hasListeners()) {
        // The nodes a view shows whose parent stays: their rows go (with
        // everything below them), runs from the last so the rows before
        // each run stay valid.
        QHash<TNewsMessage *, QList<int>> rowsByParent;
        for (TNewsMessage *g : gone) {
            bool top = true;
            for (TNewsMessage *a = g->Parent(); a && top; a = a->Parent())
                top = !gone.contains(a);
            if (top && isShown(g))
                rowsByParent[g->Parent()].append(g->Row());
        }
        for (auto it = rowsByParent.begin(); it != rowsByParent.end(); ++it) {
            TNewsMessage *parent = it.key();
            QList<int> &rows = it.value();
            std::sort(rows.begin(), rows.end());
            qsizetype end = rows.size();
            // Rows are taken in runs from the end: rows 2, 3, 5 under one parent give 5..5 and
            // then 2..3, so the lower row numbers stay valid.
            while (end > 0) {
                qsizetype start = end - 1;
                while (start > 0 && rows[start - 1] == rows[start] - 1)
                    --start;
                const int first = rows[start];
                const int last = rows[end - 1];
                notify([&](TMessageListListener *l) { l->RowsAboutToBeRemoved(parent, first, last); });
                if (parent) {
                    parent->TakeChildren(first, last);
                } else {
                    m_roots.remove(first, last - first + 1);
                    TNewsMessage::NumberRoots(m_roots);
                }
                notify([&](TMessageListListener *l) { l->RowsRemoved(parent, first, last); });
                // The parent's count of unread replies may have dropped.
                if (parent)
                    NotifyChanged(parent, true);
                end = start;
            }
        }
    }
    m_referenceThreads.reset();
    bool unread = false;
    for (TNewsMessage *m : gone) {
        // Its replies lose their parent; they come back at the next threading.
        m->DetachFromParent();
        m->DetachChildren();
        unread = unread || !m->Read();
    }
    // The lists are purged for the path without row notices and for any queued change, so no later
    // flush reaches a freed record.
    m_messages.removeIf([&gone](TNewsMessage *m) { return gone.contains(m); });
    if (m_roots.removeIf([&gone](TNewsMessage *m) { return gone.contains(m); }) > 0)
        TNewsMessage::NumberRoots(m_roots);
    if (m_changed.removeIf([&gone](TNewsMessage *m) { return gone.contains(m); }) > 0)
        m_changedSet.subtract(gone);
    if (unread)
        noteCountsChanged();
    // Pointers to these records, the caller's included, are invalid from here on.
    qDeleteAll(gone);
}

} // namespace vantor
