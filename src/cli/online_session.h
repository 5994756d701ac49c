#pragma once

#include "model/news_messages.h"

#include <QString>
#include <functional>
#include <memory>

namespace vantor {
class TNewsgroup;
class TOnlineQueue;
class TServers;
} // namespace vantor

namespace vantor::cli {

// What the newsreader's start-up sets up for online work, for one command:
// the accounts, the online operations, the filter pass and its requests, the
// online queue and the background indexer fed by the downloads. The
// destructor waits until everything started has ended, the indexer's pending
// list included (indexed, not just saved), and takes the hooks down again.
class TOnlineSession {
public:
    TOnlineSession();
    ~TOnlineSession();
    TOnlineSession(const TOnlineSession &) = delete;
    TOnlineSession &operator=(const TOnlineSession &) = delete;

    TServers &Servers() { return *m_servers; }
    TOnlineQueue &Queue() { return *m_queue; }

    // Called on the user-interface thread for every finished queue item.
    std::function<void(QueueItemKind kind, int newCount, const QString &groupName)> OnItemCompleted;

    // Runs the queue with its timer until it is empty and no online worker,
    // filter pass or request is left.
    void Run();
    // Waits until the background indexer has indexed everything offered.
    void DrainIndexer();

private:
    bool idle() const;

    std::unique_ptr<TServers> m_servers;
    std::unique_ptr<TOnlineQueue> m_queue;
};

} // namespace vantor::cli
