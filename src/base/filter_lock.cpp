/*
 * One mutex shared by the whole process, built on first call.
 */
#include "base/filter_lock.h"

namespace vantor {

QMutex &FilterLock()
{
    static QMutex lock;
    return lock;
}

} // namespace vantor
