#pragma once

#include <QString>

namespace vantor {

class TGetGroups;
class TGetHeaders;
class TNewsgroup;
class TNewsMessages;
class TRetrieveMarked;
class TServer;

// Connects the model's online hooks to the NNTP workers: header download,
// marked download, newsgroup-list download and stopping them. Call once on
// the user-interface thread at start-up (the newsreader, vantor-cli, tests).
// Leaves the hooks that belong to others (filter pass, windows) alone.
void InstallOnlineOperations();

// The header download a group holds: running, or ended and waiting for the
// filter pass to use its NewIDs and NewSenders. Null when none.
TGetHeaders *HeaderDownloadOf(const TNewsgroup &group);
// The filter pass calls this when it has used the lists: frees the worker and
// clears the group's reference. User-interface thread.
void ReleaseHeaderDownload(TNewsgroup &group);

TRetrieveMarked *MarkedDownloadOf(const TNewsMessages &list);
TGetGroups *GroupListDownloadOf(const TServer &server);

// Running (not yet ended) online workers of any kind.
int RunningOnlineWorkers();

// Result of the last marked download that ended (vantor-cli prints it).
struct TMarkedResult {
    int downloaded = 0;
    int failed = 0;
};
TMarkedResult LastMarkedResult(const TNewsMessages &list);

} // namespace vantor
