/*
 * Builds views of one group: subsets of its loaded messages chosen by sender, subject and body
 * patterns, a date range and read, watched or downloaded state. TView keeps the messages that pass
 * and threads them by references. TFullView keeps the whole threads that hold at least one passing
 * message. Both use the group's own message records and own only their lists. When a view
 * rethreads those records, it redoes the group's own threading on Clear or on destruction. TViews
 * loads the views of one group from the views table, and GroupViews creates it on first use.
 */
#include "filters/views.h"

#include "base/datetime.h"
#include "filters/filter_pass.h"
#include "model/newsgroups.h"
#include "model/text_match.h"
#include "model/threading.h"
#include "store/database.h"
#include "store/settings.h"

#include <QDateTime>
#include <algorithm>

namespace vantor {

namespace {
const QString kTable = QStringLiteral("views");
} // namespace

TViewRecord TViewRecord::FromRow(const RowValues &row)
{
    TViewRecord r;
    r.ID = row.AsInteger(QStringLiteral("ID"));
    r.GroupID = row.AsInteger(QStringLiteral("GroupID"));
    r.Name = row.AsString(QStringLiteral("Name"));
    r.QueryString = row.AsString(QStringLiteral("QueryString"));
    r.FilterString = row.AsString(QStringLiteral("FilterString"));
    r.FullThread = row.AsBoolean(QStringLiteral("FullThread"));
    r.FromRegex = row.AsBoolean(QStringLiteral("FromRegex"));
    r.SubjectRegex = row.AsBoolean(QStringLiteral("SubjectRegex"));
    r.MessageRegex = row.AsBoolean(QStringLiteral("MessageRegex"));
    r.DateRange = row.AsBoolean(QStringLiteral("DateRange"));
    r.FromDate = row.AsDateTime(QStringLiteral("FromDate"));
    r.ToDate = row.AsDateTime(QStringLiteral("ToDate"));
    r.UnreadOnly = row.AsBoolean(QStringLiteral("UnreadOnly"));
    r.WatchedOnly = row.AsBoolean(QStringLiteral("WatchedOnly"));
    r.BinaryOnly = row.AsBoolean(QStringLiteral("BinaryOnly"));
    r.DownloadedOnly = row.AsBoolean(QStringLiteral("DownloadedOnly"));
    return r;
}

// The three matchers built from QueryString and the regex flags, made once per Load and kept
// through a shared pointer.
struct TView::Patterns {
    TTextMatcher from;
    TTextMatcher subject;
    TTextMatcher message;
};

TView::TView(const TViewRecord &record, TNewsgroup *group) : m_r(record), m_group(group) {}

TView::~TView()
{
    // The records belong to the group's list: only the lists are ours.
    dropLists();
    // Redoes the group's own threading only if this view rethreaded its records.
    restoreGroupThreads();
}

void TView::update(const char *column, const QVariant &value)
{
    UpdateColumn(kTable, column, m_r.ID, value);
}

// Same scheme as the filter setters: an unchanged value writes nothing, and otherwise the column
// named after the field is written before the field changes. Pattern changes take effect when
// preparePatterns next runs, at the next Load.
#define VANTOR_VIEW_SETTER(Name, Type)                \
    void TView::Set##Name(Type value)                 \
    {                                                 \
        if (m_r.Name == value)                        \
            return;                                   \
        update(#Name, QVariant::fromValue(value));    \
        m_r.Name = value;                             \
    }
VANTOR_VIEW_SETTER(Name, const QString &)
VANTOR_VIEW_SETTER(QueryString, const QString &)
VANTOR_VIEW_SETTER(FullThread, bool)
VANTOR_VIEW_SETTER(FromRegex, bool)
VANTOR_VIEW_SETTER(SubjectRegex, bool)
VANTOR_VIEW_SETTER(MessageRegex, bool)
VANTOR_VIEW_SETTER(DateRange, bool)
VANTOR_VIEW_SETTER(FromDate, double)
VANTOR_VIEW_SETTER(ToDate, double)
VANTOR_VIEW_SETTER(BinaryOnly, bool)
VANTOR_VIEW_SETTER(UnreadOnly, bool)
VANTOR_VIEW_SETTER(WatchedOnly, bool)
VANTOR_VIEW_SETTER(DownloadedOnly, bool)
#undef VANTOR_VIEW_SETTER

void TView::dropLists()
{
    // Only the view's lists are emptied; the message records stay in the group's list.
    m_messages.clear();
    m_roots.clear();
    m_pendingDeletion.clear();
    m_lastLoadedId = -1;
}

void TView::restoreGroupThreads()
{
    // Returns early unless this view rethreaded the group's records since the last restore. The
    // flag is cleared first, so the work runs once for each rethreading.
    if (!m_rethreaded || !m_group)
        return;
    m_rethreaded = false;
    TNewsMessages *list = m_group->Messages();
    // The same algorithm over the same records gives the same roots the list
    // already holds; only the links need doing again.
    QList<TNewsMessage *> roots;
    // Follows the group's own scheme: subject threading for binaries groups and reference
    // threading for the rest.
    if (m_group->IsBinaries())
        ThreadBySubject(list->Messages(), roots);
    else
        ThreadByReferences(list->Messages(), roots);
    list->ForgetThreading();
}

void TView::Clear()
{
    dropLists();
    // With PurgeHeaders on, the group's messages are unloaded instead, so there is nothing left to
    // relink and the flag is simply cleared.
    if (m_group && Settings().PurgeHeaders()) {
        m_rethreaded = false;
        m_group->Unload();
        return;
    }
    restoreGroupThreads();
}

void TView::preparePatterns()
{
    const std::array<QString, 3> p = SplitQueryString(m_r.QueryString);
    auto patterns = std::make_shared<Patterns>();
    patterns->from = TTextMatcher(p[0], m_r.FromRegex);
    patterns->subject = TTextMatcher(p[1], m_r.SubjectRegex);
    patterns->message = TTextMatcher(p[2], m_r.MessageRegex);
    m_patterns = std::move(patterns);
}

bool TView::TextTest(TNewsMessage *message, TMessageTexts &texts) const
{
    // The patterns are built on first use when no Load has built them. After that, later changes
    // to QueryString or the regex flags are not seen until the next Load.
    if (!m_patterns)
        const_cast<TView *>(this)->preparePatterns();
    const Patterns &p = *m_patterns;
    // The sender is tested first, then the subject, then the body; the first failed test returns
    // false.
    if (!p.from.Matches(message->DisplayFrom()))
        return false;
    if (!p.subject.Matches(message->DisplaySubject()))
        return false;
    // The body is worked out only when a message pattern asks for it.
    return p.message.IsEmpty() || p.message.Matches(texts.BodyText(message));
}

bool TView::DateTest(const TNewsMessage *message) const
{
    // Compares whole days with both ends included; with DateRange off every message passes.
    return DateInRange(m_r.DateRange, m_r.FromDate, m_r.ToDate, message->Date());
}

bool TView::StateTest(const TNewsMessage *message) const
{
    // Each flag that is on narrows the set; BinaryOnly is not tested here.
    if (m_r.UnreadOnly && message->Read())
        return false;
    if (m_r.WatchedOnly && !message->Watched())
        return false;
    if (m_r.DownloadedOnly && !message->Downloaded())
        return false;
    return true;
}

bool TView::passes(TNewsMessage *message, TMessageTexts &texts) const
{
    // Short-circuit evaluation runs the date and state tests only for messages whose text matched.
    return TextTest(message, texts) && DateTest(message) && StateTest(message);
}

void TView::Load()
{
    // Clear drops the old lists and restores any earlier rethreading before the group's messages
    // are loaded again.
    Clear();
    if (!m_group)
        return;
    m_group->LoadMessages();
    TNewsMessages *list = m_group->Messages();
    if (list->Count() == 0)
        return;
    // The patterns are rebuilt at every Load, so setter changes made since the last load apply.
    preparePatterns();
    // One TMessageTexts is shared by every body test in the loop.
    TMessageTexts texts;
    for (TNewsMessage *m : list->Messages()) {
        if (passes(m, texts))
            m_messages.append(m);
    }
    // Reference threading over the kept messages only, binaries groups too:
    // a reply whose parent was left out becomes a root.
    ThreadByReferences(m_messages, m_roots);
    // The flag makes Clear or the destructor redo the group's own threading later.
    m_rethreaded = true;
    list->ForgetThreading();
}

void TFullView::Load()
{
    Clear();
    if (!m_group)
        return;
    m_group->LoadMessages();
    TNewsMessages *list = m_group->Messages();
    if (list->Count() == 0)
        return;
    // Every message of the group is copied in; this view filters by thread, so m_messages keeps
    // them all.
    list->CopyAll(m_messages);
    if (m_group->IsBinaries()) {
        // Binaries groups are otherwise threaded by subject, so the view rethreads them by
        // references and must restore them later. Other groups already have reference threads, and
        // their roots are used as they are.
        ThreadByReferences(m_messages, m_roots);
        m_rethreaded = true;
        list->ForgetThreading();
    } else {
        // The group is threaded by references already: its threads are the view's.
        m_roots = list->RootList();
    }
    preparePatterns();
    TMessageTexts texts;
    // Walks backwards so removeAt(i) never shifts a root not yet visited: with roots [A, B, C],
    // dropping C and then B leaves A at index 0.
    for (qsizetype i = m_roots.size() - 1; i >= 0; --i) {
        bool keep = false;
        // Stops at the first matching message of the thread.
        TNewsMessage *root = m_roots.at(i);
        const QList<TNewsMessage *> &members = root->ThreadMembers();
        for (TNewsMessage *m : members) {
            if (passes(m, texts)) {
                keep = true;
                break;
            }
        }
        if (!keep)
            m_roots.removeAt(i);
    }
}

void TView::MarkForDownload(TNewsMessage *message)
{
    if (m_group)
        m_group->Messages()->MarkForDownload(message);
}

void TView::UnmarkForDownload(TNewsMessage *message)
{
    if (m_group)
        m_group->Messages()->UnmarkForDownload(message);
}

void TView::DeleteMessage(qint64 id)
{
    // Also walks backwards, removing every entry with this id, duplicates included.
    for (qsizetype i = m_messages.size() - 1; i >= 0; --i) {
        if (m_messages.at(i)->ID() == id)
            m_messages.removeAt(i);
    }
    m_roots.removeIf([id](const TNewsMessage *m) { return m->ID() == id; });
    // The group's list deletes the record after both view lists have let go of it.
    if (m_group)
        m_group->Messages()->DeleteMessage(id);
}

void TView::DeleteMarked()
{
    // The records are the group's: its list deletes them, the view forgets them.
    const QStringList pending = m_pendingDeletion;
    // The list is copied and cleared first, so the DeleteMessage calls never change the list being
    // walked. Entries that are not whole numbers, such as "12x", are skipped.
    m_pendingDeletion.clear();
    for (const QString &text : pending) {
        bool ok = false;
        const qint64 id = text.toLongLong(&ok);
        if (ok)
            DeleteMessage(id);
    }
}

// ---------------------------------------------------------------------------
// TViews

TViews::TViews(TNewsgroup *group) : m_group(group)
{
    // The group's views are read at construction.
    Reload();
}

TViews::~TViews()
{
    qDeleteAll(m_views);
}

void TViews::Reload()
{
    qDeleteAll(m_views);
    m_views.clear();
    if (!m_group)
        return;
    // Reads only the rows that belong to this group.
    Query q(kTable, QStringLiteral("select * from views where GroupID = :GroupID"));
    q.Bind(QStringLiteral(":GroupID"), m_group->ID());
    while (q.Next()) {
        const TViewRecord r = TViewRecord::FromRow(q);
        // The class follows FullThread as it is now; a change shows after the next reload.
        m_views.append(r.FullThread ? new TFullView(r, m_group) : new TView(r, m_group));
    }
    // The stable sort ignores letter case and keeps table order among names that differ only in
    // case.
    std::stable_sort(m_views.begin(), m_views.end(), [](const TView *a, const TView *b) {
        return a->Name().compare(b->Name(), Qt::CaseInsensitive) < 0;
    });
}

TView *TViews::FindByName(const QString &name) const
{
    for (TView *v : m_views) {
        // The comparison is exact and case-sensitive, and the first view in name order wins.
        if (v->Name() == name)
            return v;
    }
    return nullptr;
}

TView *TViews::AddView()
{
    const double now = ToDateTimeValue(QDateTime::currentDateTime());
    Query insert(kTable, QStringLiteral(
        "insert into views (GroupID, Name, QueryString, FilterString, FullThread, FromDate, ToDate, FromRegex,"
        " SubjectRegex, MessageRegex, DateRange, UnreadOnly, WatchedOnly, BinaryOnly, DownloadedOnly)"
        " values (:GroupID, :Name, '', '', 1, :FromDate, :ToDate, 0, 0, 0, 0, 0, 0, 0, 0)"));
    // Without a group the row gets GroupID -1.
    insert.Bind(QStringLiteral(":GroupID"), m_group ? m_group->ID() : -1);
    insert.Bind(QStringLiteral(":Name"), QStringLiteral("New View"));
    insert.Bind(QStringLiteral(":FromDate"), now);
    insert.Bind(QStringLiteral(":ToDate"), now);
    insert.Exec();
    Query back(kTable, QStringLiteral("select * from views where ID = :ID"));
    back.Bind(QStringLiteral(":ID"), insert.LastInsertId());
    if (!back.Next())
        throw StoreError(QStringLiteral("views: the new view cannot be read back"));
    auto *view = new TView(TViewRecord::FromRow(back), m_group);
    // The new view joins the end of the list, out of name order until the next Reload.
    m_views.append(view);
    return view;
}

void TViews::DeleteView(TView *view)
{
    if (!view)
        return;
    Query q(kTable, QStringLiteral("delete from views where ID = :ID"));
    q.Bind(QStringLiteral(":ID"), view->ID());
    q.Exec();
    // The row is deleted in any case, but the object is deleted only when it is in this list.
    if (m_views.removeOne(view))
        delete view;
}

TViews &GroupViews(TNewsgroup &group)
{
    // Creates the group's TViews on the first call and stores it in the group; later calls return
    // that same object.
    if (!group.ViewsPart())
        group.SetViewsPart(std::make_unique<TViews>(&group));
    return static_cast<TViews &>(*group.ViewsPart());
}

} // namespace vantor
