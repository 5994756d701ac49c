/*
 * Presents the threaded message list to Qt views as a tree in which each index carries its
 * TNewsMessage pointer, top-level rows are the list's thread roots and children come from ChildAt.
 * MessagePicture and MessageLook turn a message's flags into a picture index and a font choice
 * without touching the view. data() combines that font choice with the eight fonts and colours
 * that RebuildStateFonts caches from the settings. The list drives all structural change through
 * its listener notices, and each notice is bracketed by the matching begin/end calls with
 * m_changing set in between. Sorting is left to the list itself.
 */
#include "ui/models/message_tree_model.h"

#include "base/datetime.h"
#include "model/news_messages.h"
#include "store/settings.h"
#include "ui/widgets/setting_look.h"

#include <QColor>
#include <QDataStream>
#include <QIODevice>
#include <QIcon>
#include <QMimeData>

namespace vantor {

namespace {

// The unread font that a read message takes when unread replies hang below it.
int unreadFontIndex(const TNewsMessage &m)
{
    // The unread fonts sit at even indexes. Downloaded gives 0 and not downloaded gives 2, watched
    // overrides both with 4 and ignored overrides all with 6, the same order MessageLook uses.
    int index = m.Downloaded() ? 0 : 2;
    if (m.Watched())
        index = 4;
    if (m.Ignored())
        index = 6;
    return index;
}

// Maps a MessagePicture index to a theme icon. Any index without a case gets an empty icon, and
// theme names that are missing fall back to the second name given.
QIcon picture(int index)
{
    // Made on first use: the icon theme is only there once the application is.
    static const QIcon download = QIcon::fromTheme(QStringLiteral("emblem-downloads"),
                                                   QIcon::fromTheme(QStringLiteral("go-down")));
    static const QIcon watched = QIcon::fromTheme(QStringLiteral("starred"));
    static const QIcon deletion = QIcon::fromTheme(QStringLiteral("edit-delete"));
    static const QIcon binary = QIcon::fromTheme(QStringLiteral("mail-attachment"));
    static const QIcon ignored = QIcon::fromTheme(QStringLiteral("action-unavailable"),
                                                  QIcon::fromTheme(QStringLiteral("process-stop")));
    switch (index) {
    case 0: return download;
    case 11: return watched;
    case 12: return deletion;
    case 13: return binary;
    case 16: return ignored;
    default: return QIcon();
    }
}

} // namespace

// Later checks override earlier ones, so the precedence is deletion, then download, then ignored,
// then watched, then binary. For example, a watched message that is marked for deletion shows 12.
int MessagePicture(TNewsMessage &m, bool root)
{
    // A root shows the download picture as soon as any member of its thread is marked, so a
    // collapsed thread still reveals pending downloads.
    if (root) {
        for (TNewsMessage *member : m.ThreadMembers())
            if (member->MarkedForDownload())
                return 0;
    }
    int index = -1;
    // Only a downloaded body can be looked at; looking costs a read, kept after.
    if (m.Downloaded() && (m.PartNumber() == 0 || m.HasAttachments()))
        index = 13;
    if (m.Watched())
        index = 11;
    if (m.Ignored())
        index = 16;
    if (m.MarkedForDownload())
        index = 0;
    if (m.MarkedForDeletion())
        index = 12;
    return index;
}

TMessageLook MessageLook(TNewsMessage &m, bool root, bool binaries, bool highlightThread, bool highlightSubThread)
{
    TMessageLook look;
    // The base index pairs unread and read: downloaded gives 0/1, not downloaded gives 2/3,
    // watched gives 4/5 and ignored gives 6/7.
    look.fontIndex = m.Downloaded() ? (m.Read() ? 1 : 0) : (m.Read() ? 3 : 2);
    if (m.Watched())
        look.fontIndex = m.Read() ? 5 : 4;
    if (m.Ignored())
        look.fontIndex = m.Read() ? 7 : 6;
    if (root && highlightThread && m.Read() && m.UnreadReplies() > 0)
        look.fontIndex = unreadFontIndex(m);
    // The thread counts as incomplete when its member count differs from the root's part total.
    // For example, a part total of 5 with 3 members present is struck out, and a part total of 0
    // never is.
    if (root && binaries && m.PartTotal() > 0 && m.ThreadMembers().size() != m.PartTotal())
        look.strikeOut = true;
    if (m.CustomHighlight()) {
        look.customColour = true;
        look.colour = m.CustomColour();
    }
    // This override applies at any depth, not only roots, and it also drops any custom colour and
    // strike-out set above.
    if (highlightSubThread && m.Read() && m.UnreadReplies() > 0) {
        // The unread font replaces the whole font, its colour and style too.
        look = TMessageLook{};
        look.fontIndex = unreadFontIndex(m);
    }
    return look;
}

TMessageTreeModel::TMessageTreeModel(QObject *parent)
    : QAbstractItemModel(parent),
      m_captions{QStringLiteral("Subject"), QStringLiteral("From"), QStringLiteral("Sent"), QStringLiteral("Lines")}
{
    RebuildStateFonts();
    // Any settings change rebuilds every state font, not only changes to the font settings.
    connect(&Settings(), &TSettings::SettingChanged, this, [this] { RebuildStateFonts(); });
}

TMessageTreeModel::~TMessageTreeModel()
{
    // Unregistering stops the list from calling into this object once it is gone.
    detach();
}

void TMessageTreeModel::detach()
{
    // After ListDestroyed, m_list is already null, so a list that no longer exists is never
    // touched.
    if (m_list)
        m_list->RemoveListener(this);
    m_list = nullptr;
}

void TMessageTreeModel::SetList(TBaseNewsMessages *list, bool binaries)
{
    // The reset must surround the swap, so views drop their indexes into the old list before the
    // pointer changes.
    beginResetModel();
    detach();
    m_list = list;
    m_binaries = binaries;
    if (m_list)
        m_list->AddListener(this);
    endResetModel();
}

void TMessageTreeModel::RebuildStateFonts()
{
    const TSettings &settings = Settings();
    for (int i = 0; i < int(m_fonts.size()); ++i) {
        const SettingFont f = settings.StateFont(i);
        // Each index from 0 to 7 takes its font and colour from the setting with the same number.
        // data() reads both arrays at the index MessageLook chooses.
        m_fonts[size_t(i)] = FontOfSetting(f);
        m_colours[size_t(i)] = f.colour;
    }
    // Only the range of top-level rows is announced, and only for font and colour.
    if (m_list && rowCount() > 0)
        Q_EMIT dataChanged(index(0, 0), index(rowCount() - 1, ColumnCount - 1), {Qt::FontRole, Qt::ForegroundRole});
}

TNewsMessage *TMessageTreeModel::Message(const QModelIndex &index)
{
    return static_cast<TNewsMessage *>(index.internalPointer());
}

QModelIndex TMessageTreeModel::IndexOf(TNewsMessage *m, int column) const
{
    // Row() gives the message's position under its own parent, so the index is valid at any depth.
    return m ? createIndex(m->Row(), column, m) : QModelIndex();
}

QModelIndex TMessageTreeModel::index(int row, int column, const QModelIndex &parent) const
{
    // Only column 0 has children, which matches rowCount and hasChildren.
    if (!m_list || row < 0 || column < 0 || column >= ColumnCount || (parent.isValid() && parent.column() != 0))
        return {};
    TNewsMessage *m = nullptr;
    if (parent.isValid())
        m = Message(parent)->ChildAt(row);
    else if (row < m_list->RootCount())
        m = m_list->Roots(row);
    // ChildAt or Roots may yield nothing, and the result is then an invalid index rather than one
    // with a null pointer.
    return m ? createIndex(row, column, m) : QModelIndex();
}

QModelIndex TMessageTreeModel::parent(const QModelIndex &child) const
{
    // A root has no parent, so IndexOf(nullptr) returns the invisible root.
    return child.isValid() ? IndexOf(Message(child)->Parent()) : QModelIndex();
}

int TMessageTreeModel::rowCount(const QModelIndex &parent) const
{
    if (!m_list)
        return 0;
    if (!parent.isValid())
        return m_list->RootCount();
    return parent.column() == 0 ? Message(parent)->ChildCount() : 0;
}

int TMessageTreeModel::columnCount(const QModelIndex &) const
{
    return ColumnCount;
}

bool TMessageTreeModel::hasChildren(const QModelIndex &parent) const
{
    // Answered without counting, so a collapsed thread costs nothing.
    if (!parent.isValid())
        return m_list && m_list->RootCount() > 0;
    return parent.column() == 0 && Message(parent)->FirstChild() != nullptr;
}

QVariant TMessageTreeModel::text(TNewsMessage *m, int column) const
{
    switch (column) {
    case SubjectColumn: {
        const int unread = m->UnreadReplies();
        // Appends the count of unread replies, e.g. "Re: foo (3)".
        return unread > 0 ? m->DisplaySubject() + QStringLiteral(" (%1)").arg(unread) : m->DisplaySubject();
    }
    case FromColumn:
        return m->DisplayFrom();
    case SentColumn:
        return FromDateTimeValue(m->Date()).toString(DateTimeDisplayFormat());
    case LinesColumn:
        return QString::number(m->Lines());
    default:
        return {};
    }
}

QVariant TMessageTreeModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid())
        return {};
    TNewsMessage *m = Message(index);
    const int column = index.column();
    const bool root = m->Parent() == nullptr;
    // A text, picture or font that cannot be worked out leaves the default.
    try {
        switch (role) {
        case Qt::DisplayRole:
        case Qt::ToolTipRole:
            // The tooltip repeats the cell's text.
            return text(m, index.column());
        case Qt::DecorationRole: {
            const int index = column == SubjectColumn ? MessagePicture(*m, root) : -1;
            return index < 0 ? QVariant() : QVariant(picture(index));
        }
        case PictureRole:
            return index.column() == SubjectColumn ? MessagePicture(*m, root) : -1;
        case Qt::FontRole:
        case Qt::ForegroundRole: {
            const TSettings &settings = Settings();
            const TMessageLook look =
                MessageLook(*m, root, m_binaries, settings.CachedLogical(SettingId::HighlightThread),
                            settings.CachedLogical(SettingId::HighlightSubThread));
            if (role == Qt::ForegroundRole)
                return FromColourValue(look.customColour ? look.colour : m_colours[size_t(look.fontIndex)]);
            QFont font = m_fonts[size_t(look.fontIndex)];
            if (look.strikeOut)
                font.setStrikeOut(true);
            return font;
        }
        default:
            return {};
        }
    } catch (...) {
        return {};
    }
}

QVariant TMessageTreeModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || section < 0 || section >= ColumnCount)
        return {};
    if (role == Qt::DisplayRole)
        return m_captions.at(section);
    // A column clicked for the first time sorts ascending; what ascending
    // means is the list's business.
    if (role == Qt::InitialSortOrderRole)
        return int(Qt::AscendingOrder);
    return {};
}

bool TMessageTreeModel::setHeaderData(int section, Qt::Orientation orientation, const QVariant &value, int role)
{
    if (orientation != Qt::Horizontal || section < 0 || section >= ColumnCount
        || (role != Qt::EditRole && role != Qt::DisplayRole))
        return false;
    m_captions[section] = value.toString();
    Q_EMIT headerDataChanged(orientation, section, section);
    return true;
}

Qt::ItemFlags TMessageTreeModel::flags(const QModelIndex &index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled;
}

QStringList TMessageTreeModel::mimeTypes() const
{
    return {QString::fromLatin1(MessageIdsMimeType)};
}

QMimeData *TMessageTreeModel::mimeData(const QModelIndexList &indexes) const
{
    QList<qint64> ids;
    // A selected row arrives as one index per column, so without this check each message ID would
    // appear up to four times.
    QSet<TNewsMessage *> seen;
    for (const QModelIndex &i : indexes) {
        TNewsMessage *m = Message(i);
        if (!i.isValid() || seen.contains(m))
            continue;
        seen.insert(m);
        ids.append(m->ID());
    }
    // Returning no data for an empty selection starts no drag.
    if (ids.isEmpty())
        return nullptr;
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    // Readers must stream the data back into a QList<qint64>, as MessageIdsMimeType states.
    out << ids;
    auto *data = new QMimeData;
    data->setData(QString::fromLatin1(MessageIdsMimeType), bytes);
    return data;
}

Qt::DropActions TMessageTreeModel::supportedDragActions() const
{
    return Qt::CopyAction;
}

void TMessageTreeModel::sort(int column, Qt::SortOrder order)
{
    // The list reorders itself. The model passes on the column and whether the order is ascending.
    if (m_list && column >= 0 && column < ColumnCount)
        m_list->Sort(MessageColumn(column), order == Qt::AscendingOrder);
}

void TMessageTreeModel::RowsAboutToBeInserted(TNewsMessage *parent, int first, int last)
{
    m_changing = true;
    // m_changing stays true until RowsInserted. The list must not be changed from inside these
    // notices.
    beginInsertRows(IndexOf(parent), first, last);
}

void TMessageTreeModel::RowsInserted(TNewsMessage *, int, int)
{
    endInsertRows();
    m_changing = false;
}

void TMessageTreeModel::RowsAboutToBeRemoved(TNewsMessage *parent, int first, int last)
{
    m_changing = true;
    beginRemoveRows(IndexOf(parent), first, last);
}

void TMessageTreeModel::RowsRemoved(TNewsMessage *, int, int)
{
    endRemoveRows();
    m_changing = false;
}

void TMessageTreeModel::LayoutAboutToBeChanged()
{
    m_changing = true;
    Q_EMIT layoutAboutToBeChanged();
    // The snapshot is taken before the list reorders, while every index still points at its old
    // row.
    m_before = persistentIndexList();
}

void TMessageTreeModel::LayoutChanged()
{
    // Every record shown before is still alive and knows its new row.
    QModelIndexList after;
    after.reserve(m_before.size());
    for (const QModelIndex &i : std::as_const(m_before))
        after.append(createIndex(Message(i)->Row(), i.column(), Message(i)));
    changePersistentIndexList(m_before, after);
    m_before.clear();
    Q_EMIT layoutChanged();
    m_changing = false;
}

void TMessageTreeModel::MessagesChanged(const QList<TNewsMessage *> &messages)
{
    for (TNewsMessage *m : messages)
        Q_EMIT dataChanged(IndexOf(m, 0), IndexOf(m, ColumnCount - 1));
}

void TMessageTreeModel::AllMessagesChanged()
{
    // Only the rows on screen are painted again; the view asks for no more.
    if (rowCount() > 0)
        Q_EMIT dataChanged(index(0, 0), index(rowCount() - 1, ColumnCount - 1));
}

void TMessageTreeModel::ListDestroyed()
{
    // The list itself goes: the one change a reset is right for.
    m_changing = true;
    beginResetModel();
    // RemoveListener is not called here because the list itself is going away.
    m_list = nullptr;
    endResetModel();
    m_changing = false;
}

} // namespace vantor
