/*
 * Shows the messages of one local folder as a flat three-column table and offers them for dragging
 * as ID lists. SetFolder registers the model as a listener on the folder. The folder's insert,
 * remove and change notices are then forwarded as the matching Qt row signals, so each about-to
 * notice must be paired with its done notice. Rows are read from the folder by row number on each
 * query. The companion sort proxy compares SortRole values: numbers for the date column and a
 * case-insensitive collation for the others.
 */
#include "ui/models/local_message_model.h"

#include "base/datetime.h"
#include "base/log.h"
#include "ui/models/folder_tree_model.h"

#include <QMimeData>

namespace vantor {

TLocalMessageModel::TLocalMessageModel(QObject *parent)
    : QAbstractTableModel(parent),
      m_headers{QStringLiteral("Subject"), QStringLiteral("Newsgroup"), QStringLiteral("Date")}
{
}

TLocalMessageModel::~TLocalMessageModel()
{
    // Stops the folder's notices from reaching a destroyed model.
    if (m_folder)
        m_folder->RemoveListener(this);
}

void TLocalMessageModel::SetFolder(TFolder *folder)
{
    // Passing the same folder again changes nothing, which avoids a reset and a second
    // AddListener.
    if (folder == m_folder)
        return;
    beginResetModel();
    if (m_folder)
        m_folder->RemoveListener(this);
    m_folder = folder;
    if (m_folder)
        m_folder->AddListener(this);
    endResetModel();
}

TLocalMessage *TLocalMessageModel::Message(const QModelIndex &index) const
{
    // Rejects indexes of other models, such as the sort proxy's, and rows beyond the folder's
    // current count.
    if (!m_folder || !index.isValid() || index.model() != this || index.row() >= m_folder->MessageCount())
        return nullptr;
    return m_folder->Messages(index.row());
}

int TLocalMessageModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() || !m_folder ? 0 : m_folder->MessageCount();
}

int TLocalMessageModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_headers.size());
}

QVariant TLocalMessageModel::data(const QModelIndex &index, int role) const
{
    const TLocalMessage *message = Message(index);
    if (!message)
        return {};
    try {
        switch (role) {
        case Qt::DisplayRole:
        case Qt::AccessibleTextRole:
            switch (index.column()) {
            case SubjectColumn: return message->Subject();
            case NewsgroupColumn: return message->Newsgroups();
            // The display shows formatted text. SortRole below keeps the raw date value, so
            // sorting follows time rather than text.
            case DateColumn: return FromDateTimeValue(message->Date()).toString(DateTimeDisplayFormat());
            default: return {};
            }
        case SortRole:
            switch (index.column()) {
            case SubjectColumn: return message->Subject();
            case NewsgroupColumn: return message->Newsgroups();
            case DateColumn: return message->Date();
            default: return {};
            }
        case IdRole:
            // The ID is the same whichever column is asked.
            return message->ID();
        default:
            return {};
        }
    } catch (const std::exception &e) {
        LogException(QStringLiteral("LocalMessageTree"), e);
        return {};
    }
}

QVariant TLocalMessageModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    // Horizontal header text comes from m_headers, which setHeaderData may replace.
    if (orientation == Qt::Horizontal && (role == Qt::DisplayRole || role == Qt::EditRole) && section >= 0 &&
        section < m_headers.size())
        return m_headers.at(section);
    // A click on another column sorts it ascending first.
    if (orientation == Qt::Horizontal && role == Qt::InitialSortOrderRole)
        return int(Qt::AscendingOrder);
    return QAbstractTableModel::headerData(section, orientation, role);
}

bool TLocalMessageModel::setHeaderData(int section, Qt::Orientation orientation, const QVariant &value, int role)
{
    if (orientation != Qt::Horizontal || (role != Qt::DisplayRole && role != Qt::EditRole) || section < 0 ||
        section >= m_headers.size())
        return false;
    m_headers[section] = value.toString();
    Q_EMIT headerDataChanged(orientation, section, section);
    return true;
}

Qt::ItemFlags TLocalMessageModel::flags(const QModelIndex &index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    // Every row can be dragged. ItemNeverHasChildren lets views skip asking for children.
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled | Qt::ItemNeverHasChildren;
}

QStringList TLocalMessageModel::mimeTypes() const
{
    return {TFolderTreeModel::LocalMessagesMimeType()};
}

QMimeData *TLocalMessageModel::mimeData(const QModelIndexList &indexes) const
{
    QList<qint64> ids;
    for (const QModelIndex &index : indexes)
        if (const TLocalMessage *message = Message(index); message && !ids.contains(message->ID()))
            ids << message->ID();
    return ids.isEmpty() ? nullptr : TFolderTreeModel::MimeForIds(ids, TFolderTreeModel::LocalMessagesMimeType());
}

void TLocalMessageModel::RowsAboutToBeInserted(int first, int last)
{
    // Each begin must be followed by its end before rows change again, so the folder must call
    // RowsInserted after RowsAboutToBeInserted.
    beginInsertRows({}, first, last);
}

void TLocalMessageModel::RowsInserted(int, int)
{
    endInsertRows();
}

void TLocalMessageModel::RowsAboutToBeRemoved(int first, int last)
{
    beginRemoveRows({}, first, last);
}

void TLocalMessageModel::RowsRemoved(int, int)
{
    endRemoveRows();
}

void TLocalMessageModel::MessagesChanged(const QList<TLocalMessage *> &messages)
{
    // Each changed message is found by scanning the folder, so k changes in a folder of n messages
    // cost k×n comparisons. Each match repaints its whole row.
    for (TLocalMessage *changed : messages)
        for (int row = 0; row < m_folder->MessageCount(); ++row)
            if (m_folder->Messages(row) == changed)
                Q_EMIT dataChanged(index(row, 0), index(row, columnCount() - 1));
}

void TLocalMessageModel::FolderDestroyed()
{
    // The folder is being freed, so the pointer is dropped without RemoveListener and the reset
    // empties the view.
    beginResetModel();
    m_folder = nullptr;
    endResetModel();
}

TLocalMessageSortModel::TLocalMessageSortModel(QObject *parent) : QSortFilterProxyModel(parent)
{
    // The proxy sorts by SortRole instead of the displayed text.
    setSortRole(TLocalMessageModel::SortRole);
    m_collator.setCaseSensitivity(Qt::CaseInsensitive);
}

bool TLocalMessageSortModel::lessThan(const QModelIndex &left, const QModelIndex &right) const
{
    const QVariant a = left.data(sortRole());
    const QVariant b = right.data(sortRole());
    // Dates compare as numbers taken from the raw sort value. The other columns use the
    // case-insensitive collator, so "Subject" and "subject" tie.
    if (left.column() == TLocalMessageModel::DateColumn)
        return b.toDouble() < a.toDouble();
    return m_collator.compare(b.toString(), a.toString()) < 0;
}

} // namespace vantor
