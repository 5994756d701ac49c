/*
 * Declares a registered command: its words, usage text and handler.
 */
#pragma once

#include "cli/cli.h"

#include <QList>

namespace vantor::cli {

struct Command {
    QStringList words;
    QString usage;
    Handler handler;
};

QList<Command> &Commands();

} // namespace vantor::cli
