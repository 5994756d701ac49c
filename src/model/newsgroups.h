#pragma once

#include "model/news_messages.h"
#include "model/online_hooks.h"

#include <QList>
#include <QString>
#include <memory>

namespace vantor {

class RowValues;

// Purge modes of a group (newsgroups.DoPurge).
namespace PurgeMode {
constexpr int Never = 0;
constexpr int GoneFromServer = 1;
constexpr int OlderThanDays = 2;
} // namespace PurgeMode

// What a library above the model keeps for one group and frees with it: the
// group's views. The group owns it and frees it before its message list,
// whose records the views show.
class TGroupPart {
public:
    virtual ~TGroupPart() = default;
};

// One subscription: a group on one server with its stored headers. Owns its
// message list and its views. Belongs to the user-interface thread, like
// everything in it: workers get its values when they start and report back
// by value.
class TNewsgroup {
public:
    TNewsgroup(qint64 id, const RowValues &row, qint64 serverId);
    ~TNewsgroup();
    TNewsgroup(const TNewsgroup &) = delete;
    TNewsgroup &operator=(const TNewsgroup &) = delete;

    qint64 ID() const { return m_id; }
    qint64 ServerID() const { return m_serverId; }
    const QString &GroupName() const { return m_groupName; }
    const QString &DisplayName() const { return m_displayName; }
    qint64 LastMessage() const { return m_lastMessage; }
    int DoPurge() const { return m_doPurge; }
    int PurgeDays() const { return m_purgeDays; }
    bool IsBinaries() const { return m_isBinaries; }
    TNewsMessages *Messages() const { return m_messages.get(); }
    // The group's views (see GroupViews), or null before their first use.
    TGroupPart *ViewsPart() const { return m_views.get(); }
    void SetViewsPart(std::unique_ptr<TGroupPart> views) { m_views = std::move(views); }
    qint64 ServerStartNumber() const { return m_serverStartNumber; }
    int UnreadBeforeDownload() const { return m_unreadBeforeDownload; }

    int UnreadCount();
    int WatchedUnreadCount();
    int ReadCount() const;
    // Sets the read flag of every message of the group (memory and table).
    void MarkAll(bool read);
    void LoadMessages();
    void Unload();
    void ResetCounts();

    // Each writes its column at once (no test for an unchanged value).
    void SetDisplayName(const QString &value);
    void SetDoPurge(int value);
    void SetLastMessage(qint64 value);
    void SetPurgeDays(int value);

    // Online work: the model's part, with the rest through OnlineHooks().
    void StartHeaderDownload();
    // The header download's end handler (user-interface thread): takes over
    // the new LastMessage and server start number, purges, and hands the
    // result to the filter pass.
    void HeaderDownloadFinished(const THeaderDownloadResult &result);
    bool HeaderDownloadRunning() const { return m_headerDownloadRunning; }
    // Called when the filter pass after the download has ended.
    void ClearHeaderDownload() { m_headerDownloadRunning = false; }
    void StartMarkedDownload();
    void StopOnlineWork();
    void SyncGroupThreads();
    // Purge by article number below the server's first article (mode 1).
    void PurgeBelowServerStart();

    // Expires when the group is freed: what finishes on the user-interface
    // thread after a worker (an end handler, a filter pass's result) checks
    // it before it touches the group, which may have been deleted meanwhile.
    std::weak_ptr<const void> Alive() const { return m_alive; }

    // The group name matches "*binaries*", letter case ignored.
    static bool IsBinariesName(const QString &groupName);

private:
    QString hostName() const;

    qint64 m_id;
    qint64 m_serverId;
    QString m_groupName;
    QString m_displayName;
    qint64 m_lastMessage;
    int m_doPurge;
    int m_purgeDays;
    bool m_isBinaries;
    std::unique_ptr<TNewsMessages> m_messages;
    std::unique_ptr<TGroupPart> m_views;
    int m_unreadCache = -1;
    int m_watchedUnreadCache = -1;
    qint64 m_serverStartNumber = -1;
    int m_unreadBeforeDownload = 0;
    bool m_headerDownloadRunning = false;
    std::shared_ptr<const void> m_alive = std::make_shared<char>();
};

// The subscriptions of one server, sorted by display name after Load; a new
// group is appended until the next Load. Group names compare exactly.
class TNewsgroups {
public:
    explicit TNewsgroups(qint64 serverId);
    ~TNewsgroups();
    TNewsgroups(const TNewsgroups &) = delete;
    TNewsgroups &operator=(const TNewsgroups &) = delete;

    void Load();
    int Count() const { return int(m_groups.size()); }
    TNewsgroup *Items(int index) const { return m_groups.at(index); }
    // Throws AssertionFailure for an empty name.
    TNewsgroup *Find(const QString &groupName) const;
    TNewsgroup *FindByID(qint64 id) const;
    int IndexOf(const QString &groupName) const;
    bool Contains(const QString &groupName) const { return IndexOf(groupName) >= 0; }
    TNewsgroup *Add(const QString &groupName);
    // Frees the group and deletes its newsgroups, newsmessages and views rows.
    bool Delete(const QString &groupName);
    int UnreadTotal();
    int WatchedUnreadTotal();
    void Clear();
    qint64 ServerID() const { return m_serverId; }

private:
    qint64 m_serverId;
    QList<TNewsgroup *> m_groups;
};

} // namespace vantor
