#pragma once

#include "model/news_messages.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

namespace vantor {

class TNewsgroup;
class TNewsMessage;
class TNewsMessages;
class TServer;

// Where the model hands work to the online layer and to the windows. The
// model does its own part of every online operation (what the group, list or
// server must do before and after) and calls these for the rest; the NNTP
// layer and the main window fill them in at start-up. An empty hook is
// skipped, so the model runs headless and in tests without any of them.
//
// Every hook is called on the user-interface thread.
struct TOnlineHooks {
    // Header download (worker thread) for the group with a server object of
    // its own. The worker's end handler must call group.HeaderDownloadFinished().
    std::function<void(TNewsgroup &group, std::unique_ptr<TServer> server)> startHeaderDownload;
    // Aborts the group's running header download and waits until the filter
    // pass after it has ended (keeping the user interface responsive).
    std::function<void(TNewsgroup &group)> stopHeaderDownload;
    // The filter pass that follows a header download; it reports UnreadCount
    // minus group.UnreadBeforeDownload() as the new unread count and calls
    // group.ClearHeaderDownload() when it has used the download's lists.
    std::function<void(TNewsgroup &group)> startFilterPass;
    // My Threads synchronisation of one group.
    std::function<void(TNewsgroup &group)> syncGroupThreads;
    // The filter pass over all threads of a loaded group.
    std::function<void(TNewsgroup &group)> runFilters;

    // Marked download of the copies in work (ownership passes to the
    // download). Its end handler must call list.MarkedDownloadFinished(work,
    // error) and then free the copies.
    std::function<void(TNewsMessages &list, QList<TNewsMessage *> work, std::unique_ptr<TServer> server)>
        startMarkedDownload;
    // Asks the list's running marked download to terminate and waits until its
    // end handler has run.
    std::function<void(TNewsMessages &list)> stopMarkedDownload;

    // Newsgroup-list download of the server into list (which the server keeps
    // until the end). sinceLastUpdate: ask only for groups created since the
    // server's LastUpdate. The end handler must call
    // server.GroupListDownloadFinished(terminated, error).
    std::function<void(TServer &server, QStringList *list, bool sinceLastUpdate)> startGroupListDownload;
    // Aborts the running newsgroup-list download and waits for its end handler.
    std::function<void(TServer &server)> stopGroupListDownload;

    // Main-window notices.
    std::function<void(int panel, const QString &text)> panelText;
    std::function<void(QueueItemKind kind, int newUnread, const QString &groupName)> queueItemComplete;
    std::function<void(qint64 groupId)> refreshGroup;
    // A message box with an error text.
    std::function<void(const QString &text)> showError;
};

// The process's hooks (empty until the online layer fills them).
TOnlineHooks &OnlineHooks();

} // namespace vantor
