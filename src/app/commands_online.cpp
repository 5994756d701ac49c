// Download marks, the marked download and header downloads.
#include "app/commands.h"

#include "app/session.h"
#include "store/registry.h"
#include "model/news_message.h"
#include "model/newsgroups.h"
#include "model/servers.h"
#include "nntp/online_operations.h"
#include "nntp/online_queue.h"
#include "store/database.h"

#include <QSet>
#include <algorithm>

namespace vantor {

namespace {

// Marks live in the group's message list for one run. A caller that ends
// before the download runs (vantor-cli, one command a run) leaves them in
// the home folder ("cli-marks.ini", one key per group ID) for the next one.
QString marksPath()
{
    return Store::HomeDir() + QStringLiteral("cli-marks.ini");
}

const QString kMarksSection = QStringLiteral("Marks");

// Parses the group's key as IDs separated by spaces, and drops any part that is not a number. For
// example, "12 7 x 30" gives {7, 12, 30}. A missing key gives an empty set.
QSet<qint64> waitingMarks(qint64 groupId)
{
    const IniDocument doc = LoadIniFile(marksPath());
    QSet<qint64> ids;
    const QString text = doc.value(kMarksSection, QString::number(groupId)).value_or(QString());
    for (const QString &part : text.split(u' ', Qt::SkipEmptyParts)) {
        bool ok = false;
        const qint64 id = part.toLongLong(&ok);
        if (ok)
            ids.insert(id);
    }
    return ids;
}

// Rewrites the file with the group's IDs in ascending order, so {30, 7} is written as "7 30". An
// empty set removes the key. The result is an error text, or an empty string on success.
QString storeWaitingMarks(qint64 groupId, const QSet<qint64> &ids)
{
    IniDocument doc = LoadIniFile(marksPath());
    QList<qint64> sorted(ids.begin(), ids.end());
    std::sort(sorted.begin(), sorted.end());
    QStringList parts;
    for (qint64 id : sorted)
        parts << QString::number(id);
    if (parts.isEmpty())
        doc.removeKey(kMarksSection, QString::number(groupId));
    else
        doc.setValue(kMarksSection, QString::number(groupId), parts.join(u' '));
    if (!SaveIniFile(marksPath(), doc))
        return QStringLiteral("cannot write ") + marksPath();
    return {};
}

// Loads the group and puts the waiting marks back on its list.
void restoreWaitingMarks(TNewsgroup &group)
{
    const QSet<qint64> ids = waitingMarks(group.ID());
    if (ids.isEmpty())
        return;
    // The group's messages are loaded only when the file holds marks for it. Waiting IDs that are
    // missing from the list are ignored, and messages already marked are left as they are.
    group.LoadMessages();
    TNewsMessages *list = group.Messages();
    for (TNewsMessage *m : list->Messages()) {
        if (ids.contains(m->ID()) && !m->MarkedForDownload())
            list->Apply(m, MessageAction::MarkForDownload);
    }
}

} // namespace

// Every ID is looked up before anything changes, so an unknown ID returns an error with nothing
// marked. With keepWaiting the file's set is updated and saved; without it, only the list changes.
QString TCommands::SetDownloadMarks(TNewsgroup &group, const QList<qint64> &ids, bool mark, bool keepWaiting)
{
    group.LoadMessages();
    TNewsMessages *list = group.Messages();
    QList<TNewsMessage *> messages;
    for (qint64 id : ids) {
        TNewsMessage *m = list->FindByID(id);
        if (!m)
            return QStringLiteral("no message %1 in %2").arg(id).arg(group.GroupName());
        messages << m;
    }
    QSet<qint64> waiting = keepWaiting ? waitingMarks(group.ID()) : QSet<qint64>();
    for (TNewsMessage *m : std::as_const(messages)) {
        // A downloaded message is not marked, as in the message list.
        list->Apply(m, mark ? MessageAction::MarkForDownload : MessageAction::UnmarkForDownload);
        // Marking a message that is already downloaded adds nothing to the waiting set. Unmarking
        // removes the ID whether or not the message was downloaded.
        if (mark && !m->Downloaded())
            waiting.insert(m->ID());
        else if (!mark)
            waiting.remove(m->ID());
    }
    return keepWaiting ? storeWaitingMarks(group.ID(), waiting) : QString();
}

// Returns false when the group has no marks after marking, or when a marked download for this
// group is still waiting, not yet running, in the queue. It returns true only when it queues a new
// marked download.
bool TCommands::DownloadSingle(TNewsgroup &group, TNewsMessage &message)
{
    TOnlineQueue &queue = need(m_refs.session, "session").Queue();
    group.Messages()->Apply(&message, MessageAction::MarkForDownload);
    if (group.Messages()->MarkedCount() == 0)
        return false;
    for (int i = 0; i < queue.Count(); ++i) {
        const TQueueItem *item = queue.Items(i);
        if (item->Kind == QueueItemKind::Marked && item->Newsgroup == &group && !item->Running)
            return false;
    }
    queue.QueueMarkedDownload(group);
    return true;
}

QList<TNewsgroup *> TCommands::AllGroups() const
{
    QList<TNewsgroup *> groups;
    TServers &servers = need(m_refs.servers, "servers");
    for (int s = 0; s < servers.Count(); ++s) {
        TNewsgroups *list = servers.Items(s)->Newsgroups();
        // A server whose Newsgroups() returns null adds no groups.
        for (int g = 0; list && g < list->Count(); ++g)
            groups << list->Items(g);
    }
    return groups;
}

// Restores the waiting marks and queues each group that has marks. Without wait it returns zero
// totals at once. With wait it runs the session until idle, then totals and clears only the groups
// that still had entries in the marks file, so a group marked only in this run's list adds nothing
// to the totals.
TMarkedTotals TCommands::DownloadMarked(const QList<TNewsgroup *> &groups, bool wait)
{
    TSession &session = need(m_refs.session, "session");
    for (TNewsgroup *group : groups) {
        restoreWaitingMarks(*group);
        if (group->Messages()->MarkedCount() > 0)
            session.Queue().QueueMarkedDownload(*group);
    }
    TMarkedTotals totals;
    if (!wait)
        return totals;
    session.RunUntilIdle();
    for (TNewsgroup *group : groups) {
        if (waitingMarks(group->ID()).isEmpty())
            continue;
        const TMarkedResult r = session.Operations().LastMarkedResult(*group->Messages());
        totals.downloaded += r.downloaded;
        totals.failed += r.failed;
        // Every mark has been dealt with: downloaded, or dropped on failure.
        storeWaitingMarks(group->ID(), {});
    }
    // Runs after the waiting entries are cleared, once the session is idle.
    session.DrainIndexer();
    return totals;
}

void TCommands::QueueHeaders(TNewsgroup &group)
{
    need(m_refs.session, "session").Queue().QueueHeaders(group);
}

void TCommands::QueueAllHeaders()
{
    need(m_refs.session, "session").Queue().QueueAllHeaders();
}

} // namespace vantor
