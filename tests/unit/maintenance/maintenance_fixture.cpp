/*
 * Implements the shared helpers. TableRows dumps a table through Query as one '|'-joined line per
 * row. StoreFixture owns a temporary data root plus a TDM data module whose presence stands for
 * the store being open. closeStore and openStore drop and recreate that module, and the destructor
 * drops it before the root goes. addMessages and addServer insert rows through the open store and
 * return their IDs.
 */
#include "maintenance_fixture.h"

#include <QFile>
#include <stdexcept>

namespace vantor::test {

QStringList TableRows(const QString &table)
{
    // Ordering by ID makes the result independent of physical row order, so a compacted or
    // restored table compares equal to its source.
    Query q(table, QStringLiteral("select * from \"%1\" order by ID").arg(table));
    QStringList rows;
    while (q.Next()) {
        QStringList fields;
        for (int i = 0; i < q.ColumnNames().size(); ++i)
            fields << (q.IsNull(i) ? QStringLiteral("<null>") : q.AsString(i));
        rows << fields.join(u'|');
    }
    return rows;
}

StoreFixture::StoreFixture()
{
    m_home = m_root.home();
    openStore();
}

StoreFixture::~StoreFixture()
{
    // Closes the store explicitly before m_root and its files are destroyed.
    m_dm.reset();
}

QList<qint64> StoreFixture::addMessages(int count, int bodySize, const QString &tag)
{
    QList<qint64> ids;
    const QString body = QString(bodySize, u'x');
    // All count inserts share one transaction and become visible together at Commit.
    Transaction tx(QStringLiteral("newsmessages"));
    Query q(QStringLiteral("newsmessages"),
            QStringLiteral("insert into newsmessages (GroupID, ServerID, MessageID, Subject, Body) "
                           "values (1, :Number, :MessageID, :Subject, :Body)"));
    for (int i = 0; i < count; ++i) {
        // ServerID takes the loop number from 1 to count. MessageID and Subject embed tag and
        // index, for example <first.0@test>, so rows from different calls stay distinct.
        q.Bind(QStringLiteral(":Number"), i + 1);
        q.Bind(QStringLiteral(":MessageID"), QStringLiteral("<%1.%2@test>").arg(tag).arg(i));
        q.Bind(QStringLiteral(":Subject"), QStringLiteral("%1 subject %2").arg(tag).arg(i));
        q.Bind(QStringLiteral(":Body"), body);
        q.Exec();
        ids << q.LastInsertId();
        // Reset lets the same prepared statement be bound and run again for the next row.
        q.Reset();
    }
    tx.Commit();
    return ids;
}

qint64 StoreFixture::addServer(const QString &host)
{
    // Fixed port 119 and a display name of the host plus " account"; returns the new row's ID.
    Query q(QStringLiteral("servers"), QStringLiteral("insert into servers (NNTP, DisplayName, NNTPPort) values (:Host, :Name, 119)"));
    q.Bind(QStringLiteral(":Host"), host);
    q.Bind(QStringLiteral(":Name"), host + QStringLiteral(" account"));
    q.Exec();
    return q.LastInsertId();
}

} // namespace vantor::test
