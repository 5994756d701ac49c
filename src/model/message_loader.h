#pragma once

#include <QList>
#include <QSet>

namespace vantor {

class TNewsMessage;

// What a group list's Load reads: the group's rows above an ID, with the age
// purge decided on the way.
struct TLoadRequest {
    qint64 groupId = 0;
    qint64 above = -1;
    QSet<qint64> marked;    // IDs whose records start marked for download
    bool purgeByAge = false;
    int purgeDays = 0;
    double now = 0.0;       // the current local time as a date-time value
};

struct TLoadResult {
    QList<TNewsMessage *> kept; // in ID order; the caller owns them
    QList<qint64> purged;       // rows too old to keep (not yet deleted)
    qint64 lastId = -1;         // the highest row ID read, -1 when none
};

// Rows read on a worker for a list that is already loaded, to be joined on
// the user-interface thread (TNewsMessages::JoinRows). Records not taken
// are freed with it.
struct TReadAheadRows {
    qint64 above = -1; // the list's last loaded ID when the read began
    TLoadResult rows;
    TReadAheadRows() = default;
    TReadAheadRows(const TReadAheadRows &) = delete;
    TReadAheadRows &operator=(const TReadAheadRows &) = delete;
    ~TReadAheadRows();
};

// Reads the rows in ID order. A big range is split into ID ranges read side
// by side, each on its own thread with its own connection, and joined in
// order; the result is the same as one pass. Throws StoreError (and keeps
// nothing) when any part fails.
TLoadResult ReadGroupRows(const TLoadRequest &request);

} // namespace vantor
