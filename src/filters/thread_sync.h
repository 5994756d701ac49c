#pragma once

#include "filters/filter_pass.h"

namespace vantor {

class TMyThreads;
class TNewsMessages;
class TNewsgroup;

// My Threads synchronisation of one group whose new rows are loaded: every
// new reply below a followed thread root gets a MyThreads row; with
// MTWatched the thread is marked for download and a marked download is
// requested (one request per followed thread). Uses the My Threads list of
// the group's hooks, or a list of its own when there is none.
void SyncMyThreads(TNewsgroup &group, const TFilterRequestSink &sink);
// The same over a loaded list of the group (the filter pass's own copy) with
// the given My Threads list.
void SyncMyThreads(TNewsMessages &list, qint64 serverId, qint64 groupId, TMyThreads &my,
                   const TFilterRequestSink &sink);

// "Synchronise threads": every group of every account, in order, on the
// calling (user-interface) thread.
void SyncAllThreads(TServers &servers);

} // namespace vantor
