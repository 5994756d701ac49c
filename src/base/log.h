#pragma once

#include <QString>
#include <QStringList>
#include <exception>
#include <optional>

namespace vantor {

// The program's own command-line parameters (without the program name).
// Debug mode is computed from them on each call, as IsDebugMode says.
void SetCommandLineParameters(const QStringList &params);
bool IsDebugMode();

// Debug log vantor.log in the home folder: recreated by OpenLogFile, one
// flushed line per WriteLog, only in debug mode. Safe from any thread.
void OpenLogFile(); // throws std::runtime_error when the file cannot be created
void CloseLogFile();
void WriteLog(const QString &text);
QString LogLine(const QString &text); // "dd/mm/yy hh:mm:ss - text"

// Short diagnostics without a time stamp, to standard error (can be muted).
void TraceOut(const QString &text);
void SetTraceEnabled(bool enabled);

// "ClassName : message", the way caught exceptions are logged.
QString ExceptionText(const std::exception &e);
void LogException(const QString &prefix, const std::exception &e);

// The error log's pending queue: filled from any thread, drained by the error
// log window (one text per second) or by a headless caller.
void AddError(const QString &text);
std::optional<QString> TakePendingError();
int PendingErrorCount();

} // namespace vantor
