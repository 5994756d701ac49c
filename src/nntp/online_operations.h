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
// A worker's end touches its group only while the group exists. Leaves the
// hooks that belong to others (filter pass, windows) alone.
void InstallOnlineOperations();

// The group's running header download, or null. The worker is freed when it
// ends; the group keeps counting the download as running until the filter
// pass after it has ended.
TGetHeaders *HeaderDownloadOf(const TNewsgroup &group);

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
