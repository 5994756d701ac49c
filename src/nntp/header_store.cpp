#include "nntp/header_store.h"

#include "store/database.h"

#include <QByteArray>
#include <sqlite3.h>

namespace vantor {

namespace {

const QString kMessages = QStringLiteral("newsmessages");
const QString kGroups = QStringLiteral("newsgroups");
constexpr qint64 kBatchMs = 1000;
// Green as a colour value (blue, green, red from high to low byte).
constexpr int kNewHeaderColour = 32768;
constexpr int kRowsPerInsert = 32;
constexpr int kColumnsPerRow = 10;

// Overview texts are stored as the server sent them: UTF-8 and ASCII with
// encoded words are text already, and raw 8-bit bytes in another charset
// (KOI8-R, Shift_JIS ...) stay those bytes, so the display can read them in
// the article's charset; converting them now would guess a charset for good.
// A NUL byte would cut a text short for every reader, so it is dropped.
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
    sqlite3_bind_text(stmt, index, clean.constData(), int(clean.size()), SQLITE_TRANSIENT);
}

} // namespace

std::optional<EDiskFull> DiskFullError(const QString &table)
{
    if ((sqlite3_extended_errcode(Store::Handle(table)) & 0xff) != SQLITE_FULL)
        return std::nullopt;
    return EDiskFull(QStringLiteral("The table file %1 cannot be written: no space left on the device")
                         .arg(Store::TableFilePath(table)));
}

qint64 THeaderStore::ResumeAfter(qint64 groupId, qint64 lastMessage)
{
    Query q(kMessages,
            QStringLiteral("select coalesce(max(DownloadMessageID), -1) from newsmessages where GroupID = :G"));
    q.Bind(QStringLiteral(":G"), groupId);
    const qint64 highest = q.Scalar();
    return highest > lastMessage ? highest : lastMessage;
}

THeaderStore::THeaderStore(qint64 groupId, int batchRows) : m_groupId(groupId), m_batchRows(batchRows)
{
    m_insert = std::make_unique<BulkInsert>(
        kMessages,
        "insert into newsmessages (GroupID, ServerID, Subject, \"From\", Date, MessageID, \"References\", "
        "Lines, DownloadMessageID, CustomColour, SavedRaw, Watch, Downloaded, Read, CustomHighlight) values ",
        kColumnsPerRow, kRowsPerInsert, ", 0, 0, 0, 0, 0");
    m_queue.reserve(kRowsPerInsert);
}

THeaderStore::~THeaderStore()
{
    try {
        Commit();
    } catch (...) {
        // The open batch is lost (rolled back); LastMessage was not moved.
    }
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
    try {
        m_insert->Write(
            m_queue.size(), [this](sqlite3_stmt *s, int first, qsizetype i) { bindRow(s, first, m_queue.at(i).row); },
            [this](qsizetype i, qint64 id) {
                const TOverviewRow &row = m_queue.at(i).row;
                if (row.articleNumber != -1)
                    m_batchLast = row.articleNumber;
                if (OnStored)
                    OnStored(id, row);
            });
    } catch (...) {
        // The open batch goes back whole: writing the queue again later
        // would store its first rows twice.
        m_queue.clear();
        m_inBatch = 0;
        m_batchLast = -1;
        std::optional<EDiskFull> full = DiskFullError(kMessages);
        m_transaction.reset();
        if (full)
            throw *full;
        throw;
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
    const qint64 last = m_batchLast;
    m_inBatch = 0;
    m_batchLast = -1;
    try {
        transaction->Commit();
    } catch (const StoreError &) {
        if (std::optional<EDiskFull> full = DiskFullError(kMessages))
            throw *full; // the transaction rolls back after this
        throw;
    }
    if (last == -1)
        return;
    try {
        Query q(kGroups, QStringLiteral("update newsgroups set LastMessage = :Value where ID = :ID"));
        q.Bind(QStringLiteral(":Value"), last);
        q.Bind(QStringLiteral(":ID"), m_groupId);
        q.Exec();
    } catch (const StoreError &) {
        // The rows stay: the next download continues after them anyway.
        if (std::optional<EDiskFull> full = DiskFullError(kGroups))
            throw *full;
        throw;
    }
    if (OnCommitted)
        OnCommitted(last);
}

} // namespace vantor
