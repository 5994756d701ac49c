/*
 * Reads one group's newsmessages rows above a given ID into new records and decides the age purge
 * row by row. ReadGroupRows asks for the highest ID and cuts the range into up to kMaxParts
 * consecutive parts. It runs runPart on each part: part 0 on the calling thread, the rest on their
 * own threads. Each readPart fills its Part with kept records, purged IDs and the last ID seen.
 * The parts are then joined in range order, or all their records are freed and the first error is
 * thrown.
 */
#include "model/message_loader.h"

#include "model/news_message.h"
#include "model/news_messages.h"
#include "store/database.h"

#include <QThread>
#include <sqlite3.h>

#include <cmath>
#include <limits>
#include <optional>
#include <thread>
#include <vector>

namespace vantor {

// Deletes whatever pointers are still in rows.kept, so a taker must remove the records it keeps
// from that list first.
TReadAheadRows::~TReadAheadRows()
{
    qDeleteAll(rows.kept);
}

namespace {

const QString kTable = QStringLiteral("newsmessages");
// Below this many IDs a second thread costs more than it saves.
constexpr qint64 kSplitSpan = 150000;
constexpr int kMaxParts = 4;

// One ID range, with above exclusive and upTo inclusive, plus what reading it produced; error
// stays empty on success.
struct Part {
    qint64 above;
    qint64 upTo;
    QList<TNewsMessage *> kept;
    QList<qint64> purged;
    qint64 lastId = -1;
    QString error;
};

void readPart(const TLoadRequest &request, Part &part)
{
    sqlite3 *db = Store::Handle(kTable);
    const QByteArray sql = "select " + TNewsMessage::SelectColumns()
                           + " from newsmessages where GroupID = ?1 and ID > ?2 and ID <= ?3 order by GroupID, ID";
    sqlite3_stmt *stmt = nullptr;
    if (sqlite3_prepare_v2(db, sql.constData(), int(sql.size()), &stmt, nullptr) != SQLITE_OK) {
        sqlite3_finalize(stmt);
        throw StoreError(QStringLiteral("newsmessages: ") + QString::fromUtf8(sqlite3_errmsg(db)));
    }
    struct Finalize {
        sqlite3_stmt *s;
        ~Finalize() { sqlite3_finalize(s); }
    } finalize{stmt};
    sqlite3_bind_int64(stmt, 1, request.groupId);
    sqlite3_bind_int64(stmt, 2, part.above);
    sqlite3_bind_int64(stmt, 3, part.upTo);

    std::optional<QSet<qint64>> myThreads; // read when the first old message turns up
    int rc;
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
        std::unique_ptr<TNewsMessage> m = TNewsMessage::FromStatement(stmt);
        const qint64 id = m->ID();
        // Set before the purge decision, so purged rows also count toward the highest ID read.
        part.lastId = id;
        if (request.marked.contains(id))
            m->SetMarkedForDownload(true);
        bool keep = true;
        // A date that could not be read, or one in the future, is no age.
        if (request.purgeByAge && m->DateKnown() && request.now >= m->Date()) {
            // Age in whole days. Half a millisecond is added before truncating, so a difference a
            // hair under a whole number, such as 2.999999999, still counts as 3.
            const double days = std::trunc(request.now - m->Date() + 0.5 / 86400000.0);
            // Watched records are never purged by age, and a record found in My Threads is kept;
            // the My Threads set is read at most once per part.
            if (days > request.purgeDays && !m->Watched()) {
                if (!myThreads)
                    myThreads = MyThreadsMessageIDs();
                keep = myThreads->contains(id);
            }
        }
        if (keep)
            part.kept.append(m.release());
        else
            part.purged.append(id);
    }
    if (rc != SQLITE_DONE)
        throw StoreError(QStringLiteral("newsmessages: ") + QString::fromUtf8(sqlite3_errmsg(db)));
}

void runPart(const TLoadRequest &request, Part &part, bool ownThread)
{
    try {
        readPart(request, part);
    } catch (const std::exception &e) {
        part.error = QString::fromUtf8(e.what());
    } catch (...) {
        part.error = QStringLiteral("newsmessages: reading failed");
    }
    // A worker thread closes the connections it opened before it ends; the calling thread keeps
    // its own.
    if (ownThread)
        Store::CloseThreadConnections();
}

qint64 highestId()
{
    Query q(kTable, QStringLiteral("select max(ID) from newsmessages"));
    return q.Scalar();
}

} // namespace

TLoadResult ReadGroupRows(const TLoadRequest &request)
{
    const qint64 top = highestId();
    const qint64 span = top - std::max<qint64>(request.above, 0);
    int parts = 1;
    if (span >= kSplitSpan)
        parts = std::clamp(QThread::idealThreadCount(), 1, kMaxParts);

    std::vector<Part> work;
    qint64 lo = request.above;
    for (int i = 0; i < parts; ++i) {
        const bool last = i == parts - 1;
        // Example: above 0, top 400000 and four parts give (0,100000], (100000,200000],
        // (200000,300000] and (300000,max]. The last part is left open so rows added after the max
        // query are still read.
        const qint64 hi = last ? std::numeric_limits<qint64>::max() : lo + (top - lo) / (parts - i);
        work.push_back(Part{lo, hi, {}, {}, -1, {}});
        lo = hi;
    }
    std::vector<std::thread> threads;
    for (size_t i = 1; i < work.size(); ++i)
        threads.emplace_back(runPart, std::cref(request), std::ref(work[i]), true);
    runPart(request, work[0], false);
    for (std::thread &t : threads)
        t.join();

    TLoadResult result;
    QString error;
    for (Part &p : work) {
        if (!p.error.isEmpty() && error.isEmpty())
            error = p.error;
    }
    if (!error.isEmpty()) {
        for (Part &p : work)
            qDeleteAll(p.kept);
        throw StoreError(error);
    }
    qsizetype total = 0;
    for (const Part &p : work)
        total += p.kept.size();
    result.kept.reserve(total);
    for (Part &p : work) {
        result.kept.append(p.kept);
        result.purged.append(p.purged);
        if (p.lastId > result.lastId)
            result.lastId = p.lastId;
    }
    return result;
}

} // namespace vantor
