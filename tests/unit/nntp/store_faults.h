#pragma once

#include <QString>

namespace vantor::test {

// Faults injected at exact points of the store's work, found by triggers
// rather than by timing. After InstallStoreFaults(), every table connection
// opened from then on (the workers' too) knows the SQL function
// vantor_fault(kind, n):
//   'kill': the n-th call in this process ends it with SIGKILL, as a crash
//           or a killed process would end;
//   'full': the statement fails with SQLITE_FULL, as on a full disk.
// A trigger that calls it is made with AddFaultTrigger ("create trigger
// NAME EVENT on TABLE [when CONDITION] begin ACTION; end") and dropped with
// DropFaultTrigger (the file keeps it until then).
void InstallStoreFaults();
void AddFaultTrigger(const QString &table, const QString &name, const QString &event, const QString &condition,
                     const QString &action);
void DropFaultTrigger(const QString &table, const QString &name);
// "ok" when the table's file passes SQLite's integrity check.
QString IntegrityOf(const QString &table);

} // namespace vantor::test
