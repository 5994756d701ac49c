/*
 * Loads the rows of the filters table into plain TFilterRecord values and keeps them in memory as
 * TFilter objects. Each TFilter setter writes a changed column straight back to its row. TFilters
 * holds two separate sets of objects over the same rows: one sorted by name with letter case
 * ignored, and one in Priority then ID order. It also keeps a mutex-guarded copy of the priority
 * rows, which other threads read through PriorityRecords and IsEmpty. Add, Remove and Reload all
 * end in ReloadPriority, which re-reads the table so the priority list and the copy follow it.
 */
#include "filters/filters.h"

#include "base/datetime.h"
#include "model/newsgroups.h"
#include "model/text_match.h"
#include "store/database.h"

#include <QDateTime>
#include <algorithm>
#include <cmath>

namespace vantor {

namespace {
const QString kTable = QStringLiteral("filters");

// Runs the query over the filters table and turns each row into a record; an empty result gives an
// empty list.
QList<TFilterRecord> readRecords(const QString &sql)
{
    QList<TFilterRecord> records;
    Query q(kTable, sql);
    while (q.Next())
        records.append(TFilterRecord::FromRow(q));
    return records;
}
} // namespace

// CR LF is turned into LF before splitting, so a lone LF also separates lines. Only the first
// three lines are kept and missing ones stay empty, e.g. "a\r\nb" gives {"a", "b", ""} and
// "a\nb\nc\nd" drops "d".
std::array<QString, 3> SplitQueryString(const QString &queryString)
{
    std::array<QString, 3> lines;
    QString text = queryString;
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    const QStringList parts = text.split(u'\n');
    for (int i = 0; i < 3 && i < parts.size(); ++i)
        lines[size_t(i)] = parts.at(i);
    return lines;
}

// Always puts two CR LF separators in, so empty fields keep their places: ("", "x", "") gives
// "\r\nx\r\n", which SplitQueryString turns back into {"", "x", ""}.
QString JoinQueryString(const QString &from, const QString &subject, const QString &message)
{
    return from + QStringLiteral("\r\n") + subject + QStringLiteral("\r\n") + message;
}

bool DateInRange(bool rangeOn, double fromDate, double toDate, double date)
{
    if (!rangeOn)
        return true;
    // The whole-day part of the stored value (its fraction is the time of day).
    const double day = std::trunc(date);
    // Truncating all three values drops the time of day, so a range from 10.7 to 10.2 still
    // accepts any moment of day 10, such as 10.0 or 10.99.
    return day >= std::trunc(fromDate) && day <= std::trunc(toDate);
}

TFilterRecord TFilterRecord::FromRow(const RowValues &row)
{
    TFilterRecord r;
    r.ID = row.AsInteger(QStringLiteral("ID"));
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
    r.Priority = int(row.AsInteger(QStringLiteral("Priority")));
    r.ActionDelete = row.AsBoolean(QStringLiteral("ActionDelete"));
    r.ActionIgnore = row.AsBoolean(QStringLiteral("ActionIgnore"));
    r.ActionMarkRead = row.AsBoolean(QStringLiteral("ActionMarkRead"));
    r.ActionDownload = row.AsBoolean(QStringLiteral("ActionDownload"));
    r.ActionMarkDownload = row.AsBoolean(QStringLiteral("ActionMarkDownload"));
    r.ActionWatch = row.AsBoolean(QStringLiteral("ActionWatch"));
    r.ActionHighlight = row.AsBoolean(QStringLiteral("ActionHighlight"));
    r.HighlightColour = int(row.AsInteger(QStringLiteral("HighlightColour")));
    r.Scope = int(row.AsInteger(QStringLiteral("Scope")));
    // A null ServerID or GroupID becomes -1, the same value Add writes for a filter tied to no
    // account or group.
    r.ServerID = row.IsNull(QStringLiteral("ServerID")) ? -1 : row.AsInteger(QStringLiteral("ServerID"));
    r.GroupID = row.IsNull(QStringLiteral("GroupID")) ? -1 : row.AsInteger(QStringLiteral("GroupID"));
    return r;
}

bool TFilterRecord::AppliesTo(qint64 serverId, qint64 groupId) const
{
    // An Account filter compares only the server id, while a Group filter needs both ids to match.
    switch (Scope) {
    case FilterScope::All:
        return true;
    case FilterScope::Account:
        return ServerID == serverId;
    case FilterScope::Group:
        return ServerID == serverId && GroupID == groupId;
    default:
        return false;
    }
}

// ---------------------------------------------------------------------------
// TFilter

void TFilter::update(const char *column, const QVariant &value)
{
    // Writes one column of this filter's row, found by its ID; the setters call it before they
    // change the field in memory.
    UpdateColumn(kTable, column, m_r.ID, value);
}

// Each generated setter returns at once when the value is unchanged, so nothing is written.
// Otherwise it writes the column whose name is the field's own name as text, so a field and its
// column must share a name. Only after that write does it change the field in memory.
#define VANTOR_FILTER_SETTER(Name, Type)              \
    void TFilter::Set##Name(Type value)               \
    {                                                 \
        if (m_r.Name == value)                        \
            return;                                   \
        update(#Name, QVariant::fromValue(value));    \
        m_r.Name = value;                             \
    }
VANTOR_FILTER_SETTER(Name, const QString &)
VANTOR_FILTER_SETTER(QueryString, const QString &)
VANTOR_FILTER_SETTER(FromRegex, bool)
VANTOR_FILTER_SETTER(SubjectRegex, bool)
VANTOR_FILTER_SETTER(MessageRegex, bool)
VANTOR_FILTER_SETTER(DateRange, bool)
VANTOR_FILTER_SETTER(FromDate, double)
VANTOR_FILTER_SETTER(ToDate, double)
VANTOR_FILTER_SETTER(Priority, int)
VANTOR_FILTER_SETTER(ActionDelete, bool)
VANTOR_FILTER_SETTER(ActionIgnore, bool)
VANTOR_FILTER_SETTER(ActionMarkRead, bool)
VANTOR_FILTER_SETTER(ActionDownload, bool)
VANTOR_FILTER_SETTER(ActionMarkDownload, bool)
VANTOR_FILTER_SETTER(ActionWatch, bool)
VANTOR_FILTER_SETTER(ActionHighlight, bool)
VANTOR_FILTER_SETTER(HighlightColour, int)
VANTOR_FILTER_SETTER(Scope, int)
VANTOR_FILTER_SETTER(ServerID, qint64)
VANTOR_FILTER_SETTER(GroupID, qint64)
#undef VANTOR_FILTER_SETTER

bool TFilter::MatchesText(const QString &text, const QString &pattern, bool regex)
{
    return vantor::MatchesText(text, pattern, regex);
}

// Tests the filter's scope against the group's server id and its own id.
bool TFilter::AppliesTo(const TNewsgroup &group) const
{
    return m_r.AppliesTo(group.ServerID(), group.ID());
}

// ---------------------------------------------------------------------------
// TFilters

TFilters::TFilters()
{
    // The object is filled at construction: both lists and the thread copy come from Reload.
    Reload();
}

TFilters::~TFilters()
{
    // The two lists hold distinct objects for the same rows, so each list's objects are deleted on
    // their own.
    qDeleteAll(m_byName);
    qDeleteAll(m_byPriority);
}

TFilter *TFilters::Add(const QString &name)
{
    // Both ends of the new date range are the current moment. DateRange is inserted as 0, so the
    // range has no effect until it is turned on.
    const double now = ToDateTimeValue(QDateTime::currentDateTime());
    // The defaults are Priority 1, HighlightColour 65280, Scope 0 (every group) and ServerID and
    // GroupID -1, with every action and regex flag off.
    Query insert(kTable, QStringLiteral(
        "insert into filters (Name, QueryString, FilterString, FullThread, FromDate, ToDate, FromRegex,"
        " SubjectRegex, MessageRegex, DateRange, Priority, ActionDelete, ActionIgnore, ActionMarkRead,"
        " ActionDownload, ActionMarkDownload, ActionWatch, ActionHighlight, HighlightColour, Scope, ServerID,"
        " GroupID) values (:Name, '', '', 0, :FromDate, :ToDate, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 65280, 0,"
        " -1, -1)"));
    insert.Bind(QStringLiteral(":Name"), name);
    insert.Bind(QStringLiteral(":FromDate"), now);
    insert.Bind(QStringLiteral(":ToDate"), now);
    insert.Exec();
    const qint64 id = insert.LastInsertId();

    // Reading the new row back fills the record from the stored columns, by the id the insert just
    // produced.
    Query back(kTable, QStringLiteral("select * from filters where ID = :ID"));
    back.Bind(QStringLiteral(":ID"), id);
    // Throws StoreError when the inserted row cannot be found again.
    if (!back.Next())
        throw StoreError(QStringLiteral("filters: the new filter cannot be read back"));
    auto *filter = new TFilter(TFilterRecord::FromRow(back));
    m_byName.append(filter);
    // The priority list is rebuilt from the table, so it gets its own object for the new row; the
    // pointer returned belongs to the name list.
    ReloadPriority();
    return filter;
}

// The row is deleted whichever list the object came from, but the object is deleted here only when
// it is in the name list. An object from the priority list is freed by the ReloadPriority below,
// while the name list keeps its object for that row until the next Reload.
void TFilters::Remove(TFilter *filter)
{
    if (!filter)
        return;
    Query q(kTable, QStringLiteral("delete from filters where ID = :ID"));
    q.Bind(QStringLiteral(":ID"), filter->ID());
    q.Exec();
    if (m_byName.removeOne(filter))
        delete filter;
    ReloadPriority();
}

// The comparison is exact and case-sensitive, unlike the name sort; with duplicate names the first
// one in name order wins.
TFilter *TFilters::FindByName(const QString &name) const
{
    for (TFilter *f : m_byName) {
        if (f->Name() == name)
            return f;
    }
    return nullptr;
}

void TFilters::Reload()
{
    // Every old name-list object is deleted, so pointers handed out before a Reload no longer
    // point at live objects.
    qDeleteAll(m_byName);
    m_byName.clear();
    for (const TFilterRecord &r : readRecords(QStringLiteral("select * from filters")))
        m_byName.append(new TFilter(r));
    // A stable sort keeps table order among names that differ only in case, such as "abc" and
    // "ABC".
    std::stable_sort(m_byName.begin(), m_byName.end(), [](const TFilter *a, const TFilter *b) {
        return a->Name().compare(b->Name(), Qt::CaseInsensitive) < 0;
    });
    ReloadPriority();
}

void TFilters::ReloadPriority()
{
    // Equal priorities keep row order, the order the table hands them out in.
    const QList<TFilterRecord> records = readRecords(QStringLiteral("select * from filters order by Priority, ID"));
    qDeleteAll(m_byPriority);
    m_byPriority.clear();
    for (const TFilterRecord &r : records)
        m_byPriority.append(new TFilter(r));
    // Only the copy is guarded by the mutex. The two lists of objects are changed without it.
    QMutexLocker locker(&m_lock);
    m_snapshot = records;
}

QList<TFilterRecord> TFilters::PriorityRecords() const
{
    QMutexLocker locker(&m_lock);
    // Hands back a copy taken under the lock, so the caller holds plain values that a later
    // ReloadPriority does not change.
    return m_snapshot;
}

bool TFilters::IsEmpty() const
{
    QMutexLocker locker(&m_lock);
    return m_snapshot.isEmpty();
}

} // namespace vantor
