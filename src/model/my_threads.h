#pragma once

#include "model/news_messages.h"

#include <QHash>

namespace vantor {

// The My Threads folder: messages the user keeps across groups and servers,
// recorded in the MyThreads table. Its records are its own copies, read from
// newsmessages; its last loaded ID is the highest MyThreads.ID read. Used on
// the user-interface thread and by the filter pass (under the filter lock).
class TMyThreads : public TBaseNewsMessages {
public:
    TMyThreads();
    ~TMyThreads() override;

    void Clear() override;
    // Reads the MyThreads rows above the last loaded ID (in message order),
    // skips rows whose message is gone, and rethreads the whole list.
    void Load() override;
    TNewsMessage *Contains(const TNewsMessage *message) const;
    TNewsMessage *ContainsID(qint64 messageId) const { return m_ids.value(messageId); }
    void AddThread(TNewsMessage *message, qint64 serverId, qint64 groupId);
    // Inserts a row for each message and its replies, depth first, skipping
    // IDs already loaded. The list itself changes at the next Load.
    virtual void AddThreads(const QList<TNewsMessage *> &messages, qint64 serverId, qint64 groupId);
    void RemoveThread(TNewsMessage *record);
    // Deletes the rows of each record and its replies and frees the records.
    virtual void RemoveThreads(const QList<TNewsMessage *> &records);
    qint64 GroupOf(qint64 messageId) const;
    qint64 GroupIDOf(qint64 messageId) const;
    qint64 ServerIDOf(qint64 messageId) const;
    void Rethread();
    void SetDownloaded(TNewsMessage *record);

private:
    QHash<qint64, TNewsMessage *> m_ids;
};

} // namespace vantor
