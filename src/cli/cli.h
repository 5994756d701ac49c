#pragma once

#include "app/commands.h"

#include <QString>
#include <QStringList>
#include <QTextStream>
#include <functional>
#include <optional>
#include <stdexcept>

namespace vantor::cli {

// Exit codes of the command line.
constexpr int kOk = 0;
constexpr int kFailed = 1;
constexpr int kUsage = 2;

// Thrown by argument helpers; main turns it into exit status 2 with the text.
class UsageError : public std::runtime_error {
public:
    explicit UsageError(const QString &text) : std::runtime_error(text.toStdString()) {}
};
// Thrown for an operation that failed; main prints the text and exits 1.
class CommandError : public std::runtime_error {
public:
    explicit CommandError(const QString &text) : std::runtime_error(text.toStdString()) {}
};

// Arguments after the command words, with "--name value" options picked out.
class Args {
public:
    explicit Args(QStringList args) : m_args(std::move(args)) {}
    // Removes and returns "--name VALUE"; nullopt when absent.
    std::optional<QString> option(const QString &name);
    // Removes "--name"; true when it was there.
    bool flag(const QString &name);
    // Removes and returns the next positional argument; throws UsageError when none.
    QString take(const QString &what);
    std::optional<QString> takeOptional();
    QStringList rest(); // every remaining argument
    // Throws UsageError when anything is left (call after taking everything).
    void finish() const;
    bool empty() const { return m_args.isEmpty(); }

private:
    QStringList m_args;
};

qint64 ToInt(const QString &text, const QString &what); // throws UsageError

// A command's result, or its error text as a CommandError.
template <typename T>
T Done(TResult<T> result)
{
    if (!result.ok())
        throw CommandError(result.error);
    return std::move(result.value);
}
inline void Done(const QString &error)
{
    if (!error.isEmpty())
        throw CommandError(error);
}

struct Context {
    QTextStream &out;  // records, one a line, TAB-separated
    QTextStream &err;  // messages for people
    bool interactive;  // standard error is a terminal (progress allowed)
};

using Handler = std::function<int(Context &, Args &)>;

// Commands register themselves from their own source files:
//   static const bool registered = RegisterCommand({"account", "add"}, "HOST [--name TEXT] ...", handler);
// A command is one or two words ("init", "account add").
bool RegisterCommand(const QStringList &words, const QString &usage, Handler handler);

// Runs before every command: the table check of the data module.
void EnsureStore();
// Frees the data module; main calls it before the program's statics go away.
void ReleaseStore();

} // namespace vantor::cli
