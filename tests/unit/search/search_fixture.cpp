/*
 * Builds the shared search fixture. It makes a fresh home folder with the data module, then two
 * accounts: groups alt.a and alt.b on the first and alt.c on the second. Helpers insert message
 * rows straight into newsmessages, count table rows and read the Found Messages list. restartStore
 * drops the in-memory objects while keeping the folder, then finds the same accounts and groups by
 * name, as a new program run would.
 */
#include "search_fixture.h"

#include "model/found_messages.h"
#include "store/database.h"

#include <algorithm>

namespace vantor::test {

void SearchTest::SetUp()
{
    // The home folder comes first, so the data module and the lists made after it live inside it.
    root = std::make_unique<TempRoot>();
    dm = std::make_unique<TDM>();
    servers = std::make_unique<TServers>();
    first = servers->Add(QStringLiteral("news.one.example"));
    second = servers->Add(QStringLiteral("news.two.example"));
    groupA = first->Newsgroups()->Add(QStringLiteral("alt.a"));
    groupB = first->Newsgroups()->Add(QStringLiteral("alt.b"));
    groupC = second->Newsgroups()->Add(QStringLiteral("alt.c"));
    for (TNewsgroup *g : {groupA, groupB, groupC})
        g->SetDoPurge(0);
    found = std::make_unique<TFoundMessages>();
}

void SearchTest::TearDown()
{
    // Objects are freed in the reverse order of their creation, and the folder goes last.
    found.reset();
    servers.reset();
    dm.reset();
    root.reset();
}

void SearchTest::restartStore()
{
    // Every pointer into the old servers list is stale after this, so first, second and the three
    // groups are looked up again below.
    found.reset();
    servers.reset();
    dm.reset();
    dm = std::make_unique<TDM>();
    servers = std::make_unique<TServers>();
    // Found by name rather than added: the rows written by SetUp are still in the kept folder.
    first = servers->FindChecked(QStringLiteral("news.one.example"));
    second = servers->FindChecked(QStringLiteral("news.two.example"));
    groupA = first->Newsgroups()->Find(QStringLiteral("alt.a"));
    groupB = first->Newsgroups()->Find(QStringLiteral("alt.b"));
    groupC = second->Newsgroups()->Find(QStringLiteral("alt.c"));
    found = std::make_unique<TFoundMessages>();
}

qint64 SearchTest::addMessage(TNewsgroup *group, const QString &subject, const QString &body)
{
    const QString id = QStringLiteral("<m%1@example.com>").arg(number);
    QByteArray raw;
    // A header-only message keeps an empty raw text and is marked as not downloaded.
    if (!body.isEmpty()) {
        raw = "From: someone@example.com\r\nSubject: " + subject.toUtf8() + "\r\nMessage-ID: " + id.toUtf8()
              + "\r\n\r\n" + body.toUtf8() + "\r\n";
    }
    Query q(QStringLiteral("newsmessages"),
            QStringLiteral("insert into newsmessages(GroupID, ServerID, MessageID, Subject, Date, \"From\", Lines, "
                           "\"References\", Read, Downloaded, Watch, SavedRaw, CustomHighlight, CustomColour, "
                           "RawMessage) values(:GroupID, :Number, :MessageID, :Subject, "
                           "'Mon, 01 Jan 2024 10:00:00 +0000', 'someone@example.com', 3, '', 0, :Downloaded, 0, 0, 0, "
                           "0, :Raw)"));
    q.Bind(QStringLiteral(":GroupID"), group->ID());
    q.Bind(QStringLiteral(":Number"), number++);
    q.Bind(QStringLiteral(":MessageID"), id);
    q.Bind(QStringLiteral(":Subject"), subject);
    q.Bind(QStringLiteral(":Downloaded"), !body.isEmpty());
    q.Bind(QStringLiteral(":Raw"), raw);
    q.Exec();
    // Tests use this row ID as the message's identity in the index and in Found Messages.
    return q.LastInsertId();
}

qint64 SearchTest::countRows(const QString &table, const QString &where)
{
    // Tests only: fixed texts.
    Query q(table, QStringLiteral("select count(*) from ") + table
                       + (where.isEmpty() ? QString() : QStringLiteral(" where ") + where));
    // The table name and the condition are pasted into the SQL, so only fixed test texts may be
    // passed.
    return q.Scalar();
}

QList<qint64> SearchTest::foundIds() const
{
    QList<qint64> ids;
    for (TNewsMessage *m : found->Messages())
        ids << m->ID();
    // Sorted so that comparisons do not depend on the order the list was loaded in.
    std::sort(ids.begin(), ids.end());
    return ids;
}

} // namespace vantor::test
