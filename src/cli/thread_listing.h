#pragma once

#include "cli/cli.h"

#include <QList>

namespace vantor {
class TNewsMessage;
}

namespace vantor::cli {

// The state letters of the threads listing: D R W I M X H, or "-".
QString StateLetters(const TNewsMessage *m);
// Every message of the roots' threads in tree order, two blanks per depth:
// ID TAB state letters TAB display subject TAB display sender.
void PrintThreads(Context &ctx, const QList<TNewsMessage *> &roots);

} // namespace vantor::cli
