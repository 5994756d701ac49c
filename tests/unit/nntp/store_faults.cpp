/*
 * Gives the store tests a fault point inside SQL. InstallStoreFaults registers registerFault as an
 * SQLite auto-extension, so each connection opened afterwards gets the two-argument function
 * vantor_fault. Triggers made by AddFaultTrigger call that function, so a fault fires at the exact
 * statement a test picks. exec runs those trigger texts on the connection Store::Handle gives for
 * the table and turns any SQLite error into a StoreError.
 */
#include "store_faults.h"

#include "store/database.h"

#include <atomic>
#include <csignal>
#include <cstring>
#include <sqlite3.h>

namespace vantor::test {

namespace {

// Counts 'kill' calls from every connection in the process, including those on worker threads,
// hence atomic; only InstallStoreFaults resets it.
std::atomic<int> g_killCalls{0};

void faultFunction(sqlite3_context *context, int argc, sqlite3_value **argv)
{
    // A NULL first argument gives a null kind, which falls through to the 'unknown fault' error at
    // the end.
    const char *kind = argc > 0 ? reinterpret_cast<const char *>(sqlite3_value_text(argv[0])) : nullptr;
    const int n = argc > 1 ? sqlite3_value_int(argv[1]) : 1;
    if (kind && std::strcmp(kind, "kill") == 0) {
        // The pre-increment compares the count after this call: with n = 3, the first two calls
        // return NULL and the third raises SIGKILL, which cannot be caught.
        if (++g_killCalls == n)
            std::raise(SIGKILL);
        sqlite3_result_null(context);
        return;
    }
    if (kind && std::strcmp(kind, "full") == 0) {
        sqlite3_result_error_code(context, SQLITE_FULL);
        return;
    }
    sqlite3_result_error(context, "unknown fault", -1);
}

int registerFault(sqlite3 *db, const char **, const struct sqlite3_api_routines *)
{
    return sqlite3_create_function(db, "vantor_fault", 2, SQLITE_UTF8, nullptr, faultFunction, nullptr, nullptr);
}

void exec(const QString &table, const QString &sql)
{
    char *message = nullptr;
    if (sqlite3_exec(Store::Handle(table), sql.toUtf8().constData(), nullptr, nullptr, &message) != SQLITE_OK) {
        const QString text = QString::fromUtf8(message ? message : "unknown error");
        sqlite3_free(message);
        throw StoreError(text);
    }
}

} // namespace

void InstallStoreFaults()
{
    g_killCalls = 0;
    // SQLite applies this to connections opened after the call, not to ones already open, so it
    // has to run before the store opens the connections a test wants faulted.
    sqlite3_auto_extension(reinterpret_cast<void (*)()>(registerFault));
}

void AddFaultTrigger(const QString &table, const QString &name, const QString &event, const QString &condition,
                     const QString &action)
{
    // Test code only: fixed texts of the test.
    exec(table, QStringLiteral("create trigger %1 %2 on %3 %4 begin %5; end;")
                    .arg(name, event, table, condition.isEmpty() ? QString() : QStringLiteral("when ") + condition,
                         action));
}

void DropFaultTrigger(const QString &table, const QString &name)
{
    exec(table, QStringLiteral("drop trigger if exists %1").arg(name));
}

QString IntegrityOf(const QString &table)
{
    Query q(table, QStringLiteral("pragma integrity_check"));
    // No row gives an empty string, which never equals "ok".
    return q.Next() ? q.AsString(0) : QString();
}

} // namespace vantor::test
