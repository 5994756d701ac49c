#pragma once

#include <QList>
#include <QMutex>
#include <QString>
#include <QStringList>
#include <array>
#include <functional>
#include <memory>

namespace vantor {

class RowValues;
class TNewsMessage;
class TNewsgroup;

// The three pattern lines of a filter or view (sender, subject, message
// text), from a QueryString whose lines are joined with CR LF. Missing lines
// are empty.
std::array<QString, 3> SplitQueryString(const QString &queryString);
QString JoinQueryString(const QString &from, const QString &subject, const QString &message);

// True when the date part of a date-time value lies within the date parts of
// from and to (both ends included); always true when the range is off.
bool DateInRange(bool rangeOn, double fromDate, double toDate, double date);

// Scopes of a filter.
namespace FilterScope {
constexpr int All = 0;
constexpr int Account = 1;
constexpr int Group = 2;
} // namespace FilterScope

// One row of the filters table as plain values: what a filter pass copies so
// that a running pass never shares objects with the windows.
struct TFilterRecord {
    qint64 ID = 0;
    QString Name;
    QString QueryString;
    QString FilterString; // kept as loaded, never used
    bool FullThread = false;
    bool FromRegex = false;
    bool SubjectRegex = false;
    bool MessageRegex = false;
    bool DateRange = false;
    double FromDate = 0.0;
    double ToDate = 0.0;
    int Priority = 1;
    bool ActionDelete = false;
    bool ActionIgnore = false;
    bool ActionMarkRead = false;
    bool ActionDownload = false;
    bool ActionMarkDownload = false;
    bool ActionWatch = false;
    bool ActionHighlight = false;
    int HighlightColour = 65280;
    int Scope = FilterScope::All;
    qint64 ServerID = -1;
    qint64 GroupID = -1;

    static TFilterRecord FromRow(const RowValues &row);
    std::array<QString, 3> Patterns() const { return SplitQueryString(QueryString); }
    bool InDateRange(double date) const { return DateInRange(DateRange, FromDate, ToDate, date); }
    // Scope 0 covers every group, 1 the groups of its account, 2 its one group;
    // any other value covers none.
    bool AppliesTo(qint64 serverId, qint64 groupId) const;
};

// A filter: its row in memory, written through by every setter (an unchanged
// value writes nothing). Holders must not keep one across a reload of the list
// it came from.
class TFilter {
public:
    explicit TFilter(const TFilterRecord &record) : m_r(record) {}

    const TFilterRecord &Record() const { return m_r; }
    qint64 ID() const { return m_r.ID; }
    const QString &Name() const { return m_r.Name; }
    const QString &QueryString() const { return m_r.QueryString; }
    const QString &FilterString() const { return m_r.FilterString; }
    bool FullThread() const { return m_r.FullThread; }
    bool FromRegex() const { return m_r.FromRegex; }
    bool SubjectRegex() const { return m_r.SubjectRegex; }
    bool MessageRegex() const { return m_r.MessageRegex; }
    bool DateRange() const { return m_r.DateRange; }
    double FromDate() const { return m_r.FromDate; }
    double ToDate() const { return m_r.ToDate; }
    int Priority() const { return m_r.Priority; }
    bool ActionDelete() const { return m_r.ActionDelete; }
    bool ActionIgnore() const { return m_r.ActionIgnore; }
    bool ActionMarkRead() const { return m_r.ActionMarkRead; }
    bool ActionDownload() const { return m_r.ActionDownload; }
    bool ActionMarkDownload() const { return m_r.ActionMarkDownload; }
    bool ActionWatch() const { return m_r.ActionWatch; }
    bool ActionHighlight() const { return m_r.ActionHighlight; }
    int HighlightColour() const { return m_r.HighlightColour; }
    int Scope() const { return m_r.Scope; }
    qint64 ServerID() const { return m_r.ServerID; }
    qint64 GroupID() const { return m_r.GroupID; }

    void SetName(const QString &value);
    void SetQueryString(const QString &value);
    void SetFromRegex(bool value);
    void SetSubjectRegex(bool value);
    void SetMessageRegex(bool value);
    void SetDateRange(bool value);
    void SetFromDate(double value);
    void SetToDate(double value);
    void SetPriority(int value);
    void SetActionDelete(bool value);
    void SetActionIgnore(bool value);
    void SetActionMarkRead(bool value);
    void SetActionDownload(bool value);
    void SetActionMarkDownload(bool value);
    void SetActionWatch(bool value);
    void SetActionHighlight(bool value);
    void SetHighlightColour(int value);
    void SetScope(int value);
    void SetServerID(qint64 value);
    void SetGroupID(qint64 value);

    // The tests a pass makes.
    static bool MatchesText(const QString &text, const QString &pattern, bool regex);
    bool InDateRange(double date) const { return m_r.InDateRange(date); }
    bool Accepts(const TNewsMessage *) const { return true; }
    bool AppliesTo(qint64 serverId, qint64 groupId) const { return m_r.AppliesTo(serverId, groupId); }
    bool AppliesTo(const TNewsgroup &group) const;

    // Set by whoever applies the filter; called only when set.
    std::function<void()> OnDeleted;
    std::function<void()> OnDownloadRequested;

private:
    void update(const char *column, const QVariant &value);

    TFilterRecord m_r;
};

// Every filter, in two lists of distinct objects: by name (letter case
// ignored) for the filter list, and by priority (lower first; equal
// priorities in row order) for applying. Lives on the user-interface thread;
// a filter pass takes a copy of the priority list through PriorityRecords.
class TFilters {
public:
    TFilters(); // loads both lists
    ~TFilters();
    TFilters(const TFilters &) = delete;
    TFilters &operator=(const TFilters &) = delete;

    // Inserts a filter with the defaults and this name; the new object joins
    // the end of the name list (unsorted until the next Reload).
    TFilter *Add(const QString &name);
    void Remove(TFilter *filter);
    int Count() const { return int(m_byName.size()); }
    TFilter *ByName(int index) const { return m_byName.at(index); }
    TFilter *ByPriority(int index) const { return m_byPriority.at(index); }
    int PriorityCount() const { return int(m_byPriority.size()); }
    // The first filter of the name list with exactly this name, or null.
    TFilter *FindByName(const QString &name) const;
    void Reload();
    void ReloadPriority();

    // Safe from any thread.
    QList<TFilterRecord> PriorityRecords() const;
    bool IsEmpty() const;

private:
    QList<TFilter *> m_byName;
    QList<TFilter *> m_byPriority;
    QList<TFilterRecord> m_snapshot; // the priority list's rows, for other threads
    mutable QMutex m_lock;
};

} // namespace vantor
