/*
 * Implements the model fixture. Each test gets a fresh temporary root holding a shortcuts file and
 * a new TDM, and TearDown releases them in the reverse order. The helpers write and read rows
 * directly through Query: insertHeader fills one newsmessages row from a Header, countRows and
 * columnOf read values back, and daysAgo builds Date texts relative to the current time.
 */
#include "model_fixture.h"

#include <QDateTime>
#include <QLocale>

namespace vantor::test {

void ModelTest::SetUp()
{
    root = std::make_unique<TempRoot>();
    // The program file is written before the data module is made.
    root->writeProgramFile(QStringLiteral("shortcuts.dat"), "3,1,116\n");
    dm = std::make_unique<TDM>();
}

void ModelTest::TearDown()
{
    // This reverses SetUp: the data module is released before the temporary root.
    dm.reset();
    root.reset();
}

qint64 ModelTest::insertHeader(qint64 groupId, const Header &h)
{
    // ServerID and DownloadMessageID both take the article number, and Lines and SavedRaw are
    // fixed at 10 and 0.
    Query q(QStringLiteral("newsmessages"),
            QStringLiteral("insert into newsmessages(ID, GroupID, ServerID, MessageID, DownloadMessageID, Subject, Date, "
                           "\"From\", Lines, \"References\", Read, Downloaded, Watch, SavedRaw, CustomHighlight, "
                           "CustomColour) values(:RowID, :GroupID, :Number, :MessageID, :Number, :Subject, :Date, :From, 10, "
                           ":References, :Read, :Downloaded, :Watch, 0, :Highlight, :Colour)"));
    // An id of 0 or less binds NULL, which leaves the table to assign the ID that LastInsertId
    // then returns.
    q.Bind(QStringLiteral(":RowID"), h.id > 0 ? QVariant(h.id) : QVariant());
    q.Bind(QStringLiteral(":GroupID"), groupId);
    q.Bind(QStringLiteral(":Number"), h.articleNumber);
    q.Bind(QStringLiteral(":MessageID"), h.messageId);
    q.Bind(QStringLiteral(":Subject"), h.subject);
    q.Bind(QStringLiteral(":Date"), h.date);
    q.Bind(QStringLiteral(":From"), h.from);
    q.Bind(QStringLiteral(":References"), h.references);
    q.Bind(QStringLiteral(":Read"), h.read);
    q.Bind(QStringLiteral(":Downloaded"), h.downloaded);
    q.Bind(QStringLiteral(":Watch"), h.watch);
    q.Bind(QStringLiteral(":Highlight"), h.highlight);
    q.Bind(QStringLiteral(":Colour"), h.colour);
    q.Exec();
    return q.LastInsertId();
}

qint64 ModelTest::countRows(const QString &table, const QString &where)
{
    // Tests only: the table and condition are fixed texts of the test.
    Query q(table, QStringLiteral("select count(*) from ") + table + (where.isEmpty() ? QString() : QStringLiteral(" where ") + where));
    return q.Scalar();
}

QString ModelTest::daysAgo(double days)
{
    // Fractions count, so 1.5 days goes back 129600 seconds, truncated to whole seconds.
    const QDateTime when = QDateTime::currentDateTimeUtc().addSecs(qint64(-days * 86400.0));
    // The C locale keeps the day and month names in English whatever the system locale is, and the
    // zone is always written as +0000, since the time is UTC.
    return QLocale::c().toString(when, QStringLiteral("ddd, dd MMM yyyy HH:mm:ss")) + QStringLiteral(" +0000");
}

QVariant ModelTest::columnOf(const QString &table, const QString &column, qint64 id)
{
    // The column name is quoted, as the insert does for From and References; the table name goes
    // in unquoted.
    Query q(table, QStringLiteral("select \"%1\" from %2 where ID = :ID").arg(column, table));
    q.Bind(QStringLiteral(":ID"), id);
    // When no row has that ID, the result is an invalid QVariant.
    return q.Next() ? q.Value(column) : QVariant();
}

} // namespace vantor::test
