#pragma once

#include <QSet>
#include <QString>
#include <QStringList>

namespace vantor {

// Sender texts whose new articles go as soon as their headers arrive.
// Compared exactly (letter case counts); duplicate rows count once.
class TBlockedSenders {
public:
    TBlockedSenders();
    void Load();
    bool IsBlocked(const QString &sender) const { return m_senders.contains(sender); }
    void Block(const QString &sender);
    // Removes every row with this text.
    void Unblock(const QString &sender);
    // Every Sender in table order.
    QStringList List() const;
    int Count() const { return int(m_senders.size()); }

private:
    QSet<QString> m_senders;
};

} // namespace vantor
