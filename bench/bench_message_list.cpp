// The main window's message list on big groups, offscreen, wall-clock time
// on the user-interface thread (and that thread's CPU time):
//
//   select   a group of 1,000,000 stored headers selected: its list loaded
//            and sorted, the model set, the first rows painted
//   pagedown one Page Down in that list, painted
//   expand   a binaries post of 5,000 parts opened, painted
//   gaps     the longest time between two turns of the event loop while
//            200,000 headers download from a local server into the shown
//            group and come into the list (BENCH_THREADED=1: mostly replies;
//            BENCH_HIDDEN=1: no view shows the group)
//
// Each figure is the median of several rounds. Run on a quiet machine.

#include "download_rig.h"
#include "fake_news_server.h"
#include "filters/filter_pass.h"
#include "model/news_messages.h"
#include "store/database.h"
#include "ui/models/message_tree_model.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QHeaderView>
#include <QKeyEvent>
#include <QPixmap>
#include <QDateTime>
#include <QRandomGenerator>
#include <QSocketNotifier>
#include <QTimer>
#include <QTreeView>
#include <sqlite3.h>

#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <vector>

using namespace vantor;

namespace {

double threadCpuMs()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) / 1e6;
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0.0 : v[v.size() / 2];
}

// Stores rows straight into newsmessages in big transactions: the bench is
// about showing them, not about storing them.
class RowWriter {
public:
    explicit RowWriter(qint64 groupId) : m_group(groupId)
    {
        sqlite3_prepare_v2(Store::Handle(QStringLiteral("newsmessages")),
                           "insert into newsmessages (GroupID, ServerID, Subject, \"From\", Date, MessageID, "
                           "\"References\", Lines, DownloadMessageID, SavedRaw, Watch, Downloaded, Read, "
                           "CustomHighlight, CustomColour) values (?, ?, ?, ?, ?, ?, ?, ?, ?, 0, 0, 0, ?, 0, 0)",
                           -1, &m_insert, nullptr);
    }
    ~RowWriter() { sqlite3_finalize(m_insert); }
    void add(const QByteArray &subject, const QByteArray &messageId, const QByteArray &references, qint64 secs,
             bool read)
    {
        ++m_number;
        const QByteArray date =
            QDateTime::fromSecsSinceEpoch(secs, Qt::UTC).toString(Qt::RFC2822Date).toLatin1();
        const QByteArray from = "Poster " + QByteArray::number(m_number % 313) + " <p@example.com>";
        sqlite3_bind_int64(m_insert, 1, m_group);
        sqlite3_bind_int64(m_insert, 2, m_number);
        sqlite3_bind_text(m_insert, 3, subject.constData(), int(subject.size()), SQLITE_TRANSIENT);
        sqlite3_bind_text(m_insert, 4, from.constData(), int(from.size()), SQLITE_TRANSIENT);
        sqlite3_bind_text(m_insert, 5, date.constData(), int(date.size()), SQLITE_TRANSIENT);
        sqlite3_bind_text(m_insert, 6, messageId.constData(), int(messageId.size()), SQLITE_TRANSIENT);
        sqlite3_bind_text(m_insert, 7, references.constData(), int(references.size()), SQLITE_TRANSIENT);
        sqlite3_bind_int(m_insert, 8, int(10 + m_number % 90));
        sqlite3_bind_int64(m_insert, 9, m_number);
        sqlite3_bind_int(m_insert, 10, read ? 1 : 0);
        if (sqlite3_step(m_insert) != SQLITE_DONE)
            std::fprintf(stderr, "insert failed: %s\n", sqlite3_errmsg(Store::Handle(QStringLiteral("newsmessages"))));
        sqlite3_reset(m_insert);
    }
    qint64 last() const { return m_number; }

private:
    qint64 m_group;
    qint64 m_number = 0;
    sqlite3_stmt *m_insert = nullptr;
};

// Threads of one to twenty messages, replies to the root or to the reply before.
void fillOrdinary(TNewsgroup &group, int count)
{
    RowWriter rows(group.ID());
    QRandomGenerator rng(7);
    Transaction t(QStringLiteral("newsmessages"));
    qint64 secs = 1700000000;
    for (int n = 0; n < count;) {
        const int size = 1 + int(rng.bounded(20u));
        const QByteArray root = "<t" + QByteArray::number(n) + "@bench>";
        const QByteArray subject = "Topic " + QByteArray::number(n) + " about something";
        rows.add(subject, root, {}, secs += 30, rng.bounded(2u) == 0);
        QByteArray previous = root;
        for (int r = 1; r < size && n + r < count; ++r) {
            const QByteArray id = "<t" + QByteArray::number(n) + '.' + QByteArray::number(r) + "@bench>";
            const QByteArray refs = rng.bounded(2u) ? root : root + ' ' + previous;
            rows.add("Re: " + subject, id, previous == root ? root : refs, secs += 30, rng.bounded(2u) == 0);
            previous = id;
        }
        n += size;
    }
    t.Commit();
}

// A post of 5,000 parts that came shuffled, among small posts.
void fillBinaries(TNewsgroup &group)
{
    RowWriter rows(group.ID());
    QList<int> parts;
    for (int p = 1; p <= 5000; ++p)
        parts.append(p);
    QRandomGenerator rng(11);
    for (qsizetype i = parts.size() - 1; i > 0; --i)
        parts.swapItemsAt(i, qsizetype(rng.bounded(quint32(i + 1))));
    Transaction t(QStringLiteral("newsmessages"));
    for (int i = 0; i < 1000; ++i)
        rows.add("small" + QByteArray::number(i) + ".jpg (1/1)", "<s" + QByteArray::number(i) + "@bench>", {},
                 1700000000 + i, false);
    for (int p : parts)
        rows.add("big.iso yEnc (" + QByteArray::number(p) + "/5000)", "<b" + QByteArray::number(p) + "@bench>", {},
                 1700100000 + p, false);
    t.Commit();
}

struct Shown {
    TMessageTreeModel model;
    QTreeView view;
    Shown()
    {
        view.setModel(&model);
        view.setUniformRowHeights(true);
        view.resize(1000, 700);
        view.show();
    }
    // Renders the rows on screen (a grab paints whether or not a screen
    // shows the window) and counts the rows asked for.
    void paint()
    {
        const QPixmap rows = view.viewport()->grab();
        painted += rows.isNull() ? 0 : 1;
    }
    int painted = 0;
    // What the message pane does when a list is selected: sorted first, then shown.
    void show(TNewsgroup &group)
    {
        group.Messages()->Sort(MessageColumn::Date, true);
        model.SetList(group.Messages(), group.IsBinaries());
        paint();
    }
};

void select(TNewsgroup &group, Shown &shown, int rounds)
{
    std::vector<double> wall, cpu, pages;
    for (int round = 0; round < rounds; ++round) {
        shown.model.SetList(nullptr, false);
        group.Unload();
        QElapsedTimer timer;
        timer.start();
        const double c0 = threadCpuMs();
        group.LoadMessages();
        shown.show(group);
        wall.push_back(double(timer.nsecsElapsed()) / 1e6);
        cpu.push_back(threadCpuMs() - c0);
        shown.view.setCurrentIndex(shown.model.index(0, 0));
        for (int page = 0; page < 20; ++page) {
            QElapsedTimer t;
            t.start();
            QKeyEvent down(QEvent::KeyPress, Qt::Key_PageDown, Qt::NoModifier);
            QApplication::sendEvent(&shown.view, &down);
            shown.paint();
            pages.push_back(double(t.nsecsElapsed()) / 1e6);
        }
    }
    std::printf("select a group of %d headers until painted: %.0f ms (UI thread CPU %.0f ms)\n",
                group.Messages()->Count(), median(wall), median(cpu));
    std::printf("page down in it: %.2f ms (median of %zu; now at row %d, %d grabs)\n", median(pages), pages.size(),
                shown.view.currentIndex().row(), shown.painted);
}

void expand(TNewsgroup &group, Shown &shown, int rounds)
{
    group.LoadMessages();
    shown.show(group);
    TNewsMessage *post = nullptr;
    for (TNewsMessage *root : group.Messages()->RootList())
        if (!post || root->ChildCount() > post->ChildCount())
            post = root;
    if (!post) {
        std::printf("expand: no post loaded\n");
        return;
    }
    std::vector<double> wall;
    for (int round = 0; round < rounds; ++round) {
        const QModelIndex index = shown.model.IndexOf(post);
        shown.view.collapse(index);
        shown.paint();
        shown.view.scrollTo(index, QAbstractItemView::PositionAtTop);
        QElapsedTimer timer;
        timer.start();
        shown.view.expand(index);
        shown.paint();
        wall.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
    std::printf("expand a post of %d parts: %.2f ms\n", post->ChildCount() + 1, median(wall));
}

// Measures the longest time between two turns of the event loop, as input
// would see it: a descriptor that is always ready to read, watched like the
// display connection, is reported at every turn. (A posted event or a timer
// of no interval is a less sure sign: the loop may go on for a while
// without delivering one that came from its own handlers.)
class TurnMeter : public QObject {
public:
    TurnMeter() : m_fd(eventfd(1, EFD_NONBLOCK | EFD_CLOEXEC)), m_notifier(m_fd, QSocketNotifier::Read)
    {
        m_notifier.setEnabled(false);
        QObject::connect(&m_notifier, &QSocketNotifier::activated, this, [this] {
            m_longest = std::max(m_longest, double(m_turn.nsecsElapsed()) / 1e6);
            m_turn.restart();
        });
    }
    ~TurnMeter() override { ::close(m_fd); }
    void start()
    {
        m_turn.start();
        m_notifier.setEnabled(true);
    }
    // The longest gap in milliseconds.
    double stop()
    {
        m_notifier.setEnabled(false);
        return m_longest;
    }

private:
    int m_fd;
    QSocketNotifier m_notifier;
    QElapsedTimer m_turn;
    double m_longest = 0;
};

// Overview lines where two articles in three reply to an earlier one: to
// the group's older threads, or to articles of the same download.
QByteArray threadedOverview(int count)
{
    QRandomGenerator rng(5);
    QByteArray data;
    for (int n = 1; n <= count; ++n) {
        const QByteArray number = QByteArray::number(n);
        QByteArray refs;
        if (n % 3 != 0) {
            refs = rng.bounded(4u) == 0 || n == 1 ? "<o" + QByteArray::number(rng.bounded(1000u)) + "@bench>"
                                                  : "<" + QByteArray::number(1 + rng.bounded(quint32(n - 1))) + "@example>";
        }
        data += number + "\t" + (refs.isEmpty() ? "Subject " : "Re: Subject ") + number +
                "\tPoster <p@example.com>\tMon, 01 Jan 2024 10:00:00 +0000\t<" + number + "@example>\t" + refs +
                "\t1000\t10\r\n";
    }
    return data;
}

void downloadGaps(DownloadRig &rig, Shown &shown, int rounds)
{
    constexpr int kArticles = 200000;
    // BENCH_THREADED=1: most new headers are replies, to old threads and new.
    const bool threaded = qEnvironmentVariableIsSet("BENCH_THREADED");
    const test::FakeNewsServer server(test::NewsContent{
        "alt.bench.download", kArticles,
        threaded ? threadedOverview(kArticles) : test::FakeNewsServer::Overview(1, kArticles)});
    rig.account->SetNNTPPort(server.port());
    QObject owner;
    InstallFilterHooks(rig.hooks, &owner, nullptr);
    std::vector<double> gaps, totals;
    for (int round = 0; round < rounds; ++round) {
        TNewsgroup *group = rig.account->Newsgroups()->Add(QStringLiteral("alt.bench.download"));
        group->SetDoPurge(PurgeMode::Never);
        // A group already shown with a few threads of its own.
        {
            RowWriter rows(group->ID());
            Transaction t(QStringLiteral("newsmessages"));
            for (int i = 0; i < 1000; ++i)
                rows.add("Older " + QByteArray::number(i), "<o" + QByteArray::number(i) + "@bench>", {},
                         1600000000 + i, true);
            t.Commit();
        }
        group->LoadMessages();
        // BENCH_HIDDEN=1: the same download into a group no view shows, to
        // tell the list's own work from the view's.
        if (!qEnvironmentVariableIsSet("BENCH_HIDDEN"))
            shown.show(*group);
        const int expected = kArticles;
        TurnMeter meter;
        QElapsedTimer total;
        total.start();
        group->StartHeaderDownload();
        meter.start();
        // A real event loop, as the program runs: waiting in steps with a
        // sleep between them would count the sleeps as gaps.
        const QDeadlineTimer deadline(120000);
        QEventLoop loop;
        QTimer check;
        QObject::connect(&check, &QTimer::timeout, [&] {
            if ((!group->HeaderDownloadRunning() && group->Messages()->Count() >= expected) || deadline.hasExpired())
                loop.quit();
        });
        check.start(5);
        loop.exec();
        const double longest = meter.stop();
        totals.push_back(double(total.nsecsElapsed()) / 1e6);
        gaps.push_back(longest);
        if (group->Messages()->Count() != expected)
            std::printf("round %d: %d rows, %d expected, last article %lld, running %d\n", round,
                        group->Messages()->Count(), expected, group->LastMessage(), int(group->HeaderDownloadRunning()));
        shown.model.SetList(nullptr, false);
        rig.account->Newsgroups()->Delete(group->GroupName());
    }
    std::printf("download of %d %sheaders into the shown group: longest event-loop gap %.1f ms (median), "
                "worst %.1f ms; whole download %.0f ms\n",
                kArticles, threaded ? "threaded " : "", median(gaps), *std::max_element(gaps.begin(), gaps.end()), median(totals));
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    const bool all = args.size() < 2;
    const int rounds = qEnvironmentVariableIntValue("BENCH_ROUNDS") > 0 ? qEnvironmentVariableIntValue("BENCH_ROUNDS") : 5;
    DownloadRig rig(119);
    Settings().SetPurgeHeaders(false);
    Shown shown;
    if (all || args.contains(u"select")) {
        TNewsgroup *group = rig.account->Newsgroups()->Add(QStringLiteral("alt.bench.big"));
        group->SetDoPurge(PurgeMode::Never);
        fillOrdinary(*group, 1000000);
        select(*group, shown, rounds);
        shown.model.SetList(nullptr, false);
        group->Unload();
    }
    if (all || args.contains(u"expand")) {
        TNewsgroup *group = rig.account->Newsgroups()->Add(QStringLiteral("alt.binaries.bench"));
        group->SetDoPurge(PurgeMode::Never);
        fillBinaries(*group);
        expand(*group, shown, rounds);
        shown.model.SetList(nullptr, false);
    }
    if (all || args.contains(u"gaps"))
        downloadGaps(rig, shown, rounds);
    return 0;
}
