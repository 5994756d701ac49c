#pragma once

#include "content/article.h"
#include "model/content_options.h"

#include <QByteArrayView>
#include <QList>
#include <QString>
#include <QStringList>
#include <atomic>
#include <memory>

struct sqlite3_stmt;

namespace vantor {

// Message actions of the lists (Apply, ApplyToThread).
namespace MessageAction {
constexpr int MarkForDownload = 0;
constexpr int UnmarkForDownload = 1;
constexpr int Ignore = 2;
constexpr int Watch = 3;
constexpr int MarkForDeletion = 4;
constexpr int UnmarkForDeletion = 5;
constexpr int ClearWatch = -1;
} // namespace MessageAction

// Values of the newsmessages.Watch column.
namespace WatchState {
constexpr int Normal = 0;
constexpr int Watched = 1;
constexpr int Ignored = 2;
} // namespace WatchState

// The columns a message record is built from, as one row of newsmessages.
// Texts are the stored bytes (UTF-8) and are copied by the record.
struct NewsMessageRow {
    qint64 id = 0;
    qint64 articleNumber = 0; // newsmessages.ServerID
    qint64 downloadMessageId = 0;
    QByteArrayView messageId;
    QByteArrayView subject;
    QByteArrayView date;
    QByteArrayView from;
    QByteArrayView references;
    qint32 lines = 0;
    bool read = false;
    bool downloaded = false;
    int watch = WatchState::Normal;
    bool customHighlight = false;
    qint32 customColour = 0;
};

// One stored header in memory. A group of a million headers keeps a million of
// these, so the record is compact: it is one allocation with its four texts
// right behind it, the thread links are intrusive (parent, first/last child,
// next sibling) and the display caches live in a side block made only when
// needed. Records are made by Create and freed with delete.
//
// Records belong to the list that made them; lists on other threads (a marked
// download) get their own copies. Everything but AbortDownload is used from
// one thread at a time (the user-interface thread or the filter pass).
class TNewsMessage {
public:
    static std::unique_ptr<TNewsMessage> Create(const NewsMessageRow &row);
    ~TNewsMessage();
    // The texts live in the same block; the block goes back whole.
    static void operator delete(void *block) { ::operator delete(block); }
    TNewsMessage(const TNewsMessage &) = delete;
    TNewsMessage &operator=(const TNewsMessage &) = delete;

    // A new record from the row with this ID, or null when the row is gone.
    static std::unique_ptr<TNewsMessage> ReadFromTable(qint64 id);
    // The column list every record loader selects, in NewsMessageRow order.
    static QByteArray SelectColumns();
    // Builds a record from a statement whose columns are SelectColumns().
    static std::unique_ptr<TNewsMessage> FromStatement(sqlite3_stmt *stmt);

    qint64 ID() const { return m_id; }
    qint64 ArticleNumber() const { return m_articleNumber; }
    qint64 DownloadMessageID() const { return m_downloadMessageId; }
    qint32 Lines() const { return m_lines; }

    // The texts as stored (encoded words not decoded).
    QByteArrayView MessageIDBytes() const { return text(0); }
    QByteArrayView SubjectBytes() const { return text(1); }
    QByteArrayView FromBytes() const { return text(2); }
    QByteArrayView ReferencesBytes() const { return text(3); }
    QString MessageID() const;
    QString Subject() const;
    QString From() const;
    // The References entries, oldest first, cut from the right at each "<".
    QStringList References() const;
    // Calls f(entry) for each References entry, newest first, until f returns true.
    template <typename F>
    void ForEachReferenceNewestFirst(F &&f) const;

    // Date: the Date text read as an Internet date, converted to local time,
    // as a stored date-time value. A Date that cannot be read gives 0.0 and
    // DateKnown false; such a message is never old enough to purge by age.
    double Date() const { return m_date; }
    bool DateKnown() const { return flag(FDateKnown); }

    qint32 PartNumber() const { return m_partNumber; }
    qint32 PartTotal() const { return m_partTotal; }

    bool Read() const { return flag(FRead); }
    bool Downloaded() const { return flag(FDownloaded); }
    bool Watched() const { return flag(FWatched); }
    bool Ignored() const { return flag(FIgnored); }
    bool MarkedForDownload() const { return flag(FMarkedForDownload); }
    bool MarkedForDeletion() const { return flag(FMarkedForDeletion); }
    bool CustomHighlight() const { return flag(FCustomHighlight); }
    qint32 CustomColour() const { return m_customColour; }
    bool AbortDownload() const { return m_abort.load(std::memory_order_relaxed); }
    bool HasAttachmentsFlag() const { return flag(FHasAttachments); }
    bool AttachmentsKnown() const { return flag(FAttachmentsKnown); }
    int WatchColumn() const;

    // Display forms (decoded encoded words; From without backslashes). A text
    // that needs decoding is decoded once and kept; a plain ASCII text needs
    // none and is handed out as it is stored.
    QString DisplaySubject();
    QString DisplayFrom();
    // The kept display subject of a subject that needs decoding (decoded on
    // the first call); stays valid as long as the record.
    const QString &DecodedDisplaySubject();

    // The stored article of this message (an empty, not downloaded one when
    // the row holds none), read through this thread's connection.
    TArticle Article(const TDisplayOptions &options = DisplayOptionsFromSettings()) const;
    static TArticle StoredArticle(qint64 id, const TDisplayOptions &options = DisplayOptionsFromSettings());
    // The displayed body; notes an attachment met on the way.
    QString BodyText();
    // Whether the body carries an attachment, worked out once and kept until
    // AttachmentsKnown is cleared (after a download).
    bool HasAttachments();

    // Writes of the row; the first three skip an unchanged value.
    void SetRead(bool value);
    void SetCustomHighlight(bool value);
    void SetCustomColour(qint32 value);
    void SetWatch(); // Watch column from the Watched and Ignored flags
    void SetDecodedAttachments(const QString &paths);
    void DeleteRow();

    // Memory only.
    // Keeps the reply counts of the ancestors right.
    void SetReadInMemory(bool value);
    void SetDownloaded(bool value);
    void SetAbortDownload(bool value) { m_abort.store(value, std::memory_order_relaxed); }
    void SetMarkedForDownload(bool value) { setFlag(FMarkedForDownload, value); }
    void SetMarkedForDeletion(bool value) { setFlag(FMarkedForDeletion, value); }
    void SetWatched(bool value) { setFlag(FWatched, value); }
    void SetIgnored(bool value) { setFlag(FIgnored, value); }
    void SetHasAttachmentsFlag(bool value) { setFlag(FHasAttachments, value); }
    void SetAttachmentsKnown(bool value) { setFlag(FAttachmentsKnown, value); }
    void SetCustomHighlightInMemory(bool value) { setFlag(FCustomHighlight, value); }
    void SetCustomColourInMemory(qint32 value) { m_customColour = value; }

    // Thread structure. Children keep the order they were appended in (or
    // the last sort's order). A view walks it by row: Row, ChildCount,
    // ChildAt and Parent take constant time (ChildAt after one walk over the
    // children, kept until they change).
    TNewsMessage *Parent() const { return m_parent; }
    TNewsMessage *FirstChild() const { return m_firstChild; }
    TNewsMessage *NextSibling() const { return m_nextSibling; }
    // Row among the parent's children, or in its list's roots for a root.
    int Row() const { return m_row; }
    int ChildCount() const { return m_lastChild ? m_lastChild->m_row + 1 : 0; }
    // The child at this row, or null when there is none.
    TNewsMessage *ChildAt(int row);
    QList<TNewsMessage *> Children() const;
    // Puts the children in this order (a permutation of Children()).
    void ReorderChildren(const QList<TNewsMessage *> &order);
    // Sets the rows of a list's roots (after threading, deleting or sorting),
    // from this one on.
    static void NumberRoots(const QList<TNewsMessage *> &roots, qsizetype from = 0);
    void AppendChild(TNewsMessage *child);
    // AppendChild without the cache walk up the ancestors and without the
    // reply counts: for threading, which has reset every record of the list
    // first and counts once at the end.
    void LinkChild(TNewsMessage *child);
    // Puts the nodes (not in any thread yet, each with its subtree) in
    // among the children from this row on.
    void InsertChildren(int row, const QList<TNewsMessage *> &nodes);
    // Takes the children at rows first..last (each with its subtree) out.
    void TakeChildren(int first, int last);
    // Takes the record out of its parent's Children (nothing when it has none).
    void DetachFromParent();
    // Leaves every child without a parent and this record without children.
    void DetachChildren();
    // Clears Children, the thread-members cache and the subject join.
    void ResetThread();
    // A root that reference threading put under an earlier root with the
    // same subject (such replies come after the ones found by reference).
    bool JoinedBySubject() const { return flag(FJoinedBySubject); }
    void SetJoinedBySubject() { setFlag(FJoinedBySubject, true); }
    // Adds this record's own unread state to its ancestors' counts: for a
    // node linked by LinkChild before it had replies of its own.
    void CountIntoAncestors() { addToAncestors(Read() ? 0 : 1); }
    // This message followed by all its descendants, depth first; kept until
    // the thread changes.
    const QList<TNewsMessage *> &ThreadMembers();
    bool ThreadHasUnread() const { return !Read() || m_unreadBelow > 0; }
    // Unread messages below this one (its whole subtree, itself not
    // counted). Kept as reads change and nodes come and go, so a view can
    // show it on every row it paints.
    int UnreadReplies() const { return m_unreadBelow; }
    // Counts the unread replies of every node under these roots afresh
    // (threading links without counting).
    static void CountUnread(const QList<TNewsMessage *> &roots);
    // Drops the thread-members cache of this record and of its ancestors.
    void InvalidateThreadCache();
    // Calls f(member) for the message and each descendant, depth first,
    // without building the cache.
    template <typename F>
    void ForEachThreadMember(F &&f);

private:
    enum Flag : quint32 {
        FRead = 1u << 0,
        FDownloaded = 1u << 1,
        FWatched = 1u << 2,
        FIgnored = 1u << 3,
        FMarkedForDownload = 1u << 4,
        FMarkedForDeletion = 1u << 5,
        FCustomHighlight = 1u << 6,
        FHasAttachments = 1u << 7,
        FAttachmentsKnown = 1u << 8,
        FDateKnown = 1u << 9,
        FSubjectPlain = 1u << 10,
        FFromPlain = 1u << 11,
        // Scratch marks of the owning list while it works out what a
        // view must be told (shown before a change, shown after it).
        FWasShown = 1u << 12,
        FShown = 1u << 13,
        FJoinedBySubject = 1u << 14,
    };
    friend class TBaseNewsMessages;
    struct Extra;

    bool flag(Flag f) const { return (m_flags & f) != 0; }
    void setFlag(Flag f, bool on) { m_flags = quint16(on ? (m_flags | f) : (m_flags & ~quint32(f))); }
    void dropChildIndex();
    // Adds delta to the unread replies of every ancestor.
    void addToAncestors(int delta);
    int unreadInSubtree() const { return m_unreadBelow + (Read() ? 0 : 1); }
    explicit TNewsMessage(const NewsMessageRow &row);
    QByteArrayView text(int which) const;
    Extra &extra();
    // The charset for a stored Subject or From: UTF-8 for valid UTF-8, else
    // the one the raw bytes are read in (worked out once).
    int rawHeaderCharset(QByteArrayView text);
    void updateColumn(const char *column, const QVariant &value);

    qint64 m_id;
    qint64 m_articleNumber;
    qint64 m_downloadMessageId;
    double m_date = 0.0;
    // Message ID, subject, from and references follow the record back to back.
    quint32 m_length[4] = {0, 0, 0, 0};
    qint32 m_lines;
    qint32 m_customColour;
    qint32 m_partNumber = -1;
    qint32 m_partTotal = -1;
    // Flags and the abort flag share a word with the row, which keeps the
    // record at its size.
    quint16 m_flags = 0;
    std::atomic<bool> m_abort{false};
    qint32 m_row = 0;
    qint32 m_unreadBelow = 0;
    TNewsMessage *m_parent = nullptr;
    TNewsMessage *m_firstChild = nullptr;
    TNewsMessage *m_lastChild = nullptr;
    TNewsMessage *m_nextSibling = nullptr;
    std::unique_ptr<Extra> m_extra;
};

// Reads message records by ID with one prepared statement (loops over many
// IDs, such as the My Threads and Found Messages loads). Uses this thread's
// connection; keep it on the thread that made it.
class TMessageRowReader {
public:
    TMessageRowReader();
    ~TMessageRowReader();
    TMessageRowReader(const TMessageRowReader &) = delete;
    TMessageRowReader &operator=(const TMessageRowReader &) = delete;
    // Null when no row has this ID.
    std::unique_ptr<TNewsMessage> Read(qint64 id);

private:
    sqlite3_stmt *m_stmt = nullptr;
};

template <typename F>
void TNewsMessage::ForEachReferenceNewestFirst(F &&f) const
{
    QByteArrayView rest = ReferencesBytes();
    auto trimmed = [](QByteArrayView v) {
        while (!v.isEmpty() && quint8(v.front()) <= ' ')
            v = v.sliced(1);
        while (!v.isEmpty() && quint8(v.back()) <= ' ')
            v.chop(1);
        return v;
    };
    rest = trimmed(rest);
    while (!rest.isEmpty()) {
        const qsizetype lt = rest.lastIndexOf('<');
        if (lt < 0) {
            f(rest);
            return;
        }
        const QByteArrayView entry = trimmed(rest.sliced(lt));
        if (f(entry))
            return;
        rest = trimmed(rest.first(lt));
    }
}

template <typename F>
void TNewsMessage::ForEachThreadMember(F &&f)
{
    // Iterative: a chain of replies can be far deeper than the stack.
    TNewsMessage *node = this;
    while (node) {
        f(node);
        if (node->m_firstChild) {
            node = node->m_firstChild;
            continue;
        }
        while (node && node != this && !node->m_nextSibling)
            node = node->m_parent;
        if (!node || node == this)
            break;
        node = node->m_nextSibling;
    }
}

} // namespace vantor
