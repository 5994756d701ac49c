// Filters and the My Threads synchronisation.
#include "app/commands.h"

#include "app/session.h"
#include "filters/filters.h"
#include "filters/thread_sync.h"
#include "model/newsgroups.h"
#include "model/servers.h"
#include "store/database.h"

#include <cmath>

namespace vantor {

TFilter *TCommands::AddFilter(const TFilterRecord &r, const TServer *server, const TNewsgroup *group)
{
    // The caller's record is copied so it stays unchanged. Group beats server, which beats
    // neither: a group with a null server gives Scope Group, ServerID -1 and GroupID set, and
    // SaveFilter then stores both IDs as -1.
    TFilterRecord values = r;
    values.Scope = group ? FilterScope::Group : server ? FilterScope::Account : FilterScope::All;
    values.ServerID = server ? server->ID() : -1;
    values.GroupID = group ? group->ID() : -1;
    return SaveFilter(nullptr, values);
}

TCommands::EditProblem TCommands::CheckFilter(const TFilterRecord &values)
{
    return checkNameAndDates(values.Name, values.FromDate, values.ToDate);
}

// Shared by filters and views: an empty or blank name, or a start date after the end date, is
// rejected.
TCommands::EditProblem TCommands::checkNameAndDates(const QString &name, double fromDate, double toDate)
{
    if (name.trimmed().isEmpty())
        return EditProblem::NoName;
    // trunc compares whole days only: from 45000.9 and to 45000.1 both become 45000, so the range
    // is not reversed.
    if (std::trunc(fromDate) > std::trunc(toDate))
        return EditProblem::DatesReversed;
    return EditProblem::None;
}

TFilter *TCommands::SaveFilter(TFilter *filter, const TFilterRecord &r)
{
    TFilters &filters = need(m_refs.filters, "filters");
    // A null filter means a new one made by Add under the record's name; otherwise the given
    // filter is overwritten field by field.
    TFilter *f = filter ? filter : filters.Add(r.Name);
    f->SetName(r.Name);
    f->SetQueryString(r.QueryString);
    f->SetFromRegex(r.FromRegex);
    f->SetSubjectRegex(r.SubjectRegex);
    f->SetMessageRegex(r.MessageRegex);
    f->SetDateRange(r.DateRange);
    f->SetFromDate(r.FromDate);
    f->SetToDate(r.ToDate);
    f->SetPriority(r.Priority);
    f->SetActionDelete(r.ActionDelete);
    f->SetActionIgnore(r.ActionIgnore);
    f->SetActionMarkRead(r.ActionMarkRead);
    f->SetActionDownload(r.ActionDownload);
    f->SetActionMarkDownload(r.ActionMarkDownload);
    f->SetActionWatch(r.ActionWatch);
    f->SetActionHighlight(r.ActionHighlight);
    f->SetHighlightColour(r.HighlightColour);
    switch (r.Scope) {
    case FilterScope::Account:
        // Account scope sets only ServerID; the filter's GroupID is left as it was.
        f->SetScope(FilterScope::Account);
        f->SetServerID(r.ServerID);
        break;
    case FilterScope::Group: {
        // A group scope needs both IDs; if either is -1, both are stored as -1 while the scope
        // stays Group.
        const bool both = r.ServerID != -1 && r.GroupID != -1;
        f->SetScope(FilterScope::Group);
        f->SetServerID(both ? r.ServerID : -1);
        f->SetGroupID(both ? r.GroupID : -1);
        break;
    }
    default:
        f->SetScope(FilterScope::All);
        f->SetServerID(-1);
        f->SetGroupID(-1);
        break;
    }
    // Priorities are reloaded after every save, so a changed Priority takes effect at once.
    filters.ReloadPriority();
    return f;
}

QString TCommands::RemoveFilter(const QString &name)
{
    TFilters &filters = need(m_refs.filters, "filters");
    TFilter *f = filters.FindByName(name);
    // An empty string means success; otherwise the text says what went wrong.
    if (!f)
        return QStringLiteral("no filter named ") + name;
    filters.Remove(f);
    return {};
}

qint64 TCommands::SyncMyThreads()
{
    TSession &session = need(m_refs.session, "session");
    // Counts the rows of the MyThreads table, read before and after the synchronisation.
    const auto rows = [] {
        return Query(QStringLiteral("MyThreads"), QStringLiteral("select count(*) from MyThreads")).Scalar();
    };
    const qint64 before = rows();
    SyncAllThreads(need(m_refs.servers, "servers"));
    // The marked downloads the synchronisation asked for run before the end.
    session.RunUntilIdle();
    // The change in row count; it is negative if the synchronisation left fewer rows than before.
    return rows() - before;
}

} // namespace vantor
