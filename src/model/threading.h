#pragma once

#include <QList>

namespace vantor {

class TNewsMessage;

// Reference threading (ordinary groups and the cross-group lists): each
// message hangs under the newest of its References that an earlier message
// carries as Message-ID; a Message-ID seen before is neither a root nor a
// parent target; roots whose display subject matches an earlier root's, after
// one "re:" prefix is dropped, join that root's thread. Rebuilds roots and
// every Children list.
void ThreadByReferences(const QList<TNewsMessage *> &messages, QList<TNewsMessage *> &roots);

// Subject threading (binaries groups): all messages in display-subject order
// (letter case ignored); each joins the first earlier one whose subject,
// trimmed and without a trailing part counter, is the same. References play
// no part.
void ThreadBySubject(const QList<TNewsMessage *> &messages, QList<TNewsMessage *> &roots);

// The columns of a message list, in their order on screen.
enum class MessageColumn { Subject = 0, From = 1, Date = 2, Lines = 3 };

// Sorts the roots among themselves and the replies of every message of the
// list among their siblings, in place and stable: subjects and senders by their display texts
// (locale-aware, letter case ignored), dates and line counts by value. The
// second message's value is put against the first's, so ascending shows the
// larger value first (the newest thread, Z before A) and descending the
// smaller. Rows are renumbered.
void SortThreads(const QList<TNewsMessage *> &messages, QList<TNewsMessage *> &roots, MessageColumn column,
                 bool ascending);

} // namespace vantor
