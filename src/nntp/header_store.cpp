#include "nntp/header_store.h"

#include "store/database.h"

#include <QByteArray>
#include <sqlite3.h>

namespace vantor {

namespace {

const QString kMessages = QStringLiteral("newsmessages");
constexpr qint64 kBatchMs = 1000;
// Green as a colour value (blue, green, red from high to low byte).
constexpr int kNewHeaderColour = 32768;
constexpr int kRowsPerInsert = 32;
constexpr int kColumnsPerRow = 10;

bool validUtf8(QByteArrayView text)
{
    const auto *p = reinterpret_cast<const unsigned char *>(text.data());
    const auto *end = p + text.size();
    while (p < end) {
        const unsigned char c = *p;
        int more = 0;
        if (c < 0x80) {
            ++p;
            continue;
        }
        if (c >= 0xC2 && c <= 0xDF)
            more = 1;
        else if (c >= 0xE0 && c <= 0xEF)
            more = 2;
        else if (c >= 0xF0 && c <= 0xF4)
            more = 3;
        else
            return false;
        if (end - p <= more)
            return false;
        for (int i = 1; i <= more; ++i) {
            if ((p[i] & 0xC0) != 0x80)
                return false;
        }
        p += more + 1;
    }
    return true;
}

// The stored header texts are Unicode (UTF-8) for every reader. Overview
// data is mostly ASCII with encoded words; raw 8-bit bytes that are not UTF-8
// are taken as Latin-1. A NUL byte would cut a text short for every reader,
// so it is dropped.
void bindText(sqlite3_stmt *stmt, int index, QByteArrayView text)
{
    bool plain = true;
    for (char c : text) {
        if (c == '\0' || (c & 0x80)) {
            plain = false;
            break;
        }
    }
    if (plain) {
        // The line outlives the statement's step: no copy needed.
        sqlite3_bind_text(stmt, index, text.data() ? text.data() : "", int(text.size()), SQLITE_STATIC);
        return;
    }
    QByteArray clean = text.toByteArray();
    clean.replace('\0', QByteArray());
    if (!validUtf8(clean))
        clean = QString::fromLatin1(clean).toUtf8();
    sqlite3_bind_text(stmt, index, clean.constData(), int(clean.size()), SQLITE_TRANSIENT);
}

} // namespace

THeaderStore::THeaderStore(qint64 groupId, int batchRows) : m_groupId(groupId), m_batchRows(batchRows)
{
    m_db = Store::Handle(kMessages);
    // Each statement on a table with an autoincrement key also writes the
    // table's sequence record: many rows to a statement saves a third of the
    // cost of storing headers.
    static const char head[] =
        "insert into newsmessages (GroupID, ServerID, Subject, \"From\", Date, MessageID, \"References\", "
        "Lines, DownloadMessageID, SavedRaw, Watch, Downloaded, Read, CustomHighlight, CustomColour) values ";
    static const char values[] = "(?, ?, ?, ?, ?, ?, ?, ?, ?, 0, 0, 0, 0, 0, ?)";
    QByteArray many = head;
    for (int i = 0; i < kRowsPerInsert; ++i)
        many += (i ? ", " : "") + QByteArray(values);
    const QByteArray one = QByteArray(head) + values;
    if (sqlite3_prepare_v2(m_db, one.constData(), -1, &m_insert, nullptr) != SQLITE_OK ||
        sqlite3_prepare_v2(m_db, many.constData(), -1, &m_insertMany, nullptr) != SQLITE_OK) {
        const QString error = QString::fromUtf8(sqlite3_errmsg(m_db));
        sqlite3_finalize(m_insert);
        sqlite3_finalize(m_insertMany);
        throw StoreError(QStringLiteral("newsmessages: ") + error);
    }
    m_queue.reserve(kRowsPerInsert);
}

THeaderStore::~THeaderStore()
{
    try {
        Commit();
    } catch (...) {
        // The open batch is lost (rolled back); LastMessage was not moved.
    }
    sqlite3_finalize(m_insert);
    sqlite3_finalize(m_insertMany);
}

void THeaderStore::begin()
{
    m_transaction = std::make_unique<Transaction>(kMessages);
    m_inBatch = 0;
    m_batchLast = -1;
    m_batchTimer.start();
}

void THeaderStore::bindRow(sqlite3_stmt *s, int first, const TOverviewRow &row)
{
    sqlite3_bind_int64(s, first, m_groupId);
    sqlite3_bind_int64(s, first + 1, row.articleNumber);
    bindText(s, first + 2, row.subject);
    bindText(s, first + 3, row.from);
    bindText(s, first + 4, row.date);
    bindText(s, first + 5, row.messageId);
    bindText(s, first + 6, row.references);
    sqlite3_bind_int(s, first + 7, row.lines);
    sqlite3_bind_int64(s, first + 8, row.articleNumber);
    sqlite3_bind_int(s, first + 9, kNewHeaderColour);
}

void THeaderStore::Insert(const TOverviewRow &row, const QByteArray &owner)
{
    if (!m_transaction)
        begin();
    m_queue.append({row, owner});
    if (m_queue.size() >= kRowsPerInsert)
        writeQueued();
    if (m_inBatch + m_queue.size() >= m_batchRows || m_batchTimer.elapsed() >= kBatchMs)
        Commit();
}

void THeaderStore::writeQueued()
{
    if (m_queue.isEmpty())
        return;
    if (!m_transaction)
        begin();
    sqlite3_stmt *s = m_queue.size() == kRowsPerInsert ? m_insertMany : m_insert;
    const qsizetype perStatement = s == m_insertMany ? kRowsPerInsert : 1;
    for (qsizetype start = 0; start < m_queue.size(); start += perStatement) {
        sqlite3_reset(s);
        for (qsizetype i = 0; i < perStatement; ++i)
            bindRow(s, int(i) * kColumnsPerRow + 1, m_queue.at(start + i).row);
        if (sqlite3_step(s) != SQLITE_DONE)
            throw StoreError(QStringLiteral("newsmessages: ") + QString::fromUtf8(sqlite3_errmsg(m_db)));
        // The write transaction keeps every other writer out, so the rows of
        // one statement get consecutive IDs up to the last one.
        const qint64 last = sqlite3_last_insert_rowid(m_db);
        for (qsizetype i = 0; i < perStatement; ++i) {
            const TOverviewRow &row = m_queue.at(start + i).row;
            if (row.articleNumber != -1)
                m_batchLast = row.articleNumber;
            if (OnStored)
                OnStored(last - perStatement + 1 + i, row);
        }
    }
    m_inBatch += int(m_queue.size());
    m_stored += m_queue.size();
    m_queue.clear();
}

void THeaderStore::Commit()
{
    writeQueued();
    if (!m_transaction)
        return;
    std::unique_ptr<Transaction> transaction = std::move(m_transaction);
    transaction->Commit();
    const qint64 last = m_batchLast;
    m_inBatch = 0;
    m_batchLast = -1;
    if (last == -1)
        return;
    Query q(QStringLiteral("newsgroups"), QStringLiteral("update newsgroups set LastMessage = :Value where ID = :ID"));
    q.Bind(QStringLiteral(":Value"), last);
    q.Bind(QStringLiteral(":ID"), m_groupId);
    q.Exec();
    if (OnCommitted)
        OnCommitted(last);
}

} // namespace vantor
