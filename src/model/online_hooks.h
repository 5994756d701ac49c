#pragma once

#include "model/news_messages.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

namespace vantor {

class TFoundMessages;
class TMyThreads;
class TNewsgroup;
class TNewsMessage;
class TNewsMessages;
class TServer;

// What a finished header download hands back to the user-interface thread,
// as values: the worker never touches the group it downloads for.
struct THeaderDownloadResult {
    // newsmessages IDs of the rows it stored, in arrival order, and their From
    // texts as received (same order).
    QList<qint64> newIds;
    QStringList newSenders;
    // The group's LastMessage after the last committed batch (the value it
    // started from when nothing was committed).
    qint64 lastMessage = -1;
    // The server's first article number, -1 when the GROUP reply never came.
    qint64 serverStartNumber = -1;
    QString errorText;
};

// Where the model hands work to the online layer and to the windows. The
// model does its own part of every online operation (what the group, list or
// server must do before and after) and calls these for the rest. The session
// owns one and hands it to its servers, which pass it on to their groups and
// lists; the NNTP layer, the filter pass and the session fill it in at
// start-up. A model object without hooks, or an empty hook, is skipped, so
// the model runs headless and in tests without any of them.
//
// Every hook is called on the user-interface thread.
struct TOnlineHooks {
    // Header download (worker thread) for the group with a server object of
    // its own, starting after lastMessage. The worker's end handler must call
    // group.HeaderDownloadFinished(result).
    std::function<void(TNewsgroup &group, std::unique_ptr<TServer> server)> startHeaderDownload;
    // Asks the group's running header download to stop and returns at once;
    // its end and the filter pass after it follow as usual.
    std::function<void(TNewsgroup &group)> stopHeaderDownload;
    // The filter pass that follows a header download; it reports UnreadCount
    // minus group.UnreadBeforeDownload() as the new unread count and calls
    // group.ClearHeaderDownload() when it has ended.
    std::function<void(TNewsgroup &group, const THeaderDownloadResult &download)> startFilterPass;
    // My Threads synchronisation of one group.
    std::function<void(TNewsgroup &group)> syncGroupThreads;
    // The filter pass over all threads of a loaded group.
    std::function<void(TNewsgroup &group)> runFilters;

    // Marked download of the copies in work (ownership passes to the
    // download). Its end handler must call list.MarkedDownloadFinished(work,
    // error) and then free the copies.
    std::function<void(TNewsMessages &list, QList<TNewsMessage *> work, std::unique_ptr<TServer> server)>
        startMarkedDownload;
    // Asks the list's running marked download to stop and returns at once;
    // its end handler follows.
    std::function<void(TNewsMessages &list)> stopMarkedDownload;

    // Newsgroup-list download of the server, adding to list (a copy the
    // download owns). sinceLastUpdate: ask only for groups created since the
    // server's LastUpdate. The end handler must call
    // server.GroupListDownloadFinished(terminated, error, list) while the
    // server exists.
    std::function<void(TServer &server, QStringList list, bool sinceLastUpdate)> startGroupListDownload;
    // Asks the running newsgroup-list download to stop and returns at once;
    // its end handler follows.
    std::function<void(TServer &server)> stopGroupListDownload;

    // Main-window notices.
    std::function<void(int panel, const QString &text)> panelText;
    std::function<void(QueueItemKind kind, int newUnread, const QString &groupName)> queueItemComplete;
    std::function<void(qint64 groupId)> refreshGroup;
    // A message box with an error text.
    std::function<void(const QString &text)> showError;

    // What a filter pass or a filter run asks for, by IDs.
    std::function<void(qint64 serverId, qint64 groupId)> groupReload;
    std::function<void(qint64 serverId, qint64 groupId)> markedDownloadRequest;
    std::function<void(qint64 groupId)> groupFiltered;

    // The owner's collections the model keeps in step (null: none).
    TMyThreads *myThreads = nullptr;
    TFoundMessages *foundMessages = nullptr;
};

// The hooks given, or an empty set for a model object made without an owner.
const TOnlineHooks &HooksOrNone(const TOnlineHooks *hooks);

} // namespace vantor
