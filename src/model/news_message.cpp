/*
 * Keeps each message as one compact record, with its four header texts stored right after it in
 * the same allocation and filled from a newsmessages row through FromStatement or
 * TMessageRowReader. Rarely used cached values, such as decoded texts, the thread member list and
 * a child index, live in a lazily made Extra. Records form thread trees through parent,
 * first-child, last-child and next-sibling links. Each node keeps its row number, and ancestors
 * keep a count of unread replies, so relinking also has to update rows, unread counts and caches.
 * Setters that change a stored column write the row before the in-memory value.
 */
#include "model/news_message.h"

#include "content/article.h"
#include "content/charset.h"
#include "model/content_options.h"
#include "model/internet_date.h"
#include "store/database.h"

#include <sqlite3.h>

#include <cstdlib>
#include <cstring>

namespace vantor {

// Side block made by extra() only when a cached value is first needed, so most records pay one
// pointer for it; each Done flag says its value is current.
struct TNewsMessage::Extra {
    QString displaySubject;
    QString displayFrom;
    QList<TNewsMessage *> members;
    int rawCharset = -1; // the charset raw 8-bit Subject and From bytes are read in; -1 not known yet
    // The children by row, made when a view first asks for a middle one.
    QList<TNewsMessage *> children;
    bool subjectDone = false;
    bool fromDone = false;
    bool membersDone = false;
    bool childrenDone = false;
};

// A million records are held at once; the row index must not make them bigger.
static_assert(sizeof(TNewsMessage) <= 120);

namespace {

// True when every byte is ASCII and there is no encoded-word start, so fromLatin1 can show the
// text without decoding.
bool isPlainText(QByteArrayView text)
{
    for (char c : text) {
        if (quint8(c) >= 0x80)
            return false;
    }
    return !text.contains("=?");
}

} // namespace

std::unique_ptr<TNewsMessage> TNewsMessage::Create(const NewsMessageRow &row)
{
    const QByteArrayView texts[4] = {row.messageId, row.subject, row.from, row.references};
    size_t total = 0;
    for (const QByteArrayView &t : texts)
        total += size_t(t.size());
    // One block holds the record followed by the message ID, subject, from and references texts
    // back to back; the constructor keeps only their lengths.
    void *block = ::operator new(sizeof(TNewsMessage) + total);
    char *p = static_cast<char *>(block) + sizeof(TNewsMessage);
    for (const QByteArrayView &t : texts) {
        // An empty view may have a null data pointer, so it is not copied.
        if (!t.isEmpty())
            std::memcpy(p, t.data(), size_t(t.size()));
        p += t.size();
    }
    try {
        return std::unique_ptr<TNewsMessage>(new (block) TNewsMessage(row));
    } catch (...) {
        ::operator delete(block);
        throw;
    }
}

TNewsMessage::TNewsMessage(const NewsMessageRow &row)
    : m_id(row.id),
      m_articleNumber(row.articleNumber),
      m_downloadMessageId(row.downloadMessageId),
      m_lines(row.lines),
      m_customColour(row.customColour)
{
    m_length[0] = quint32(row.messageId.size());
    m_length[1] = quint32(row.subject.size());
    m_length[2] = quint32(row.from.size());
    m_length[3] = quint32(row.references.size());
    setFlag(FRead, row.read);
    setFlag(FDownloaded, row.downloaded);
    setFlag(FWatched, row.watch == WatchState::Watched);
    setFlag(FIgnored, row.watch == WatchState::Ignored);
    setFlag(FCustomHighlight, row.customHighlight);
    setFlag(FSubjectPlain, isPlainText(row.subject));
    // A backslash in From also sends it through the decoding path.
    setFlag(FFromPlain, isPlainText(row.from) && !row.from.contains('\\'));
    // An unreadable date leaves FDateKnown clear and m_date untouched, so age checks skip the
    // record.
    if (const auto utc = ParseInternetDate(row.date)) {
        m_date = UtcSecondsToLocalDateTime(*utc);
        setFlag(FDateKnown, true);
    }
    const TPartCounter counter = ParsePartCounter(row.subject);
    m_partNumber = counter.Number;
    m_partTotal = counter.Total;
}

TNewsMessage::~TNewsMessage() = default;

QByteArrayView TNewsMessage::text(int which) const
{
    size_t offset = 0;
    for (int i = 0; i < which; ++i)
        offset += m_length[i];
    // The texts start just past the record. Example: with lengths 10, 20 and 15, the subject is at
    // offset 10, from at 30 and references at 45.
    return QByteArrayView(reinterpret_cast<const char *>(this + 1) + offset, qsizetype(m_length[which]));
}

TNewsMessage::Extra &TNewsMessage::extra()
{
    if (!m_extra)
        m_extra = std::make_unique<Extra>();
    return *m_extra;
}

// The column order here is the order FromStatement reads by number; the two must change together.
QByteArray TNewsMessage::SelectColumns()
{
    return QByteArrayLiteral("ID, ServerID, DownloadMessageID, MessageID, Subject, Date, \"From\", \"References\", "
                             "Lines, Read, Downloaded, Watch, CustomHighlight, CustomColour");
}

std::unique_ptr<TNewsMessage> TNewsMessage::FromStatement(sqlite3_stmt *stmt)
{
    // A NULL column gives an empty view. The views point into SQLite's memory, valid only until
    // the next step or reset, and Create copies them before that happens.
    auto bytes = [stmt](int col) {
        const char *p = reinterpret_cast<const char *>(sqlite3_column_text(stmt, col));
        return QByteArrayView(p, p ? sqlite3_column_bytes(stmt, col) : 0);
    };
    NewsMessageRow row;
    row.id = sqlite3_column_int64(stmt, 0);
    row.articleNumber = sqlite3_column_int64(stmt, 1);
    row.downloadMessageId = sqlite3_column_int64(stmt, 2);
    row.messageId = bytes(3);
    row.subject = bytes(4);
    row.date = bytes(5);
    row.from = bytes(6);
    row.references = bytes(7);
    row.lines = qint32(sqlite3_column_int64(stmt, 8));
    row.read = sqlite3_column_int64(stmt, 9) != 0;
    row.downloaded = sqlite3_column_int64(stmt, 10) != 0;
    row.watch = int(sqlite3_column_int64(stmt, 11));
    row.customHighlight = sqlite3_column_int64(stmt, 12) != 0;
    row.customColour = qint32(sqlite3_column_int64(stmt, 13));
    return Create(row);
}

std::unique_ptr<TNewsMessage> TNewsMessage::ReadFromTable(qint64 id)
{
    TMessageRowReader reader;
    return reader.Read(id);
}

TMessageRowReader::TMessageRowReader()
{
    sqlite3 *db = Store::Handle(QStringLiteral("newsmessages"));
    const QByteArray sql = "select " + TNewsMessage::SelectColumns() + " from newsmessages where ID = ?1";
    if (sqlite3_prepare_v2(db, sql.constData(), int(sql.size()), &m_stmt, nullptr) != SQLITE_OK) {
        const QString error = QString::fromUtf8(sqlite3_errmsg(db));
        sqlite3_finalize(m_stmt);
        m_stmt = nullptr;
        throw StoreError(QStringLiteral("newsmessages: ") + error);
    }
}

TMessageRowReader::~TMessageRowReader()
{
    sqlite3_finalize(m_stmt);
}

std::unique_ptr<TNewsMessage> TMessageRowReader::Read(qint64 id)
{
    // Reset first, since the statement is shared across calls, and again after a row so it holds
    // no open read between calls.
    sqlite3_reset(m_stmt);
    sqlite3_bind_int64(m_stmt, 1, id);
    const int rc = sqlite3_step(m_stmt);
    if (rc == SQLITE_ROW) {
        std::unique_ptr<TNewsMessage> m = TNewsMessage::FromStatement(m_stmt);
        sqlite3_reset(m_stmt);
        return m;
    }
    sqlite3_reset(m_stmt);
    if (rc != SQLITE_DONE)
        throw StoreError(QStringLiteral("newsmessages: ") + QString::fromUtf8(sqlite3_errmsg(sqlite3_db_handle(m_stmt))));
    // No row with that ID gives null rather than an error.
    return nullptr;
}

TArticle TNewsMessage::StoredArticle(qint64 id, const TDisplayOptions &options)
{
    Query q(QStringLiteral("newsmessages"),
            QStringLiteral("select Downloaded, SavedRaw, RawMessage, Body, Subject, \"From\" from newsmessages "
                           "where ID = :ID"));
    q.Bind(QStringLiteral(":ID"), id);
    if (!q.Next() || q.AsInteger(0) == 0)
        return TArticle();
    // Long articles live only in RawMessage; short ones in Body (and often
    // RawMessage too).
    QByteArray raw = q.AsInteger(1) != 0 ? q.AsBytes(2) : q.AsBytes(3);
    if (raw.isEmpty())
        raw = q.AsInteger(1) != 0 ? q.AsBytes(3) : q.AsBytes(2);
    if (raw.isEmpty())
        return TArticle();
    TArticle article(std::move(raw), options);
    article.SetHeaderFieldBytes(q.AsBytes(4), q.AsBytes(5));
    return article;
}

TArticle TNewsMessage::Article(const TDisplayOptions &options) const
{
    return StoredArticle(m_id, options);
}

QString TNewsMessage::BodyText()
{
    // This only ever sets FHasAttachments; it leaves FAttachmentsKnown as it is.
    const TBodyText body = Article().Body();
    if (body.HasAttachments)
        setFlag(FHasAttachments, true);
    return body.Text;
}

bool TNewsMessage::HasAttachments()
{
    // The article is parsed once; later calls return the stored flags.
    if (!flag(FAttachmentsKnown)) {
        setFlag(FHasAttachments, Article().HasAttachments());
        setFlag(FAttachmentsKnown, true);
    }
    return flag(FHasAttachments);
}

QString TNewsMessage::MessageID() const { return QString::fromUtf8(MessageIDBytes()); }
QString TNewsMessage::Subject() const { return QString::fromUtf8(SubjectBytes()); }
QString TNewsMessage::From() const { return QString::fromUtf8(FromBytes()); }

QStringList TNewsMessage::References() const
{
    QStringList list;
    // The walk gives entries newest first and each is prepended, so the list ends up oldest first.
    ForEachReferenceNewestFirst([&list](QByteArrayView entry) {
        list.prepend(QString::fromUtf8(entry));
        return false;
    });
    return list;
}

int TNewsMessage::WatchColumn() const
{
    // Watched takes precedence when both flags are set.
    if (Watched())
        return WatchState::Watched;
    if (Ignored())
        return WatchState::Ignored;
    return WatchState::Normal;
}

QString TNewsMessage::DisplaySubject()
{
    // Plain subjects are converted on every call and never cached; other subjects are decoded once
    // into Extra.
    if (flag(FSubjectPlain))
        return QString::fromLatin1(SubjectBytes());
    return DecodedDisplaySubject();
}

const QString &TNewsMessage::DecodedDisplaySubject()
{
    Extra &e = extra();
    if (!e.subjectDone) {
        e.displaySubject = DisplaySubjectText(SubjectBytes(), rawHeaderCharset(SubjectBytes()));
        e.subjectDone = true;
    }
    return e.displaySubject;
}

QString TNewsMessage::DisplayFrom()
{
    if (flag(FFromPlain))
        return QString::fromLatin1(FromBytes());
    Extra &e = extra();
    if (!e.fromDone) {
        e.displayFrom = DisplayFromText(FromBytes(), rawHeaderCharset(FromBytes()));
        e.fromDone = true;
    }
    return e.displayFrom;
}

void TNewsMessage::updateColumn(const char *column, const QVariant &value)
{
    UpdateColumn(QStringLiteral("newsmessages"), column, m_id, value);
}

void TNewsMessage::SetRead(bool value)
{
    if (Read() == value)
        return;
    // The row is written before the flag, and an unchanged value writes nothing.
    updateColumn("Read", value);
    SetReadInMemory(value);
}

void TNewsMessage::SetReadInMemory(bool value)
{
    if (Read() == value)
        return;
    setFlag(FRead, value);
    // Reading a message takes one from each ancestor's unread count; unreading adds one.
    addToAncestors(value ? -1 : 1);
}

void TNewsMessage::addToAncestors(int delta)
{
    if (delta == 0)
        return;
    // Example: marking a reply three levels deep as read lowers the count of its parent,
    // grandparent and root by one each.
    for (TNewsMessage *a = m_parent; a; a = a->m_parent)
        a->m_unreadBelow += delta;
}

void TNewsMessage::CountUnread(const QList<TNewsMessage *> &roots)
{
    // Post-order without recursion: a node is done when the walk leaves it
    // for its next sibling or its parent, and then adds to its parent.
    for (TNewsMessage *root : roots) {
        // Each root's count is zeroed at the start and each child's when the walk first enters it,
        // so counts from before are overwritten rather than added to.
        TNewsMessage *node = root;
        node->m_unreadBelow = 0;
        for (;;) {
            if (node->m_firstChild) {
                node = node->m_firstChild;
                node->m_unreadBelow = 0;
                continue;
            }
            for (;;) {
                if (node == root)
                    break;
                // Example: root R has child A (which has child A1) and child B. A1 adds to A; A
                // then adds to R and moves to B; B adds to R; the walk climbs back to R and ends.
                node->m_parent->m_unreadBelow += node->unreadInSubtree();
                if (node->m_nextSibling) {
                    node = node->m_nextSibling;
                    node->m_unreadBelow = 0;
                    break;
                }
                node = node->m_parent;
            }
            if (node == root)
                break;
        }
    }
}

void TNewsMessage::SetCustomHighlight(bool value)
{
    if (CustomHighlight() == value)
        return;
    updateColumn("CustomHighlight", value);
    setFlag(FCustomHighlight, value);
}

void TNewsMessage::SetCustomColour(qint32 value)
{
    if (m_customColour == value)
        return;
    updateColumn("CustomColour", value);
    m_customColour = value;
}

void TNewsMessage::SetWatch()
{
    // Writes the state that the Watched and Ignored flags give now; it does not change the flags.
    updateColumn("Watch", WatchColumn());
}

void TNewsMessage::SetDecodedAttachments(const QString &paths)
{
    updateColumn("DecodedAttachments", paths);
}

void TNewsMessage::DeleteRow()
{
    // Deletes only the row; the record stays in memory for its owner to free.
    Query q(QStringLiteral("newsmessages"), QStringLiteral("delete from newsmessages where ID = :ID"));
    q.Bind(QStringLiteral(":ID"), m_id);
    q.Exec();
}

void TNewsMessage::SetDownloaded(bool value)
{
    setFlag(FDownloaded, value);
    // A downloaded message is no longer marked for download.
    if (value)
        setFlag(FMarkedForDownload, false);
    // Raw 8-bit texts are read in the article's own charset once it is here.
    if (m_extra && m_extra->rawCharset != -1) {
        m_extra->rawCharset = -1;
        // Cached display texts whose bytes are valid UTF-8 did not use the raw charset, so they
        // stay; the others are decoded again with the article's charset.
        m_extra->subjectDone = m_extra->subjectDone && SubjectBytes().isValidUtf8();
        m_extra->fromDone = m_extra->fromDone && FromBytes().isValidUtf8();
    }
}

int TNewsMessage::rawHeaderCharset(QByteArrayView text)
{
    // The store keeps header texts as UTF-8; overview bytes that were not
    // UTF-8 are kept as the server sent them, in the charset the article
    // declares (known once it is downloaded) or else the one the reader chose.
    if (text.isValidUtf8())
        return CharsetUTF8;
    Extra &e = extra();
    if (e.rawCharset == -1) {
        const TDisplayOptions options = DisplayOptionsFromSettings();
        e.rawCharset = CharsetFromSetting(options.DisplayEncoding);
        // For a downloaded message, the charset declared in its stored Headers replaces the
        // display setting.
        if (Downloaded()) {
            Query q(QStringLiteral("newsmessages"), QStringLiteral("select Headers from newsmessages where ID = :ID"));
            q.Bind(QStringLiteral(":ID"), m_id);
            if (q.Next())
                e.rawCharset = ArticleCharset(q.AsBytes(0), options);
        }
    }
    return e.rawCharset;
}

TNewsMessage *TNewsMessage::ChildAt(int row)
{
    const int count = ChildCount();
    if (row < 0 || row >= count)
        return nullptr;
    // A reply or a single part has one child: no index needed for the ends.
    if (row == 0)
        return m_firstChild;
    if (row == count - 1)
        return m_lastChild;
    // Middle rows use an index of all children, built on first need and kept until dropChildIndex
    // or ReorderChildren changes it.
    Extra &e = extra();
    if (!e.childrenDone) {
        e.children.clear();
        e.children.reserve(count);
        for (TNewsMessage *c = m_firstChild; c; c = c->m_nextSibling)
            e.children.append(c);
        e.childrenDone = true;
    }
    return e.children.at(row);
}

QList<TNewsMessage *> TNewsMessage::Children() const
{
    QList<TNewsMessage *> list;
    list.reserve(ChildCount());
    for (TNewsMessage *c = m_firstChild; c; c = c->m_nextSibling)
        list.append(c);
    return list;
}

void TNewsMessage::ReorderChildren(const QList<TNewsMessage *> &order)
{
    TNewsMessage *previous = nullptr;
    int row = 0;
    for (TNewsMessage *c : order) {
        // Relinks the children in the given order and numbers them from 0; unread counts are left
        // as they are.
        c->m_row = row++;
        if (previous)
            previous->m_nextSibling = c;
        else
            m_firstChild = c;
        previous = c;
    }
    if (previous)
        previous->m_nextSibling = nullptr;
    m_lastChild = previous;
    // A built index is replaced by the new order instead of dropped.
    if (m_extra && m_extra->childrenDone)
        m_extra->children = order;
    InvalidateThreadCache();
}

void TNewsMessage::NumberRoots(const QList<TNewsMessage *> &roots, qsizetype from)
{
    // Roots have no parent, so their row is their index in the list; from lets appended roots be
    // numbered without touching the rest.
    for (qsizetype i = from; i < roots.size(); ++i)
        roots[i]->m_row = int(i);
}

void TNewsMessage::AppendChild(TNewsMessage *child)
{
    LinkChild(child);
    // The child is linked first, so its ancestors now begin at this record and all of them gain
    // its unread subtree.
    child->addToAncestors(child->unreadInSubtree());
    InvalidateThreadCache();
}

void TNewsMessage::InsertChildren(int row, const QList<TNewsMessage *> &nodes)
{
    if (nodes.isEmpty())
        return;
    // row must lie in 0..ChildCount(). ChildAt finds the node before the gap while the index is
    // still valid, before dropChildIndex runs.
    TNewsMessage *before = row > 0 ? ChildAt(row - 1) : nullptr;
    TNewsMessage *after = before ? before->m_nextSibling : m_firstChild;
    TNewsMessage *previous = before;
    int unread = 0;
    for (TNewsMessage *n : nodes) {
        n->m_parent = this;
        if (previous)
            previous->m_nextSibling = n;
        else
            m_firstChild = n;
        previous = n;
        unread += n->unreadInSubtree();
    }
    previous->m_nextSibling = after;
    if (!after)
        m_lastChild = previous;
    // Rows are renumbered from the first inserted node to the end.
    int r = before ? before->m_row + 1 : 0;
    for (TNewsMessage *c = before ? before->m_nextSibling : m_firstChild; c; c = c->m_nextSibling)
        c->m_row = r++;
    // addToAncestors starts at the parent, so this record's own count is raised separately.
    m_unreadBelow += unread;
    addToAncestors(unread);
    dropChildIndex();
    InvalidateThreadCache();
}

void TNewsMessage::LinkChild(TNewsMessage *child)
{
    child->m_parent = this;
    child->m_nextSibling = nullptr;
    // The row is the count before the child joins. LinkChild changes no unread count and no thread
    // cache; AppendChild adds those.
    child->m_row = ChildCount();
    if (m_lastChild)
        m_lastChild->m_nextSibling = child;
    else
        m_firstChild = child;
    m_lastChild = child;
    if (m_extra && m_extra->childrenDone)
        m_extra->children.append(child);
}

void TNewsMessage::TakeChildren(int first, int last)
{
    // An out-of-range span is ignored.
    if (first < 0 || last < first || last >= ChildCount())
        return;
    TNewsMessage *before = first > 0 ? ChildAt(first - 1) : nullptr;
    TNewsMessage *c = before ? before->m_nextSibling : m_firstChild;
    int unread = 0;
    for (int r = first; r <= last; ++r) {
        TNewsMessage *next = c->m_nextSibling;
        unread += c->unreadInSubtree();
        // Taken nodes keep their own children and counts; only their link to this record is cut.
        c->m_parent = nullptr;
        c->m_nextSibling = nullptr;
        c->m_row = 0;
        c = next;
    }
    if (before)
        before->m_nextSibling = c;
    else
        m_firstChild = c;
    if (!c)
        m_lastChild = before;
    for (int r = first; c; c = c->m_nextSibling)
        c->m_row = r++;
    m_unreadBelow -= unread;
    addToAncestors(-unread);
    dropChildIndex();
    InvalidateThreadCache();
}

void TNewsMessage::DetachFromParent()
{
    TNewsMessage *parent = m_parent;
    if (!parent)
        return;
    TNewsMessage *previous = nullptr;
    // Finds the node before this one by walking the parent's children.
    for (TNewsMessage *c = parent->m_firstChild; c; previous = c, c = c->m_nextSibling) {
        if (c != this)
            continue;
        if (previous)
            previous->m_nextSibling = m_nextSibling;
        else
            parent->m_firstChild = m_nextSibling;
        if (parent->m_lastChild == this)
            parent->m_lastChild = previous;
        break;
    }
    // Later siblings each move up one row.
    for (TNewsMessage *c = m_nextSibling; c; c = c->m_nextSibling)
        --c->m_row;
    const int unread = unreadInSubtree();
    parent->m_unreadBelow -= unread;
    parent->addToAncestors(-unread);
    parent->dropChildIndex();
    parent->InvalidateThreadCache();
    m_parent = nullptr;
    m_nextSibling = nullptr;
    m_row = 0;
}

void TNewsMessage::DetachChildren()
{
    for (TNewsMessage *c = m_firstChild; c;) {
        TNewsMessage *next = c->m_nextSibling;
        c->m_parent = nullptr;
        c->m_nextSibling = nullptr;
        c->m_row = 0;
        c = next;
    }
    m_firstChild = nullptr;
    m_lastChild = nullptr;
    // Ancestors lose what this record counted below it, then its own count goes to zero.
    addToAncestors(-m_unreadBelow);
    m_unreadBelow = 0;
    dropChildIndex();
    InvalidateThreadCache();
}

void TNewsMessage::ResetThread()
{
    // Clears this record's links and counts without updating the records it was linked to.
    m_parent = nullptr;
    m_firstChild = nullptr;
    m_lastChild = nullptr;
    m_nextSibling = nullptr;
    m_row = 0;
    m_unreadBelow = 0;
    setFlag(FJoinedBySubject, false);
    if (m_extra) {
        m_extra->members.clear();
        m_extra->membersDone = false;
        dropChildIndex();
    }
}

void TNewsMessage::dropChildIndex()
{
    if (m_extra && m_extra->childrenDone) {
        m_extra->children.clear();
        // squeeze returns the index memory rather than keeping its capacity.
        m_extra->children.squeeze();
        m_extra->childrenDone = false;
    }
}

void TNewsMessage::InvalidateThreadCache()
{
    // A change under a node changes the member list of every ancestor, so each cached list up to
    // the root is dropped.
    for (TNewsMessage *m = this; m; m = m->m_parent) {
        if (m->m_extra && m->m_extra->membersDone) {
            m->m_extra->members.clear();
            m->m_extra->members.squeeze();
            m->m_extra->membersDone = false;
        }
    }
}

const QList<TNewsMessage *> &TNewsMessage::ThreadMembers()
{
    Extra &e = extra();
    if (!e.membersDone) {
        e.members.clear();
        // Built once from ForEachThreadMember and kept until InvalidateThreadCache or ResetThread
        // clears it.
        ForEachThreadMember([&e](TNewsMessage *m) { e.members.append(m); });
        e.membersDone = true;
    }
    return e.members;
}

} // namespace vantor
