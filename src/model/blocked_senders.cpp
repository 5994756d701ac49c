/*
 * Keeps blocked sender texts both in the blockedsenders table and in a set that answers IsBlocked
 * without a query. The constructor fills the set from the table, Block and Unblock change both,
 * and List reads the table itself, so it shows duplicate rows that the set merges.
 */
#include "model/blocked_senders.h"

#include "store/database.h"

namespace vantor {

namespace {
const QString kTable = QStringLiteral("blockedsenders");
} // namespace

TBlockedSenders::TBlockedSenders()
{
    m_senders.reserve(100000);
    Load();
}

void TBlockedSenders::Load()
{
    m_senders.clear();
    Query q(kTable, QStringLiteral("select Sender from blockedsenders order by ID"));
    while (q.Next())
        m_senders.insert(q.AsString(0));
}

void TBlockedSenders::Block(const QString &sender)
{
    {
        // A sender already stored is not inserted again, so Block adds at most one row per text.
        Query q(kTable, QStringLiteral("select * from blockedsenders where sender = :sender"));
        q.Bind(QStringLiteral(":sender"), sender);
        if (q.Next())
            return;
    }
    Query q(kTable, QStringLiteral("insert into blockedsenders(sender) values(:sender)"));
    q.Bind(QStringLiteral(":sender"), sender);
    q.Exec();
    m_senders.insert(sender);
}

void TBlockedSenders::Unblock(const QString &sender)
{
    // The set entry goes first; the delete then drops every matching row, duplicates included.
    m_senders.remove(sender);
    Query q(kTable, QStringLiteral("delete from blockedsenders where sender = :sender"));
    q.Bind(QStringLiteral(":sender"), sender);
    q.Exec();
}

QStringList TBlockedSenders::List() const
{
    QStringList list;
    Query q(kTable, QStringLiteral("select Sender from blockedsenders order by ID"));
    while (q.Next())
        list.append(q.AsString(0));
    return list;
}

} // namespace vantor
