#pragma once

#include "model/news_messages.h"

namespace vantor {

// One group's watched (Watch = 1) or ignored (Watch = 2) messages, for one
// filter pass: loaded when made, extended by AddByID with new replies and
// rethreaded so whole threads can be watched or ignored.
class TWatchLikeMessages : public TBaseNewsMessages {
public:
    void Load() override;
    // Appends a record of the row with this ID (nothing when it is gone).
    void AddByID(qint64 messageId);
    void Rethread();

protected:
    TWatchLikeMessages(qint64 groupId, int watchValue, bool skipHeld);

private:
    int m_watchValue;
    bool m_skipHeld;
};

class TWatchedMessages : public TWatchLikeMessages {
public:
    explicit TWatchedMessages(qint64 groupId);
};

class TIgnoredMessages : public TWatchLikeMessages {
public:
    explicit TIgnoredMessages(qint64 groupId);
};

} // namespace vantor
