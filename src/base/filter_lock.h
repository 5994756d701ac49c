#pragma once

#include <QMutex>

namespace vantor {

// Held for the whole of a filter pass; shutting down takes and releases it to
// wait for a running pass.
QMutex &FilterLock();

} // namespace vantor
