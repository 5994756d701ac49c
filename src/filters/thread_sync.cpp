/*
 * Joins newly loaded replies to threads the user follows. When MTWatched is set it also marks
 * those threads for download and reports each one through the sink. The group overload picks the
 * My Threads list from the group's hooks, or a temporary one, then passes the group's message list
 * to the list overload. SyncAllThreads lets every group of every account run its own sync.
 */
#include "filters/thread_sync.h"

#include "model/my_threads.h"
#include "model/newsgroups.h"
#include "model/servers.h"
#include "store/settings.h"

#include <memory>

namespace vantor {

void SyncMyThreads(TNewsgroup &group, const TFilterRequestSink &sink)
{
    // A list made here lives only for this call and is dropped when the call returns.
    std::unique_ptr<TMyThreads> own;
    TMyThreads *my = HooksOrNone(group.Hooks()).myThreads;
    if (!my) {
        own = std::make_unique<TMyThreads>();
        my = own.get();
    }
    SyncMyThreads(*group.Messages(), group.ServerID(), group.ID(), *my, sink);
}

void SyncMyThreads(TNewsMessages &list, qint64 serverId, qint64 groupId, TMyThreads &my,
                   const TFilterRequestSink &sink)
{
    // The followed-thread list is loaded again at each call, before any root is checked.
    my.Load();
    const bool watched = Settings().MTWatched();
    // A copy: marking may not change the roots, but the list is not ours to trust.
    const QList<TNewsMessage *> roots = list.RootList();
    for (TNewsMessage *root : roots) {
        // Only roots whose ID the list holds are handled, so with MTWatched set there is one
        // request per followed root.
        if (!my.ContainsID(root->ID()))
            continue;
        my.AddThread(root, serverId, groupId);
        if (watched) {
            list.ApplyToThread(root, MessageAction::MarkForDownload);
            TFilterRequest request;
            request.kind = TFilterRequest::MarkedDownload;
            request.serverId = serverId;
            request.groupId = groupId;
            sink(request);
        }
    }
}

void SyncAllThreads(TServers &servers)
{
    for (int s = 0; s < servers.Count(); ++s) {
        TNewsgroups *groups = servers.Items(s)->Newsgroups();
        // Accounts with no newsgroups list are skipped.
        if (!groups)
            continue;
        for (int g = 0; g < groups->Count(); ++g)
            groups->Items(g)->SyncGroupThreads();
    }
}

} // namespace vantor
