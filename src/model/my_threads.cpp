/*
 * Keeps the My Threads folder as a list of records read by ID from newsmessages, with m_ids
 * mapping each message ID to its loaded record. Load reads only MyThreads rows newer than
 * m_lastLoadedId and then rethreads everything. AddThreads only writes the table, so its rows
 * appear at the next Load. RemoveThreads deletes the rows and also frees the records.
 */
#include "model/my_threads.h"

#include "model/threading.h"
#include "store/database.h"

namespace vantor {

namespace {
const QString kTable = QStringLiteral("MyThreads");

// Returns the first column of the first row, or 0 when no row matches.
qint64 idQuery(const QString &sql, qint64 messageId)
{
    Query q(kTable, sql);
    q.Bind(QStringLiteral(":MessageID"), messageId);
    return q.Next() ? q.AsInteger(0) : 0;
}
} // namespace

TMyThreads::TMyThreads()
{
    m_ids.reserve(10000);
}

TMyThreads::~TMyThreads() = default;

void TMyThreads::Clear()
{
    TBaseNewsMessages::Clear();
    m_ids.clear();
}

void TMyThreads::Load()
{
    TMessageRowReader reader;
    Query q(kTable, QStringLiteral("select ID, MessageID from MyThreads where ID > :ID order by MessageID, ID"));
    q.Bind(QStringLiteral(":ID"), m_lastLoadedId);
    while (q.Next()) {
        const qint64 rowId = q.AsInteger(0);
        // A MyThreads row whose message is gone yields no record, yet its ID still advances
        // m_lastLoadedId below, so it is not read again.
        if (std::unique_ptr<TNewsMessage> m = reader.Read(q.AsInteger(1))) {
            TNewsMessage *record = m.release();
            m_messages.append(record);
            // When two rows name the same message, both records join the list but m_ids keeps the
            // first.
            if (!m_ids.contains(record->ID()))
                m_ids.insert(record->ID(), record);
        }
        if (rowId > m_lastLoadedId)
            m_lastLoadedId = rowId;
    }
    TMessageListBatch batch(*this);
    Rethread();
}

TNewsMessage *TMyThreads::Contains(const TNewsMessage *message) const
{
    return message ? ContainsID(message->ID()) : nullptr;
}

void TMyThreads::AddThread(TNewsMessage *message, qint64 serverId, qint64 groupId)
{
    if (message)
        AddThreads({message}, serverId, groupId);
}

void TMyThreads::AddThreads(const QList<TNewsMessage *> &messages, qint64 serverId, qint64 groupId)
{
    Transaction t(kTable);
    // One prepared insert serves every member. ServerID and GroupID are bound once, and Reset
    // readies the statement for the next MessageID.
    Query q(kTable, QStringLiteral("insert into MyThreads(MessageID, ServerID, GroupID) values(:MessageID, :ServerID, :GroupID)"));
    q.Bind(QStringLiteral(":ServerID"), serverId);
    q.Bind(QStringLiteral(":GroupID"), groupId);
    for (TNewsMessage *message : messages) {
        if (!message)
            continue;
        message->ForEachThreadMember([&](TNewsMessage *m) {
            if (m_ids.contains(m->ID()))
                return;
            q.Bind(QStringLiteral(":MessageID"), m->ID());
            q.Exec();
            q.Reset();
        });
    }
    t.Commit();
}

void TMyThreads::RemoveThread(TNewsMessage *record)
{
    if (record)
        RemoveThreads({record});
}

void TMyThreads::RemoveThreads(const QList<TNewsMessage *> &records)
{
    QList<TNewsMessage *> members;
    QSet<TNewsMessage *> gone;
    for (TNewsMessage *record : records) {
        // The gone set keeps each record once, even when records share a thread or one is passed
        // twice.
        if (record && !gone.contains(record)) {
            record->ForEachThreadMember([&](TNewsMessage *m) {
                if (!gone.contains(m)) {
                    gone.insert(m);
                    members.append(m);
                }
            });
        }
    }
    if (members.isEmpty())
        return;
    {
        Transaction t(kTable);
        Query q(kTable, QStringLiteral("delete from MyThreads where MessageID = :MessageID"));
        for (TNewsMessage *m : std::as_const(members)) {
            q.Bind(QStringLiteral(":MessageID"), m->ID());
            q.Exec();
            q.Reset();
        }
        t.Commit();
    }
    for (TNewsMessage *m : std::as_const(members)) {
        const auto it = m_ids.constFind(m->ID());
        // Erases the map entry only when it points at this very record, so a second record for the
        // same ID does not drop the entry of the first.
        if (it != m_ids.cend() && it.value() == m)
            m_ids.erase(it);
    }
    // The records are freed only after the table rows are committed.
    removeRecords(gone);
}

qint64 TMyThreads::GroupOf(qint64 messageId) const
{
    // Unlike GroupIDOf, asks the table whether or not the message is loaded, and gives 0 when no
    // row matches.
    return idQuery(QStringLiteral("select groupid from mythreads where messageid = :MessageID"), messageId);
}

qint64 TMyThreads::GroupIDOf(qint64 messageId) const
{
    if (!ContainsID(messageId))
        return -1;
    return idQuery(QStringLiteral("select GroupID from MyThreads where MessageID = :MessageID"), messageId);
}

qint64 TMyThreads::ServerIDOf(qint64 messageId) const
{
    if (!ContainsID(messageId))
        return -1;
    return idQuery(QStringLiteral("select ServerID from MyThreads where MessageID = :MessageID"), messageId);
}

void TMyThreads::Rethread()
{
    rethread([this] { ThreadByReferences(m_messages, m_roots); });
}

void TMyThreads::SetDownloaded(TNewsMessage *record)
{
    if (!record)
        return;
    record->SetDownloaded(true);
    NotifyChanged(record);
}

} // namespace vantor
