#pragma once

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVector>
#include <stdexcept>
#include <utility>

struct sqlite3;
struct sqlite3_stmt;

namespace vantor {

// Every failure of the database engine; the text carries the engine's message
// and, where it helps, the table file.
class StoreError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
    explicit StoreError(const QString &text) : std::runtime_error(text.toStdString()) {}
};

enum class ColumnKind { AutoInc, Char, Memo, Integer, Logical, Timestamp, Blob };

struct ColumnDef {
    QString name;
    ColumnKind kind;
    int width = 0;       // Char only
    bool required = false;
};

struct IndexDef {
    QString name;
    QStringList columns;
    bool primary = false;
    bool unique = false;
    bool caseInsensitive = false;
};

struct TableDef {
    QString name;
    QList<ColumnDef> columns;
    QList<IndexDef> indexes;
};

// The store: one SQLite file "<table>.adt" per table in the home folder. Each
// thread has its own set of connections, one per table file, opened on first
// use and never shared. Close() invalidates every thread's set; a thread's
// handles are closed on its next access or when the thread ends.
namespace Store {
void Open(const QString &homeDir);
void Close();
bool IsOpen();
QString HomeDir();
// The table's file: an existing file whose name matches without regard to
// letter case, else "<home>/<table>.adt".
QString TableFilePath(const QString &table);
bool TableExists(const QString &table);
// File names in the home folder matching a wildcard mask ("*.adt"), case-insensitive.
QStringList ListTableFiles(const QString &mask);
void CreateTable(const TableDef &def);
// "alter table T add column C TYPE" on the table's file.
void AddColumn(const QString &table, const QString &column, const QString &type);
// Folds the write-ahead log into the table file so the file alone holds every
// committed row (backup, compacting).
void Checkpoint(const QString &table);
// This thread's connection to the table's file. Throws StoreError.
sqlite3 *Handle(const QString &table);
void CloseThreadConnections();
} // namespace Store

// Column values of the current row, readable by name (case-insensitive) or
// position. Asking for a column that is not there throws StoreError.
class RowValues {
public:
    int ColumnIndex(const QString &column) const; // -1 when missing
    bool HasField(const QString &column) const { return ColumnIndex(column) >= 0; }
    int FieldIndex(const QString &column) const; // throws when missing
    const QStringList &ColumnNames() const { return m_names; }

    QVariant Value(const QString &column) const { return m_values.value(FieldIndex(column)); }
    bool IsNull(const QString &column) const { return Value(column).isNull(); }
    QString AsString(const QString &column) const { return AsString(FieldIndex(column)); }
    qint64 AsInteger(const QString &column) const { return AsInteger(FieldIndex(column)); }
    bool AsBoolean(const QString &column) const { return AsInteger(FieldIndex(column)) != 0; }
    double AsDateTime(const QString &column) const { return AsDouble(FieldIndex(column)); }
    QByteArray AsBytes(const QString &column) const { return AsBytes(FieldIndex(column)); }
    // Memo and blob columns as text lines (CR LF or LF separated).
    QStringList Lines(const QString &column) const;

    // Positional access for hot loops.
    QString AsString(int i) const;
    qint64 AsInteger(int i) const;
    double AsDouble(int i) const;
    QByteArray AsBytes(int i) const;
    bool IsNull(int i) const { return m_values.value(i).isNull(); }

protected:
    void loadRow(sqlite3_stmt *stmt);
    void loadNames(sqlite3_stmt *stmt);
    QStringList m_names;
    QVector<QVariant> m_values;
    QString m_table;
};

// Lines joined as the store keeps them: each line ended by CR LF.
QByteArray JoinLines(const QStringList &lines);
QStringList SplitLines(const QByteArray &text);

// One SQL statement on one table's file, with named parameters (":ID").
// Values: QString binds text, QByteArray a blob, integers and bools integers,
// double a real, a null QVariant NULL.
class Query : public RowValues {
public:
    Query(const QString &table, const QString &sql);
    ~Query();
    Query(const Query &) = delete;
    Query &operator=(const Query &) = delete;

    void Bind(const QString &name, const QVariant &value); // ":Name" or "Name"
    bool Next();       // steps a select; true while a row is current
    int Exec();        // runs to the end; returns the number of changed rows
    qint64 Scalar();   // first column of the first row (0 when none)
    qint64 LastInsertId() const;
    void Reset();      // ready to run again (bindings stay)

private:
    sqlite3 *m_db = nullptr;
    sqlite3_stmt *m_stmt = nullptr;
    bool m_done = false;
};

// A table object on a named index: seek, range, "ID > n" filter, first/next,
// append/edit/post/delete of the current row. Reads go in index order.
class Table : public RowValues {
public:
    explicit Table(const QString &table, const QString &index = QStringLiteral("PrimaryIndex"));
    ~Table();
    Table(const Table &) = delete;
    Table &operator=(const Table &) = delete;

    void SetIndex(const QString &index);
    void SetFilterIdAbove(qint64 id);
    void ClearFilter();
    // Rows whose leading index columns equal the prefix (empty: all rows).
    void SetRange(const QVariantList &prefix);

    void First();
    void Next();
    bool Eof() const { return m_eof; }
    bool FindKey(const QVariantList &key);     // exact key (or key prefix); positions on it
    bool FindNearest(const QVariantList &key); // first row whose key is >= key

    void Append();
    void Edit();
    void SetValue(const QString &column, const QVariant &value);
    void SetLines(const QString &column, const QStringList &lines);
    void Post();
    void Cancel();
    void Delete(); // deletes the current row; the next row becomes current
    qint64 Id() const { return AsInteger(QStringLiteral("ID")); }
    qint64 RecordCount();

private:
    enum class State { Browse, Insert, Edit };
    void open(const QString &where, const QVariantList &args);
    void step();
    void finish();
    QString orderBy() const;

    sqlite3 *m_db = nullptr;
    sqlite3_stmt *m_stmt = nullptr;
    QString m_index;
    QStringList m_indexColumns;
    QList<bool> m_indexNoCase;
    qint64 m_filterId = -1;
    bool m_hasFilter = false;
    QVariantList m_range;
    bool m_eof = true;
    State m_state = State::Browse;
    QHash<int, QVariant> m_pending;
};

// "update TABLE set COLUMN = :Value where ID = :ID": the write-through of a
// model setter. The column is one of the program's own names, never outside text.
void UpdateColumn(const QString &table, const char *column, qint64 id, const QVariant &value);

// Commits on Commit(), rolls back when destroyed without it.
class Transaction {
public:
    explicit Transaction(const QString &table);
    ~Transaction();
    Transaction(const Transaction &) = delete;
    Transaction &operator=(const Transaction &) = delete;
    void Commit();

private:
    sqlite3 *m_db;
    bool m_open = true;
};

// Writes many rows into a table through prepared statements that each take a
// fixed number of rows, and one that takes a single row for the rest. On a
// table with an autoincrement key every statement also rewrites the table's
// sequence record, so many rows to a statement cost far less than one each.
// Lives on the thread that made it (it uses that thread's connection) and
// belongs inside a transaction that the caller holds: the rows of one
// statement then get consecutive IDs.
class BulkInsert {
public:
    // sql: "insert into T(A, B) values "; the values of a row are bound as
    // `columns` parameters, after them `fixed` (e.g. ", 0, 0") closes the row.
    BulkInsert(const QString &table, const QByteArray &sql, int columns, int rowsPerStatement,
               const QByteArray &fixed = QByteArray());
    ~BulkInsert();
    BulkInsert(const BulkInsert &) = delete;
    BulkInsert &operator=(const BulkInsert &) = delete;

    // Writes rows 0 .. count-1: bind(statement, first parameter, row) binds a
    // row's values from its first parameter on; stored(row, ID) follows each
    // written row, in order. Throws StoreError.
    template <typename Bind, typename Stored>
    void Write(qsizetype count, Bind &&bind, Stored &&stored)
    {
        qsizetype row = 0;
        while (row < count) {
            const int rows = count - row >= m_rowsPerStatement ? m_rowsPerStatement : 1;
            sqlite3_stmt *stmt = rows == 1 ? m_one : m_many;
            for (int i = 0; i < rows; ++i)
                bind(stmt, i * m_columns + 1, row + i);
            const qint64 last = step(stmt);
            for (int i = 0; i < rows; ++i)
                stored(row + i, last - rows + 1 + i);
            row += rows;
        }
    }
    template <typename Bind>
    void Write(qsizetype count, Bind &&bind)
    {
        Write(count, std::forward<Bind>(bind), [](qsizetype, qint64) {});
    }

private:
    qint64 step(sqlite3_stmt *stmt); // runs and resets it; the last new ID

    QString m_table;
    sqlite3 *m_db = nullptr;
    sqlite3_stmt *m_one = nullptr;
    sqlite3_stmt *m_many = nullptr;
    int m_columns;
    int m_rowsPerStatement;
};

// Holds one read snapshot on a table's connection for many point reads: each
// statement outside a transaction would take and drop the read lock itself.
// Does nothing when the connection is already inside a transaction.
class ReadTransaction {
public:
    explicit ReadTransaction(const QString &table);
    ~ReadTransaction();
    ReadTransaction(const ReadTransaction &) = delete;
    ReadTransaction &operator=(const ReadTransaction &) = delete;

private:
    sqlite3 *m_db;
    bool m_open = false;
};

} // namespace vantor
