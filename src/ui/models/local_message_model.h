#pragma once

#include "model/folders.h"

#include <QAbstractTableModel>
#include <QCollator>
#include <QSortFilterProxyModel>
#include <QStringList>

namespace vantor {

// The messages of one local folder as a flat list in the folder's order:
// subject, newsgroups, date. It follows the folder's notices, so it never
// shows a message the folder has let go.
class TLocalMessageModel : public QAbstractTableModel, private TFolderListener {
    Q_OBJECT
public:
    enum Column { SubjectColumn = 0, NewsgroupColumn = 1, DateColumn = 2 };
    // The value a column sorts by (the date as its stored number).
    static constexpr int SortRole = Qt::UserRole + 1;
    // The message's row ID.
    static constexpr int IdRole = Qt::UserRole + 2;

    explicit TLocalMessageModel(QObject *parent = nullptr);
    ~TLocalMessageModel() override;

    // Shows the folder (null: nothing). Not owned; the model lets go of it
    // when the folder is freed.
    void SetFolder(TFolder *folder);
    TFolder *Folder() const { return m_folder; }
    TLocalMessage *Message(const QModelIndex &index) const;

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    bool setHeaderData(int section, Qt::Orientation orientation, const QVariant &value, int role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    QStringList mimeTypes() const override;
    QMimeData *mimeData(const QModelIndexList &indexes) const override;
    Qt::DropActions supportedDragActions() const override { return Qt::MoveAction; }

private:
    void RowsAboutToBeInserted(int first, int last) override;
    void RowsInserted(int first, int last) override;
    void RowsAboutToBeRemoved(int first, int last) override;
    void RowsRemoved(int first, int last) override;
    void MessagesChanged(const QList<TLocalMessage *> &messages) override;
    void FolderDestroyed() override;

    TFolder *m_folder = nullptr;
    QStringList m_headers;
};

// The local list's order: as the message list's, the second message's value
// is put against the first's, so ascending shows the larger value first
// (the newest date, Z before A). Texts compare by the locale, letter case
// ignored.
class TLocalMessageSortModel : public QSortFilterProxyModel {
    Q_OBJECT
public:
    explicit TLocalMessageSortModel(QObject *parent = nullptr);

protected:
    bool lessThan(const QModelIndex &left, const QModelIndex &right) const override;

private:
    QCollator m_collator;
};

} // namespace vantor
