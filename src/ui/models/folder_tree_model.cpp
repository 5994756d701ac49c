/*
 * Presents the local folders, servers, subscribed groups and group views as a Qt tree that fills
 * itself as it is expanded, and accepts message drags onto folders and My Threads. Rebuild or
 * Clear resets the four fixed heads. fetchMore then asks childrenOf for the kinds and IDs the core
 * holds now and turns them into Node entries, recording server and group entries in two hashes.
 * data and the object getters turn each entry's ID back into an object on each call, and serverOf
 * and groupOf keep the last object found until its liveness token expires. Unread-count notices
 * find entries through the hashes and emit dataChanged so that captions and fonts repaint.
 */
#include "ui/models/folder_tree_model.h"

#include "base/log.h"
#include "filters/views.h"
#include "model/folders.h"
#include "model/servers.h"
#include "store/settings.h"
#include "ui/main/main_texts.h"

#include <QColor>
#include <QIcon>
#include <QMimeData>
#include <QRegularExpression>

namespace vantor {

namespace {

// The pictures of the image list the folder tree uses, by index. The
// desktop's theme names them; newer themes only ship the symbolic form.
QIcon findListImage(int index)
{
    // Names in order of preference: a theme lacking the first may have the next.
    QStringList names;
    // Only the indices that imageIndex and folderImage produce have names here. Any other index,
    // -1 included, yields a null icon, which dataFor turns into no decoration.
    switch (index) {
    case 1: names = {QStringLiteral("folder")}; break;
    case 2: names = {QStringLiteral("network-server")}; break;
    case 3: names = {QStringLiteral("folder-remote")}; break;
    case 4: names = {QStringLiteral("user-trash")}; break;
    case 5: names = {QStringLiteral("mail-outbox"), QStringLiteral("document-send")}; break;
    case 6: names = {QStringLiteral("mail-send")}; break;
    case 7: names = {QStringLiteral("document-edit"), QStringLiteral("text-x-generic")}; break;
    case 8: names = {QStringLiteral("starred"), QStringLiteral("emblem-favorite")}; break;
    case 9: names = {QStringLiteral("network-workgroup")}; break;
    case 10: names = {QStringLiteral("view-list"), QStringLiteral("folder-saved-search")}; break;
    case 15: names = {QStringLiteral("edit-find"), QStringLiteral("system-search")}; break;
    default: return {};
    }
    for (const QString &name : names) {
        // Each name is tried plainly and then with the -symbolic suffix before the next name is
        // tried. For index 5 the order is mail-outbox, mail-outbox-symbolic, document-send,
        // document-send-symbolic.
        for (const QString &form : {name, name + QStringLiteral("-symbolic")}) {
            const QIcon icon = QIcon::fromTheme(form);
            if (!icon.isNull())
                return icon;
        }
    }
    // This null result is cached by listImage as well, so a name the theme lacks is not searched
    // for again.
    return {};
}

// The tree asks on every paint; the theme's answer does not change meanwhile.
QIcon listImage(int index)
{
    // One cache per process, keyed by image index and shared by every model instance. Entries are
    // never removed.
    static QHash<int, QIcon> cache;
    const auto found = cache.constFind(index);
    if (found != cache.constEnd())
        return *found;
    return cache[index] = findListImage(index);
}

// Only these four exact folder names get their own picture. Every other folder gets -1, which
// means no icon.
int folderImage(const TFolder &folder)
{
    const QString &name = folder.FolderName();
    if (name == u"Deleted")
        return 4;
    if (name == u"Outbox")
        return 5;
    if (name == u"Sent Items")
        return 6;
    if (name == u"Drafts")
        return 7;
    return -1;
}

// Colour settings hold blue, green and red from the high byte down.
QColor settingColour(int value)
{
    // Example: 0x00FF8040 gives red 0x40, green 0x80 and blue 0xFF. Bits above the third byte are
    // ignored.
    return QColor(value & 0xFF, (value >> 8) & 0xFF, (value >> 16) & 0xFF);
}

} // namespace

TFolderTreeModel::TFolderTreeModel(QObject *parent) : QAbstractItemModel(parent) {}

TFolderTreeModel::~TFolderTreeModel()
{
    // Detaches from the servers' count notices so that they no longer call into this model once it
    // is destroyed.
    if (m_servers)
        m_servers->SetCountListener(nullptr);
}

void TFolderTreeModel::Rebuild(TServers *servers, TFolders *folders)
{
    // The whole change happens inside a model reset, so views drop every index that holds a Node
    // pointer before the nodes are freed.
    beginResetModel();
    // The old collection is detached only when it is being replaced. The same collection passed
    // again is simply registered again below.
    if (m_servers && m_servers != servers)
        m_servers->SetCountListener(nullptr);
    // The hashes hold raw pointers into the node tree, so they are emptied together with the
    // heads.
    m_heads.clear();
    m_serverNodes.clear();
    m_groups.clear();
    m_servers = servers;
    m_folders = folders;
    const FolderEntryKind heads[] = {FolderEntryKind::LocalFoldersHead, FolderEntryKind::ServersHead,
                                     FolderEntryKind::MyThreads, FolderEntryKind::Found};
    for (FolderEntryKind kind : heads) {
        auto head = std::make_unique<Node>();
        head->kind = kind;
        // The heads sit at rows 0 to 3 in this order. Head, FolderIndex and ServerIndex rely on
        // local folders being at 0 and servers at 1.
        head->row = int(m_heads.size());
        m_heads.push_back(std::move(head));
    }
    if (m_servers)
        m_servers->SetCountListener(this);
    endResetModel();
}

void TFolderTreeModel::Clear()
{
    beginResetModel();
    if (m_servers)
        m_servers->SetCountListener(nullptr);
    m_heads.clear();
    m_serverNodes.clear();
    m_groups.clear();
    m_servers = nullptr;
    m_folders = nullptr;
    endResetModel();
}

void TFolderTreeModel::ReloadViews(const QModelIndex &group)
{
    Node *n = node(group);
    // Only group entries have views to reload.
    if (!n || n->kind != FolderEntryKind::Group)
        return;
    if (!n->children.empty()) {
        // The old rows are removed and fetched is cleared, so fetchMore reads the group's current
        // views and inserts them fresh. A group that now has no views ends with no children and
        // fetched set to true.
        beginRemoveRows(group, 0, int(n->children.size()) - 1);
        n->children.clear();
        endRemoveRows();
    }
    n->fetched = false;
    fetchMore(group);
}

TFolderTreeModel::Node *TFolderTreeModel::node(const QModelIndex &index) const
{
    // Each index's internal pointer is a Node owned by m_heads or by a parent's children. The
    // invisible root has no node.
    return index.isValid() ? static_cast<Node *>(index.internalPointer()) : nullptr;
}

QModelIndex TFolderTreeModel::indexOf(const Node *n) const
{
    // The column is always 0 and the row is the one stored when the node was made. That row stays
    // correct because children are only appended all at once or removed all at once, never
    // reordered.
    return n ? createIndex(n->row, 0, const_cast<Node *>(n)) : QModelIndex();
}

FolderEntryKind TFolderTreeModel::Kind(const QModelIndex &index) const
{
    const Node *n = node(index);
    // An invalid index also reports LocalFoldersHead, so callers must check validity before
    // trusting the kind.
    return n ? n->kind : FolderEntryKind::LocalFoldersHead;
}

bool TFolderTreeModel::IsSectionHead(const QModelIndex &index) const
{
    const Node *n = node(index);
    // Only the four heads have no parent.
    return n && !n->parent;
}

QModelIndex TFolderTreeModel::Head(int position) const
{
    return position >= 0 && position < int(m_heads.size()) ? indexOf(m_heads[size_t(position)].get())
                                                             : QModelIndex();
}

// Painting asks for the object of every visible entry; a search over all
// servers' groups for each would grow with the square of the groups. The
// object found is kept with its liveness token, and looked up by ID again
// once that expires (the collection was reloaded, or the object removed).
TServer *TFolderTreeModel::serverOf(const Node *n) const
{
    // While the token lives, the cached pointer is returned without consulting the collection. An
    // entry whose object was never found has an empty token, which counts as expired, so it is
    // looked up again on each call.
    if (!n->alive.expired())
        return static_cast<TServer *>(n->object);
    TServer *server = m_servers ? m_servers->FindByID(n->id) : nullptr;
    n->object = server;
    // A failed lookup stores an empty token, so the next call retries the lookup instead of
    // keeping the miss.
    n->alive = server ? server->Alive() : std::weak_ptr<const void>();
    return server;
}

TNewsgroup *TFolderTreeModel::groupOf(const Node *n) const
{
    if (!n->alive.expired())
        return static_cast<TNewsgroup *>(n->object);
    TNewsgroup *group = m_servers ? m_servers->FindGroupByID(n->id) : nullptr;
    n->object = group;
    n->alive = group ? group->Alive() : std::weak_ptr<const void>();
    return group;
}

TFolder *TFolderTreeModel::Folder(const QModelIndex &index) const
{
    const Node *n = node(index);
    if (!n || n->kind != FolderEntryKind::Folder || !m_folders)
        return nullptr;
    // Folders have no cache. The collection is scanned for the ID on each call, and a folder that
    // has been removed yields null.
    for (int f = 0; f < m_folders->Count(); ++f)
        if (m_folders->Items(f)->ID() == n->id)
            return m_folders->Items(f);
    return nullptr;
}

TServer *TFolderTreeModel::Server(const QModelIndex &index) const
{
    const Node *n = node(index);
    return n && n->kind == FolderEntryKind::Server ? serverOf(n) : nullptr;
}

TNewsgroup *TFolderTreeModel::Group(const QModelIndex &index) const
{
    const Node *n = node(index);
    return n && n->kind == FolderEntryKind::Group ? groupOf(n) : nullptr;
}

TView *TFolderTreeModel::View(const QModelIndex &index) const
{
    const Node *n = node(index);
    if (!n || n->kind != FolderEntryKind::View)
        return nullptr;
    // A view entry stores only the view's ID, so its group is found through the parent entry and
    // then the group's views are searched.
    TNewsgroup *group = Group(indexOf(n->parent));
    if (!group)
        return nullptr;
    TViews &views = GroupViews(*group);
    for (int v = 0; v < views.Count(); ++v)
        if (views.Items(v)->ID() == n->id)
            return views.Items(v);
    return nullptr;
}

QModelIndex TFolderTreeModel::FolderIndex(const TFolder *folder) const
{
    if (!folder || m_heads.empty())
        return {};
    // Only children that already exist under the local folders head are searched. A folder whose
    // head has not been fetched yet gives an invalid index, unlike ServerIndex, which fetches
    // first.
    for (const auto &child : m_heads[0]->children)
        if (child->id == folder->ID())
            return indexOf(child.get());
    return {};
}

QModelIndex TFolderTreeModel::ServerIndex(const TServer *server)
{
    if (!server || m_heads.size() < 2)
        return {};
    // Fills the servers head first, because m_serverNodes only knows entries that have been made.
    // On later calls fetchMore returns at once.
    fetchMore(Head(1));
    const auto found = m_serverNodes.constFind(server->ID());
    return found == m_serverNodes.constEnd() ? QModelIndex() : indexOf(*found);
}

QModelIndex TFolderTreeModel::GroupIndex(const TNewsgroup *group)
{
    if (!group)
        return {};
    // Fetching the server entry's children registers its groups in m_groups. An unknown server
    // gives an invalid index, which fetchMore ignores, so the lookup below then fails.
    fetchMore(ServerIndex(m_servers ? m_servers->FindByID(group->ServerID()) : nullptr));
    const auto found = m_groups.constFind(group->ID());
    return found == m_groups.constEnd() ? QModelIndex() : indexOf(*found);
}

std::vector<std::pair<FolderEntryKind, qint64>> TFolderTreeModel::childrenOf(const Node *n) const
{
    std::vector<std::pair<FolderEntryKind, qint64>> out;
    // The core's own order becomes the row order. MyThreads, Found, Folder and View entries get no
    // children.
    switch (n->kind) {
    case FolderEntryKind::LocalFoldersHead:
        for (int f = 0; m_folders && f < m_folders->Count(); ++f)
            out.emplace_back(FolderEntryKind::Folder, m_folders->Items(f)->ID());
        break;
    case FolderEntryKind::ServersHead:
        for (int s = 0; m_servers && s < m_servers->Count(); ++s)
            out.emplace_back(FolderEntryKind::Server, m_servers->Items(s)->ID());
        break;
    case FolderEntryKind::Server:
        if (const TServer *server = serverOf(n)) {
            const TNewsgroups *groups = server->Newsgroups();
            for (int g = 0; groups && g < groups->Count(); ++g)
                out.emplace_back(FolderEntryKind::Group, groups->Items(g)->ID());
        }
        break;
    case FolderEntryKind::Group:
        if (TNewsgroup *group = groupOf(n)) {
            const TViews &views = GroupViews(*group);
            for (int v = 0; v < views.Count(); ++v)
                out.emplace_back(FolderEntryKind::View, views.Items(v)->ID());
        }
        break;
    default:
        break;
    }
    return out;
}

bool TFolderTreeModel::mayHaveChildren(const Node *n) const
{
    switch (n->kind) {
    case FolderEntryKind::LocalFoldersHead:
        // The heads are judged by their collection's count alone, without building the list.
        return m_folders && m_folders->Count() > 0;
    case FolderEntryKind::ServersHead:
        return m_servers && m_servers->Count() > 0;
    case FolderEntryKind::Server:
    case FolderEntryKind::Group:
        // Asking costs a lookup (and for a group its views' first load), but
        // only for entries the tree actually draws.
        try {
            // The full child list is built only to test whether it is empty. An exception is
            // logged and counts as no children.
            return !childrenOf(n).empty();
        } catch (const std::exception &e) {
            LogException(QStringLiteral("FolderTree"), e);
            return false;
        }
    default:
        return false;
    }
}

QModelIndex TFolderTreeModel::index(int row, int column, const QModelIndex &parent) const
{
    // Only column 0 exists. Top-level rows map to the heads and deeper rows to a parent's fetched
    // children. Row 4 at the top level, for example, gives an invalid index.
    if (column != 0 || row < 0)
        return {};
    if (!parent.isValid())
        return row < int(m_heads.size()) ? indexOf(m_heads[size_t(row)].get()) : QModelIndex();
    const Node *p = node(parent);
    return row < int(p->children.size()) ? indexOf(p->children[size_t(row)].get()) : QModelIndex();
}

QModelIndex TFolderTreeModel::parent(const QModelIndex &child) const
{
    const Node *n = node(child);
    return n ? indexOf(n->parent) : QModelIndex();
}

int TFolderTreeModel::rowCount(const QModelIndex &parent) const
{
    // Children hang only under column 0.
    if (parent.column() > 0)
        return 0;
    const Node *p = node(parent);
    return p ? int(p->children.size()) : int(m_heads.size());
}

int TFolderTreeModel::columnCount(const QModelIndex &) const
{
    return 1;
}

bool TFolderTreeModel::hasChildren(const QModelIndex &parent) const
{
    const Node *p = node(parent);
    if (!p)
        return !m_heads.empty();
    // Before the first fetch, mayHaveChildren answers, so the view can draw an expand arrow
    // without creating entries. After the fetch, the answer reflects the entries actually made.
    return p->fetched ? !p->children.empty() : mayHaveChildren(p);
}

bool TFolderTreeModel::canFetchMore(const QModelIndex &parent) const
{
    const Node *p = node(parent);
    // Each entry is fetched at most once. Only ReloadViews clears the flag again.
    return p && !p->fetched && mayHaveChildren(p);
}

void TFolderTreeModel::fetchMore(const QModelIndex &parent)
{
    Node *p = node(parent);
    if (!p || p->fetched)
        return;
    // The flag is set before reading, so a read that throws or comes back empty is not retried on
    // every expand. Such an entry stays childless until the next Rebuild or ReloadViews.
    p->fetched = true;
    std::vector<std::pair<FolderEntryKind, qint64>> kids;
    try {
        kids = childrenOf(p);
    } catch (const std::exception &e) {
        LogException(QStringLiteral("FolderTree"), e);
    }
    if (kids.empty())
        return;
    // Children are appended here only to an empty list, so the new rows are 0 to n-1. With three
    // views, rows 0 to 2 are announced.
    beginInsertRows(parent, 0, int(kids.size()) - 1);
    for (const auto &[kind, id] : kids) {
        auto child = std::make_unique<Node>();
        child->kind = kind;
        child->id = id;
        child->parent = p;
        child->row = int(p->children.size());
        // Recorded so that count notices, ServerIndex and GroupIndex find the entry without
        // walking the tree. A second entry with the same ID replaces the first in the hash.
        if (kind == FolderEntryKind::Server)
            m_serverNodes.insert(id, child.get());
        else if (kind == FolderEntryKind::Group)
            m_groups.insert(id, child.get());
        p->children.push_back(std::move(child));
    }
    endInsertRows();
}

int TFolderTreeModel::unreadOf(const Node *n, int *watched) const
{
    *watched = 0;
    // The watched count is queried only when something is unread. Heads, folders and views always
    // give 0.
    if (n->kind == FolderEntryKind::Group) {
        TNewsgroup *group = groupOf(n);
        if (!group)
            return 0;
        const int unread = group->UnreadCount();
        if (unread > 0)
            *watched = group->WatchedUnreadCount();
        return unread;
    }
    if (n->kind == FolderEntryKind::Server) {
        TServer *server = serverOf(n);
        TNewsgroups *groups = server ? server->Newsgroups() : nullptr;
        if (!groups)
            return 0;
        const int unread = groups->UnreadTotal();
        if (unread > 0)
            *watched = groups->WatchedUnreadTotal();
        return unread;
    }
    return 0;
}

QString TFolderTreeModel::caption(const Node *n) const
{
    QString text;
    switch (n->kind) {
    // The heads show fixed texts and never carry a count.
    case FolderEntryKind::LocalFoldersHead: return MainText("LocalFoldersHeader");
    case FolderEntryKind::ServersHead: return MainText("ServersHeader");
    case FolderEntryKind::MyThreads: return MainText("MyThreadsHeader");
    case FolderEntryKind::Found: return MainText("FoundHeader");
    // Folder and view captions return at once, without an unread suffix.
    case FolderEntryKind::Folder:
        if (const TFolder *folder = Folder(indexOf(n)))
            text = folder->DisplayName();
        return text;
    case FolderEntryKind::View:
        if (const TView *view = View(indexOf(n)))
            text = view->Name();
        return text;
    case FolderEntryKind::Server:
        if (const TServer *server = serverOf(n))
            text = server->DisplayName();
        break;
    case FolderEntryKind::Group:
        if (const TNewsgroup *group = groupOf(n))
            text = group->DisplayName();
        break;
    }
    // An entry whose object is gone shows an empty caption and no count.
    if (text.isEmpty())
        return text;
    int watched = 0;
    const int unread = unreadOf(n, &watched);
    // Example: a group shown as news.test with 12 unread reads "news.test (12)". With 0 unread
    // only the name is shown.
    return unread > 0 ? text + QStringLiteral(" (") + QString::number(unread) + u')' : text;
}

int TFolderTreeModel::imageIndex(const Node *n) const
{
    switch (n->kind) {
    case FolderEntryKind::LocalFoldersHead: return 1;
    case FolderEntryKind::ServersHead: return 9;
    case FolderEntryKind::MyThreads: return 8;
    case FolderEntryKind::Found: return 15;
    case FolderEntryKind::Server: return 2;
    case FolderEntryKind::Group: return 3;
    case FolderEntryKind::View: return 10;
    case FolderEntryKind::Folder:
        if (const TFolder *folder = Folder(indexOf(n)))
            return folderImage(*folder);
        return -1;
    }
    return -1;
}

QVariant TFolderTreeModel::dataFor(const Node *n, int role) const
{
    switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
        return caption(n);
    case Qt::DecorationRole: {
        // The lookup goes through the cache. An index of -1 or any unnamed index gives no
        // decoration.
        const QIcon icon = listImage(imageIndex(n));
        return icon.isNull() ? QVariant() : QVariant(icon);
    }
    case ImageIndexRole:
        return imageIndex(n);
    case Qt::FontRole:
    case Qt::ForegroundRole: {
        // Only groups and servers with unread messages are restyled. The font is always bold, and
        // the configured colour is added only when some unread messages are watched.
        if (n->kind != FolderEntryKind::Group && n->kind != FolderEntryKind::Server)
            return {};
        int watched = 0;
        if (unreadOf(n, &watched) <= 0)
            return {};
        if (role == Qt::ForegroundRole)
            return watched > 0 ? QVariant(settingColour(Settings().CachedInteger(SettingId::WatchedUnreadFontColour)))
                               : QVariant();
        // The bold font is derived from the font set through SetBaseFont, so a later SetBaseFont
        // affects the next paint.
        QFont font = m_baseFont;
        font.setBold(true);
        return font;
    }
    default:
        return {};
    }
}

QVariant TFolderTreeModel::data(const QModelIndex &index, int role) const
{
    const Node *n = node(index);
    if (!n)
        return {};
    // Painting must go on whatever a lookup or a count query throws.
    try {
        return dataFor(n, role);
    } catch (const std::exception &e) {
        LogException(QStringLiteral("FolderTree"), e);
        // A failing display query yields an empty string rather than an invalid value.
        return role == Qt::DisplayRole ? QVariant(QString()) : QVariant();
    }
}

Qt::ItemFlags TFolderTreeModel::flags(const QModelIndex &index) const
{
    const Node *n = node(index);
    if (!n)
        return Qt::NoItemFlags;
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    // Only folders and My Threads accept drops. canDropMimeData then narrows which mime type each
    // of them takes.
    if (n->kind == FolderEntryKind::Folder || n->kind == FolderEntryKind::MyThreads)
        f |= Qt::ItemIsDropEnabled;
    return f;
}

void TFolderTreeModel::repaint(const Node *n)
{
    if (n) {
        const QModelIndex i = indexOf(n);
        // Only the roles that depend on unread counts are named, so views do not refetch icons.
        Q_EMIT dataChanged(i, i, {Qt::DisplayRole, Qt::FontRole, Qt::ForegroundRole});
    }
}

void TFolderTreeModel::GroupUnreadCountChanged(qint64 groupId, qint64 serverId)
{
    // A group's change also repaints its server, whose caption sums its groups. An entry that has
    // not been made gives null, and repaint skips it.
    repaint(m_groups.value(groupId));
    repaint(m_serverNodes.value(serverId));
}

void TFolderTreeModel::ServerUnreadCountChanged(qint64 serverId)
{
    const Node *server = m_serverNodes.value(serverId);
    if (!server)
        return;
    repaint(server);
    // The made group entries are rows 0 to n-1 under the server, so one range covers all of them.
    if (!server->children.empty()) {
        const QModelIndex first = indexOf(server->children.front().get());
        const QModelIndex last = indexOf(server->children.back().get());
        Q_EMIT dataChanged(first, last, {Qt::DisplayRole, Qt::FontRole, Qt::ForegroundRole});
    }
}

QString TFolderTreeModel::LocalMessagesMimeType()
{
    // Each of the two types is accepted by only one kind of target, so each list's drags land only
    // where they fit.
    return QStringLiteral("application/x-vantor-local-message-ids");
}

QString TFolderTreeModel::MessageIdsMimeType()
{
    return QStringLiteral("application/x-vantor-message-ids");
}

QList<qint64> TFolderTreeModel::IdsFromMime(const QMimeData *data, const QString &type)
{
    QList<qint64> ids;
    if (!data || !data->hasFormat(type))
        return ids;
    // Decimal IDs, one a line (blanks and commas are taken as separators too).
    static const QRegularExpression separators(QStringLiteral("[\\s,]+"));
    // Example: a payload of "12\n7, 9\n" gives 12, 7 and 9. Any token that is not a whole number,
    // such as 12a, discards the whole list.
    const QStringList parts = QString::fromLatin1(data->data(type)).split(separators, Qt::SkipEmptyParts);
    for (const QString &part : parts) {
        bool ok = false;
        const qint64 id = part.toLongLong(&ok);
        if (!ok)
            return {}; // not what a list of ours wrote
        ids << id;
    }
    return ids;
}

QMimeData *TFolderTreeModel::MimeForIds(const QList<qint64> &ids, const QString &type)
{
    QByteArray bytes;
    // Writes one decimal ID per line, each followed by a newline, which is the form IdsFromMime
    // reads back. The caller takes ownership of the returned object.
    for (qint64 id : ids)
        bytes += QByteArray::number(id) + '\n';
    auto *mime = new QMimeData;
    mime->setData(type, bytes);
    return mime;
}

QStringList TFolderTreeModel::mimeTypes() const
{
    // Both types are listed so that a view lets either kind of drag reach canDropMimeData.
    return {LocalMessagesMimeType(), MessageIdsMimeType()};
}

Qt::DropActions TFolderTreeModel::supportedDropActions() const
{
    return Qt::MoveAction | Qt::CopyAction;
}

bool TFolderTreeModel::canDropMimeData(const QMimeData *data, Qt::DropAction, int, int,
                                       const QModelIndex &parent) const
{
    // Drops land on an entry. The row and column are ignored, and the root is refused.
    const Node *target = node(parent);
    if (!target || !data)
        return false;
    if (target->kind == FolderEntryKind::Folder)
        return data->hasFormat(LocalMessagesMimeType());
    if (target->kind == FolderEntryKind::MyThreads)
        return data->hasFormat(MessageIdsMimeType());
    return false;
}

bool TFolderTreeModel::dropMimeData(const QMimeData *data, Qt::DropAction action, int row, int column,
                                    const QModelIndex &parent)
{
    if (!canDropMimeData(data, action, row, column, parent))
        return false;
    // canDropMimeData has passed, so node(parent) is valid and is either a Folder or My Threads.
    if (node(parent)->kind == FolderEntryKind::Folder) {
        TFolder *target = Folder(parent);
        const QList<qint64> ids = IdsFromMime(data, LocalMessagesMimeType());
        // Refused when the folder has been removed since its entry was made, or when the payload
        // did not decode.
        if (!target || ids.isEmpty())
            return false;
        Q_EMIT LocalMessagesDropped(ids, target);
        return true;
    }
    const QList<qint64> ids = IdsFromMime(data, MessageIdsMimeType());
    if (ids.isEmpty())
        return false;
    Q_EMIT MessagesDroppedOnMyThreads(ids);
    // Nothing leaves the message list: tell the view it was a copy.
    return true;
}

} // namespace vantor
