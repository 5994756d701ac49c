/*
 * Adds to and clears the lock-guarded register of message IDs, and reaches the process-wide
 * instance.
 */
#include "model/sync.h"

namespace vantor {

void TSync::Add(const QString &messageId)
{
    QMutexLocker locker(&m_lock);
    m_ids.append(messageId);
}

void TSync::Clear()
{
    QMutexLocker locker(&m_lock);
    m_ids.clear();
}

TSync &Sync()
{
    // A function-local static, built on the first call.
    static TSync instance;
    return instance;
}

} // namespace vantor
