// Filters and the My Threads synchronisation.
#include "app/commands.h"

#include "app/session.h"
#include "filters/filters.h"
#include "filters/thread_sync.h"
#include "model/newsgroups.h"
#include "model/servers.h"
#include "store/database.h"

namespace vantor {

TFilter *TCommands::AddFilter(const TFilterRecord &r, const TServer *server, const TNewsgroup *group)
{
    TFilters &filters = need(m_refs.filters, "filters");
    TFilter *f = filters.Add(r.Name);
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
    f->SetScope(group ? FilterScope::Group : server ? FilterScope::Account : FilterScope::All);
    f->SetServerID(server ? server->ID() : -1);
    f->SetGroupID(group ? group->ID() : -1);
    filters.ReloadPriority();
    return f;
}

QString TCommands::RemoveFilter(const QString &name)
{
    TFilters &filters = need(m_refs.filters, "filters");
    TFilter *f = filters.FindByName(name);
    if (!f)
        return QStringLiteral("no filter named ") + name;
    filters.Remove(f);
    return {};
}

qint64 TCommands::SyncMyThreads()
{
    TSession &session = need(m_refs.session, "session");
    const auto rows = [] {
        return Query(QStringLiteral("MyThreads"), QStringLiteral("select count(*) from MyThreads")).Scalar();
    };
    const qint64 before = rows();
    SyncAllThreads(need(m_refs.servers, "servers"));
    // The marked downloads the synchronisation asked for run before the end.
    session.RunUntilIdle();
    return rows() - before;
}

} // namespace vantor
