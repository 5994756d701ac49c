#pragma once

#include "model/online_hooks.h"
#include "nntp/online_worker.h"

#include <QHash>
#include <QObject>
#include <QString>

namespace vantor {

class TGetGroups;
class TGetHeaders;
class TNewsgroup;
class TNewsMessages;
class TRetrieveMarked;
class TServer;

// Result of the last marked download that ended (vantor-cli prints it).
struct TMarkedResult {
    int downloaded = 0;
    int failed = 0;
};

// The online operations of one session: starts the NNTP workers for the
// model's hooks (header download, marked download, newsgroup-list download
// and stopping them) and keeps the running ones. Lives on the user-interface
// thread; a worker's end touches its group only while the group exists.
class TOnlineOperations : public QObject {
    Q_OBJECT
public:
    // events: where the workers report (null: nowhere). indexQueue: where
    // they offer what they stored (empty: nothing is offered).
    explicit TOnlineOperations(TOnlineEvents *events = nullptr, SearchIndexQueueFn indexQueue = {},
                               QObject *parent = nullptr);
    // Stops the workers still running and waits for them; their end
    // handlers do not run any more.
    ~TOnlineOperations() override;
    TOnlineOperations(const TOnlineOperations &) = delete;
    TOnlineOperations &operator=(const TOnlineOperations &) = delete;

    // Fills in the hooks' online operations, leaving the hooks that belong to
    // others (filter pass, windows) alone. The hooks must outlive this object.
    void Install(TOnlineHooks &hooks);

    // The group's running header download, or null. The worker is freed when
    // it ends; the group keeps counting the download as running until the
    // filter pass after it has ended.
    TGetHeaders *HeaderDownloadOf(const TNewsgroup &group) const;
    TRetrieveMarked *MarkedDownloadOf(const TNewsMessages &list) const;
    TGetGroups *GroupListDownloadOf(const TServer &server) const;
    // Running (not yet ended) workers of any kind.
    int Running() const;
    TMarkedResult LastMarkedResult(const TNewsMessages &list) const;

private:
    void launch(TOnlineWorker &worker);
    void startHeaderDownload(TNewsgroup &group, std::unique_ptr<TServer> server);
    void stopHeaderDownload(TNewsgroup &group);
    void startMarkedDownload(TNewsMessages &list, QList<TNewsMessage *> work, std::unique_ptr<TServer> server);
    void stopMarkedDownload(TNewsMessages &list);
    void startGroupListDownload(TServer &server, QStringList list, bool sinceLastUpdate);
    void stopGroupListDownload(TServer &server);
    void completeWithoutFilterPass(TNewsgroup &group, const THeaderDownloadResult &result);
    void queueItemComplete(QueueItemKind kind, int newUnread, const QString &groupName);

    TOnlineEvents *m_events;
    SearchIndexQueueFn m_indexQueue;
    TOnlineHooks *m_hooks = nullptr;
    // Header downloads are kept by group ID while they run: the worker never
    // sees the group.
    QHash<qint64, TGetHeaders *> m_headers;
    QHash<qint64, TRetrieveMarked *> m_marked;    // by group ID
    QHash<qint64, TGetGroups *> m_groupLists;     // by server ID
    QHash<qint64, TMarkedResult> m_markedResults; // by group ID
};

} // namespace vantor
