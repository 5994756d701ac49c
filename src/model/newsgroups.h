#pragma once

#include "model/news_messages.h"
#include "model/online_hooks.h"

#include <QList>
#include <QString>
#include <memory>

namespace vantor {

class RowValues;
class TNewsgroups;

// Told when unread counts may have changed (a read mark, new or deleted
// rows, a reset of the cached counts), so that a folder tree repaints its
// "(n)" without polling. One call of each per change, whatever its size.
// User-interface thread.
class TUnreadCountListener {
public:
    virtual ~TUnreadCountListener() = default;
    virtual void GroupUnreadCountChanged(qint64 groupId, qint64 serverId) = 0;
    virtual void ServerUnreadCountChanged(qint64 serverId) = 0;
};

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

    // The hooks of the owner (null: none). Set by the group's collection.
    void SetHooks(const TOnlineHooks *hooks) { m_hooks = hooks; }
    const TOnlineHooks *Hooks() const { return m_hooks; }

    // Online work: the model's part, with the rest through the hooks.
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
    friend class TNewsgroups;
    // Follows the group's own list for the counts.
    class CountFollower : public TMessageListListener {
    public:
        explicit CountFollower(TNewsgroup &group) : m_group(group) {}
        void RowsAboutToBeInserted(TNewsMessage *, int, int) override {}
        void RowsInserted(TNewsMessage *, int, int) override {}
        void RowsAboutToBeRemoved(TNewsMessage *, int, int) override {}
        void RowsRemoved(TNewsMessage *, int, int) override {}
        void LayoutAboutToBeChanged() override {}
        void LayoutChanged() override {}
        void MessagesChanged(const QList<TNewsMessage *> &) override {}
        void AllMessagesChanged() override {}
        void UnreadCountChanged() override { m_group.announceCounts(); }
        bool FollowsRows() const override { return false; }

    private:
        TNewsgroup &m_group;
    };

    QString hostName() const;
    void announceCounts();

    TNewsgroups *m_owner = nullptr;
    CountFollower m_countFollower{*this};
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
    const TOnlineHooks *m_hooks = nullptr;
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
    // Where the groups announce their count changes (not owned; null: nowhere).
    void SetCountListener(TUnreadCountListener *listener) { m_countListener = listener; }
    TUnreadCountListener *CountListener() const { return m_countListener; }
    // Hands the hooks to every group, now and as groups are added or loaded.
    void SetHooks(const TOnlineHooks *hooks);

private:
    friend class TNewsgroup;
    TNewsgroup *adopt(TNewsgroup *group);

    qint64 m_serverId;
    QList<TNewsgroup *> m_groups;
    TUnreadCountListener *m_countListener = nullptr;
    const TOnlineHooks *m_hooks = nullptr;
};

} // namespace vantor
