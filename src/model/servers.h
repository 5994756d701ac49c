#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

namespace vantor {

class TNewsgroup;
class TNewsgroups;
class TNewsMessage;
class TUnreadCountListener;
struct TOnlineHooks;

// Login modes of an account (servers.NNTPLogin).
namespace LoginMode {
constexpr int None = 0;
constexpr int Normal = 1;
constexpr int Force = 2;
} // namespace LoginMode

// One news account, mirroring its servers row; every setter writes at once.
// The password is held in clear in memory only; the row keeps it protected.
// The account's own object (with groups) belongs to the user-interface
// thread; online operations make their own, without groups.
class TServer {
public:
    // Loads the row with this host name, inserting one with the new-account
    // values when there is none. Throws AssertionFailure for an empty name.
    TServer(const QString &host, bool withGroups);
    ~TServer();
    TServer(const TServer &) = delete;
    TServer &operator=(const TServer &) = delete;

    qint64 ID() const { return m_id; }
    const QString &NNTP() const { return m_nntp; }
    const QString &DisplayName() const { return m_displayName; }
    int NNTPLogin() const { return m_login; }
    const QString &NNTPUsername() const { return m_username; }
    const QString &NNTPPassword() const { return m_password; }
    int NNTPPort() const { return m_port; }
    int NNTPTimeout() const { return m_timeout; }
    qint64 Identity() const { return m_identity; }
    bool NeverUseQP() const { return m_neverUseQP; }
    double LastUpdate() const { return m_lastUpdate; }
    bool Secure() const { return m_secure; }
    int TimeoutMs() const { return m_timeout * 1000; }
    TNewsgroups *Newsgroups() const { return m_groups.get(); }

    void SetDisplayName(const QString &value);
    // A host name another row already has is refused without a word.
    void SetNNTP(const QString &value);
    void SetNNTPLogin(int value);
    void SetNNTPUsername(const QString &value);
    void SetNNTPPassword(const QString &value);
    void SetNNTPPort(int value);
    void SetNNTPTimeout(int value);
    void SetIdentity(qint64 value);
    void SetNeverUseQP(bool value);
    void SetLastUpdate(double value);
    void SetSecure(bool value); // always written

    // The stored newsgroup list (AllGroups) as lines.
    QStringList GetGroupList() const;
    // Starts the newsgroup-list download (through the online hooks).
    void StartGroupListDownload(bool clearFirst);
    // Its end handler: stores the list the download made (unless
    // terminated), shows an error, calls OnGroupListDone.
    void GroupListDownloadFinished(bool terminated, const QString &errorText, const QStringList &list);
    bool GroupListDownloadRunning() const { return m_groupListRunning; }
    std::function<void()> OnGroupListDone;
    // Expires when the account is freed (see TNewsgroup::Alive).
    std::weak_ptr<const void> Alive() const { return m_alive; }

    // The owner's hooks (null: none), handed on to the groups.
    void SetHooks(const TOnlineHooks *hooks);

    void StopOnlineWork();
    void SyncGroups();

private:
    void readRow();
    void update(const char *column, const QVariant &value);

    qint64 m_id = 0;
    QString m_nntp;
    QString m_displayName;
    int m_login = 0;
    QString m_username;
    QString m_password;
    int m_port = 119;
    int m_timeout = 15;
    qint64 m_identity = -1;
    bool m_neverUseQP = false;
    double m_lastUpdate = -1.0;
    bool m_secure = false;
    bool m_passwordStoredClear = false;
    std::unique_ptr<TNewsgroups> m_groups;
    bool m_groupListRunning = false;
    const TOnlineHooks *m_hooks = nullptr;
    std::shared_ptr<const void> m_alive = std::make_shared<char>();
};

// Every account, sorted by display name after Load; a new one is appended
// until the next Load. Host names compare exactly.
class TServers {
public:
    TServers();
    ~TServers();
    TServers(const TServers &) = delete;
    TServers &operator=(const TServers &) = delete;

    void Load();
    int Count() const { return int(m_servers.size()); }
    // Throws AssertionFailure for -1.
    TServer *Items(int index) const;
    TServer *Find(const QString &host) const;
    // As Find; throws AssertionFailure for an empty name.
    TServer *FindChecked(const QString &host) const;
    int IndexOf(const QString &host) const;
    TServer *FindByID(qint64 id) const;
    TNewsgroup *FindGroupByID(qint64 groupId) const;
    TNewsMessage *FindByMessageID(const QString &messageId) const;
    TNewsgroup *FindGroupByMessageID(const QString &messageId) const;
    TServer *Add(const QString &host);
    // Deletes the server's groups (with their messages and views), then its
    // row. False when a step failed (the steps before it stay done). Throws
    // AssertionFailure for null.
    bool Delete(TServer *server);
    void Clear();
    // Where every account's groups announce their count changes, now and
    // after later loads and additions (not owned; null: nowhere).
    void SetCountListener(TUnreadCountListener *listener);
    // Hands the hooks to every account and its groups, now and as accounts
    // are added or loaded. The hooks must outlive the accounts.
    void SetHooks(const TOnlineHooks *hooks);

private:
    TServer *withCountListener(TServer *server);

    QList<TServer *> m_servers;
    TUnreadCountListener *m_countListener = nullptr;
    const TOnlineHooks *m_hooks = nullptr;
};

} // namespace vantor
