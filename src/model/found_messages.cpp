/*
 * Keeps the Found Messages list in step with the FoundMessages table. Add, ClearAll and Remove
 * write rows. Load reads only the rows past the highest row ID already seen, turns each into a
 * record through the message reader, then rethreads the whole list. m_ids maps message IDs to
 * loaded records and backs ContainsID, the filtering in Add and ServerIDOf. Download flags and the
 * downloaded-ID register go straight onto the records, and each change is followed by a notice to
 * the views.
 */
#include "model/found_messages.h"

#include "base/log.h"
#include "model/newsgroups.h"
#include "model/sync.h"
#include "model/threading.h"
#include "store/database.h"

#include <sqlite3.h>

namespace vantor {

namespace {
const QString kTable = QStringLiteral("FoundMessages");
} // namespace

TFoundMessages::TFoundMessages()
{
    m_ids.reserve(10000);
}

TFoundMessages::~TFoundMessages() = default;

void TFoundMessages::Clear()
{
    TBaseNewsMessages::Clear();
    m_ids.clear();
}

void TFoundMessages::Load()
{
    ReadTransaction snapshot(QStringLiteral("newsmessages"));
    TMessageRowReader reader;
    Query q(kTable, QStringLiteral("select ID, MessageID from FoundMessages where ID > :ID order by MessageID, ID"));
    q.Bind(QStringLiteral(":ID"), m_lastLoadedId);
    while (q.Next()) {
        const qint64 rowId = q.AsInteger(0);
        const qint64 messageId = q.AsInteger(1);
        TraceOut(QString::number(messageId));
        // A row whose message the reader cannot read is skipped, but its row ID still advances
        // m_lastLoadedId below, so the row is never read again.
        if (std::unique_ptr<TNewsMessage> m = reader.Read(messageId)) {
            TNewsMessage *record = m.release();
            m_messages.append(record);
            // A second row for a message already indexed still adds a record to the list, while
            // m_ids keeps pointing at the first record.
            if (m_ids.contains(messageId))
                TraceOut(QStringLiteral("Failed ") + QString::number(messageId));
            else
                m_ids.insert(messageId, record);
        }
        if (rowId > m_lastLoadedId)
            m_lastLoadedId = rowId;
    }
    TMessageListBatch batch(*this);
    // Threading is redone over every loaded message, not only over the newly read ones.
    rethread([this] { ThreadByReferences(m_messages, m_roots); });
}

void TFoundMessages::MarkForDownload(TNewsMessage *record)
{
    if (!record)
        return;
    record->SetMarkedForDownload(true);
    NotifyChanged(record);
}

void TFoundMessages::UnmarkForDownload(TNewsMessage *record)
{
    if (!record)
        return;
    record->SetMarkedForDownload(false);
    NotifyChanged(record);
}

TNewsMessage *TFoundMessages::Contains(const TNewsMessage *message) const
{
    if (!message)
        return nullptr;
    TraceOut(QStringLiteral("Contains: ") + QString::number(message->ID()));
    return ContainsID(message->ID());
}

void TFoundMessages::Add(const TNewsgroup *group, const TNewsMessage *message)
{
    if (group && message)
        Add(group->ID(), message->ID());
}

void TFoundMessages::Add(qint64 groupId, qint64 messageId)
{
    Add(QList<QPair<qint64, qint64>>{{groupId, messageId}});
}

void TFoundMessages::Add(const QList<QPair<qint64, qint64>> &hits)
{
    QList<QPair<qint64, qint64>> fresh;
    fresh.reserve(hits.size());
    for (const auto &hit : hits) {
        // Only hits of messages already loaded are dropped; duplicates inside hits, or hits of
        // rows not yet loaded, are all inserted.
        if (!m_ids.contains(hit.second))
            fresh.append(hit);
    }
    if (fresh.isEmpty())
        return;
    Transaction t(kTable);
    BulkInsert insert(kTable, "insert into FoundMessages(GroupID, MessageID) values ", 2, 64);
    // The callback binds the group and message IDs of hit i at parameter positions first and first
    // + 1.
    insert.Write(fresh.size(), [&fresh](sqlite3_stmt *stmt, int first, qsizetype i) {
        sqlite3_bind_int64(stmt, first, fresh.at(i).first);
        sqlite3_bind_int64(stmt, first + 1, fresh.at(i).second);
    });
    t.Commit();
}

void TFoundMessages::ClearAll()
{
    Query q(kTable, QStringLiteral("delete from FoundMessages"));
    q.Exec();
    // The in-memory list and index are emptied after the table.
    Clear();
}

void TFoundMessages::Remove(TNewsMessage *record)
{
    if (!record)
        return;
    Query q(kTable, QStringLiteral("delete from FoundMessages where MessageID = :MessageID"));
    q.Bind(QStringLiteral(":MessageID"), record->ID());
    q.Exec();
    const auto it = m_ids.constFind(record->ID());
    // The index entry goes only when it points at this very record, so removing a duplicate record
    // leaves the indexed one findable.
    if (it != m_ids.cend() && it.value() == record)
        m_ids.erase(it);
    // removeRecords frees record, so the caller's pointer is dangling afterwards.
    removeRecords({record});
}

qint64 TFoundMessages::GroupIDOf(qint64 messageId) const
{
    Query q(kTable, QStringLiteral("select groupid from foundmessages where messageid = :MessageID"));
    q.Bind(QStringLiteral(":MessageID"), messageId);
    // 0 when the message has no FoundMessages row.
    return q.Next() ? q.AsInteger(0) : 0;
}

qint64 TFoundMessages::ServerIDOf(qint64 messageId) const
{
    // -1 when the message is not in the list, or when no Newsgroups row matches its group ID.
    if (!ContainsID(messageId))
        return -1;
    const qint64 groupId = GroupIDOf(messageId);
    Query q(QStringLiteral("newsgroups"), QStringLiteral("select ServerID from Newsgroups where ID = :GroupID"));
    q.Bind(QStringLiteral(":GroupID"), groupId);
    return q.Next() ? q.AsInteger(0) : -1;
}

void TFoundMessages::ApplyDownloaded()
{
    TSync &sync = Sync();
    TMessageListBatch batch(*this);
    for (int i = 0; i < sync.Count(); ++i) {
        bool ok = false;
        // Register entries are text. Entries that are not integers, or that name no listed
        // message, are skipped, and the register is emptied either way.
        const qint64 id = sync.Item(i).toLongLong(&ok);
        if (TNewsMessage *record = ok ? ContainsID(id) : nullptr) {
            record->SetDownloaded(true);
            NotifyChanged(record);
        }
    }
    sync.Clear();
}

} // namespace vantor
