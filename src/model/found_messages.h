#pragma once

#include "model/news_messages.h"

#include <QHash>

namespace vantor {

class TNewsgroup;

// The Found Messages folder: the hits of the last search, recorded in the
// FoundMessages table. Loads incrementally by FoundMessages.ID; rows whose
// message is gone are skipped. Marking for download here only flags the
// record (no copy is made).
class TFoundMessages : public TBaseNewsMessages {
public:
    TFoundMessages();
    ~TFoundMessages() override;

    void Clear() override;
    void Load() override;
    void MarkForDownload(TNewsMessage *record) override;
    void UnmarkForDownload(TNewsMessage *record) override;

    TNewsMessage *Contains(const TNewsMessage *message) const;
    TNewsMessage *ContainsID(qint64 messageId) const { return m_ids.value(messageId); }
    // Records a hit (the list shows it after the next Load).
    void Add(const TNewsgroup *group, const TNewsMessage *message);
    void Add(qint64 groupId, qint64 messageId);
    // Records many hits (group, message) through one statement in one
    // transaction; messages already in the list are left out.
    void Add(const QList<QPair<qint64, qint64>> &hits);
    void ClearAll();
    void Remove(TNewsMessage *record);
    qint64 GroupIDOf(qint64 messageId) const;
    qint64 ServerIDOf(qint64 messageId) const;
    // Carries the downloaded-ID register over to the records, then empties it.
    void ApplyDownloaded();

private:
    QHash<qint64, TNewsMessage *> m_ids;
};

} // namespace vantor
