/*
 * Keeps one group's messages that carry a given Watch value. Load reads the rows newer than the
 * last ID it read, AddByID appends single rows, and Rethread rebuilds the roots over everything
 * held using reference threading. The two subclasses fix the Watch value and whether AddByID skips
 * messages already held, and both load when constructed.
 */
#include "model/watch_lists.h"

#include "model/threading.h"
#include "store/database.h"

#include <sqlite3.h>

namespace vantor {

TWatchLikeMessages::TWatchLikeMessages(qint64 groupId, int watchValue, bool skipHeld)
    : m_watchValue(watchValue), m_skipHeld(skipHeld)
{
    // m_groupId belongs to the base class, so it can only be assigned here and not in the member
    // initializer list.
    m_groupId = groupId;
}

void TWatchLikeMessages::Load()
{
    sqlite3 *db = Store::Handle(QStringLiteral("newsmessages"));
    // The watch value is one of two constants, never outside data.
    const QByteArray sql = "select " + TNewsMessage::SelectColumns()
                           + " from newsmessages where GroupID = ?1 and Watch = " + QByteArray::number(m_watchValue)
                           + " and ID > ?2 order by ID";
    sqlite3_stmt *stmt = nullptr;
    if (sqlite3_prepare_v2(db, sql.constData(), int(sql.size()), &stmt, nullptr) != SQLITE_OK) {
        sqlite3_finalize(stmt);
        throw StoreError(QStringLiteral("newsmessages: ") + QString::fromUtf8(sqlite3_errmsg(db)));
    }
    sqlite3_bind_int64(stmt, 1, m_groupId);
    sqlite3_bind_int64(stmt, 2, m_lastLoadedId);
    int rc;
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
        TNewsMessage *m = TNewsMessage::FromStatement(stmt).release();
        m_messages.append(m);
        // Rows arrive in ID order, so the last one read leaves the highest ID, and a later Load
        // fetches only newer rows.
        m_lastLoadedId = m->ID();
    }
    const QString error = rc == SQLITE_DONE ? QString() : QString::fromUtf8(sqlite3_errmsg(db));
    sqlite3_finalize(stmt);
    if (!error.isEmpty())
        throw StoreError(QStringLiteral("newsmessages: ") + error);
}

void TWatchLikeMessages::AddByID(qint64 messageId)
{
    // Only the watched list skips duplicates; the ignored list appends a second record of a
    // message it already holds.
    if (m_skipHeld && FindByID(messageId))
        return;
    if (std::unique_ptr<TNewsMessage> m = TNewsMessage::ReadFromTable(messageId))
        m_messages.append(m.release());
}

void TWatchLikeMessages::Rethread()
{
    ThreadByReferences(m_messages, m_roots);
}

TWatchedMessages::TWatchedMessages(qint64 groupId) : TWatchLikeMessages(groupId, 1, true)
{
    Load();
}

TIgnoredMessages::TIgnoredMessages(qint64 groupId) : TWatchLikeMessages(groupId, 2, false)
{
    Load();
}

} // namespace vantor
