#pragma once

#include <QMutex>
#include <QString>
#include <QStringList>

namespace vantor {

// The register of message IDs (decimal texts) that a marked download has
// just fetched, carried over to the Found Messages records. Add and Clear
// take the register's lock; Count and Item do not.
class TSync {
public:
    void Add(const QString &messageId);
    void Clear();
    int Count() const { return int(m_ids.size()); }
    QString Item(int index) const { return m_ids.at(index); }

private:
    QMutex m_lock;
    QStringList m_ids;
};

// The process's register.
TSync &Sync();

} // namespace vantor
