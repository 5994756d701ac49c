#pragma once

#include "store/database.h"

#include <QList>
#include <QPair>
#include <QString>

namespace vantor {

// The schema: the fifteen tables in check order.
const QList<TableDef> &SchemaTables();
const TableDef *FindTableDef(const QString &name);

// The data module: opens the store on the home folder and runs the table
// check. One per process (DM()); the constructor throws what the check threw,
// after logging it.
class TDM {
public:
    TDM();
    ~TDM();
    TDM(const TDM &) = delete;
    TDM &operator=(const TDM &) = delete;

    // Creates every missing table with its fixed rows, then upgrades identities.
    void CheckTables();
    static void AddColumn(const QString &table, const QString &column, const QString &type);

    // Set when the check created wordlist or documents (the index must be rebuilt).
    bool IndexTablesCreated = false;
    // Each table of the last check and whether it was created then.
    QList<QPair<QString, bool>> LastCheck;

private:
    void createTable(const TableDef &def);
    void upgradeIdentities();
};

TDM *DM(); // the process's data module, or nullptr

// Columns the table check adds to an older file of the table, so a file
// without them still holds this table.
QStringList ColumnsAddedByCheck(const QString &table);

// Why the database does not hold the table as the schema describes it:
// the table missing, a schema column missing (other than those the check
// adds), a trigger or a view (which a table file never carries) or, when
// withIntegrity is set, damage found by the engine's integrity check.
// Empty when the table is sound.
QString TableFileProblem(sqlite3 *db, const TableDef &def, bool withIntegrity);

} // namespace vantor
