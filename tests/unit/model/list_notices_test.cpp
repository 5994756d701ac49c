// What the message lists tell a view: rows inserted under the right parents
// by a real header download into a shown group, removals, state changes and
// layout changes, batched, with the item model tester watching the model
// that forwards them; and the unread counts that follow.

#include "filters/filter_pass.h"
#include "message_list_model.h"
#include "model/folders.h"
#include "model/my_threads.h"
#include "model/newsgroups.h"
#include "model/servers.h"
#include "model_fixture.h"
#include "nntp/online_operations.h"
#include "store/settings.h"
#include "fake_news_server.h"

#include <QAbstractItemModelTester>
#include <QCoreApplication>
#include <QDateTime>
#include <QSignalSpy>
#include <algorithm>
#include <ostream>

using namespace vantor;
using namespace vantor::test;

namespace {

// Records the count announcements of the groups.
class CountLog : public TUnreadCountListener {
public:
    void GroupUnreadCountChanged(qint64 groupId, qint64 serverId) override { groups << qMakePair(groupId, serverId); }
    void ServerUnreadCountChanged(qint64 serverId) override { servers << serverId; }
    QList<QPair<qint64, qint64>> groups;
    QList<qint64> servers;
};

// A reply's unread count, counted the slow way.
int unreadBelow(TNewsMessage *m)
{
    int n = 0;
    m->ForEachThreadMember([&n, m](TNewsMessage *member) { n += (member != m && !member->Read()) ? 1 : 0; });
    return n;
}

void expectCountsRight(const TBaseNewsMessages &list)
{
    for (TNewsMessage *root : list.RootList()) {
        root->ForEachThreadMember([](TNewsMessage *m) {
            ASSERT_EQ(m->UnreadReplies(), unreadBelow(m)) << m->Subject().toStdString();
            ASSERT_EQ(m->ThreadHasUnread(), !m->Read() || unreadBelow(m) > 0);
        });
    }
}

// One overview line: number, subject, sender, date, Message-ID, references.
QByteArray overviewLine(qint64 number, const QByteArray &subject, const QByteArray &messageId,
                        const QByteArray &references = {})
{
    return QByteArray::number(number) + '\t' + subject + "\tPoster <p@example.com>\t" +
           QDateTime::currentDateTimeUtc().toString(Qt::RFC2822Date).toLatin1() + '\t' + messageId + '\t' +
           references + "\t1000\t10\r\n";
}

// A (parent, first, last) of a rowsInserted or rowsRemoved signal.
struct Rows {
    TNewsMessage *parent;
    int first;
    int last;
    bool operator==(const Rows &o) const { return parent == o.parent && first == o.first && last == o.last; }
};
QList<Rows> rowsOf(const QSignalSpy &spy)
{
    QList<Rows> rows;
    for (const QList<QVariant> &args : spy) {
        rows.append(Rows{MessageListModel::node(args.at(0).value<QModelIndex>()), args.at(1).toInt(), args.at(2).toInt()});
    }
    return rows;
}
// The same, in a fixed order: the notices for different parents may come
// in any order.
QList<Rows> sortedRows(QList<Rows> rows)
{
    auto key = [](const Rows &r) { return std::make_pair(r.parent ? r.parent->MessageID() : QString(), r.first); };
    std::sort(rows.begin(), rows.end(), [&key](const Rows &a, const Rows &b) { return key(a) < key(b); });
    return rows;
}
void PrintTo(const Rows &r, std::ostream *os)
{
    *os << '(' << (r.parent ? r.parent->Subject().toStdString() : std::string("roots")) << ' ' << r.first << ".."
        << r.last << ')';
}

// A flat model over a local folder, forwarding its notices.
class FolderModel : public QAbstractListModel, public TFolderListener {
public:
    explicit FolderModel(TFolder &folder) : m_folder(&folder) { folder.AddListener(this); }
    ~FolderModel() override
    {
        if (m_folder)
            m_folder->RemoveListener(this);
    }
    int rowCount(const QModelIndex &parent = QModelIndex()) const override
    {
        return parent.isValid() || !m_folder ? 0 : m_folder->MessageCount();
    }
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override
    {
        if (!m_folder || !index.isValid() || role != Qt::DisplayRole)
            return {};
        return m_folder->Messages(index.row())->Subject();
    }
    void RowsAboutToBeInserted(int first, int last) override { beginInsertRows({}, first, last); }
    void RowsInserted(int, int) override { endInsertRows(); }
    void RowsAboutToBeRemoved(int first, int last) override { beginRemoveRows({}, first, last); }
    void RowsRemoved(int, int) override { endRemoveRows(); }
    void MessagesChanged(const QList<TLocalMessage *> &messages) override
    {
        for (TLocalMessage *m : messages) {
            const QModelIndex i = index(rowOf(m));
            Q_EMIT dataChanged(i, i);
        }
    }
    void FolderDestroyed() override
    {
        beginResetModel();
        m_folder = nullptr;
        endResetModel();
    }

private:
    int rowOf(const TLocalMessage *m) const
    {
        for (int i = 0; i < m_folder->MessageCount(); ++i) {
            if (m_folder->Messages(i) == m)
                return i;
        }
        return -1;
    }
    TFolder *m_folder;
};

QList<QPair<int, int>> flatRows(const QSignalSpy &spy)
{
    QList<QPair<int, int>> rows;
    for (const QList<QVariant> &args : spy)
        rows.append(qMakePair(args.at(1).toInt(), args.at(2).toInt()));
    return rows;
}

class ListNoticesTest : public ModelTest {
protected:
    void SetUp() override
    {
        ModelTest::SetUp();
        Settings().SetPurgeHeaders(false);
        Settings().SetDownloadHeaderCount(-1);
        servers = std::make_unique<TServers>();
        servers->SetCountListener(&counts);
        servers->SetHooks(&hooks);
        server = servers->Add(QStringLiteral("127.0.0.1"));
        group = server->Newsgroups()->Add(QStringLiteral("alt.test"));
        group->SetDoPurge(PurgeMode::Never);
    }
    void TearDown() override
    {
        operations.reset();
        servers.reset();
        ModelTest::TearDown();
    }
    qint64 add(const QString &id, const QString &subject, const QString &refs = QString(), int day = 1)
    {
        return insertThreadHeader(group->ID(), ++number, id, subject, refs, day);
    }
    TNewsMessages &list() { return *group->Messages(); }
    // Reads the group's rows the list lacks, as a filter pass does ahead.
    void readAhead(TReadAheadRows &ahead)
    {
        ahead.above = list().LastLoadedID();
        TLoadRequest request;
        request.groupId = group->ID();
        request.above = ahead.above;
        ahead.rows = ReadGroupRows(request);
    }
    TNewsMessage *byMessageId(const QByteArray &id) const { return group->Messages()->FindByMessageID(id); }

    // Downloads the overview lines (articles number+1 ...) from a news
    // server on loopback, with the filter pass after it, as the program does.
    void download(const QByteArray &lines, int count)
    {
        if (!operations) {
            operations = std::make_unique<TOnlineOperations>();
            operations->Install(hooks);
            InstallFilterHooks(hooks, &owner, nullptr);
        }
        group->SetLastMessage(number);
        const QByteArray first = QByteArray::number(number + 1);
        const QByteArray last = QByteArray::number(number + count);
        const test::FakeNewsServer peer({{"", "200 news ready\r\n"},
                                        {"MODE READER", "200 reader\r\n"},
                                        {"group alt.test", "211 " + QByteArray::number(count) + ' ' + first + ' ' +
                                                               last + " alt.test\r\n"},
                                        {"XOVER " + first + '-' + last, "224 overview\r\n" + lines + ".\r\n"}},
                                       test::NewsEnding::Quit);
        server->SetNNTPPort(peer.port());
        server->SetNNTPTimeout(10);
        group->StartHeaderDownload();
        ASSERT_TRUE(group->HeaderDownloadRunning());
        ASSERT_TRUE(WaitUntil([this] { return !group->HeaderDownloadRunning(); }, 30000));
        EXPECT_EQ(group->LastMessage(), number + count);
        number += count;
    }

    CountLog counts;
    // The hooks outlive the accounts that call them.
    TOnlineHooks hooks;
    QObject owner;
    std::unique_ptr<TOnlineOperations> operations;
    std::unique_ptr<TServers> servers;
    TServer *server = nullptr;
    TNewsgroup *group = nullptr;
    qint64 number = 0;
};

} // namespace

// A header download into the shown group: new replies and threads come as
// rows inserted under their parents, a pair of notices per parent, and what
// the view holds (a selected reply, its thread) stays valid.
TEST_F(ListNoticesTest, AHeaderDownloadAddsRowsUnderTheirParents)
{
    add(QStringLiteral("<t0@x>"), QStringLiteral("Thread 0"));
    add(QStringLiteral("<t0r0@x>"), QStringLiteral("Re: Thread 0"), QStringLiteral("<t0@x>"));
    add(QStringLiteral("<t1@x>"), QStringLiteral("Thread 1"));
    add(QStringLiteral("<t1r0@x>"), QStringLiteral("Re: Thread 1"), QStringLiteral("<t1@x>"));
    group->LoadMessages();
    MessageListModel model(list());
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    QSignalSpy resets(&model, &QAbstractItemModel::modelAboutToBeReset);
    QSignalSpy layouts(&model, &QAbstractItemModel::layoutChanged);
    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    TNewsMessage *t0 = byMessageId("<t0@x>");
    TNewsMessage *t1r0 = byMessageId("<t1r0@x>");
    const QPersistentModelIndex selected = model.indexOf(t1r0);
    const QPersistentModelIndex thread1 = model.indexOf(t1r0->Parent());
    counts.groups.clear();

    download(overviewLine(5, "Re: Thread 0", "<n5@x>", "<t0@x>") +
                 overviewLine(6, "Re: Thread 1", "<n6@x>", "<t1@x> <t1r0@x>") +
                 overviewLine(7, "New A", "<n7@x>") + overviewLine(8, "New B", "<n8@x>") +
                 overviewLine(9, "Re: New A", "<n9@x>", "<n7@x>") +
                 overviewLine(10, "Re: Thread 0", "<n10@x>", "<t0@x>"),
             6);

    EXPECT_EQ(list().Count(), 10);
    EXPECT_EQ(sortedRows(rowsOf(inserted)), sortedRows({{t0, 1, 2}, {t1r0, 0, 0}, {nullptr, 2, 3}}));
    EXPECT_EQ(resets.count(), 0);
    EXPECT_EQ(layouts.count(), 0);
    ASSERT_TRUE(selected.isValid());
    EXPECT_EQ(MessageListModel::node(selected), t1r0);
    EXPECT_EQ(MessageListModel::node(selected.parent()), MessageListModel::node(thread1));
    EXPECT_EQ(t1r0->ChildAt(0), byMessageId("<n6@x>"));
    EXPECT_EQ(byMessageId("<n9@x>")->Parent(), byMessageId("<n7@x>"));
    EXPECT_EQ(model.data(model.index(0, 0)).toString(), QStringLiteral("Thread 0 (3)"));
    EXPECT_EQ(model.data(model.index(3, 0)).toString(), QStringLiteral("New B"));
    expectCountsRight(list());
    // The folder tree heard of the group's new count.
    EXPECT_TRUE(counts.groups.contains(qMakePair(group->ID(), server->ID())));
    EXPECT_TRUE(counts.servers.contains(server->ID()));
}

// The 2,000 rows of one download into ten shown threads come as one pair of
// notices per parent: ten for the replies, one for the new threads.
TEST_F(ListNoticesTest, TheRowsOfADownloadComeAsOneNoticePerParent)
{
    for (int t = 0; t < 10; ++t)
        add(QStringLiteral("<t%1@x>").arg(t), QStringLiteral("Thread %1").arg(t));
    group->LoadMessages();
    MessageListModel model(list());
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    QSignalSpy resets(&model, &QAbstractItemModel::modelAboutToBeReset);
    QByteArray lines;
    for (int i = 0; i < 2000; ++i) {
        const qint64 n = number + 1 + i;
        const QByteArray id = "<n" + QByteArray::number(n) + "@x>";
        if (i % 2 == 0)
            lines += overviewLine(n, "Topic " + QByteArray::number(i), id);
        else
            lines += overviewLine(n, "Re: Thread", id, "<t" + QByteArray::number(i / 2 % 10) + "@x>");
    }
    download(lines, 2000);

    EXPECT_EQ(model.rowCount(), 1010);
    EXPECT_EQ(model.insertedRows, 2000);
    EXPECT_EQ(model.inserts, 11);
    EXPECT_EQ(resets.count(), 0);
    EXPECT_EQ(model.layouts, 0);
    for (int t = 0; t < 10; ++t)
        EXPECT_EQ(model.rowCount(model.index(t, 0)), 100);
    expectCountsRight(list());
}

// Deletions come as removed rows (one pair per run of neighbours), state
// changes as changed records with the ancestors whose counts moved, a whole
// group marked as one notice; the list going is the only reset.
TEST_F(ListNoticesTest, DeletionAndStateChangesAreForwarded)
{
    add(QStringLiteral("<a@x>"), QStringLiteral("A"));
    for (int i = 0; i < 3; ++i)
        add(QStringLiteral("<a%1@x>").arg(i), QStringLiteral("Re: A"), QStringLiteral("<a@x>"));
    add(QStringLiteral("<b@x>"), QStringLiteral("B"));
    add(QStringLiteral("<b0@x>"), QStringLiteral("Re: B"), QStringLiteral("<b@x>"));
    add(QStringLiteral("<c@x>"), QStringLiteral("C"));
    group->LoadMessages();
    MessageListModel model(list());
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    QSignalSpy resets(&model, &QAbstractItemModel::modelAboutToBeReset);
    QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
    QSignalSpy dataChanged(&model, &QAbstractItemModel::dataChanged);
    TNewsMessage *a = byMessageId("<a@x>");
    TNewsMessage *b = byMessageId("<b@x>");
    TNewsMessage *b0 = byMessageId("<b0@x>");
    const QPersistentModelIndex selected = model.indexOf(b0);

    list().DeleteMessage(byMessageId("<a1@x>")->ID());
    EXPECT_EQ(rowsOf(removed), (QList<Rows>{{a, 1, 1}}));
    EXPECT_EQ(model.data(model.index(0, 0)).toString(), QStringLiteral("A (2)"));

    removed.clear();
    list().MarkForDeletion(byMessageId("<a0@x>"));
    list().MarkForDeletion(byMessageId("<a2@x>"));
    list().MarkForDeletion(byMessageId("<c@x>"));
    model.resetCounts();
    list().DeleteMarked();
    EXPECT_EQ(model.removes, 2);
    EXPECT_TRUE(rowsOf(removed).contains(Rows{a, 0, 1}));
    EXPECT_TRUE(rowsOf(removed).contains(Rows{nullptr, 2, 2}));
    EXPECT_EQ(a->ChildCount(), 0);
    EXPECT_EQ(model.rowCount(), 2);
    ASSERT_TRUE(selected.isValid());
    EXPECT_EQ(MessageListModel::node(selected), b0);

    model.resetCounts();
    dataChanged.clear();
    list().ApplyToThread(b, MessageAction::Watch);
    EXPECT_EQ(model.changes, 1);
    EXPECT_EQ(QSet<TNewsMessage *>(model.changed.cbegin(), model.changed.cend()), (QSet<TNewsMessage *>{b, b0}));
    EXPECT_EQ(dataChanged.count(), 2);
    EXPECT_TRUE(b0->Watched());

    model.resetCounts();
    list().SetRead(b0, true);
    EXPECT_EQ(model.changes, 1);
    EXPECT_EQ(QSet<TNewsMessage *>(model.changed.cbegin(), model.changed.cend()), (QSet<TNewsMessage *>{b, b0}));
    EXPECT_EQ(model.unreadCountChanges, 1);
    EXPECT_EQ(model.data(model.index(1, 0)).toString(), QStringLiteral("B"));
    EXPECT_EQ(columnOf(QStringLiteral("newsmessages"), QStringLiteral("Read"), b0->ID()).toInt(), 1);

    model.resetCounts();
    group->MarkAll(true);
    EXPECT_EQ(model.allChanged, 1);
    EXPECT_EQ(model.changes, 0);
    expectCountsRight(list());

    model.resetCounts();
    group->Unload();
    EXPECT_EQ(model.removes, 1);
    EXPECT_EQ(model.removedRows, 2);
    EXPECT_EQ(model.rowCount(), 0);
    EXPECT_EQ(resets.count(), 0);

    // Unsubscribing frees the list under the view.
    group->LoadMessages();
    EXPECT_EQ(model.rowCount(), 2);
    ASSERT_TRUE(server->Newsgroups()->Delete(QStringLiteral("alt.test")));
    group = nullptr;
    EXPECT_EQ(resets.count(), 1);
    EXPECT_EQ(model.rowCount(), 0);
}

// A binaries part that arrives after a later part becomes the root of its
// thread: shown rows move, so the views get a layout change, and what they
// hold follows the nodes.
TEST_F(ListNoticesTest, ARethreadThatMovesShownRowsIsALayoutChange)
{
    group = server->Newsgroups()->Add(QStringLiteral("alt.binaries.test"));
    add(QStringLiteral("<p2@x>"), QStringLiteral("file.rar (2/2)"));
    add(QStringLiteral("<o@x>"), QStringLiteral("other.rar (1/1)"));
    group->LoadMessages();
    MessageListModel model(list());
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    QSignalSpy resets(&model, &QAbstractItemModel::modelAboutToBeReset);
    TNewsMessage *part2 = byMessageId("<p2@x>");
    const QPersistentModelIndex selected = model.indexOf(part2);
    ASSERT_EQ(selected.row(), 0);

    add(QStringLiteral("<p1@x>"), QStringLiteral("file.rar (1/2)"));
    group->LoadMessages();
    EXPECT_EQ(model.layouts, 1);
    EXPECT_EQ(model.inserts, 0);
    EXPECT_EQ(resets.count(), 0);
    ASSERT_TRUE(selected.isValid());
    EXPECT_EQ(MessageListModel::node(selected), part2);
    EXPECT_EQ(MessageListModel::node(selected.parent()), byMessageId("<p1@x>"));
    EXPECT_EQ(selected.row(), 0);
    expectCountsRight(list());
}

// A sorted view stays sorted: the list sorts later loads the same way, and
// the new rows come in at their sorted places.
TEST_F(ListNoticesTest, LaterLoadsKeepTheSortOfTheView)
{
    add(QStringLiteral("<old@x>"), QStringLiteral("Old"), QString(), 9);
    add(QStringLiteral("<mid@x>"), QStringLiteral("Middle"), QString(), 5);
    add(QStringLiteral("<mid0@x>"), QStringLiteral("Re: Middle"), QStringLiteral("<mid@x>"), 4);
    group->LoadMessages();
    MessageListModel model(list());
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    model.sort(2, Qt::AscendingOrder); // newest first
    EXPECT_EQ(model.layouts, 1);
    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    TNewsMessage *middle = byMessageId("<mid@x>");

    add(QStringLiteral("<new@x>"), QStringLiteral("New"), QString(), 1);
    add(QStringLiteral("<mid1@x>"), QStringLiteral("Re: Middle"), QStringLiteral("<mid@x>"), 2);
    group->LoadMessages();
    EXPECT_EQ(sortedRows(rowsOf(inserted)), sortedRows({{nullptr, 0, 0}, {middle, 0, 0}}));
    EXPECT_EQ(model.data(model.index(0, 0)).toString(), QStringLiteral("New"));
    EXPECT_EQ(model.data(model.index(0, 0, model.indexOf(middle))).toString(), QStringLiteral("Re: Middle"));
    EXPECT_EQ(middle->ChildAt(0), byMessageId("<mid1@x>"));
    EXPECT_EQ(model.layouts, 1);
}

// The cached counts of unread replies stay what a walk over the subtree
// counts, through reads, deletions, further loads and marking everything.
TEST_F(ListNoticesTest, UnreadRepliesFollowEveryChange)
{
    add(QStringLiteral("<r@x>"), QStringLiteral("Root"));
    add(QStringLiteral("<c1@x>"), QStringLiteral("Re: Root"), QStringLiteral("<r@x>"));
    add(QStringLiteral("<c2@x>"), QStringLiteral("Re: Root"), QStringLiteral("<r@x> <c1@x>"));
    add(QStringLiteral("<c3@x>"), QStringLiteral("Re: Root"), QStringLiteral("<r@x> <c1@x> <c2@x>"));
    add(QStringLiteral("<d1@x>"), QStringLiteral("Re: Root"), QStringLiteral("<r@x>"));
    group->LoadMessages();
    TNewsMessage *root = byMessageId("<r@x>");
    EXPECT_EQ(root->UnreadReplies(), 4);
    expectCountsRight(list());

    list().SetRead(byMessageId("<c2@x>"), true);
    EXPECT_EQ(root->UnreadReplies(), 3);
    EXPECT_EQ(byMessageId("<c1@x>")->UnreadReplies(), 1);
    expectCountsRight(list());

    list().DeleteMessage(byMessageId("<c1@x>")->ID());
    EXPECT_EQ(root->UnreadReplies(), 1);
    expectCountsRight(list());

    add(QStringLiteral("<d2@x>"), QStringLiteral("Re: Root"), QStringLiteral("<r@x> <d1@x>"));
    group->LoadMessages();
    expectCountsRight(list());

    root->SetRead(true);
    list().ApplyToThread(root, MessageAction::Watch);
    expectCountsRight(list());
    group->MarkAll(true);
    EXPECT_EQ(root->UnreadReplies(), 0);
    EXPECT_FALSE(root->ThreadHasUnread());
    group->MarkAll(false);
    expectCountsRight(list());
}

// Each change of a group's counts is announced once, with the group's and
// the server's IDs, whether its list is loaded or not.
TEST_F(ListNoticesTest, GroupAndServerCountsAnnounceTheirChanges)
{
    add(QStringLiteral("<a@x>"), QStringLiteral("A"));
    add(QStringLiteral("<b@x>"), QStringLiteral("Re: A"), QStringLiteral("<a@x>"));
    const QPair<qint64, qint64> ids(group->ID(), server->ID());

    counts.groups.clear();
    counts.servers.clear();
    group->MarkAll(true);
    EXPECT_EQ(counts.groups, (QList<QPair<qint64, qint64>>{ids}));
    EXPECT_EQ(counts.servers, QList<qint64>{server->ID()});
    EXPECT_EQ(group->UnreadCount(), 0);

    group->LoadMessages();
    counts.groups.clear();
    list().SetRead(byMessageId("<b@x>"), false);
    EXPECT_EQ(counts.groups, (QList<QPair<qint64, qint64>>{ids}));
    EXPECT_EQ(group->UnreadCount(), 1);

    counts.groups.clear();
    list().ApplyToThread(byMessageId("<a@x>"), MessageAction::Watch);
    EXPECT_EQ(counts.groups, (QList<QPair<qint64, qint64>>{ids}));
    EXPECT_EQ(group->WatchedUnreadCount(), 1);

    // A colour is no count: nothing to announce.
    counts.groups.clear();
    list().NotifyChanged(byMessageId("<a@x>"));
    EXPECT_TRUE(counts.groups.isEmpty());

    // A server added later announces too.
    TServer *other = servers->Add(QStringLiteral("news.other"));
    TNewsgroup *otherGroup = other->Newsgroups()->Add(QStringLiteral("alt.other"));
    counts.servers.clear();
    otherGroup->ResetCounts();
    EXPECT_EQ(counts.servers, QList<qint64>{other->ID()});
}

// My Threads tells its views too: a load adds the rows, removing a thread
// takes its row out.
TEST_F(ListNoticesTest, MyThreadsTellsItsViews)
{
    add(QStringLiteral("<a@x>"), QStringLiteral("A"));
    add(QStringLiteral("<a0@x>"), QStringLiteral("Re: A"), QStringLiteral("<a@x>"));
    add(QStringLiteral("<b@x>"), QStringLiteral("B"));
    group->LoadMessages();
    TMyThreads my;
    MessageListModel model(my);
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    my.AddThreads(list().RootList(), server->ID(), group->ID());
    my.Load();
    EXPECT_EQ(model.inserts, 1);
    EXPECT_EQ(model.insertedRows, 2);
    EXPECT_EQ(model.rowCount(model.index(0, 0)), 1);

    QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
    my.RemoveThread(my.Roots(0));
    EXPECT_EQ(rowsOf(removed), (QList<Rows>{{nullptr, 0, 0}}));
    EXPECT_EQ(model.rowCount(), 1);
    EXPECT_EQ(my.Count(), 1);
}

// A local folder tells its views of new, copied, deleted and changed
// messages and of a reload, each as rows, never as a reset.
TEST_F(ListNoticesTest, LocalFoldersTellTheirViews)
{
    TFolder outbox(QStringLiteral("Outbox"));
    ASSERT_EQ(outbox.MessageCount(), 0);
    FolderModel model(outbox);
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    QSignalSpy resets(&model, &QAbstractItemModel::modelAboutToBeReset);
    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);

    TLocalMessage *first = outbox.NewMessage();
    first->SetSubject(QStringLiteral("First"));
    outbox.NotifyChanged(first);
    TLocalMessage *second = outbox.NewMessage();
    ASSERT_TRUE(outbox.CopyMessage(first));
    EXPECT_EQ(flatRows(inserted), (QList<QPair<int, int>>{{0, 0}, {1, 1}, {2, 2}}));
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(changed.at(0).at(0).value<QModelIndex>().row(), 0);
    EXPECT_EQ(model.data(model.index(2)).toString(), QStringLiteral("First"));

    ASSERT_TRUE(outbox.DeleteMessage(second));
    delete second;
    EXPECT_EQ(flatRows(removed), (QList<QPair<int, int>>{{1, 1}}));
    EXPECT_EQ(model.rowCount(), 2);

    inserted.clear();
    removed.clear();
    outbox.LoadMessages();
    EXPECT_EQ(flatRows(removed), (QList<QPair<int, int>>{{0, 1}}));
    EXPECT_EQ(flatRows(inserted), (QList<QPair<int, int>>{{0, 1}}));
    EXPECT_EQ(resets.count(), 0);
}

// Rows a worker read ahead join a slice per turn of the event loop. The view
// hears of each slice as inserted rows, and the list ends as a fresh load
// of the group builds it. Whatever needs every row on the way (a load, a
// removal, marking all read) joins the rest first; marks by ID reach the
// rows when they join; unloading or removing the group drops them.
TEST_F(ListNoticesTest, RowsReadAheadJoinASliceAtATime)
{
    struct Case {
        const char *name;
        std::function<void(TNewsgroup &, const QList<qint64> &waiting)> meanwhile;
        std::function<void(TNewsgroup &, const QList<qint64> &waiting)> check;
    };
    const Case cases[] = {
        {"nothing", nullptr, nullptr},
        {"a load", [](TNewsgroup &g, const QList<qint64> &) { g.LoadMessages(); }, nullptr},
        {"marks by ID",
         [](TNewsgroup &g, const QList<qint64> &waiting) {
             g.Messages()->MarkIDsForDeletion({waiting.at(0)});
             g.Messages()->MarkIDsForDownload({waiting.at(1)});
         },
         [](TNewsgroup &g, const QList<qint64> &waiting) {
             ASSERT_TRUE(g.Messages()->FindByID(waiting.at(0)));
             EXPECT_TRUE(g.Messages()->FindByID(waiting.at(0))->MarkedForDeletion());
             EXPECT_TRUE(g.Messages()->FindByID(waiting.at(1))->MarkedForDownload());
         }},
        {"all marked read", [](TNewsgroup &g, const QList<qint64> &) { g.MarkAll(true); },
         [](TNewsgroup &g, const QList<qint64> &) {
             EXPECT_EQ(g.UnreadCount(), 0);
             for (const TNewsMessage *m : g.Messages()->Messages())
                 EXPECT_TRUE(m->Read()) << m->MessageID().toStdString();
         }},
        {"a removal", [](TNewsgroup &g, const QList<qint64> &waiting) { g.Messages()->DeleteMessage(waiting.last()); },
         [](TNewsgroup &g, const QList<qint64> &waiting) { EXPECT_FALSE(g.Messages()->FindByID(waiting.last())); }},
    };
    int round = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        group = server->Newsgroups()->Add(QStringLiteral("alt.round%1").arg(++round));
        group->SetDoPurge(PurgeMode::Never);
        add(QStringLiteral("<a@x>"), QStringLiteral("Topic A"), QString(), 30);
        add(QStringLiteral("<a1@x>"), QStringLiteral("Re: Topic A"), QStringLiteral("<a@x>"), 29);
        add(QStringLiteral("<b@x>"), QStringLiteral("Topic B"), QString(), 28);
        group->LoadMessages();
        MessageListModel model(list());
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
        model.sort(2, Qt::AscendingOrder);
        model.resetCounts();

        // Replies to the old threads and to new ones, new threads, a root
        // joined by subject, a reply before its parent and a repeated ID.
        QList<qint64> waiting;
        for (int i = 0; i < 12; ++i) {
            const QString n = QString::number(i);
            waiting << add(QStringLiteral("<n%1@x>").arg(n), QStringLiteral("New %1").arg(i % 4), QString(), 20 - i);
            waiting << add(QStringLiteral("<r%1@x>").arg(n), QStringLiteral("Re: Topic A"),
                           i % 2 ? QStringLiteral("<a@x> <a1@x>") : QStringLiteral("<a@x>"), 19 - i);
            waiting << add(QStringLiteral("<s%1@x>").arg(n), QStringLiteral("Re: New %1").arg(i % 4),
                           QStringLiteral("<n%1@x>").arg(i ? QString::number(i - 1) : QStringLiteral("late")), 18 - i);
        }
        waiting << add(QStringLiteral("<nlate@x>"), QStringLiteral("Late"), QString(), 1);
        waiting << add(QStringLiteral("<n3@x>"), QStringLiteral("Again"), QStringLiteral("<b@x>"), 1);

        TReadAheadRows ahead;
        readAhead(ahead);
        ASSERT_EQ(ahead.rows.kept.size(), waiting.size());
        list().SetJoinSliceRows(7);
        ASSERT_TRUE(list().JoinRows(ahead));
        EXPECT_TRUE(ahead.rows.kept.isEmpty());
        EXPECT_TRUE(list().Joining());
        EXPECT_EQ(list().Count(), 3 + 7);
        if (c.meanwhile)
            c.meanwhile(*group, waiting);
        ASSERT_TRUE(WaitUntil([this] { return !list().Joining(); }));
        EXPECT_EQ(model.layouts, 0);
        EXPECT_GT(model.inserts, 1);

        QSet<qint64> ids;
        for (const TNewsMessage *m : list().Messages()) {
            EXPECT_FALSE(ids.contains(m->ID())) << m->ID();
            ids.insert(m->ID());
        }
        std::unique_ptr<TNewsMessages> fresh = TNewsMessages::Detached(group->ID(), false, 0);
        fresh->Load();
        fresh->Sort(MessageColumn::Date, true);
        EXPECT_EQ(ThreadShape(list().RootList()), ThreadShape(fresh->RootList()));
        expectCountsRight(list());
        if (c.check)
            c.check(*group, waiting);
    }
}

// Rows still waiting when the group is unloaded or removed go with it; the
// turns that would have joined them do nothing.
TEST_F(ListNoticesTest, RowsWaitingToJoinGoWithTheirList)
{
    for (const bool removeGroup : {false, true}) {
        SCOPED_TRACE(removeGroup ? "group removed" : "group unloaded");
        const QString name = removeGroup ? QStringLiteral("alt.removed") : QStringLiteral("alt.unloaded");
        group = server->Newsgroups()->Add(name);
        add(QStringLiteral("<a@x>"), QStringLiteral("Topic A"));
        group->LoadMessages();
        for (int i = 0; i < 20; ++i)
            add(QStringLiteral("<n%1@x>").arg(i), QStringLiteral("Re: Topic A"), QStringLiteral("<a@x>"));
        TReadAheadRows ahead;
        readAhead(ahead);
        list().SetJoinSliceRows(3);
        ASSERT_TRUE(list().JoinRows(ahead));
        ASSERT_TRUE(list().Joining());
        if (removeGroup) {
            server->Newsgroups()->Delete(name);
            group = nullptr;
        } else {
            group->Unload();
            EXPECT_FALSE(list().Joining());
        }
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
        if (group) {
            EXPECT_EQ(list().Count(), 0);
            group->LoadMessages();
            EXPECT_EQ(list().Count(), 21);
        }
    }
}
