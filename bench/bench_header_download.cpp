// Header download speed: a local server streams 200,000 pre-generated
// overview lines as fast as the socket takes them.
//
//   BM_BareTransfer   the XOVER data read line by line through the session's
//                     line socket into nothing
//   BM_HeaderDownload the whole header download (worker thread, overview
//                     splitting, batched row inserts, LastMessage, progress
//                     events) into a fresh group
//   BM_HeaderDownloadShown/0, /1
//                     the download into a group that is shown, then its
//                     new rows loaded into the group's list, as the end of
//                     a download does for the shown group; /1 with a view
//                     listening to the list's change notices, /0 without:
//                     the difference is what the notices cost
//   BM_RowsOnly       only SQLite: the same rows, split beforehand, written
//                     straight into newsmessages in the same batches and
//                     32 rows a statement; what storing cannot go below
//
// items_per_second is headers per second; the ratio of the two times is what
// storing costs over the bare transfer.

#include "download_rig.h"
#include "fake_news_server.h"
#include "model/message_list_listener.h"
#include "model/newsgroups.h"
#include "model/online_hooks.h"
#include "model/servers.h"
#include "nntp/line_socket.h"
#include "nntp/nntp_session.h"
#include "nntp/online_operations.h"
#include "nntp/online_worker.h"
#include "nntp/overview.h"
#include "store/data_module.h"
#include "store/database.h"
#include "store/settings.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <arpa/inet.h>
#include <atomic>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sqlite3.h>
#include <sys/socket.h>
#include <thread>
#include <time.h>
#include <unistd.h>
#include <vector>

using namespace vantor;
using vantor::test::FakeNewsServer;
using vantor::test::NewsContent;

namespace {

// Number of overview lines the server streams and the number of headers every download must end up
// storing.
constexpr int kArticles = 200000;

// CPU seconds of the whole process (worker, server thread and all): a figure
// that a busy machine does not inflate the way it does wall-clock time.
double processCpuSeconds()
{
    // Adds seconds and nanoseconds; for example, tv_sec = 2 and tv_nsec = 500,000,000 give 2.5.
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

// Overview lines of the size real groups have (about 250 bytes each).
QByteArray makeOverview()
{
    QByteArray data;
    // Reserving 260 bytes per line, about 52 MB, lets the appends below run without growing the
    // buffer again and again.
    data.reserve(qsizetype(kArticles) * 260);
    for (int n = 1; n <= kArticles; ++n) {
        data += QByteArray::number(n);
        data += "\tRe: Discussion about topic number ";
        data += QByteArray::number(n % 997);
        data += " and what follows from it\tPoster ";
        data += QByteArray::number(n % 313);
        data += " <poster";
        data += QByteArray::number(n % 313);
        data += "@example.com>\tMon, 01 Jan 2024 10:";
        data += QByteArray::number(10 + n % 50);
        data += ":00 +0000\t<";
        data += QByteArray::number(n);
        data += ".bench@example.com>\t<";
        data += QByteArray::number(n > 1 ? n - 1 : 1);
        data += ".bench@example.com>\t";
        // Byte counts run from 1000 to 5999 and line counts from 10 to 99.
        data += QByteArray::number(1000 + n % 5000);
        data += '\t';
        data += QByteArray::number(10 + n % 90);
        data += "\tXref: bench.example alt.bench:";
        data += QByteArray::number(n);
        data += "\r\n";
    }
    return data;
}

// A news server that answers the header dialogue and streams the overview.
struct Bench {
    QByteArray overview = makeOverview();
    // Members are initialised in declaration order, so the overview exists before the server is
    // given it.
    FakeNewsServer server{NewsContent{"alt.bench", kArticles, overview}};
    qsizetype overviewBytes() const { return overview.size() + 3; }
    int port() const { return server.port(); }
};

Bench &Server()
{
    // A function-local static, so the overview and server are built once and shared by all four
    // benchmarks.
    static Bench server;
    return server;
}

void BM_BareTransfer(benchmark::State &state)
{
    Bench &server = Server();
    double cpu = 0;
    for (auto _ : state) {
        const double cpuStart = processCpuSeconds();
        TTcpLineSocket socket;
        socket.SetTimeouts(15000);
        if (!socket.Connect(QStringLiteral("127.0.0.1"), QString::number(server.port()))) {
            state.SkipWithError("connect failed");
            return;
        }
        // The greeting and each command's status line are read in turn before the next command is
        // sent, keeping the dialogue in step with the server.
        ReadServerLine(socket, 15000);
        SendCommand(socket, "MODE READER");
        ReadServerLine(socket, 15000);
        SendCommand(socket, "group alt.bench");
        ReadServerLine(socket, 15000);
        SendCommand(socket, "XOVER 1-" + QByteArray::number(kArticles));
        ReadServerLine(socket, 15000);
        int lines = 0;
        QByteArray line;
        // The loop ends on any result other than a line, such as a timeout or a closed connection,
        // and the line count check below then catches the short transfer.
        while (socket.ReadLine(15000, line) == TLineSocket::ReadResult::Line) {
            // Lines come without their CRLF, so the "." that ends the response is a single byte.
            if (line.size() == 1 && line[0] == '.')
                break;
            benchmark::DoNotOptimize(line.constData());
            ++lines;
        }
        CloseSession(socket);
        // Process CPU time also counts the server thread, so this figure covers both ends of the
        // transfer.
        cpu += processCpuSeconds() - cpuStart;
        if (lines != kArticles)
            state.SkipWithError("short transfer");
    }
    state.counters["cpu_ms"] = cpu * 1000.0 / double(state.iterations());
    // Headers per CPU second over all iterations; for example, 2 iterations that use 1.0 s of CPU
    // give 400,000.
    state.counters["headers_per_cpu_s"] = double(kArticles) * double(state.iterations()) / cpu;
    state.SetItemsProcessed(state.iterations() * kArticles);
    state.SetBytesProcessed(state.iterations() * server.overviewBytes());
}

void BM_HeaderDownload(benchmark::State &state)
{
    Bench &server = Server();
    {
        DownloadRig rig(server.port());
        TServer *account = rig.account;
        int round = 0;
        double cpu = 0;
        for (auto _ : state) {
            const double cpuStart = processCpuSeconds();
            // A fresh group each round: every header is new.
            TNewsgroup *group = account->Newsgroups()->Add(QStringLiteral("alt.bench.%1").arg(++round));
            group->StartHeaderDownload();
            // The loop runs events until the download reports it has stopped; the count check
            // below then makes sure every header arrived.
            WaitWithEvents([group] { return !group->HeaderDownloadRunning(); });
            cpu += processCpuSeconds() - cpuStart;
            if (group->LastMessage() != kArticles)
                state.SkipWithError("not every header was stored");
            // Deleting the group is kept out of the timed region.
            state.PauseTiming();
            account->Newsgroups()->Delete(group->GroupName());
            state.ResumeTiming();
        }
        state.counters["cpu_ms"] = cpu * 1000.0 / double(state.iterations());
        state.counters["headers_per_cpu_s"] = double(kArticles) * double(state.iterations()) / cpu;
    }
    state.SetItemsProcessed(state.iterations() * kArticles);
    state.SetBytesProcessed(state.iterations() * server.overviewBytes());
}

// Takes every notice the way an item model would, doing no work of its own.
class CountingView : public TMessageListListener {
public:
    void RowsAboutToBeInserted(TNewsMessage *, int, int) override { ++notices; }
    void RowsInserted(TNewsMessage *, int first, int last) override { rows += last - first + 1; }
    void RowsAboutToBeRemoved(TNewsMessage *, int, int) override { ++notices; }
    void RowsRemoved(TNewsMessage *, int, int) override {}
    void LayoutAboutToBeChanged() override { ++notices; }
    void LayoutChanged() override {}
    void MessagesChanged(const QList<TNewsMessage *> &) override { ++notices; }
    void AllMessagesChanged() override { ++notices; }
    qint64 notices = 0;
    qint64 rows = 0;
};

void BM_HeaderDownloadShown(benchmark::State &state)
{
    // Argument 1 attaches the counting view; argument 0 runs the same work with no listener.
    const bool listening = state.range(0) != 0;
    Bench &server = Server();
    {
        DownloadRig rig(server.port());
        TServer *account = rig.account;
        int round = 0;
        double cpu = 0;
        CountingView view;
        for (auto _ : state) {
            TNewsgroup *group = account->Newsgroups()->Add(QStringLiteral("alt.bench.%1").arg(++round));
            group->SetDoPurge(PurgeMode::Never);
            if (listening)
                group->Messages()->AddListener(&view);
            // Unlike BM_HeaderDownload, CPU timing starts after the group is created, and it also
            // covers LoadMessages.
            const double cpuStart = processCpuSeconds();
            group->StartHeaderDownload();
            WaitWithEvents([group] { return !group->HeaderDownloadRunning(); });
            group->LoadMessages();
            cpu += processCpuSeconds() - cpuStart;
            if (group->Messages()->Count() != kArticles)
                state.SkipWithError("not every header was loaded");
            state.PauseTiming();
            // The view is detached, and the group deleted, inside the paused section, so neither
            // step is timed.
            group->Messages()->RemoveListener(&view);
            account->Newsgroups()->Delete(group->GroupName());
            state.ResumeTiming();
        }
        state.counters["cpu_ms"] = cpu * 1000.0 / double(state.iterations());
        // Notices and rows are averaged over iterations, giving per-download figures.
        state.counters["notices"] = double(view.notices) / double(state.iterations());
        state.counters["rows_notified"] = double(view.rows) / double(state.iterations());
    }
    state.SetItemsProcessed(state.iterations() * kArticles);
}

void BM_RowsOnly(benchmark::State &state)
{
    // Lines are split before timing starts, so the timed loop only binds and steps.
    const QByteArray overview = makeOverview();
    std::vector<TOverviewRow> rows;
    rows.reserve(kArticles);
    // Walks the lines separated by CRLF. Every generated line ends in CRLF, so indexOf always
    // finds one, and the loop stops when the data runs out.
    for (QByteArrayView rest(overview); !rest.isEmpty();) {
        const qsizetype end = rest.indexOf("\r\n");
        const QByteArrayView line = rest.first(end);
        rest = rest.sliced(end + 2);
        if (line == ".")
            break;
        TOverviewRow row;
        SplitOverviewLine(line, row);
        rows.push_back(row);
    }
    QTemporaryDir dir;
    SetDataRoot(dir.path());
    auto dm = std::make_unique<TDM>();
    // 32 rows a statement with 10 bound parameters each makes 320 placeholders.
    constexpr int kPerStatement = 32;
    QByteArray sql = "insert into newsmessages (GroupID, ServerID, Subject, \"From\", Date, MessageID, \"References\", "
                     "Lines, DownloadMessageID, SavedRaw, Watch, Downloaded, Read, CustomHighlight, CustomColour) values ";
    for (int i = 0; i < kPerStatement; ++i)
        sql += i ? ", (?, ?, ?, ?, ?, ?, ?, ?, ?, 0, 0, 0, 0, 0, ?)" : "(?, ?, ?, ?, ?, ?, ?, ?, ?, 0, 0, 0, 0, 0, ?)";
    sqlite3 *db = Store::Handle(QStringLiteral("newsmessages"));
    sqlite3_stmt *insert = nullptr;
    sqlite3_prepare_v2(db, sql.constData(), -1, &insert, nullptr);
    auto text = [](sqlite3_stmt *s, int i, QByteArrayView v) {
        // SQLITE_STATIC tells SQLite not to copy the text, so the row views must stay valid until
        // each step; the overview lives until the function ends. An empty view's null pointer is
        // swapped for "", so empty fields are stored as empty text, not NULL.
        sqlite3_bind_text(s, i, v.data() ? v.data() : "", int(v.size()), SQLITE_STATIC);
    };
    double cpu = 0;
    // The counter goes into the GroupID column, so each round's rows go under a new GroupID.
    qint64 group = 0;
    for (auto _ : state) {
        ++group;
        const double cpuStart = processCpuSeconds();
        // Each transaction holds up to 63 statements, since n takes the values 0 to 1984 in steps
        // of 32, which is 2,016 rows. 200,000 rows make exactly 6,250 statements, so no rows are
        // left over.
        for (size_t start = 0; start + kPerStatement <= rows.size();) {
            Transaction t(QStringLiteral("newsmessages"));
            for (int n = 0; n < 2000 && start + kPerStatement <= rows.size(); n += kPerStatement) {
                for (int i = 0; i < kPerStatement; ++i) {
                    const TOverviewRow &r = rows[start + size_t(i)];
                    const int b = i * 10;
                    sqlite3_bind_int64(insert, b + 1, group);
                    sqlite3_bind_int64(insert, b + 2, r.articleNumber);
                    text(insert, b + 3, r.subject);
                    text(insert, b + 4, r.from);
                    text(insert, b + 5, r.date);
                    text(insert, b + 6, r.messageId);
                    text(insert, b + 7, r.references);
                    sqlite3_bind_int(insert, b + 8, r.lines);
                    sqlite3_bind_int64(insert, b + 9, r.articleNumber);
                    sqlite3_bind_int(insert, b + 10, 32768);
                }
                // A failed step marks the benchmark as skipped, and the loop then goes on through
                // the remaining rows.
                if (sqlite3_step(insert) != SQLITE_DONE)
                    state.SkipWithError("insert failed");
                sqlite3_reset(insert);
                start += kPerStatement;
            }
            t.Commit();
        }
        cpu += processCpuSeconds() - cpuStart;
    }
    sqlite3_finalize(insert);
    state.counters["cpu_ms"] = cpu * 1000.0 / double(state.iterations());
    state.SetItemsProcessed(state.iterations() * kArticles);
    // The data module is closed before the root is cleared, and the temporary folder is removed
    // only at the end of the function, after both.
    dm.reset();
    SetDataRoot(QString());
}

// UseRealTime reports wall-clock time, which covers the server thread as well. MinTime sets how
// many seconds each benchmark runs at least.
BENCHMARK(BM_BareTransfer)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_HeaderDownload)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(4.0);
// Registers two runs, one without a listener (0) and one with the counting view (1).
BENCHMARK(BM_HeaderDownloadShown)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(4.0);
BENCHMARK(BM_RowsOnly)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(4.0);

} // namespace

int main(int argc, char **argv)
{
    // The Qt application object is created before any benchmark runs, because the downloads depend
    // on its event processing.
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
