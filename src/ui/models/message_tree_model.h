#pragma once

#include "model/message_list_listener.h"

#include <QAbstractItemModel>
#include <QFont>
#include <QList>
#include <array>

namespace vantor {

class TBaseNewsMessages;
class TNewsMessage;

// Drag data of selected messages: their IDs, a QList<qint64> in a QDataStream.
inline constexpr char MessageIdsMimeType[] = "application/x-vantor-message-ids";

// How a message looks in the list, worked out from its state alone (pure,
// so the rules can be tested without a view).
struct TMessageLook {
    int fontIndex = 0;    // one of the eight state fonts
    bool strikeOut = false;
    bool customColour = false;
    int colour = 0;       // the custom colour when customColour
};

// The list's picture of a message: -1 none, else an index of the message
// list's image set (0 marked for download, 11 watched, 12 marked for
// deletion, 13 binary, 16 ignored).
int MessagePicture(TNewsMessage &message, bool root);
// The look of a message. binaries: the shown list is a group named like
// *binaries*, where an incomplete set (thread size other than the part
// total of its root) is struck out.
TMessageLook MessageLook(TNewsMessage &message, bool root, bool binaries, bool highlightThread,
                         bool highlightSubThread);

// The threaded message list over the list of the focused folder entry: the
// thread roots at the top, each message's replies as its children (fetched
// only when a thread is opened). It follows the list's change notices, so it
// never holds a record the list has freed, and a download into the shown
// list adds rows in place.
class TMessageTreeModel : public QAbstractItemModel, public TMessageListListener {
    Q_OBJECT
public:
    enum Column { SubjectColumn = 0, FromColumn, SentColumn, LinesColumn, ColumnCount };
    // The picture index of MessagePicture (an int), for tests and delegates.
    static constexpr int PictureRole = Qt::UserRole + 1;

    explicit TMessageTreeModel(QObject *parent = nullptr);
    ~TMessageTreeModel() override;

    // Shows the list (none: empty); binaries as MessageLook takes it.
    void SetList(TBaseNewsMessages *list, bool binaries);
    TBaseNewsMessages *List() const { return m_list; }
    bool Binaries() const { return m_binaries; }

    // Between the two notices of a change of the list (which must not be
    // changed from them).
    bool Changing() const { return m_changing; }

    static TNewsMessage *Message(const QModelIndex &index);
    QModelIndex IndexOf(TNewsMessage *message, int column = 0) const;

    // The eight state fonts again from the settings (after the options).
    void RebuildStateFonts();

    QModelIndex index(int row, int column, const QModelIndex &parent = QModelIndex()) const override;
    QModelIndex parent(const QModelIndex &child) const override;
    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    bool hasChildren(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    // Column captions may be translated.
    bool setHeaderData(int section, Qt::Orientation orientation, const QVariant &value,
                       int role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    QStringList mimeTypes() const override;
    QMimeData *mimeData(const QModelIndexList &indexes) const override;
    Qt::DropActions supportedDragActions() const override;
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;

    // The list's notices.
    void RowsAboutToBeInserted(TNewsMessage *parent, int first, int last) override;
    void RowsInserted(TNewsMessage *parent, int first, int last) override;
    void RowsAboutToBeRemoved(TNewsMessage *parent, int first, int last) override;
    void RowsRemoved(TNewsMessage *parent, int first, int last) override;
    void LayoutAboutToBeChanged() override;
    void LayoutChanged() override;
    void MessagesChanged(const QList<TNewsMessage *> &messages) override;
    void AllMessagesChanged() override;
    void ListDestroyed() override;

private:
    QVariant text(TNewsMessage *m, int column) const;
    void detach();

    TBaseNewsMessages *m_list = nullptr;
    bool m_binaries = false;
    std::array<QFont, 8> m_fonts;
    std::array<int, 8> m_colours{};
    QModelIndexList m_before;
    QStringList m_captions;
    bool m_changing = false;
};

} // namespace vantor
