/*
 * Keeps the store: a home folder holding one SQLite file per table, named after the table plus
 * ".adt" and found in any letter case. Each thread keeps one handle per table in t_connections.
 * Store::Open and Store::Close bump a shared generation, and a thread's next handleFor closes all
 * its cached handles when it sees the change. Query, Table, Transaction, ReadTransaction and
 * BulkInsert all take their handle from handleFor, which needs the file to exist unless
 * CreateTable asks for it. RowValues holds the column names and current values that Query and
 * Table read rows into.
 */
#include "store/database.h"

#include <QDir>
#include <QFileInfo>
#include <QMutex>
#include <QRegularExpression>

#include <sqlite3.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>

namespace vantor {

namespace {

// The lock guards g_home; g_generation is atomic so handleFor can compare it without the lock.
QMutex g_storeLock;
QString g_home;
std::atomic<int> g_generation{0};

// One thread's connections: one handle per table file, keyed by lower-case table name.
struct ConnectionSet {
    // -1 never equals a generation, so the first use on a thread always adopts the current one.
    int generation = -1;
    QHash<QString, sqlite3 *> handles;

    void closeAll()
    {
        for (sqlite3 *db : std::as_const(handles))
            sqlite3_close_v2(db);
        handles.clear();
    }
    ~ConnectionSet() { closeAll(); }
};

// Per thread, so handles opened with SQLITE_OPEN_NOMUTEX are never shared between threads; its
// destructor closes them when the thread ends.
thread_local ConnectionSet t_connections;

QString engineError(sqlite3 *db)
{
    // A null handle means sqlite3_open_v2 could not even allocate one.
    return QString::fromUtf8(db ? sqlite3_errmsg(db) : "out of memory");
}

[[noreturn]] void fail(sqlite3 *db, const QString &what)
{
    throw StoreError(what + QStringLiteral(": ") + engineError(db));
}

void execSql(sqlite3 *db, const QString &sql, const QString &table)
{
    char *msg = nullptr;
    if (sqlite3_exec(db, sql.toUtf8().constData(), nullptr, nullptr, &msg) != SQLITE_OK) {
        const QString text = QString::fromUtf8(msg ? msg : "unknown error");
        sqlite3_free(msg);
        // sqlite3_exec stops at the first failing statement. Its message is freed before the
        // throw, and the error text names the table and its file.
        throw StoreError(QStringLiteral("Table %1 (%2): %3").arg(table, Store::TableFilePath(table), text));
    }
}

QString findFile(const QString &home, const QString &fileName)
{
    // Lists the whole folder on each call so that a file differing from the table name only in
    // letter case is found. The returned path keeps the spelling on disk.
    const QStringList entries = QDir(home).entryList(QDir::Files | QDir::Hidden);
    for (const QString &e : entries)
        if (e.compare(fileName, Qt::CaseInsensitive) == 0)
            return home + e;
    return QString();
}

// A new table file is made readable by its owner only before the engine
// opens it; the engine gives its logs the same mode.
void createPrivateFile(const QString &path)
{
    // O_EXCL leaves an existing file untouched, and O_NOFOLLOW refuses a link as the last path
    // part. Mode 0600 applies only to a file made here; a failure is ignored and left to the open
    // that follows.
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW,
                          S_IRUSR | S_IWUSR);
    if (fd >= 0)
        ::close(fd);
}

sqlite3 *openFile(const QString &table, const QString &path, bool create)
{
    if (create)
        createPrivateFile(path);
    sqlite3 *db = nullptr;
    const int flags = SQLITE_OPEN_READWRITE | (create ? SQLITE_OPEN_CREATE : 0) | SQLITE_OPEN_NOMUTEX;
    // Without SQLITE_OPEN_CREATE a missing file fails here. The engine may return a handle even on
    // failure, so it is closed before the throw.
    if (sqlite3_open_v2(QFile::encodeName(path).constData(), &db, flags, nullptr) != SQLITE_OK) {
        const QString err = engineError(db);
        sqlite3_close_v2(db);
        throw StoreError(QStringLiteral("Cannot open table %1 (%2): %3").arg(table, path, err));
    }
    sqlite3_extended_result_codes(db, 1);
    // A table locked by another connection is waited on for up to 15 seconds before a statement
    // fails as busy.
    sqlite3_busy_timeout(db, 15000);
    // The first statement reads the header: a file that is not a database fails here,
    // before anything has been written to it.
    char *msg = nullptr;
    // WAL lets readers go on while one connection writes; NORMAL syncs at checkpoints rather than
    // at every commit.
    int rc = sqlite3_exec(db, "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL;", nullptr, nullptr, &msg);
    if (rc != SQLITE_OK) {
        const QString text = QString::fromUtf8(msg ? msg : sqlite3_errmsg(db));
        sqlite3_free(msg);
        sqlite3_close_v2(db);
        throw StoreError(QStringLiteral("Table file %1 cannot be used: %2").arg(path, text));
    }
    return db;
}

sqlite3 *handleFor(const QString &table, bool create)
{
    ConnectionSet &set = t_connections;
    // A changed generation means the store was reopened or closed since this thread last looked,
    // so every handle goes before any is reused.
    const int gen = g_generation.load();
    if (set.generation != gen) {
        set.closeAll();
        set.generation = gen;
    }
    // Handles are keyed in lower case, so "Folders" and "folders" share one connection.
    const QString key = table.toLower();
    if (sqlite3 *db = set.handles.value(key))
        return db;
    const QString home = Store::HomeDir();
    if (home.isEmpty())
        throw StoreError(QStringLiteral("The store is not open (table %1)").arg(table));
    QString path = findFile(home, table + QStringLiteral(".adt"));
    if (path.isEmpty()) {
        if (!create)
            throw StoreError(QStringLiteral("Table %1 not found (%2)").arg(table, home + table + QStringLiteral(".adt")));
        // A file created now takes the table's spelling as passed in.
        path = home + table + QStringLiteral(".adt");
    }
    sqlite3 *db = openFile(table, path, create);
    set.handles.insert(key, db);
    return db;
}

QString sqlType(const ColumnDef &c)
{
    switch (c.kind) {
    // An INTEGER PRIMARY KEY column is the row ID itself, which is why CreateTable skips the
    // primary index.
    case ColumnKind::AutoInc: return QStringLiteral("INTEGER PRIMARY KEY AUTOINCREMENT");
    case ColumnKind::Char: return QStringLiteral("CHAR(%1)").arg(c.width);
    // A declared type without TEXT in it would give the column numeric
    // affinity, and SQLite would turn a subject "1e5" into 100000.
    case ColumnKind::Memo: return QStringLiteral("TEXT");
    case ColumnKind::Integer: return QStringLiteral("INTEGER");
    case ColumnKind::Logical: return QStringLiteral("LOGICAL");
    case ColumnKind::Timestamp: return QStringLiteral("TIMESTAMP");
    case ColumnKind::Blob: return QStringLiteral("BLOB");
    }
    return QString();
}

// Doubles any quote inside, so a"b becomes "a""b" and is usable as an identifier.
QString quoted(const QString &identifier)
{
    QString q = identifier;
    return u'"' + q.replace(u'"', QStringLiteral("\"\"")) + u'"';
}

void bindValue(sqlite3 *db, sqlite3_stmt *stmt, int index, const QVariant &value)
{
    int rc = SQLITE_OK;
    // Null binds NULL, bytes a blob, bool 1 or 0, every integer type a 64-bit integer, doubles a
    // real, and anything else its text form. SQLITE_TRANSIENT makes the engine copy blobs and
    // text, since the local arrays die on return.
    if (value.isNull()) {
        rc = sqlite3_bind_null(stmt, index);
    } else {
        switch (value.typeId()) {
        case QMetaType::QByteArray: {
            const QByteArray b = value.toByteArray();
            rc = sqlite3_bind_blob64(stmt, index, b.constData(), sqlite3_uint64(b.size()), SQLITE_TRANSIENT);
            break;
        }
        case QMetaType::Bool:
            rc = sqlite3_bind_int64(stmt, index, value.toBool() ? 1 : 0);
            break;
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::LongLong:
        case QMetaType::ULongLong:
        case QMetaType::Long:
        case QMetaType::ULong:
        case QMetaType::Short:
        case QMetaType::UShort:
            rc = sqlite3_bind_int64(stmt, index, value.toLongLong());
            break;
        case QMetaType::Double:
        case QMetaType::Float:
            rc = sqlite3_bind_double(stmt, index, value.toDouble());
            break;
        default: {
            const QByteArray s = value.toString().toUtf8();
            rc = sqlite3_bind_text64(stmt, index, s.constData(), sqlite3_uint64(s.size()), SQLITE_TRANSIENT, SQLITE_UTF8);
            break;
        }
        }
    }
    if (rc != SQLITE_OK)
        fail(db, QStringLiteral("Cannot bind a parameter"));
}

sqlite3_stmt *prepare(sqlite3 *db, const QString &sql, const QString &table)
{
    sqlite3_stmt *stmt = nullptr;
    const QByteArray utf8 = sql.toUtf8();
    // The SQL goes into the error text, so a failing statement can be read in the log.
    if (sqlite3_prepare_v2(db, utf8.constData(), int(utf8.size()), &stmt, nullptr) != SQLITE_OK)
        fail(db, QStringLiteral("Table %1: cannot prepare \"%2\"").arg(table, sql));
    return stmt;
}

} // namespace

// ---------------------------------------------------------------- Store

void Store::Open(const QString &homeDir)
{
    QMutexLocker lock(&g_storeLock);
    // The home always ends in "/" because paths are built by appending file names. The generation
    // bump makes every thread drop the handles it opened under the old home.
    g_home = homeDir.endsWith(u'/') ? homeDir : homeDir + u'/';
    ++g_generation;
}

void Store::Close()
{
    {
        // Only this thread's handles close at once. Other threads close theirs on their next
        // handleFor, which then throws because the home is empty.
        QMutexLocker lock(&g_storeLock);
        g_home.clear();
        ++g_generation;
    }
    t_connections.closeAll();
}

bool Store::IsOpen()
{
    QMutexLocker lock(&g_storeLock);
    return !g_home.isEmpty();
}

QString Store::HomeDir()
{
    QMutexLocker lock(&g_storeLock);
    return g_home;
}

QString Store::TableFilePath(const QString &table)
{
    // Gives the existing file's spelling, or else the path a new file would get.
    const QString home = HomeDir();
    const QString found = findFile(home, table + QStringLiteral(".adt"));
    return found.isEmpty() ? home + table + QStringLiteral(".adt") : found;
}

bool Store::TableExists(const QString &table)
{
    return !findFile(HomeDir(), table + QStringLiteral(".adt")).isEmpty();
}

QStringList Store::ListTableFiles(const QString &mask)
{
    // The mask is a shell wildcard over the whole file name with letter case ignored; results come
    // sorted by name.
    const QRegularExpression re(QRegularExpression::wildcardToRegularExpression(mask),
                                QRegularExpression::CaseInsensitiveOption);
    QStringList out;
    const QStringList entries = QDir(HomeDir()).entryList(QDir::Files | QDir::Hidden, QDir::Name);
    for (const QString &e : entries)
        if (re.match(e).hasMatch())
            out << e;
    return out;
}

void Store::CreateTable(const TableDef &def)
{
    sqlite3 *db = handleFor(def.name, true);
    QStringList cols;
    for (const ColumnDef &c : def.columns) {
        QString col = quoted(c.name) + u' ' + sqlType(c);
        // Required columns get NOT NULL, except the auto-increment ID, which the engine fills.
        if (c.required && c.kind != ColumnKind::AutoInc)
            col += QStringLiteral(" NOT NULL");
        cols << col;
    }
    // Table and indexes run as one script inside one transaction, so afterwards either all of them
    // exist or none.
    QString sql = QStringLiteral("BEGIN; CREATE TABLE %1 (%2);").arg(quoted(def.name), cols.join(QStringLiteral(", ")));
    for (const IndexDef &idx : def.indexes) {
        if (idx.primary)
            continue; // ID is the row key itself
        QStringList parts;
        for (const QString &c : idx.columns) {
            // Letter case only means something for text; a collation on an
            // integer column would keep plain "GroupID = ?" lookups off the index.
            bool text = false;
            for (const ColumnDef &col : def.columns)
                if (col.name.compare(c, Qt::CaseInsensitive) == 0)
                    text = col.kind == ColumnKind::Char || col.kind == ColumnKind::Memo;
            // An index over (Subject, GroupID) marked case-insensitive gives "Subject" COLLATE
            // NOCASE, "GroupID": only text columns take the collation.
            parts << quoted(c) + (idx.caseInsensitive && text ? QStringLiteral(" COLLATE NOCASE") : QString());
        }
        sql += QStringLiteral("CREATE %1INDEX %2 ON %3 (%4);")
                   .arg(idx.unique ? QStringLiteral("UNIQUE ") : QString(), quoted(idx.name), quoted(def.name),
                        parts.join(QStringLiteral(", ")));
    }
    sql += QStringLiteral("COMMIT;");
    try {
        execSql(db, sql, def.name);
    } catch (...) {
        // sqlite3_exec stops at the failing statement with the transaction still open; the
        // rollback removes the half-made table before the rethrow.
        sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
        throw;
    }
}

void Store::AddColumn(const QString &table, const QString &column, const QString &type)
{
    // Table, column and type go into the statement as given, unquoted.
    execSql(handleFor(table, false),
            QStringLiteral("alter table ") + table + QStringLiteral(" add column ") + column + u' ' + type, table);
}

void Store::Checkpoint(const QString &table)
{
    sqlite3 *db = handleFor(table, false);
    int logFrames = 0, done = 0;
    // TRUNCATE copies the write-ahead log into the table file and empties the log.
    if (sqlite3_wal_checkpoint_v2(db, nullptr, SQLITE_CHECKPOINT_TRUNCATE, &logFrames, &done) != SQLITE_OK)
        fail(db, QStringLiteral("Cannot checkpoint table %1").arg(table));
}

sqlite3 *Store::Handle(const QString &table)
{
    // Never creates: a missing table file throws.
    return handleFor(table, false);
}

void Store::CloseThreadConnections()
{
    t_connections.closeAll();
}

// ---------------------------------------------------------------- rows

QByteArray JoinLines(const QStringList &lines)
{
    // Every line, the last included, ends in CR LF: ["a", "b"] gives "a\r\nb\r\n".
    QByteArray out;
    for (const QString &l : lines) {
        out += l.toUtf8();
        out += "\r\n";
    }
    return out;
}

QStringList SplitLines(const QByteArray &text)
{
    QStringList out;
    if (text.isEmpty())
        return out;
    const QString s = QString::fromUtf8(text);
    // Splitting "a\r\nb\r\n" gives "a\r", "b\r" and an empty piece. The CRs are cut and the empty
    // piece after the final break is dropped, giving ["a", "b"]. Text without a final break keeps
    // its last line.
    out = s.split(u'\n');
    for (QString &l : out)
        if (l.endsWith(u'\r'))
            l.chop(1);
    if (s.endsWith(u'\n'))
        out.removeLast();
    return out;
}

int RowValues::ColumnIndex(const QString &column) const
{
    // A linear, case-insensitive search in which the first match wins.
    for (int i = 0; i < m_names.size(); ++i)
        if (m_names[i].compare(column, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

int RowValues::FieldIndex(const QString &column) const
{
    const int i = ColumnIndex(column);
    if (i < 0)
        throw StoreError(QStringLiteral("Field '%1' not found in table %2").arg(column, m_table));
    return i;
}

QStringList RowValues::Lines(const QString &column) const
{
    return SplitLines(AsBytes(FieldIndex(column)));
}

QString RowValues::AsString(int i) const
{
    const QVariant &v = m_values.at(i);
    // Bytes that are not valid UTF-8 are decoded with replacement characters here, while AsBytes
    // returns them unchanged.
    if (v.typeId() == QMetaType::QByteArray)
        return QString::fromUtf8(v.toByteArray());
    return v.toString();
}

qint64 RowValues::AsInteger(int i) const
{
    const QVariant &v = m_values.at(i);
    // A real is cut toward zero: 2.9 gives 2 and -2.9 gives -2.
    if (v.typeId() == QMetaType::Double)
        return qint64(v.toDouble());
    return v.toLongLong();
}

double RowValues::AsDouble(int i) const
{
    return m_values.at(i).toDouble();
}

QByteArray RowValues::AsBytes(int i) const
{
    const QVariant &v = m_values.at(i);
    if (v.typeId() == QMetaType::QByteArray)
        return v.toByteArray();
    return v.toString().toUtf8();
}

void RowValues::loadNames(sqlite3_stmt *stmt)
{
    m_names.clear();
    const int n = sqlite3_column_count(stmt);
    for (int i = 0; i < n; ++i)
        m_names << QString::fromUtf8(sqlite3_column_name(stmt, i));
    // Values start as one null per column, so index lookups are valid before the first row.
    m_values.fill(QVariant(), n);
}

void RowValues::loadRow(sqlite3_stmt *stmt)
{
    const int n = int(m_names.size());
    m_values.resize(n);
    for (int i = 0; i < n; ++i) {
        switch (sqlite3_column_type(stmt, i)) {
        case SQLITE_INTEGER:
            m_values[i] = QVariant(qint64(sqlite3_column_int64(stmt, i)));
            break;
        case SQLITE_FLOAT:
            m_values[i] = QVariant(sqlite3_column_double(stmt, i));
            break;
        case SQLITE_TEXT: {
            // Article text is stored as received; bytes that are not UTF-8 stay
            // bytes here so AsBytes gives them back unchanged.
            const QByteArrayView bytes(reinterpret_cast<const char *>(sqlite3_column_text(stmt, i)),
                                       sqlite3_column_bytes(stmt, i));
            if (bytes.isValidUtf8())
                m_values[i] = QVariant(QString::fromUtf8(bytes));
            else
                m_values[i] = QVariant(bytes.toByteArray());
            break;
        }
        case SQLITE_BLOB:
            m_values[i] = QVariant(QByteArray(static_cast<const char *>(sqlite3_column_blob(stmt, i)),
                                              sqlite3_column_bytes(stmt, i)));
            break;
        default:
            m_values[i] = QVariant();
        }
    }
}

// ---------------------------------------------------------------- Query

Query::Query(const QString &table, const QString &sql)
{
    m_table = table;
    // The table's file must already exist. The column names come from the prepared statement,
    // before any row is read.
    m_db = handleFor(table, false);
    m_stmt = prepare(m_db, sql, table);
    loadNames(m_stmt);
}

Query::~Query()
{
    sqlite3_finalize(m_stmt);
}

void Query::Bind(const QString &name, const QVariant &value)
{
    // Names are accepted with or without the colon, but only ":name" parameters in the SQL can be
    // found.
    const QByteArray key = (name.startsWith(u':') ? name : u':' + name).toUtf8();
    const int index = sqlite3_bind_parameter_index(m_stmt, key.constData());
    if (index == 0)
        throw StoreError(QStringLiteral("Parameter %1 not found (table %2)").arg(name, m_table));
    bindValue(m_db, m_stmt, index, value);
}

bool Query::Next()
{
    // After the last row or an error, Next keeps returning false until Reset.
    if (m_done)
        return false;
    const int rc = sqlite3_step(m_stmt);
    if (rc == SQLITE_ROW) {
        loadRow(m_stmt);
        return true;
    }
    m_done = true;
    if (rc != SQLITE_DONE)
        fail(m_db, QStringLiteral("Table %1").arg(m_table));
    return false;
}

int Query::Exec()
{
    while (Next()) {
    }
    // sqlite3_changes counts the rows changed by the connection's latest INSERT, UPDATE or DELETE,
    // so after a SELECT it reports an earlier statement.
    return sqlite3_changes(m_db);
}

qint64 Query::Scalar()
{
    const bool row = Next();
    // Returns the first column of the first row, or 0 when there is no row. The reset lets the
    // query run again with its bindings kept.
    const qint64 v = row ? AsInteger(0) : 0;
    Reset();
    return v;
}

qint64 Query::LastInsertId() const
{
    return sqlite3_last_insert_rowid(m_db);
}

void Query::Reset()
{
    sqlite3_reset(m_stmt);
    m_done = false;
}

void UpdateColumn(const QString &table, const char *column, qint64 id, const QVariant &value)
{
    // Table and column are quoted as identifiers, and the value and ID are bound.
    Query q(table, QStringLiteral("update %1 set %2 = :Value where ID = :ID").arg(quoted(table), quoted(QLatin1String(column))));
    q.Bind(QStringLiteral(":Value"), value);
    q.Bind(QStringLiteral(":ID"), id);
    q.Exec();
}

// ---------------------------------------------------------------- Table

Table::Table(const QString &table, const QString &index)
{
    m_table = table;
    m_db = handleFor(table, false);
    // The index is resolved before the probe, so an unknown index throws here.
    SetIndex(index);
    // Column names even before a row is read (a missing column is an error at once).
    sqlite3_stmt *probe = prepare(m_db, QStringLiteral("SELECT * FROM %1 LIMIT 0").arg(quoted(table)), table);
    loadNames(probe);
    sqlite3_finalize(probe);
}

Table::~Table()
{
    sqlite3_finalize(m_stmt);
}

void Table::SetIndex(const QString &index)
{
    m_index = index;
    m_indexColumns.clear();
    m_indexNoCase.clear();
    // An empty name or "PrimaryIndex" orders by ID alone, without asking the engine.
    if (index.isEmpty() || index.compare(QStringLiteral("PrimaryIndex"), Qt::CaseInsensitive) == 0) {
        m_indexColumns << QStringLiteral("ID");
        m_indexNoCase << false;
        return;
    }
    // Each index_xinfo row carries the column name in field 2, the collation in 4 and a key flag
    // in 5. An unknown index yields no rows and so the throw below. A new index takes effect only
    // at the next First or seek.
    sqlite3_stmt *info = prepare(m_db, QStringLiteral("PRAGMA index_xinfo(%1)").arg(quoted(index)), m_table);
    while (sqlite3_step(info) == SQLITE_ROW) {
        if (sqlite3_column_int(info, 5) == 0 || sqlite3_column_type(info, 2) == SQLITE_NULL)
            continue; // auxiliary (rowid) column
        m_indexColumns << QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(info, 2)));
        const char *coll = reinterpret_cast<const char *>(sqlite3_column_text(info, 4));
        m_indexNoCase << (coll && qstricmp(coll, "NOCASE") == 0);
    }
    sqlite3_finalize(info);
    if (m_indexColumns.isEmpty())
        throw StoreError(QStringLiteral("Index %1 not found in table %2").arg(index, m_table));
}

void Table::SetFilterIdAbove(qint64 id)
{
    m_hasFilter = true;
    m_filterId = id;
}

void Table::ClearFilter()
{
    m_hasFilter = false;
}

void Table::SetRange(const QVariantList &prefix)
{
    m_range = prefix;
}

QString Table::orderBy() const
{
    QStringList parts;
    for (int i = 0; i < m_indexColumns.size(); ++i)
        parts << quoted(m_indexColumns[i]) + (m_indexNoCase[i] ? QStringLiteral(" COLLATE NOCASE") : QString());
    // ID always ends the order so equal keys come in a fixed order. An index on (GroupID, Subject
    // NOCASE) gives "GroupID", "Subject" COLLATE NOCASE, "ID".
    if (m_indexColumns.size() != 1 || m_indexColumns[0].compare(QStringLiteral("ID"), Qt::CaseInsensitive) != 0)
        parts << QStringLiteral("\"ID\"");
    return parts.join(QStringLiteral(", "));
}

void Table::open(const QString &extraWhere, const QVariantList &extraArgs)
{
    // Opening drops an unposted edit or insert.
    if (m_state != State::Browse)
        Cancel();
    sqlite3_finalize(m_stmt);
    m_stmt = nullptr;
    QStringList where;
    QVariantList args;
    if (m_hasFilter) {
        where << QStringLiteral("\"ID\" > ?");
        args << m_filterId;
    }
    // The range fixes the leading index columns: SetRange({5}) on (GroupID, Subject) adds
    // "GroupID" = ?. Placeholders are bound in the order they appear: filter, range, then extra.
    for (int i = 0; i < m_range.size() && i < m_indexColumns.size(); ++i) {
        where << quoted(m_indexColumns[i]) + (m_indexNoCase[i] ? QStringLiteral(" = ? COLLATE NOCASE") : QStringLiteral(" = ?"));
        args << m_range[i];
    }
    if (!extraWhere.isEmpty()) {
        where << extraWhere;
        args << extraArgs;
    }
    QString sql = QStringLiteral("SELECT * FROM %1").arg(quoted(m_table));
    if (!where.isEmpty())
        sql += QStringLiteral(" WHERE ") + where.join(QStringLiteral(" AND "));
    sql += QStringLiteral(" ORDER BY ") + orderBy();
    m_stmt = prepare(m_db, sql, m_table);
    for (int i = 0; i < args.size(); ++i)
        bindValue(m_db, m_stmt, i + 1, args[i]);
    // The cursor lands on the first row, or at the end with null values.
    step();
}

void Table::step()
{
    const int rc = sqlite3_step(m_stmt);
    if (rc == SQLITE_ROW) {
        loadRow(m_stmt);
        m_eof = false;
        return;
    }
    // At the end, and on an error too, the row reads as all nulls.
    finish();
    if (rc != SQLITE_DONE)
        fail(m_db, QStringLiteral("Table %1").arg(m_table));
}

void Table::finish()
{
    m_eof = true;
    m_values.fill(QVariant(), m_names.size());
}

void Table::First()
{
    open(QString(), {});
}

void Table::Next()
{
    // Does nothing before the first open or at the end.
    if (m_stmt && !m_eof)
        step();
}

bool Table::FindKey(const QVariantList &key)
{
    // Positioned like a nearest seek, so Next() goes on in index order past the key.
    if (!FindNearest(key))
        return false;
    const int n = int(qMin(key.size(), m_indexColumns.size()));
    for (int i = 0; i < n; ++i) {
        const int col = FieldIndex(m_indexColumns[i]);
        const QVariant &have = m_values.at(col);
        const QVariant &want = key[i];
        bool same;
        // Null matches only null. If either side is text, the compare is textual with the index
        // column's letter-case rule; a real on either side compares as doubles, and otherwise as
        // 64-bit integers. On a mismatch the cursor stays on the nearest row.
        if (have.isNull() || want.isNull())
            same = have.isNull() && want.isNull();
        else if (have.typeId() == QMetaType::QString || want.typeId() == QMetaType::QString)
            same = AsString(col).compare(want.toString(), m_indexNoCase[i] ? Qt::CaseInsensitive : Qt::CaseSensitive) == 0;
        else if (have.typeId() == QMetaType::Double || want.typeId() == QMetaType::Double)
            same = have.toDouble() == want.toDouble();
        else
            same = have.toLongLong() == want.toLongLong();
        if (!same)
            return false;
    }
    return true;
}

bool Table::FindNearest(const QVariantList &key)
{
    const int n = int(qMin(key.size(), m_indexColumns.size()));
    // An empty key, or an index without columns, goes to the first row.
    if (n == 0) {
        First();
        return !m_eof;
    }
    QStringList lhs, rhs;
    QVariantList args;
    for (int i = 0; i < n; ++i) {
        lhs << quoted(m_indexColumns[i]) + (m_indexNoCase[i] ? QStringLiteral(" COLLATE NOCASE") : QString());
        rhs << QStringLiteral("?");
        args << key[i];
    }
    // The row-value comparison follows the ORDER BY. With key {5, "abc"} the cursor lands on the
    // lowest row with GroupID 5 and Subject at or after "abc", else on the first row with a higher
    // GroupID. Filter and range still apply.
    open(QStringLiteral("(%1) >= (%2)").arg(lhs.join(QStringLiteral(", ")), rhs.join(QStringLiteral(", "))), args);
    return !m_eof;
}

void Table::Append()
{
    m_state = State::Insert;
    m_pending.clear();
    // Every value goes null so the new row reads blank until SetValue fills it.
    m_values.fill(QVariant(), m_names.size());
}

void Table::Edit()
{
    if (m_eof)
        throw StoreError(QStringLiteral("Table %1: no current row to edit").arg(m_table));
    m_state = State::Edit;
    m_pending.clear();
}

void Table::SetValue(const QString &column, const QVariant &value)
{
    if (m_state == State::Browse)
        throw StoreError(QStringLiteral("Table %1 is not in edit or insert mode").arg(m_table));
    const int i = FieldIndex(column);
    // A second SetValue on the same column replaces the first. The value shows in the row at once,
    // though nothing is written before Post.
    m_pending.insert(i, value);
    m_values[i] = value;
}

void Table::SetLines(const QString &column, const QStringList &lines)
{
    // The joined lines are bytes, so the column receives a blob.
    SetValue(column, JoinLines(lines));
}

void Table::Post()
{
    if (m_state == State::Browse)
        return;
    QStringList cols;
    QVariantList args;
    for (auto it = m_pending.cbegin(); it != m_pending.cend(); ++it) {
        cols << quoted(m_names[it.key()]);
        args << it.value();
    }
    QString sql;
    qint64 id = 0;
    if (m_state == State::Insert) {
        // An insert with no values takes every column's default.
        if (cols.isEmpty())
            sql = QStringLiteral("INSERT INTO %1 DEFAULT VALUES").arg(quoted(m_table));
        else
            sql = QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                      .arg(quoted(m_table), cols.join(QStringLiteral(", ")),
                           QStringList(cols.size(), QStringLiteral("?")).join(QStringLiteral(", ")));
    } else {
        id = Id();
        // An edit with nothing changed writes nothing.
        if (cols.isEmpty()) {
            m_state = State::Browse;
            return;
        }
        QStringList sets;
        for (const QString &c : cols)
            sets << c + QStringLiteral(" = ?");
        sql = QStringLiteral("UPDATE %1 SET %2 WHERE \"ID\" = ?").arg(quoted(m_table), sets.join(QStringLiteral(", ")));
        args << id;
    }
    sqlite3_stmt *stmt = prepare(m_db, sql, m_table);
    for (int i = 0; i < args.size(); ++i)
        bindValue(m_db, stmt, i + 1, args[i]);
    const int rc = sqlite3_step(stmt);
    sqlite3_finalize(stmt);
    // On failure the mode and pending values stay, so the caller can retry or Cancel.
    if (rc != SQLITE_DONE)
        fail(m_db, QStringLiteral("Table %1: cannot post").arg(m_table));
    if (m_state == State::Insert)
        id = sqlite3_last_insert_rowid(m_db);
    m_state = State::Browse;
    m_pending.clear();
    // The posted row becomes the current one, read back whole (the new ID included).
    sqlite3_stmt *row = prepare(m_db, QStringLiteral("SELECT * FROM %1 WHERE \"ID\" = ?").arg(quoted(m_table)), m_table);
    sqlite3_bind_int64(row, 1, id);
    // If the row cannot be read back, the last values set stay current. The cursor's statement is
    // not reopened, so Next goes on from where it was.
    if (sqlite3_step(row) == SQLITE_ROW) {
        loadRow(row);
        m_eof = false;
    }
    sqlite3_finalize(row);
}

void Table::Cancel()
{
    m_state = State::Browse;
    m_pending.clear();
}

void Table::Delete()
{
    if (m_eof)
        throw StoreError(QStringLiteral("Table %1: no current row to delete").arg(m_table));
    sqlite3_stmt *stmt = prepare(m_db, QStringLiteral("DELETE FROM %1 WHERE \"ID\" = ?").arg(quoted(m_table)), m_table);
    sqlite3_bind_int64(stmt, 1, Id());
    const int rc = sqlite3_step(stmt);
    sqlite3_finalize(stmt);
    if (rc != SQLITE_DONE)
        fail(m_db, QStringLiteral("Table %1: cannot delete").arg(m_table));
    // The cursor moves on to the following row of the open statement.
    Next();
}

qint64 Table::RecordCount()
{
    // Counts every row of the table; filter and range do not apply.
    sqlite3_stmt *stmt = prepare(m_db, QStringLiteral("SELECT COUNT(*) FROM %1").arg(quoted(m_table)), m_table);
    qint64 n = 0;
    if (sqlite3_step(stmt) == SQLITE_ROW)
        n = sqlite3_column_int64(stmt, 0);
    sqlite3_finalize(stmt);
    return n;
}

// ---------------------------------------------------------------- Transaction

Transaction::Transaction(const QString &table) : m_db(handleFor(table, false))
{
    // IMMEDIATE takes the write lock now, waiting up to the busy timeout, so writes inside the
    // transaction do not wait on another writer.
    if (sqlite3_exec(m_db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) != SQLITE_OK)
        fail(m_db, QStringLiteral("Cannot begin a transaction on %1").arg(table));
}

Transaction::~Transaction()
{
    // Not committed, or the commit failed: the transaction is rolled back.
    if (m_open)
        sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
}

void Transaction::Commit()
{
    if (!m_open)
        return;
    if (sqlite3_exec(m_db, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK)
        fail(m_db, QStringLiteral("Cannot commit"));
    // Cleared only after a successful commit, so a second Commit does nothing.
    m_open = false;
}

BulkInsert::BulkInsert(const QString &table, const QByteArray &sql, int columns, int rowsPerStatement,
                       const QByteArray &fixed)
    : m_table(table), m_db(handleFor(table, false)), m_columns(columns), m_rowsPerStatement(rowsPerStatement)
{
    // With columns 2 and fixed ", 0", the tuple is "(?, ?, 0)". With rowsPerStatement 3, the batch
    // statement is sql followed by three such tuples joined by ", ".
    QByteArray tuple = "(";
    for (int i = 0; i < columns; ++i)
        tuple += i ? ", ?" : "?";
    tuple += fixed + ')';
    QByteArray many = sql;
    for (int i = 0; i < rowsPerStatement; ++i)
        many += (i ? ", " : "") + tuple;
    const QByteArray one = sql + tuple;
    // Both statements are prepared as long-lived: one inserts a single row, the other
    // rowsPerStatement rows.
    if (sqlite3_prepare_v3(m_db, one.constData(), int(one.size()), SQLITE_PREPARE_PERSISTENT, &m_one, nullptr) !=
            SQLITE_OK ||
        sqlite3_prepare_v3(m_db, many.constData(), int(many.size()), SQLITE_PREPARE_PERSISTENT, &m_many, nullptr) !=
            SQLITE_OK) {
        const QString error = QString::fromUtf8(sqlite3_errmsg(m_db));
        sqlite3_finalize(m_one);
        sqlite3_finalize(m_many);
        throw StoreError(table + QStringLiteral(": ") + error);
    }
}

BulkInsert::~BulkInsert()
{
    sqlite3_finalize(m_one);
    sqlite3_finalize(m_many);
}

qint64 BulkInsert::step(sqlite3_stmt *stmt)
{
    if (sqlite3_step(stmt) != SQLITE_DONE) {
        // The message is read before the reset, which leaves the statement ready for its next rows
        // either way. The row ID returned is that of the last row the statement inserted.
        const QString error = QString::fromUtf8(sqlite3_errmsg(m_db));
        sqlite3_reset(stmt);
        throw StoreError(m_table + QStringLiteral(": ") + error);
    }
    sqlite3_reset(stmt);
    return sqlite3_last_insert_rowid(m_db);
}

ReadTransaction::ReadTransaction(const QString &table) : m_db(handleFor(table, false))
{
    // Begins only when no transaction is open on this connection, so inside a Transaction it
    // neither nests nor commits the outer one. The reads in between share one snapshot.
    if (sqlite3_get_autocommit(m_db))
        m_open = sqlite3_exec(m_db, "BEGIN", nullptr, nullptr, nullptr) == SQLITE_OK;
}

ReadTransaction::~ReadTransaction()
{
    // Commits only what it began.
    if (m_open)
        sqlite3_exec(m_db, "COMMIT", nullptr, nullptr, nullptr);
}

} // namespace vantor
