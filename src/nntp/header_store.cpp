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
    static const char sql[] =
        "insert into newsmessages (GroupID, ServerID, Subject, \"From\", Date, MessageID, \"References\", "
        "Lines, DownloadMessageID, SavedRaw, Watch, Downloaded, Read, CustomHighlight, CustomColour) "
        "values (:GroupID, :ServerID, :Subject, :From, :Date, :MessageID, :References, :Lines, "
        ":DownloadMessageID, 0, 0, 0, 0, 0, :CustomColour)";
    if (sqlite3_prepare_v2(m_db, sql, -1, &m_insert, nullptr) != SQLITE_OK)
        throw StoreError(QStringLiteral("newsmessages: ") + QString::fromUtf8(sqlite3_errmsg(m_db)));
}

THeaderStore::~THeaderStore()
{
    try {
        Commit();
    } catch (...) {
        // The open batch is lost (rolled back); LastMessage was not moved.
    }
    sqlite3_finalize(m_insert);
}

void THeaderStore::begin()
{
    m_transaction = std::make_unique<Transaction>(kMessages);
    m_inBatch = 0;
    m_batchLast = -1;
    m_batchTimer.start();
}

qint64 THeaderStore::Insert(const TOverviewRow &row)
{
    if (!m_transaction)
        begin();
    sqlite3_stmt *s = m_insert;
    sqlite3_reset(s);
    sqlite3_bind_int64(s, 1, m_groupId);
    sqlite3_bind_int64(s, 2, row.articleNumber);
    bindText(s, 3, row.subject);
    bindText(s, 4, row.from);
    bindText(s, 5, row.date);
    bindText(s, 6, row.messageId);
    bindText(s, 7, row.references);
    sqlite3_bind_int(s, 8, row.lines);
    sqlite3_bind_int64(s, 9, row.articleNumber);
    sqlite3_bind_int(s, 10, kNewHeaderColour);
    if (sqlite3_step(s) != SQLITE_DONE)
        throw StoreError(QStringLiteral("newsmessages: ") + QString::fromUtf8(sqlite3_errmsg(m_db)));
    const qint64 id = sqlite3_last_insert_rowid(m_db);
    ++m_inBatch;
    ++m_stored;
    if (row.articleNumber != -1)
        m_batchLast = row.articleNumber;
    if (m_inBatch >= m_batchRows || m_batchTimer.elapsed() >= kBatchMs)
        Commit();
    return id;
}

void THeaderStore::Commit()
{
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
