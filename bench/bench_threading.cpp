// Loading and threading a big group: time from the first row read to the
// finished root list, and memory per loaded header.
//
//   bench_threading                  both runs below, each in fresh processes
//   bench_threading run N binaries   one run: 0 = ordinary group, 1 = binaries
//   bench_threading expand           expanding a post of 5,000 parts alone
//
// After the load, a full run also walks the list as a view does and sorts
// it by each column (ordinary group).
//
// Each run first fills a store in a child process, then loads it in another
// child process, so the peak resident size measured is the load's alone.

#include "base/paths.h"
#include "model/message_list_listener.h"
#include "model/newsgroups.h"
#include "model/servers.h"
#include "model/threading.h"
#include "store/data_module.h"
#include "store/database.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTextStream>
#include <sqlite3.h>

#include <cstdio>
#include <ctime>
#include <vector>

using namespace vantor;

namespace {

qint64 statusField(const char *name)
{
    // Reads the kernel's status text for this process and returns the named field in bytes, or -1
    // when the file cannot be opened or no line carries the field; for "VmRSS:   123456 kB" the
    // result is 123456 * 1024.
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    // The colon is part of the key, so a name never matches a longer field that merely starts with
    // it.
    const QByteArray key = QByteArray(name) + ':';
    for (const QByteArray &line : f.readAll().split('\n')) {
        if (line.startsWith(key))
            return line.mid(key.size()).trimmed().split(' ').value(0).toLongLong() * 1024;
    }
    return -1;
}

// Word, name and host tables for the generator; the generator indexes each with
// below(std::size(...)), so entries can be added without touching it.
const char *const kWords[] = {
    "linux",   "kernel",  "compiler", "question", "problem", "release", "update",  "printer", "network", "driver",
    "memory",  "history", "music",    "garden",   "weather", "railway", "engine",  "camera",  "photo",   "review",
    "best",    "new",     "old",      "help",     "needed",  "about",   "with",    "without", "slow",    "fast",
    "strange", "error",   "message",  "server",   "client",  "script",  "python",  "perl",    "rust",    "editor",
    "vim",     "emacs",   "debian",   "ubuntu",   "mail",    "news",    "reader",  "group",   "thread",  "reply",
    "power",   "supply",  "board",    "chip",     "clock",   "battery", "screen",  "keyboard", "mouse",  "disk"};
const char *const kFirst[] = {"John", "Mary", "Peter", "Anna", "Klaus", "Sofia", "Ahmed", "Li", "Olga", "Pierre",
                              "Maria", "James", "Yuki", "Lars", "Eva", "Tom", "Ines", "Raj", "Nora", "Ivan"};
const char *const kLast[] = {"Smith", "Miller", "Schmidt", "Rossi", "Dubois", "Nowak", "Tanaka", "Garcia",
                             "Jensen", "Kowalski", "Brown", "Novak", "Silva", "Popov", "Meyer", "Costa"};
const char *const kHosts[] = {"news.example.org", "individual.example.net", "reader.example.com",
                              "mid.example-news.de", "posting.example.co.uk", "server.example.fr",
                              "gmail.example.com", "newsreader.example.nl"};

// Yields the same texts for the same seed and the same sequence of calls, so reordering or adding
// a call changes every value drawn after it.
class Generator {
public:
    explicit Generator(quint32 seed) : m_rng(seed) {}

    // Returns a value in 0 .. n-1.
    int below(int n) { return int(m_rng.bounded(quint32(n))); }

    QByteArray messageId()
    {
        // Holds 62 letters and digits, matching below(62) below, so the terminating NUL is never
        // picked.
        static const char alnum[] = "abcdefghijklmnopqrstuvwxyz0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
        QByteArray id = "<";
        // Draws 12 to 21 characters; half the ids then get a ".number.fsf" tail before the host.
        const int len = 12 + below(10);
        for (int i = 0; i < len; ++i)
            id += alnum[below(62)];
        if (below(2))
            id += '.' + QByteArray::number(below(100000)) + ".fsf";
        id += '@';
        id += kHosts[below(int(std::size(kHosts)))];
        id += '>';
        return id;
    }

    QByteArray subject()
    {
        QByteArray s;
        // Draws 3 to 8 words.
        const int words = 3 + below(6);
        for (int i = 0; i < words; ++i) {
            if (i)
                s += ' ';
            s += kWords[below(int(std::size(kWords)))];
        }
        // Every word is lowercase ASCII, so subtracting 32 turns the first letter into its
        // capital.
        s[0] = char(s[0] - 32);
        // About 4 subjects in 100 become an RFC 2047 Q-encoded word, where spaces must be written
        // as underscores.
        if (below(100) < 4) {
            // An encoded subject: a word with an umlaut, Q-encoded.
            return "=?UTF-8?Q?" + s.replace(' ', '_') + "_gr=C3=BC=C3=9Fe?=";
        }
        return s;
    }

    QByteArray from()
    {
        const int person = below(20000);
        const QByteArray first = kFirst[person % std::size(kFirst)];
        const QByteArray last = kLast[(person / 7) % std::size(kLast)];
        const QByteArray mail = first.toLower() + '.' + last.toLower() + QByteArray::number(person % 97) + '@'
                                + kHosts[person % std::size(kHosts)];
        if (person % 3 == 0)
            return mail + " (" + first + ' ' + last + ')';
        return '"' + first + ' ' + last + "\" <" + mail + '>';
    }

private:
    QRandomGenerator m_rng;
};

// One header to insert; time is seconds since the epoch, and references is space-separated and
// empty for a thread's root.
struct Row {
    qint64 time;
    QByteArray messageId;
    QByteArray subject;
    QByteArray from;
    QByteArray references;
};

// The Date column gets the RFC 2822 text in UTC, as Latin-1 bytes.
QByteArray dateText(qint64 secs)
{
    return QDateTime::fromSecsSinceEpoch(secs, Qt::UTC).toString(Qt::RFC2822Date).toLatin1();
}

// Ordinary group: threads of varying size and depth, replies later than
// their parents, References as the parent's plus the parent's Message-ID,
// cut to the first one and the last ten as posting agents do.
std::vector<Row> ordinaryRows(int count, Generator &g)
{
    std::vector<Row> rows;
    rows.reserve(size_t(count));
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    while (int(rows.size()) < count) {
        const size_t first = rows.size();
        // Each further row is added with chance 82 in 100, capped at 200, so threads are mostly
        // small with a long tail.
        int size = 1;
        while (size < 200 && g.below(100) < 82)
            ++size;
        // Roots start between 20 days and 1 day before now.
        const qint64 start = now - 20 * 86400 + g.below(19 * 86400);
        Row root{start, g.messageId(), g.subject(), g.from(), {}};
        rows.push_back(root);
        // The count check can cut the last thread short, so exactly count rows come out.
        for (int i = 1; i < size && int(rows.size()) < count; ++i) {
            // The parent is drawn among this thread's rows so far, and is taken as a copy, so the
            // push_back below cannot leave it dangling.
            const Row parent = rows[first + size_t(g.below(int(rows.size() - first)))];
            // Splitting an empty array gives one empty element, which would become an empty
            // reference; a root's empty list is handled apart for that reason.
            QList<QByteArray> refs = parent.references.isEmpty() ? QList<QByteArray>()
                                                                   : parent.references.split(' ');
            refs.append(parent.messageId);
            // More than 11 ids are cut to the first plus the last ten, e.g. 12 ids keep ids 1 and
            // 3 to 12.
            if (refs.size() > 11)
                refs = QList<QByteArray>{refs.first()} + refs.mid(refs.size() - 10);
            // "Re: " is added only once, however deep the reply.
            const QByteArray subject = parent.subject.startsWith("Re: ") ? parent.subject : "Re: " + parent.subject;
            // Replies come 60 seconds to just over a day after their parent, so a reply is always
            // later than its parent.
            rows.push_back(Row{parent.time + 60 + g.below(86400), g.messageId(), subject, g.from(), refs.join(' ')});
        }
    }
    // Rows are inserted in time order, interleaving threads; the stable sort keeps generation
    // order for equal times.
    std::stable_sort(rows.begin(), rows.end(), [](const Row &a, const Row &b) { return a.time < b.time; });
    return rows;
}

// Binaries group: multi-part posts whose parts arrive interleaved.
std::vector<Row> binaryRows(int count, Generator &g)
{
    std::vector<Row> rows;
    rows.reserve(size_t(count));
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    int set = 0;
    while (int(rows.size()) < count) {
        const int files = 1 + g.below(20);
        const qint64 start = now - 10 * 86400 + g.below(9 * 86400);
        // The running set number keeps names apart even when two subjects share their first 12
        // characters.
        const QByteArray name = "set" + QByteArray::number(++set) + "_" + g.subject().left(12).replace(' ', '_');
        const QByteArray from = g.from();
        for (int f = 1; f <= files && int(rows.size()) < count; ++f) {
            const int parts = 1 + g.below(60);
            for (int p = 1; p <= parts && int(rows.size()) < count; ++p) {
                // Parts are named like [2/5] - "set7_xxx.part2.rar" yEnc (3/40): file 2 of 5, part
                // 3 of 40.
                const QByteArray subject = "[" + QByteArray::number(f) + "/" + QByteArray::number(files) + "] - \"" + name
                                           + ".part" + QByteArray::number(f) + ".rar\" yEnc (" + QByteArray::number(p)
                                           + "/" + QByteArray::number(parts) + ")";
                // All parts of a set fall within an hour of its start, so the time sort below
                // mixes parts of different files and sets; with no References they can only be
                // threaded by subject.
                rows.push_back(Row{start + g.below(3600), g.messageId(), subject, from, {}});
            }
        }
    }
    std::stable_sort(rows.begin(), rows.end(), [](const Row &a, const Row &b) { return a.time < b.time; });
    return rows;
}

int generate(const QString &dataRoot, int count, bool binaries)
{
    SetDataRoot(dataRoot);
    SetProgramDir(dataRoot + QStringLiteral("/program/"));
    TDM dm;
    TServer server(QStringLiteral("news.example.org"), true);
    TNewsgroup *group = server.Newsgroups()->Add(binaries ? QStringLiteral("alt.binaries.example")
                                                          : QStringLiteral("comp.os.linux.misc"));
    // A fixed seed gives the same ids, subjects and senders on every run; only the dates move with
    // the clock.
    Generator g(12345);
    const std::vector<Row> rows = binaries ? binaryRows(count, g) : ordinaryRows(count, g);

    sqlite3 *db = Store::Handle(QStringLiteral("newsmessages"));
    // All inserts share one transaction, committed after the last row.
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    sqlite3_stmt *stmt = nullptr;
    // ?2 is bound to both ServerID and DownloadMessageID, so both get the running article number.
    const char *sql = "insert into newsmessages(GroupID, ServerID, MessageID, DownloadMessageID, Subject, Date, "
                      "\"From\", Lines, \"References\", Read, Downloaded, Watch, SavedRaw, CustomHighlight, "
                      "CustomColour) values(?1, ?2, ?3, ?2, ?4, ?5, ?6, ?7, ?8, ?9, 0, 0, 0, 0, 32768)";
    sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr);
    // Article numbers start at 100001.
    qint64 number = 100000;
    qint64 refBytes = 0, textBytes = 0;
    for (const Row &r : rows) {
        const QByteArray date = dateText(r.time);
        sqlite3_bind_int64(stmt, 1, group->ID());
        sqlite3_bind_int64(stmt, 2, ++number);
        // SQLITE_TRANSIENT makes SQLite copy the bytes, which matters for date, a local that is
        // gone by the next row.
        sqlite3_bind_text(stmt, 3, r.messageId.constData(), int(r.messageId.size()), SQLITE_TRANSIENT);
        sqlite3_bind_text(stmt, 4, r.subject.constData(), int(r.subject.size()), SQLITE_TRANSIENT);
        sqlite3_bind_text(stmt, 5, date.constData(), int(date.size()), SQLITE_TRANSIENT);
        sqlite3_bind_text(stmt, 6, r.from.constData(), int(r.from.size()), SQLITE_TRANSIENT);
        // Line counts run from 20 to 219.
        sqlite3_bind_int(stmt, 7, 20 + int(number % 200));
        sqlite3_bind_text(stmt, 8, r.references.constData(), int(r.references.size()), SQLITE_TRANSIENT);
        // Every third article number is stored as read.
        sqlite3_bind_int(stmt, 9, int(number % 3 == 0));
        // An insert that fails makes the child exit with 1, which stops the parent's run.
        if (sqlite3_step(stmt) != SQLITE_DONE) {
            std::fprintf(stderr, "insert failed: %s\n", sqlite3_errmsg(db));
            return 1;
        }
        // The statement is reset to run again; every parameter is bound anew for the next row.
        sqlite3_reset(stmt);
        // Counts the References bytes apart from all four text fields so the printout can show
        // both per row.
        refBytes += r.references.size();
        textBytes += r.messageId.size() + r.subject.size() + r.from.size() + r.references.size();
    }
    sqlite3_finalize(stmt);
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    std::printf("generated %zu rows: %.1f text bytes per row (References %.1f)\n", rows.size(),
                double(textBytes) / double(rows.size()), double(refBytes) / double(rows.size()));
    return 0;
}

double cpuMs(clockid_t clock)
{
    timespec ts{};
    clock_gettime(clock, &ts);
    return double(ts.tv_sec) * 1000.0 + double(ts.tv_nsec) / 1e6;
}
// CPU time of the calling thread alone; work done by other threads does not show here.
double threadCpuMs() { return cpuMs(CLOCK_THREAD_CPUTIME_ID); }
// CPU time of the whole process, other threads included; load prints both to show how much runs
// elsewhere.
double processCpuMs() { return cpuMs(CLOCK_PROCESS_CPUTIME_ID); }

// What an item model's index, parent and data ask of one row: the node by
// row under its parent, the parent's row, and the four column texts (the
// subject with its count of unread replies when asked).
qint64 visit(TNewsMessage *parent, int row, const TBaseNewsMessages &list, bool unreadCounts)
{
    // A null parent means a root row of the list; otherwise the row-th child of parent.
    TNewsMessage *m = parent ? parent->ChildAt(row) : list.Roots(row);
    // The values are only summed so the calls cannot be dropped, and the sum is printed.
    qint64 sum = m->Row();
    if (TNewsMessage *p = m->Parent())
        sum += p->Row();
    // The unread count is asked only when the caller requests it, so the two walks show what it
    // costs.
    sum += m->DisplaySubject().size() + (unreadCounts ? m->UnreadReplies() : 0);
    sum += m->DisplayFrom().size();
    sum += qint64(m->Date()) + m->Lines() + m->ChildCount();
    return sum;
}

// Takes every notice the way an item model would, doing no work of its own.
class CountingView : public TMessageListListener {
public:
    // Only the "about to" and change notices are counted, so each insert, removal or layout change
    // counts once, not twice.
    void RowsAboutToBeInserted(TNewsMessage *, int, int) override { ++notices; }
    void RowsInserted(TNewsMessage *, int, int) override {}
    void RowsAboutToBeRemoved(TNewsMessage *, int, int) override { ++notices; }
    void RowsRemoved(TNewsMessage *, int, int) override {}
    void LayoutAboutToBeChanged() override { ++notices; }
    void LayoutChanged() override {}
    void MessagesChanged(const QList<TNewsMessage *> &) override { ++notices; }
    void AllMessagesChanged() override { ++notices; }
    int notices = 0;
};

// A view scrolled to 1,000 random places: the root count, then 50 rows
// around each place; once with the threads collapsed, once with every
// thread expanded (50 rows of roots and replies).
void walkLikeAView(TBaseNewsMessages &list)
{
    for (const bool expanded : {false, true}) {
        for (const bool unreadCounts : {false, true}) {
            // Reseeding for each pass makes all four passes start at the same rows, as the root
            // count does not change between them.
            QRandomGenerator rng(4711);
            QElapsedTimer timer;
            timer.start();
            const double c0 = threadCpuMs();
            qint64 sum = 0;
            for (int i = 0; i < 1000; ++i) {
                const int rows = list.RootCount();
                // Starting below rows - 50 leaves at least 50 roots to show; with 50 roots or
                // fewer the walk starts at row 0.
                int row = rows > 50 ? int(rng.bounded(quint32(rows - 50))) : 0;
                int shown = 0;
                for (; row < rows && shown < 50; ++row) {
                    sum += visit(nullptr, row, list, unreadCounts);
                    ++shown;
                    TNewsMessage *root = list.Roots(row);
                    // Expanded, each root's own children follow it until 50 rows are shown; deeper
                    // replies are not visited.
                    for (int child = 0; expanded && child < root->ChildCount() && shown < 50; ++child, ++shown)
                        sum += visit(root, child, list, unreadCounts);
                }
            }
            // The sum is printed so the work of the walk cannot be left out.
            std::printf("  view walk, %s, %s: %lld ms (CPU %.1f ms) [%lld]\n",
                        expanded ? "replies expanded" : "threads collapsed",
                        unreadCounts ? "with unread counts" : "texts only", timer.elapsed(), threadCpuMs() - c0,
                        sum);
        }
    }
}

void sortEachColumn(TBaseNewsMessages &list)
{
    // Labels for the printout, picked by the column number.
    const char *const names[] = {"subject", "sender", "date", "lines"};
    for (int column = 0; column < 4; ++column) {
        for (const bool ascending : {true, false}) {
            QElapsedTimer timer;
            timer.start();
            const double c0 = threadCpuMs();
            // Each sort starts from the order the previous sort left behind.
            list.Sort(MessageColumn(column), ascending);
            std::printf("  sort by %s %s: %lld ms (CPU %.0f ms)\n", names[column],
                        ascending ? "ascending" : "descending", timer.elapsed(), threadCpuMs() - c0);
        }
    }
}

// A binaries post of 5,000 parts that arrived shuffled, threaded by subject,
// then expanded the way a view does: every part by row, its parent, its texts.
int expandBigPost()
{
    Generator g(99);
    std::vector<std::unique_ptr<TNewsMessage>> owned;
    QList<TNewsMessage *> messages;
    QList<int> order;
    for (int i = 1; i <= 5000; ++i)
        order.append(i);
    // Shuffles the part numbers 1..5000 by swapping each place with a random one at or below it.
    for (int i = order.size() - 1; i > 0; --i)
        order.swapItemsAt(i, g.below(i + 1));
    for (int part : order) {
        const QByteArray id = g.messageId();
        const QByteArray subject = "big.iso yEnc (" + QByteArray::number(part) + "/5000)";
        NewsMessageRow row;
        row.id = part;
        row.messageId = id;
        row.subject = subject;
        row.date = "Mon, 01 Jun 2026 10:00:00 +0000";
        // owned keeps the messages alive until the function returns; messages holds plain pointers
        // to them.
        owned.push_back(TNewsMessage::Create(row));
        messages.append(owned.back().get());
    }
    QList<TNewsMessage *> roots;
    ThreadBySubject(messages, roots);
    // All 5000 parts must end up as one root with 4999 children; otherwise the child exits with 1.
    if (roots.size() != 1 || roots[0]->ChildCount() != 4999)
        return 1;
    QElapsedTimer timer;
    timer.start();
    const double c0 = threadCpuMs();
    qint64 sum = 0;
    TNewsMessage *root = roots[0];
    for (int row = 0; row < root->ChildCount(); ++row) {
        TNewsMessage *m = root->ChildAt(row);
        sum += m->Row() + m->Parent()->Row() + m->DisplaySubject().size() + m->DisplayFrom().size() + m->Lines()
               + m->ChildCount();
    }
    // Nanoseconds are used because this walk takes well under a millisecond per thousand rows.
    std::printf("expand a binaries post of 5,000 parts: %.2f ms (CPU %.2f ms) [%lld]\n", double(timer.nsecsElapsed()) / 1e6,
                threadCpuMs() - c0, sum);
    return 0;
}

int load(const QString &dataRoot, bool once)
{
    SetDataRoot(dataRoot);
    SetProgramDir(dataRoot + QStringLiteral("/program/"));
    TDM dm;
    TServers servers;
    // Takes the first group of the first server in the store, which generate filled in an earlier
    // process.
    TNewsgroup *group = servers.Items(0)->Newsgroups()->Items(0);
    // Resident size before loading, so the printout can split the load's share from the program's
    // start-up.
    const qint64 before = statusField("VmRSS");
    QElapsedTimer timer;
    timer.start();
    const double cpu0 = threadCpuMs();
    const double process0 = processCpuMs();
    group->LoadMessages();
    const qint64 ms = timer.elapsed();
    const double cpuMs = threadCpuMs() - cpu0;
    const double processMs = processCpuMs() - process0;
    // The peak resident size since the process began, which is why load runs in a process of its
    // own.
    const qint64 peak = statusField("VmHWM");
    const int count = group->Messages()->Count();
    std::printf("%s: %d headers, %d roots, load and thread %lld ms (CPU: %.0f ms this thread, %.0f ms all threads), peak RSS %.1f MiB, "
                "%.0f bytes per header above the %.1f MiB before loading (%.0f bytes per header of the whole peak)\n",
                qPrintable(group->GroupName()), count, group->Messages()->RootCount(), ms, cpuMs, processMs, double(peak) / 1048576.0,
                double(peak - before) / count, double(before) / 1048576.0, double(peak) / count);
    // With "once" only the first load is measured.
    if (once)
        return 0;
    // A second load with nothing new: threading alone.
    timer.restart();
    const double plain0 = threadCpuMs();
    // Loads again with no new rows, so only the threading work remains.
    group->LoadMessages();
    std::printf("  second load (no new rows, rethread only): %lld ms (CPU %.0f ms)\n", timer.elapsed(),
                threadCpuMs() - plain0);
    {
        // The same with a view listening: what working out the notices adds.
        CountingView view;
        // The listener is removed before the block ends, so the list never keeps a pointer to the
        // destroyed view.
        group->Messages()->AddListener(&view);
        timer.restart();
        const double c0 = threadCpuMs();
        group->LoadMessages();
        std::printf("  second load with a view listening: %lld ms (CPU %.0f ms), %d notices\n", timer.elapsed(),
                    threadCpuMs() - c0, view.notices);
        group->Messages()->RemoveListener(&view);
    }
    {
        // Threads into a local root list, timing the threading step without loading.
        QList<TNewsMessage *> roots;
        timer.restart();
        const double c0 = threadCpuMs();
        if (group->IsBinaries())
            ThreadBySubject(group->Messages()->Messages(), roots);
        else
            ThreadByReferences(group->Messages()->Messages(), roots);
        std::printf("  threading alone: %lld ms (CPU %.0f ms)\n", timer.elapsed(), threadCpuMs() - c0);
        timer.restart();
        // Clears each record's thread state, timed apart from the threading it allows.
        for (TNewsMessage *m : group->Messages()->Messages())
            m->ResetThread();
        std::printf("  resetting every record alone: %lld ms\n", timer.elapsed());
        // Threads the records again so they are linked before the counts and the walk below.
        if (group->IsBinaries())
            ThreadBySubject(group->Messages()->Messages(), roots);
        else
            ThreadByReferences(group->Messages()->Messages(), roots);
    }
    // Every root's thread size.
    timer.restart();
    qint64 members = 0;
    // Sums the thread size of every root, timing a full pass over all threads.
    for (int i = 0; i < group->Messages()->RootCount(); ++i)
        members += group->Messages()->Roots(i)->ThreadMembers().size();
    std::printf("  thread members of every root: %lld in %lld ms\n", members, timer.elapsed());
    walkLikeAView(*group->Messages());
    // Only ordinary groups are sorted by column.
    if (!group->IsBinaries())
        sortEachColumn(*group->Messages());
    return 0;
}

// Runs this same program with args, its output going to this process's console, and waits with no
// time limit; the child's exit code is returned.
int runChild(const QStringList &args)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::ForwardedChannels);
    p.start(QCoreApplication::applicationFilePath(), args);
    p.waitForFinished(-1);
    return p.exitCode();
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    // Child modes: generate takes a data root, a count and "1" for a binaries group; load takes a
    // data root and an optional "once".
    if (args.value(0) == QStringLiteral("generate"))
        return generate(args.value(1), args.value(2).toInt(), args.value(3) == QStringLiteral("1"));
    if (args.value(0) == QStringLiteral("load"))
        return load(args.value(1), args.value(2) == QStringLiteral("once"));
    if (args.value(0) == QStringLiteral("expand"))
        return expandBigPost();

    // Without arguments: a group of 1,000,000 ordinary headers, then one of 100,000 binaries
    // headers.
    QList<QPair<int, bool>> runs{{1000000, false}, {100000, true}};
    if (args.value(0) == QStringLiteral("run"))
        runs = {{args.value(1).toInt(), args.value(2) == QStringLiteral("1")}};
    for (const auto &[count, binaries] : runs) {
        // Each run gets a fresh directory, removed when the iteration ends.
        QTemporaryDir dir;
        // generate and load both point the program directory here, so it and an empty
        // shortcuts.dat exist before either child starts.
        QDir().mkpath(dir.path() + QStringLiteral("/program"));
        QFile shortcuts(dir.path() + QStringLiteral("/program/shortcuts.dat"));
        if (!shortcuts.open(QIODevice::WriteOnly))
            return 1;
        shortcuts.close();
        // Filling and loading run in separate children, and any child that fails ends the whole
        // run with 1.
        if (runChild({QStringLiteral("generate"), dir.path(), QString::number(count), QString::number(binaries)}) != 0)
            return 1;
        if (runChild({QStringLiteral("load"), dir.path()}) != 0)
            return 1;
    }
    // The 5,000-part expand runs only after the full set of runs, not after a single run.
    if (args.value(0) != QStringLiteral("run"))
        return runChild({QStringLiteral("expand")});
    return 0;
}
