#include "store/data_module.h"

#include "base/log.h"
#include "base/paths.h"

#include <QFile>

#include <sqlite3.h>

namespace vantor {

namespace {
// The pointer DM() returns: set by the constructor and cleared when the check fails or the object
// is destroyed.
TDM *g_dm = nullptr;

struct AddedColumn {
    QString table;
    QString column;
    QString type;
};

// Columns later versions added; the check adds them to an older file.
const QList<AddedColumn> &addedColumns()
{
    // Each type string goes into ALTER TABLE exactly as written, unquoted.
    static const QList<AddedColumn> columns = {
        {QStringLiteral("identities"), QStringLiteral("ReadFromFile"), QStringLiteral("logical")},
        {QStringLiteral("identities"), QStringLiteral("Filename"), QStringLiteral("char(260)")},
    };
    return columns;
}

// Every row of a pragma or query as text, first column only.
QStringList firstColumn(sqlite3 *db, const QString &sql, const QString &parameter = QString())
{
    QStringList out;
    sqlite3_stmt *stmt = nullptr;
    if (sqlite3_prepare_v2(db, sql.toUtf8().constData(), -1, &stmt, nullptr) != SQLITE_OK)
        throw StoreError(QString::fromUtf8(sqlite3_errmsg(db)));
    // The bound bytes outlive every step, which is why SQLITE_STATIC is enough. A null parameter
    // binds nothing, while an empty but non-null one binds empty text.
    const QByteArray bound = parameter.toUtf8();
    if (!parameter.isNull())
        sqlite3_bind_text(stmt, 1, bound.constData(), int(bound.size()), SQLITE_STATIC);
    int rc = SQLITE_ROW;
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW)
        out << QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(stmt, 0)));
    // The statement is finalized before any error is thrown, so no path leaks it. A NULL value in
    // the column reads as an empty string.
    sqlite3_finalize(stmt);
    if (rc != SQLITE_DONE)
        throw StoreError(QString::fromUtf8(sqlite3_errstr(rc)));
    return out;
}

// Three names take their spelling from the map; any other gets its first letter raised. So
// "folders" gives "Folders table not found - creating" and "blockedsenders" gives "Blocked Senders
// table not found - creating".
QString creationMessage(const QString &table)
{
    static const QHash<QString, QString> special = {
        {QStringLiteral("mythreads"), QStringLiteral("MyThreads")},
        {QStringLiteral("foundmessages"), QStringLiteral("FoundMessages")},
        {QStringLiteral("blockedsenders"), QStringLiteral("Blocked Senders")},
    };
    QString name = special.value(table.toLower());
    if (name.isEmpty())
        name = table.left(1).toUpper() + table.mid(1);
    return name + QStringLiteral(" table not found - creating");
}

// "12, 3, 4099" gives {12, 3, 4099}. "1,2,3,4" fails because its third part "3,4" is not an
// integer, and a line with one comma fails at once. On failure, values may be partly written.
bool parseShortcutLine(const QString &line, int values[3])
{
    // Cut at the first comma for ActionID, the rest at its first comma for
    // FormID; the remainder is the shortcut.
    const qsizetype c1 = line.indexOf(u',');
    const qsizetype c2 = c1 < 0 ? -1 : line.indexOf(u',', c1 + 1);
    if (c1 < 0 || c2 < 0)
        return false;
    const QString parts[3] = {line.left(c1), line.mid(c1 + 1, c2 - c1 - 1), line.mid(c2 + 1)};
    for (int i = 0; i < 3; ++i) {
        bool ok = false;
        values[i] = parts[i].trimmed().toInt(&ok);
        if (!ok)
            return false;
    }
    return true;
}
} // namespace

TDM *DM()
{
    return g_dm;
}

TDM::TDM()
{
    // The store is opened before the global is set. If the check throws, the pointer is cleared
    // again, so DM() never returns an object whose constructor failed.
    Store::Open(CreateHomeDir());
    g_dm = this;
    try {
        CheckTables();
    } catch (...) {
        g_dm = nullptr;
        throw;
    }
}

TDM::~TDM()
{
    // Clears the global only while it still names this object, so destroying a second instance
    // leaves the first reachable.
    if (g_dm == this)
        g_dm = nullptr;
    Store::Close();
}

void TDM::AddColumn(const QString &table, const QString &column, const QString &type)
{
    Store::AddColumn(table, column, type);
}

void TDM::CheckTables()
{
    // Both results are reset first so they describe this run alone.
    IndexTablesCreated = false;
    LastCheck.clear();
    WriteLog(QStringLiteral("Checking for tables"));
    try {
        for (const TableDef &def : SchemaTables()) {
            const bool present = Store::TableExists(def.name);
            if (!present) {
                WriteLog(creationMessage(def.name));
                createTable(def);
            } else {
                // Opening reads the file's header: a file that is not a table
                // fails here, named, before anything uses it.
                Store::Handle(def.name);
            }
            LastCheck.append({def.name, !present});
            // The upgrade runs right after identities is checked, also when that table was just
            // created.
            if (def.name == u"identities")
                upgradeIdentities();
        }
    } catch (const std::exception &e) {
        // The failure is logged and rethrown, and the tables after it in schema order are left
        // unchecked.
        LogException(QStringLiteral("Exception while checking tables - "), e);
        throw;
    }
    WriteLog(QStringLiteral("Finished checking for tables"));
}

void TDM::createTable(const TableDef &def)
{
    Store::CreateTable(def);
    if (def.name == u"folders") {
        const QPair<const char *, const char *> rows[] = {
            {"Sent Items", "Sent Items"}, {"Outbox", "Outbox"}, {"Drafts", "Drafts"}, {"Deleted", "Deleted Items"}};
        // All four rows go in one transaction: if an insert throws, the Transaction's destructor
        // rolls back and none are kept.
        Transaction tx(def.name);
        Query q(def.name, QStringLiteral("insert into folders (FolderName, DisplayName) values (:FolderName, :DisplayName)"));
        for (const auto &r : rows) {
            q.Bind(QStringLiteral(":FolderName"), QString::fromLatin1(r.first));
            q.Bind(QStringLiteral(":DisplayName"), QString::fromLatin1(r.second));
            q.Exec();
            // Reset lets the one prepared statement take the next row's bindings.
            q.Reset();
        }
        tx.Commit();
    } else if (def.name == u"shortcuts") {
        QFile file(ProgramDir() + QStringLiteral("shortcuts.dat"));
        if (!file.open(QIODevice::ReadOnly)) {
            // A missing file leaves the shortcuts table created but empty, and the check goes on.
            WriteLog(QStringLiteral("No default shortcuts: cannot read ") + file.fileName());
            return;
        }
        Transaction tx(def.name);
        Query q(def.name, QStringLiteral("insert into shortcuts (ActionID, FormID, Shortcut) values (:ActionID, :FormID, :Shortcut)"));
        int lineNo = 0;
        while (!file.atEnd()) {
            // Each line is trimmed, so CR LF endings and blank lines are harmless.
            const QString line = QString::fromUtf8(file.readLine()).trimmed();
            ++lineNo;
            if (line.isEmpty())
                continue;
            int v[3];
            if (!parseShortcutLine(line, v)) {
                // One bad line must not leave the rest of the tables uncreated.
                WriteLog(QStringLiteral("Skipping shortcuts.dat line %1: not three integers").arg(lineNo));
                continue;
            }
            q.Bind(QStringLiteral(":ActionID"), v[0]);
            q.Bind(QStringLiteral(":FormID"), v[1]);
            q.Bind(QStringLiteral(":Shortcut"), v[2]);
            q.Exec();
            q.Reset();
        }
        tx.Commit();
    } else if (def.name == u"wordlist" || def.name == u"documents") {
        IndexTablesCreated = true;
    }
}

void TDM::upgradeIdentities()
{
    // Asking the table for a column it lacks is an error: that is the signal
    // that this file predates the column.
    const auto hasColumn = [](const QString &column) {
        // Each probe builds a fresh Table, which reads the column names from the file as it now
        // stands.
        Table t(QStringLiteral("identities"));
        try {
            t.FieldIndex(column);
            return true;
        } catch (const StoreError &) {
            return false;
        }
    };
    for (const AddedColumn &c : addedColumns())
        if (c.table == u"identities" && !hasColumn(c.column))
            AddColumn(c.table, c.column, c.type);
}

QStringList ColumnsAddedByCheck(const QString &table)
{
    QStringList out;
    for (const AddedColumn &c : addedColumns())
        if (c.table.compare(table, Qt::CaseInsensitive) == 0)
            out << c.column;
    return out;
}

QString TableFileProblem(sqlite3 *db, const TableDef &def, bool withIntegrity)
{
    try {
        if (withIntegrity) {
            // integrity_check(10) yields up to ten problem rows, or the single row "ok"; only the
            // first problem is quoted.
            const QStringList found = firstColumn(db, QStringLiteral("pragma integrity_check(10)"));
            if (found != QStringList{QStringLiteral("ok")})
                return QStringLiteral("it is damaged (") + found.value(0) + u')';
        }
        const QStringList others = firstColumn(
            db, QStringLiteral("select name from sqlite_schema where type in ('trigger', 'view')"));
        if (!others.isEmpty())
            return QStringLiteral("it holds a trigger or view (") + others.first() + u')';
        const QStringList tables = firstColumn(
            db, QStringLiteral("select name from sqlite_schema where type = 'table' and name = ?1 collate nocase"), def.name);
        if (tables.isEmpty())
            return QStringLiteral("it holds no table ") + def.name;
        QStringList columns = firstColumn(db, QStringLiteral("select name from pragma_table_info(?1)"), tables.first());
        // Column names are compared in lower case, so a file's "subject" satisfies a schema
        // "Subject". The optional list is matched in the schema's own spelling.
        for (QString &c : columns)
            c = c.toLower();
        const QStringList optional = ColumnsAddedByCheck(def.name);
        for (const ColumnDef &c : def.columns)
            if (!columns.contains(c.name.toLower()) && !optional.contains(c.name))
                return QStringLiteral("its table %1 has no column %2").arg(def.name, c.name);
        return QString();
    } catch (const StoreError &e) {
        return QString::fromUtf8(e.what());
    }
}

} // namespace vantor
