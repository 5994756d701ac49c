/*
 * Implements the shared fixture for online tests. SetUp builds a temporary home and store, clears
 * errors left pending, installs the online operations into the hooks, and records completions,
 * shown errors, events and NNTP log lines in lists. It also sends every session through a script
 * and creates one account, news.example, whose hooks point at the fixture. TearDown detaches the
 * log sink and the script first, then destroys the objects in reverse order. The helpers run a
 * header download to its end, write the usual server opening into a script, and read rows back
 * with plain SQL.
 */
#include "online_fixture.h"

#include "base/log.h"
#include "nntp/nntp_session.h"
#include "nntp/online_operations.h"
#include "store/database.h"

#include <QCoreApplication>

namespace vantor::test {

void OnlineTest::SetUp()
{
    root = std::make_unique<TempRoot>();
    root->writeProgramFile(QStringLiteral("shortcuts.dat"), "3,1,116\n");
    dm = std::make_unique<TDM>();
    // Drains errors left by earlier code, so pendingErrors() returns only what this test caused.
    while (TakePendingError()) {
    }
    events = std::make_unique<TOnlineEvents>();
    operations = std::make_unique<TOnlineOperations>(
        events.get(), [this](qint64 s, qint64 g, qint64 m, const QString &subject, const QString &body) {
            if (indexOffer)
                indexOffer(s, g, m, subject, body);
        });
    operations->Install(hooks);
    hooks.queueItemComplete = [this](QueueItemKind kind, int newUnread, const QString &group) {
        // Completions are appended in arrival order, so tests can compare the whole sequence.
        completed.append({kind, newUnread, group});
    };
    hooks.showError = [this](const QString &text) { shownErrors << text; };
    // Every connection in listenTo uses receiver as its context object, so resetting it in
    // TearDown disconnects the lambdas that capture this.
    receiver = std::make_unique<QObject>();
    listenTo(*events);
    SetNntpLogSink([this](const QString &line) {
        // The mutex guards logLines because the sink may be called from a thread other than the
        // test's.
        QMutexLocker lock(&logLock);
        logLines << line;
    });
    script = std::make_shared<Script>();
    UseScript(script);
    server = std::make_unique<TServer>(QStringLiteral("news.example"), true);
    server->SetDisplayName(QStringLiteral("Example News"));
    server->SetHooks(&hooks);
}

// The log sink and the script are detached before the objects they write to are destroyed.
void OnlineTest::TearDown()
{
    SetNntpLogSink({});
    UseScript(nullptr);
    server.reset();
    operations.reset();
    receiver.reset();
    events.reset();
    // Resetting hooks drops the lambdas that capture this before the store and home go away.
    hooks = TOnlineHooks();
    dm.reset();
    root.reset();
}

void OnlineTest::listenTo(TOnlineEvents &e)
{
    QObject::connect(&e, &TOnlineEvents::HeaderCount, receiver.get(), [this](qint64 n) { headerCounts << n; });
    QObject::connect(&e, &TOnlineEvents::ProgressMessage, receiver.get(),
                     [this](const TWMProgressMessage &m) { progress << m; });
    QObject::connect(&e, &TOnlineEvents::PanelMessage, receiver.get(),
                     [this](const TWMPanelMessage &m) { panels << m; });
    QObject::connect(&e, &TOnlineEvents::Panel2Message, receiver.get(), [this](const QString &t) { panel2 << t; });
}

TNewsgroup *OnlineTest::addGroup(const QString &name)
{
    return server->Newsgroups()->Add(name);
}

void OnlineTest::runHeaderDownload(TNewsgroup *group)
{
    group->StartHeaderDownload();
    // Keeps the event loop running while it polls, so the worker's queued signals reach the
    // recording lists.
    WaitWithEvents([group] { return !group->HeaderDownloadRunning(); });
    // Let the last queued events arrive.
    QCoreApplication::processEvents();
}

// For example, opening(s, "alt.x", "211 ...") queues: welcome, expect MODE READER, reply, expect
// "group alt.x", then the given reply.
void OnlineTest::opening(Script &s, const QByteArray &groupName, const QByteArray &groupReply)
{
    s.serverSays("200 news.example ready")
        .expectClient("MODE READER")
        .serverSays("200 reader")
        .expectClient("group " + groupName)
        .serverSays(groupReply);
}

qint64 OnlineTest::countRows(const QString &table, const QString &where)
{
    // Tests only: fixed texts of the test.
    Query q(table, QStringLiteral("select count(*) from ") + table +
                       (where.isEmpty() ? QString() : QStringLiteral(" where ") + where));
    return q.Scalar();
}

QVariant OnlineTest::columnOf(const QString &table, const QString &column, qint64 id)
{
    // The column name is quoted and the table name is inserted as it is; only the ID is bound. If
    // no row matches, a null QVariant is returned.
    Query q(table, QStringLiteral("select \"%1\" from %2 where ID = :ID").arg(column, table));
    q.Bind(QStringLiteral(":ID"), id);
    return q.Next() ? q.Value(column) : QVariant();
}

QList<qint64> OnlineTest::rowIds(qint64 groupId)
{
    // The IDs come back in ascending order, so tests can compare them with an expected list.
    Query q(QStringLiteral("newsmessages"), QStringLiteral("select ID from newsmessages where GroupID = :G order by ID"));
    q.Bind(QStringLiteral(":G"), groupId);
    QList<qint64> ids;
    while (q.Next())
        ids << q.AsInteger(0);
    return ids;
}

QStringList OnlineTest::pendingErrors()
{
    QStringList errors;
    // Takes every pending error in order until none is left, so a second call returns an empty
    // list.
    while (std::optional<QString> e = TakePendingError())
        errors << *e;
    return errors;
}

} // namespace vantor::test
