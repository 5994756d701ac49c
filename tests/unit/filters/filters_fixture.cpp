/*
 * Builds the shared filter fixture: each test gets a temporary home folder, a data module and one
 * account with two groups. It also stores headers straight into newsmessages with SQL, so tests
 * control every column, including read, watch and downloaded flags. TearDown releases the objects
 * in the reverse order of SetUp.
 */
#include "filters_fixture.h"

#include "model/newsgroups.h"

#include <QLocale>

namespace vantor::test {

void FiltersTest::SetUp()
{
    root = std::make_unique<TempRoot>();
    dm = std::make_unique<TDM>();
    servers = std::make_unique<TServers>();
    server = servers->Add(QStringLiteral("news.example.com"));
    group = server->Newsgroups()->Add(QStringLiteral("comp.test"));
    other = server->Newsgroups()->Add(QStringLiteral("comp.other"));
    group->SetDoPurge(0);
    other->SetDoPurge(0);
}

void FiltersTest::TearDown()
{
    // Servers go before the data module, and the data module before the temporary folder, so
    // nothing outlives what it stands on.
    servers.reset();
    dm.reset();
    root.reset();
}

QString FiltersTest::dateText(const QDateTime &local)
{
    const QDateTime utc = local.toUTC();
    // The C locale keeps day and month names in English whatever the system locale, and the time
    // is always written in UTC with a fixed "+0000", for example "Thu, 02 Mar 2023 08:00:00
    // +0000".
    return QLocale::c().toString(utc, QStringLiteral("ddd, dd MMM yyyy HH:mm:ss")) + QStringLiteral(" +0000");
}

qint64 FiltersTest::addHeader(TNewsgroup *g, const Header &h)
{
    // :Number fills both ServerID and DownloadMessageID. Lines is fixed at 10, and SavedRaw,
    // CustomHighlight and CustomColour are fixed at 0.
    Query q(QStringLiteral("newsmessages"),
            QStringLiteral("insert into newsmessages(GroupID, ServerID, MessageID, DownloadMessageID, Subject, Date, "
                           "\"From\", Lines, \"References\", Read, Downloaded, Watch, SavedRaw, CustomHighlight, "
                           "CustomColour, RawMessage) values(:GroupID, :Number, :MessageID, :Number, :Subject, :Date, "
                           ":From, 10, :References, :Read, :Downloaded, :Watch, 0, 0, 0, :Raw)"));
    q.Bind(QStringLiteral(":GroupID"), g->ID());
    // An article number above 1 is used as given. Otherwise nextNumber is used and then advanced,
    // so headers added without a number get 1, 2, 3 and so on.
    q.Bind(QStringLiteral(":Number"), h.articleNumber > 1 ? h.articleNumber : nextNumber++);
    q.Bind(QStringLiteral(":MessageID"), h.messageId);
    q.Bind(QStringLiteral(":Subject"), h.subject.isEmpty() ? QStringLiteral("About ") + h.messageId : h.subject);
    q.Bind(QStringLiteral(":Date"), h.date.isEmpty() ? dateText(QDateTime::currentDateTime()) : h.date);
    q.Bind(QStringLiteral(":From"), h.from);
    q.Bind(QStringLiteral(":References"), h.references);
    q.Bind(QStringLiteral(":Read"), h.read);
    q.Bind(QStringLiteral(":Downloaded"), h.downloaded);
    q.Bind(QStringLiteral(":Watch"), h.watch);
    q.Bind(QStringLiteral(":Raw"), h.raw);
    q.Exec();
    // The new row's ID, which the tests use to find the message again.
    return q.LastInsertId();
}

QList<qint64> FiltersTest::addChain(TNewsgroup *g, const QString &tag, const QStringList &subjects)
{
    QList<qint64> ids;
    QString refs;
    for (int i = 0; i < subjects.size(); ++i) {
        Header h;
        h.messageId = QStringLiteral("<%1.%2@example.com>").arg(tag).arg(i + 1);
        h.subject = subjects.at(i);
        h.references = refs.trimmed();
        ids << addHeader(g, h);
        refs += u' ' + h.messageId;
    }
    return ids;
}

qint64 FiltersTest::countRows(const QString &table, const QString &where)
{
    // Tests only: the table and condition are fixed texts of the test.
    Query q(table, QStringLiteral("select count(*) from ") + table
                       + (where.isEmpty() ? QString() : QStringLiteral(" where ") + where));
    return q.Scalar();
}

QVariant FiltersTest::columnOf(const QString &table, const QString &column, qint64 id)
{
    Query q(table, QStringLiteral("select \"%1\" from %2 where ID = :ID").arg(column, table));
    q.Bind(QStringLiteral(":ID"), id);
    // An empty QVariant when no row has that ID.
    return q.Next() ? q.Value(column) : QVariant();
}

} // namespace vantor::test
