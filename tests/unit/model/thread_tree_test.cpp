// The thread tree as an item view walks it: rows, children by row and
// parents straight from the records, kept right through threading, deletion,
// further loads and sorting.

#include "model/news_message.h"
#include "model/newsgroups.h"
#include "model/servers.h"
#include "model/threading.h"
#include "message_list_model.h"
#include "model_fixture.h"

#include <QAbstractItemModel>
#include <QAbstractItemModelTester>
#include <QLocale>
#include <QRandomGenerator>
#include <QSignalSpy>

using namespace vantor;
using namespace vantor::test;

namespace {

// Every node reachable from the roots answers Row, ChildCount, ChildAt and
// Parent as its Children list says.
void expectWalkable(const QList<TNewsMessage *> &roots)
{
    for (qsizetype i = 0; i < roots.size(); ++i) {
        ASSERT_EQ(roots[i]->Row(), i);
        ASSERT_EQ(roots[i]->Parent(), nullptr);
        roots[i]->ForEachThreadMember([](TNewsMessage *m) {
            const QList<TNewsMessage *> children = m->Children();
            ASSERT_EQ(m->ChildCount(), children.size());
            for (qsizetype row = 0; row < children.size(); ++row) {
                ASSERT_EQ(m->ChildAt(int(row)), children[row]);
                ASSERT_EQ(children[row]->Row(), row);
                ASSERT_EQ(children[row]->Parent(), m);
            }
            ASSERT_EQ(m->ChildAt(int(children.size())), nullptr);
            ASSERT_EQ(m->ChildAt(-1), nullptr);
        });
    }
}

// Records made in memory, for the tree operations and the sort tables.
class Records {
public:
    TNewsMessage *add(const QByteArray &messageId, const QByteArray &subject, const QByteArray &references = {},
                      const QByteArray &from = "Someone <someone@example.com>",
                      const QByteArray &date = "Mon, 01 Jun 2026 10:00:00 +0000", qint32 lines = 10)
    {
        NewsMessageRow row;
        row.id = qint64(m_owned.size()) + 1;
        row.messageId = messageId;
        row.subject = subject;
        row.references = references;
        row.from = from;
        row.date = date;
        row.lines = lines;
        m_owned.push_back(TNewsMessage::Create(row));
        list.append(m_owned.back().get());
        return list.back();
    }
    QList<TNewsMessage *> list;
    QList<TNewsMessage *> roots;

private:
    std::vector<std::unique_ptr<TNewsMessage>> m_owned;
};

QByteArray juneDay(int day)
{
    return "Mon, " + QByteArray::number(day).rightJustified(2, '0') + " Jun 2026 10:00:00 +0000";
}

} // namespace

TEST(ThreadTree, RowsChildrenAndParentsFollowEveryChange)
{
    Records r;
    TNewsMessage *root = r.add("<root@x>", "Parts");
    QList<TNewsMessage *> parts;
    for (int i = 0; i < 6; ++i)
        parts.append(r.add("<p" + QByteArray::number(i) + "@x>", "Re: Parts", "<root@x>"));
    TNewsMessage *other = r.add("<other@x>", "Other");
    ThreadByReferences(r.list, r.roots);
    EXPECT_EQ(r.roots, (QList<TNewsMessage *>{root, other}));
    expectWalkable(r.roots);

    // A middle child read by row, then the children change under the index.
    EXPECT_EQ(root->ChildAt(3), parts[3]);
    parts[2]->DetachFromParent();
    EXPECT_EQ(root->ChildAt(2), parts[3]);
    EXPECT_EQ(parts[5]->Row(), 4);
    EXPECT_EQ(parts[2]->Parent(), nullptr);
    expectWalkable(r.roots);
    EXPECT_EQ(root->ChildAt(3), parts[4]);
    root->AppendChild(parts[2]);
    EXPECT_EQ(root->ChildAt(5), parts[2]);
    EXPECT_EQ(root->ChildAt(4), parts[5]);
    expectWalkable(r.roots);

    QList<TNewsMessage *> reversed = root->Children();
    std::reverse(reversed.begin(), reversed.end());
    root->ReorderChildren(reversed);
    EXPECT_EQ(root->Children(), reversed);
    EXPECT_EQ(root->ThreadMembers().value(1), parts[2]);
    expectWalkable(r.roots);

    r.roots.removeAll(other);
    parts[0]->AppendChild(other);
    TNewsMessage::NumberRoots(r.roots);
    expectWalkable(r.roots);
    EXPECT_EQ(other->Parent(), parts[0]);

    root->DetachChildren();
    EXPECT_EQ(root->ChildCount(), 0);
    EXPECT_EQ(root->ChildAt(0), nullptr);
    EXPECT_EQ(parts[3]->Parent(), nullptr);
    EXPECT_EQ(root->ThreadMembers(), QList<TNewsMessage *>{root});

    // Threading again renumbers everything, whatever was there before.
    ThreadByReferences(r.list, r.roots);
    expectWalkable(r.roots);
    EXPECT_EQ(root->ChildCount(), 6);
    EXPECT_EQ(root->ChildAt(2), parts[2]);
}

TEST(ThreadTree, SubjectThreadingNumbersTheParts)
{
    Records r;
    for (int part = 5; part >= 1; --part)
        r.add("<b" + QByteArray::number(part) + "@x>", "file.rar yEnc (" + QByteArray::number(part) + "/5)");
    r.add("<c@x>", "another.rar yEnc (1/1)");
    ThreadBySubject(r.list, r.roots);
    ASSERT_EQ(r.roots.size(), 2);
    TNewsMessage *post = r.roots.at(1);
    EXPECT_EQ(post->PartNumber(), 1);
    EXPECT_EQ(post->ChildCount(), 4);
    EXPECT_EQ(post->ChildAt(2)->PartNumber(), 4);
    expectWalkable(r.roots);
}

// Sorting by each column in both directions. "Ascending" puts the second
// node's value against the first's: the larger value comes first. Equal
// values keep their order. Replies are sorted among their siblings.
TEST(ThreadTree, SortsEachColumnBothWays)
{
    struct Case {
        MessageColumn column;
        bool ascending;
        QList<int> roots;   // positions in the load order of the roots below
        QList<int> replies; // positions of the replies of the first root
    };
    const Case cases[] = {
        {MessageColumn::Subject, false, {1, 3, 0, 2}, {0, 1, 2}},
        {MessageColumn::Subject, true, {2, 0, 1, 3}, {0, 1, 2}},
        {MessageColumn::From, false, {1, 3, 2, 0}, {1, 2, 0}},
        {MessageColumn::From, true, {0, 2, 3, 1}, {0, 2, 1}},
        {MessageColumn::Date, false, {1, 2, 0, 3}, {1, 0, 2}},
        {MessageColumn::Date, true, {3, 0, 2, 1}, {2, 0, 1}},
        {MessageColumn::Lines, false, {1, 0, 2, 3}, {1, 0, 2}},
        {MessageColumn::Lines, true, {3, 0, 2, 1}, {0, 2, 1}},
    };
    // The texts compare the same in the C locale and through a full collator.
    const QLocale saved;
    for (const Case &c : cases)
        for (const QLocale &locale : {QLocale::c(), QLocale(QLocale::English, QLocale::UnitedStates)}) {
        QLocale::setDefault(locale);
        SCOPED_TRACE(testing::Message() << "column " << int(c.column) << (c.ascending ? " ascending" : " descending")
                                        << " in " << locale.name().toStdString());
        Records r;
        // Subjects and senders differ from their order in letter case only
        // where the comparison must ignore it; "Apple" and "apple" are equal.
        const QList<TNewsMessage *> roots{
            r.add("<r0@x>", "banana", {}, "Zoe <zoe@x>", juneDay(3), 20),
            r.add("<r1@x>", "Apple", {}, "adam <adam@x>", juneDay(1), 5),
            r.add("<r2@x>", "cherry", {}, "Mia <mia@x>", juneDay(2), 20),
            r.add("<r3@x>", "apple", {}, "Bob <bob@x>", juneDay(4), 100),
        };
        const QList<TNewsMessage *> replies{
            r.add("<c0@x>", "Re: banana", "<r0@x>", "Yan <yan@x>", juneDay(5), 7),
            r.add("<c1@x>", "Re: banana", "<r0@x>", "ann <ann@x>", juneDay(4), 3),
            r.add("<c2@x>", "Re: banana", "<r0@x>", "Carl <carl@x>", juneDay(6), 7),
        };
        ThreadByReferences(r.list, r.roots);
        ASSERT_EQ(r.roots, roots);

        SortThreads(r.list, r.roots, c.column, c.ascending);
        QList<TNewsMessage *> wantRoots, wantReplies;
        for (int i : c.roots)
            wantRoots.append(roots[i]);
        for (int i : c.replies)
            wantReplies.append(replies[i]);
        EXPECT_EQ(r.roots, wantRoots);
        EXPECT_EQ(roots[0]->Children(), wantReplies);
        expectWalkable(r.roots);
        // The thread-members cache follows the new order of the replies.
        EXPECT_EQ(roots[0]->ThreadMembers().mid(1), wantReplies);
    }
    QLocale::setDefault(saved);
}

TEST(ThreadTree, SortingNestedRepliesKeepsThemUnderTheirParents)
{
    Records r;
    TNewsMessage *a = r.add("<a@x>", "Topic", {}, "A <a@x>", juneDay(1));
    TNewsMessage *b = r.add("<b@x>", "Re: Topic", "<a@x>", "B <b@x>", juneDay(2));
    TNewsMessage *c = r.add("<c@x>", "Re: Topic", "<a@x> <b@x>", "C <c@x>", juneDay(3));
    TNewsMessage *d = r.add("<d@x>", "Re: Topic", "<a@x> <b@x>", "D <d@x>", juneDay(4));
    TNewsMessage *e = r.add("<e@x>", "Re: Topic", "<a@x>", "E <e@x>", juneDay(5));
    ThreadByReferences(r.list, r.roots);
    SortThreads(r.list, r.roots, MessageColumn::Date, true);
    EXPECT_EQ(a->Children(), (QList<TNewsMessage *>{e, b}));
    EXPECT_EQ(b->Children(), (QList<TNewsMessage *>{d, c}));
    EXPECT_EQ(a->ThreadMembers(), (QList<TNewsMessage *>{a, e, b, d, c}));
    expectWalkable(r.roots);
}

namespace {

class ThreadTreeListTest : public ModelTest {
protected:
    void SetUp() override
    {
        ModelTest::SetUp();
        server = std::make_unique<TServer>(QStringLiteral("news.example.com"), true);
        group = server->Newsgroups()->Add(QStringLiteral("comp.lang.misc"));
    }
    void TearDown() override
    {
        server.reset();
        ModelTest::TearDown();
    }
    qint64 add(const QString &id, const QString &subject, const QString &refs = QString(), int day = 1)
    {
        return insertThreadHeader(group->ID(), ++number, id, subject, refs, day);
    }
    TNewsMessages &list() { return *group->Messages(); }

    std::unique_ptr<TServer> server;
    TNewsgroup *group = nullptr;
    qint64 number = 100;
};

} // namespace

// A view over the group's list stays consistent (as the item model tester
// checks it) through loads, deletions and sorting.
TEST_F(ThreadTreeListTest, AnItemModelOverTheListStaysConsistent)
{
    for (int t = 0; t < 4; ++t) {
        const QString root = QStringLiteral("<t%1@x>").arg(t);
        add(root, QStringLiteral("Thread %1").arg(t), QString(), 10 - t);
        for (int i = 0; i < 3; ++i)
            add(QStringLiteral("<t%1r%2@x>").arg(t).arg(i), QStringLiteral("Re: Thread %1").arg(t), root, 5 - i);
    }
    list().Load();
    MessageListModel model(list());
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    QSignalSpy resets(&model, &QAbstractItemModel::modelAboutToBeReset);
    ASSERT_EQ(model.rowCount(), 4);
    expectWalkable(list().RootList());

    // Expanded and selected rows survive a sort at their new places.
    const QPersistentModelIndex reply(model.index(1, 0, model.index(0, 0)));
    TNewsMessage *replyNode = MessageListModel::node(reply);
    model.sort(2, Qt::AscendingOrder); // newest first
    EXPECT_EQ(model.data(model.index(0, 0)).toString(), QStringLiteral("Thread 3 (3)"));
    EXPECT_EQ(MessageListModel::node(reply), replyNode);
    EXPECT_EQ(reply.row(), replyNode->Row());
    EXPECT_EQ(reply.parent().row(), 3);
    expectWalkable(list().RootList());
    model.sort(0, Qt::DescendingOrder);
    EXPECT_EQ(model.data(model.index(0, 0)).toString(), QStringLiteral("Thread 0 (3)"));

    // A middle reply and a whole root go; the rest move up.
    TNewsMessage *thread1 = list().Roots(1);
    const qint64 middle = thread1->ChildAt(1)->ID();
    TNewsMessage *last = thread1->ChildAt(2);
    list().DeleteMessage(middle);
    EXPECT_EQ(thread1->ChildCount(), 2);
    EXPECT_EQ(thread1->ChildAt(1), last);
    EXPECT_EQ(last->Row(), 1);
    const qint64 root2 = list().Roots(2)->ID();
    list().ForgetMessages({root2});
    EXPECT_EQ(model.rowCount(), 3);
    expectWalkable(list().RootList());

    // Marked deletion of a root and a reply of different threads.
    list().MarkForDeletion(list().Roots(0));
    list().MarkForDeletion(list().Roots(2)->ChildAt(0));
    list().DeleteMarked();
    EXPECT_EQ(model.rowCount(), 2);
    expectWalkable(list().RootList());

    // New rows: a reply to a loaded thread and a new thread.
    add(QStringLiteral("<late@x>"), QStringLiteral("Re: Thread 1"), QStringLiteral("<t1@x>"));
    add(QStringLiteral("<new@x>"), QStringLiteral("New thread"));
    list().Load();
    expectWalkable(list().RootList());
    model.sort(3, Qt::DescendingOrder);
    model.sort(1, Qt::AscendingOrder);
    expectWalkable(list().RootList());
    // Every change came as rows or layout, never as a reset.
    EXPECT_EQ(resets.count(), 0);
}

namespace {

// Puts the nodes Append left out where it says, rows rising per parent.
void putIn(const std::vector<TThreadInsert> &inserts, QList<TNewsMessage *> &roots)
{
    for (const TThreadInsert &in : inserts) {
        for (const auto &[row, node] : in.rows) {
            if (in.parent)
                in.parent->InsertChildren(row, {node});
            else
                roots.insert(row, node);
        }
    }
    TNewsMessage::NumberRoots(roots);
}

// Messages with many ties: few subjects (some joined by subject only, some
// with "Re:"), few senders, dates and line counts; references to earlier
// messages, to later ones (which never become parents) and to unknown ones;
// Message-IDs seen twice.
void addMixedMessages(Records &r, int count, quint32 seed)
{
    QRandomGenerator rng(seed);
    static const QByteArray subjects[] = {"Alpha", "Re: Alpha", "beta", "Re: Beta", "Gamma", "  Re: gamma ", "delta"};
    static const QByteArray senders[] = {"Ann <a@x>", "bob <b@x>", "Carl <c@x>"};
    QList<QByteArray> ids;
    for (int i = 0; i < count; ++i) {
        QByteArray id = "<m" + QByteArray::number(i) + "@x>";
        if (i > 0 && rng.bounded(20) == 0)
            id = ids.at(int(rng.bounded(quint32(ids.size())))); // seen before
        QByteArray refs;
        const int kind = int(rng.bounded(6));
        if (kind >= 2 && !ids.isEmpty())
            refs = ids.at(int(rng.bounded(quint32(ids.size()))));
        if (kind == 3 && !ids.isEmpty())
            refs = ids.at(int(rng.bounded(quint32(ids.size())))) + ' ' + refs;
        if (kind == 4)
            refs += " <m" + QByteArray::number(i + 1 + int(rng.bounded(5))) + "@x>"; // a later one
        if (kind == 5)
            refs = "<unknown" + QByteArray::number(i) + "@x>";
        ids.append(id);
        TNewsMessage *m = r.add(id, subjects[rng.bounded(7)], refs.trimmed(), senders[rng.bounded(3)],
                                juneDay(1 + int(rng.bounded(3))), qint32(rng.bounded(3)));
        m->SetReadInMemory(rng.bounded(2) == 0);
    }
}

} // namespace

// Messages appended to a threaded list and threaded in on their own end up
// where threading and sorting the whole list would put them, with the same
// counts, for every sort and without one, in slices of any size.
TEST(ThreadTree, AppendedMessagesThreadInAsAWholeThreadingWould)
{
    struct Sort {
        std::optional<ThreadSort> sort;
        const char *name;
    };
    const Sort sorts[] = {
        {std::nullopt, "no sort"},
        {ThreadSort{MessageColumn::Subject, true}, "subject ascending"},
        {ThreadSort{MessageColumn::Subject, false}, "subject descending"},
        {ThreadSort{MessageColumn::From, false}, "sender descending"},
        {ThreadSort{MessageColumn::Date, true}, "date ascending"},
        {ThreadSort{MessageColumn::Date, false}, "date descending"},
        {ThreadSort{MessageColumn::Lines, true}, "lines ascending"},
    };
    const QList<int> slicings[] = {{0, 300}, {1, 299}, {150, 150}, {40, 1, 7, 100, 152}, {299, 1}};
    for (const Sort &s : sorts) {
        for (const QList<int> &slices : slicings) {
            SCOPED_TRACE(testing::Message() << s.name << ", slices " << QStringList([&] {
                             QStringList t;
                             for (int n : slices)
                                 t << QString::number(n);
                             return t;
                         }()).join(u' ').toStdString());
            Records r;
            addMixedMessages(r, 300, 42);
            ThreadByReferences(r.list, r.roots);
            if (s.sort)
                SortThreads(r.list, r.roots, s.sort->first, s.sort->second);
            const QStringList whole = ThreadShape(r.roots);

            TReferenceThreads threads;
            QList<TNewsMessage *> roots;
            qsizetype loaded = slices.first();
            threads.ThreadAll(r.list.first(loaded), roots);
            if (s.sort)
                SortThreads(r.list.first(loaded), roots, s.sort->first, s.sort->second);
            for (int n : slices.sliced(1)) {
                loaded += n;
                putIn(threads.Append(r.list.first(loaded), roots, s.sort), roots);
                ASSERT_EQ(threads.Count(), loaded);
            }
            EXPECT_EQ(ThreadShape(roots), whole);
            expectWalkable(roots);
        }
    }
}

// What Append hands back for a reply under an older thread and a new thread.
TEST(ThreadTree, AppendNamesTheRowsTheNewNodesTake)
{
    Records r;
    TNewsMessage *a = r.add("<a@x>", "Topic", {}, "A <a@x>", juneDay(1));
    TNewsMessage *b = r.add("<b@x>", "Re: Topic", "<a@x>", "B <b@x>", juneDay(3));
    TNewsMessage *other = r.add("<o@x>", "Other", {}, "O <o@x>", juneDay(2));
    TReferenceThreads threads;
    QList<TNewsMessage *> roots;
    threads.ThreadAll(r.list, roots);
    SortThreads(r.list, roots, MessageColumn::Date, true); // newest first
    ASSERT_EQ(roots, (QList<TNewsMessage *>{other, a}));

    TNewsMessage *c = r.add("<c@x>", "Re: Topic", "<a@x>", "C <c@x>", juneDay(2));
    TNewsMessage *d = r.add("<d@x>", "Newest", {}, "D <d@x>", juneDay(9));
    TNewsMessage *e = r.add("<e@x>", "Re: Newest", "<d@x>", "E <e@x>", juneDay(9));
    const std::vector<TThreadInsert> inserts = threads.Append(r.list, roots, ThreadSort{MessageColumn::Date, true});
    // In the order the parents got new nodes.
    ASSERT_EQ(inserts.size(), 2u);
    EXPECT_EQ(inserts[0].parent, a);
    EXPECT_EQ(inserts[0].rows, (QList<std::pair<int, TNewsMessage *>>{{1, c}}));
    EXPECT_EQ(inserts[1].parent, nullptr);
    EXPECT_EQ(inserts[1].rows, (QList<std::pair<int, TNewsMessage *>>{{0, d}}));
    // New under new is linked and counted already; nothing older changed yet.
    EXPECT_EQ(d->Children(), QList<TNewsMessage *>{e});
    EXPECT_EQ(d->UnreadReplies(), 1);
    EXPECT_EQ(a->Children(), QList<TNewsMessage *>{b});
    EXPECT_EQ(a->UnreadReplies(), 1);
}
