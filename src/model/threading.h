#pragma once

#include <QList>

#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace vantor {

class TNewsMessage;

// Reference threading (ordinary groups and the cross-group lists): each
// message hangs under the newest of its References that an earlier message
// carries as Message-ID; a Message-ID seen before is neither a root nor a
// parent target; roots whose display subject matches an earlier root's, after
// one "re:" prefix is dropped, join that root's thread. Rebuilds roots and
// every Children list.
void ThreadByReferences(const QList<TNewsMessage *> &messages, QList<TNewsMessage *> &roots);

// The columns of a message list, in their order on screen.
enum class MessageColumn { Subject = 0, From = 1, Date = 2, Lines = 3 };
// A sort of the threads: a column and whether it is ascending.
using ThreadSort = std::pair<MessageColumn, bool>;

// New nodes that go among the replies of a node threaded before, or among
// the roots: each with the row it takes once they are all in, rows rising.
struct TThreadInsert {
    TNewsMessage *parent = nullptr; // null: the roots
    QList<std::pair<int, TNewsMessage *>> rows;
};

// Reference threading that remembers what it learnt (the Message-IDs of the
// list and the subjects of its roots), so that messages appended to the list
// later are threaded in without threading it all again. The result is the
// one ThreadByReferences and SortThreads would give, because a message only
// ever hangs under an earlier one: the threads already built do not change,
// the new messages only join them.
class TReferenceThreads {
public:
    TReferenceThreads();
    ~TReferenceThreads();
    TReferenceThreads(const TReferenceThreads &) = delete;
    TReferenceThreads &operator=(const TReferenceThreads &) = delete;

    // Threads the whole list (ThreadByReferences).
    void ThreadAll(const QList<TNewsMessage *> &messages, QList<TNewsMessage *> &roots);
    // Makes room for a list of this many messages.
    void Reserve(qsizetype messages);
    // Threads the messages from Count() on, appended to the list threaded
    // last, whose roots are these. The new messages are linked and counted
    // among themselves; those that go under an older node or among the
    // roots are left out, and the result says where they go. With a sort the
    // threads are taken to be in its order, and every new node gets the
    // place SortThreads would give it; without one, the place threading
    // would. Throws when nothing was threaded before.
    std::vector<TThreadInsert> Append(const QList<TNewsMessage *> &messages, const QList<TNewsMessage *> &roots,
                                      const std::optional<ThreadSort> &sort);
    // How many messages of the list are threaded.
    qsizetype Count() const { return m_count; }

private:
    struct Index;
    // Roots whose subjects match an earlier root's are linked under that
    // root (after the replies found by reference); the others go to roots.
    void joinBySubject(const QList<TNewsMessage *> &firstRoots, QList<TNewsMessage *> &roots,
                       const std::function<void(TNewsMessage *, TNewsMessage *)> &link);

    std::unique_ptr<Index> m_index;
    qsizetype m_count = 0;
};

// Subject threading (binaries groups): all messages in display-subject order
// (letter case ignored); each joins the first earlier one whose subject,
// trimmed and without a trailing part counter, is the same. References play
// no part.
void ThreadBySubject(const QList<TNewsMessage *> &messages, QList<TNewsMessage *> &roots);

// Sorts the roots among themselves and the replies of every message of the
// list among their siblings, in place and stable: subjects and senders by their display texts
// (locale-aware, letter case ignored), dates and line counts by value. The
// second message's value is put against the first's, so ascending shows the
// larger value first (the newest thread, Z before A) and descending the
// smaller. Rows are renumbered.
void SortThreads(const QList<TNewsMessage *> &messages, QList<TNewsMessage *> &roots, MessageColumn column,
                 bool ascending);

} // namespace vantor
