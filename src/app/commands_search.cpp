// Quick search and the find scan into Found Messages, and the index rebuild.
#include "app/commands.h"

#include "model/found_messages.h"
#include "model/newsgroups.h"
#include "model/servers.h"
#include "search/index_threads.h"
#include "search/message_search.h"

#include <algorithm>

namespace vantor {

// Found Messages as the folder lists them, by ID.
QList<TFoundRow> TCommands::foundRows() const
{
    // Reloads Found Messages and sorts the records by ascending ID. A row whose group can no
    // longer be found gets an empty group name.
    TFoundMessages &found = need(m_refs.found, "found messages");
    found.Load();
    QList<TNewsMessage *> messages = found.Messages();
    std::sort(messages.begin(), messages.end(),
              [](const TNewsMessage *a, const TNewsMessage *b) { return a->ID() < b->ID(); });
    QList<TFoundRow> rows;
    for (TNewsMessage *m : std::as_const(messages)) {
        const TNewsgroup *group = m_refs.servers->FindGroupByID(found.GroupIDOf(m->ID()));
        rows << TFoundRow{m->ID(), group ? group->GroupName() : QString(), m->DisplaySubject()};
    }
    return rows;
}

TResult<QList<TFoundRow>> TCommands::QuickSearch(const QString &phrase, bool *anyHits)
{
    TServers &servers = need(m_refs.servers, "servers");
    // The rows are read back from Found Messages, not from the search result. anyHits may be null,
    // in which case the flag is dropped.
    const TQuickSearchResult result = vantor::QuickSearch(phrase, &servers, &need(m_refs.found, "found messages"));
    if (anyHits)
        *anyHits = result.AnyHits;
    return {foundRows(), {}};
}

TResult<QList<TFoundRow>> TCommands::Find(const TFindRequest &request, const std::function<void(int, int)> &progress)
{
    using R = TResult<QList<TFoundRow>>;
    TServers &servers = need(m_refs.servers, "servers");
    TFindOptions options;
    options.Text = request.text;
    options.Bodies = request.bodies;
    options.Subjects = request.subjects;
    options.Regex = request.regex;
    // With no host, options keep their default scope. A host narrows the search to its account,
    // and a group name narrows it further to that group. A group name given without a host is
    // ignored.
    if (request.host) {
        options.Server = servers.Find(*request.host);
        if (!options.Server)
            return R::Failed(QStringLiteral("no account for the server ") + *request.host);
        options.Scope = FindScope::Account;
        if (request.groupName) {
            options.Group = options.Server->Newsgroups()->Find(*request.groupName);
            if (!options.Group)
                return R::Failed(QStringLiteral("not subscribed to %1 on %2").arg(*request.groupName, *request.host));
            options.Scope = FindScope::Group;
        }
    }
    const TFindResult result = FindMessages(options, servers, progress, &need(m_refs.found, "found messages"));
    // The search's error text decides failure, whatever rows Found Messages may already hold.
    if (!result.ErrorText.isEmpty())
        return R::Failed(result.ErrorText);
    return {foundRows(), {}};
}

TResult<qint64> TCommands::Reindex()
{
    QString error;
    const qint64 count = RebuildIndex(&error);
    // Failure is decided by the error text alone, never by the count.
    if (!error.isEmpty())
        return TResult<qint64>::Failed(error);
    return {count, {}};
}

} // namespace vantor
