#pragma once

#include "model/newsgroups.h"

#include <QAbstractItemModel>
#include <QFont>
#include <QHash>
#include <memory>
#include <vector>

namespace vantor {

class TFolder;
class TFolders;
class TServer;
class TServers;
class TView;

// What an entry of the folder tree stands for.
enum class FolderEntryKind {
    LocalFoldersHead,
    ServersHead,
    MyThreads,
    Found,
    Folder,
    Server,
    Group,
    View,
};

// The folder tree: the four section heads, the local folders, the servers
// with their subscribed groups and the groups' views. Entries keep the IDs
// of what they show and look the objects up when asked, so an entry whose
// object the core has freed shows nothing instead of reading freed memory.
// Children are made when the view first asks for them. Captions carry the
// unread counts; the counts' notices repaint the entries they concern.
class TFolderTreeModel : public QAbstractItemModel, private TUnreadCountListener {
    Q_OBJECT
public:
    // The entry's index into the list pictures (-1: none).
    static constexpr int ImageIndexRole = Qt::UserRole + 1;

    explicit TFolderTreeModel(QObject *parent = nullptr);
    ~TFolderTreeModel() override;

    // Makes the four heads again over these collections (either may be
    // null: no children) and listens to the servers' count notices.
    void Rebuild(TServers *servers, TFolders *folders);
    // Drops every entry and stops listening; nothing of the collections is
    // used afterwards.
    void Clear();
    // Makes a group's view entries again (after its views were reloaded).
    void ReloadViews(const QModelIndex &group);
    // The font entries start from; unread entries are its bold form.
    void SetBaseFont(const QFont &font) { m_baseFont = font; }

    FolderEntryKind Kind(const QModelIndex &index) const;
    bool IsSectionHead(const QModelIndex &index) const;
    // The object of the entry, or null when it is of another kind or gone.
    TFolder *Folder(const QModelIndex &index) const;
    TServer *Server(const QModelIndex &index) const;
    TNewsgroup *Group(const QModelIndex &index) const;
    TView *View(const QModelIndex &index) const;
    // The head entries in creation order (0 local folders ... 3 found).
    QModelIndex Head(int position) const;
    // The entry of a folder that has been made, else invalid.
    QModelIndex FolderIndex(const TFolder *folder) const;
    // The entry of an account or a subscribed group, making the entries on
    // the way when the tree has not asked for them yet; invalid when the
    // tree does not hold it.
    QModelIndex ServerIndex(const TServer *server);
    QModelIndex GroupIndex(const TNewsgroup *group);

    QModelIndex index(int row, int column, const QModelIndex &parent = {}) const override;
    QModelIndex parent(const QModelIndex &child) const override;
    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    bool hasChildren(const QModelIndex &parent = {}) const override;
    bool canFetchMore(const QModelIndex &parent) const override;
    void fetchMore(const QModelIndex &parent) override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    QStringList mimeTypes() const override;
    Qt::DropActions supportedDropActions() const override;
    bool canDropMimeData(const QMimeData *data, Qt::DropAction action, int row, int column,
                         const QModelIndex &parent) const override;
    bool dropMimeData(const QMimeData *data, Qt::DropAction action, int row, int column,
                      const QModelIndex &parent) override;

    // The mime types of the two lists' drags: local messages (their IDs) and
    // message-list messages (their IDs).
    static QString LocalMessagesMimeType();
    static QString MessageIdsMimeType();
    // The IDs a drag of either list carries: decimal numbers, one a line.
    static QList<qint64> IdsFromMime(const QMimeData *data, const QString &type);
    static QMimeData *MimeForIds(const QList<qint64> &ids, const QString &type);

Q_SIGNALS:
    // Local messages (IDs of the shown folder) dropped onto a folder.
    void LocalMessagesDropped(const QList<qint64> &ids, TFolder *target);
    // Message-list messages (IDs) dropped onto My Threads.
    void MessagesDroppedOnMyThreads(const QList<qint64> &ids);

private:
    struct Node {
        FolderEntryKind kind;
        qint64 id = -1;
        Node *parent = nullptr;
        int row = 0;
        bool fetched = false;
        std::vector<std::unique_ptr<Node>> children;
        // A server's or group's object as last found, trusted while its
        // token lives (the object is freed when it expires).
        mutable void *object = nullptr;
        mutable std::weak_ptr<const void> alive;
    };

    void GroupUnreadCountChanged(qint64 groupId, qint64 serverId) override;
    void ServerUnreadCountChanged(qint64 serverId) override;

    Node *node(const QModelIndex &index) const;
    TServer *serverOf(const Node *n) const;
    TNewsgroup *groupOf(const Node *n) const;
    QModelIndex indexOf(const Node *n) const;
    // The kinds and IDs of the children the core has for the entry now.
    std::vector<std::pair<FolderEntryKind, qint64>> childrenOf(const Node *n) const;
    bool mayHaveChildren(const Node *n) const;
    QVariant dataFor(const Node *n, int role) const;
    int imageIndex(const Node *n) const;
    QString caption(const Node *n) const;
    int unreadOf(const Node *n, int *watched) const;
    void repaint(const Node *n);

    std::vector<std::unique_ptr<Node>> m_heads;
    QHash<qint64, Node *> m_serverNodes; // server ID -> entry (made ones only)
    QHash<qint64, Node *> m_groups;   // group ID -> entry
    TServers *m_servers = nullptr;
    TFolders *m_folders = nullptr;
    QFont m_baseFont;
};

} // namespace vantor
