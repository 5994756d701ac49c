/*
 * Keeps every registered command in a function-local static list; registering appends and always
 * returns true.
 */
#include "cli/registry.h"

namespace vantor::cli {

QList<Command> &Commands()
{
    static QList<Command> commands;
    return commands;
}

bool RegisterCommand(const QStringList &words, const QString &usage, Handler handler)
{
    Commands().append(Command{words, usage, std::move(handler)});
    return true;
}

} // namespace vantor::cli
