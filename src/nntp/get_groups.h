#pragma once

#include "nntp/nntp_session.h"
#include "nntp/online_worker.h"

#include <QStringList>

namespace vantor {

class TServer;

// Newsgroup-list download of one account: LIST, or NEWGROUPS since the
// account's LastUpdate, adding to a list of its own; the user-interface
// thread takes it with List() once the worker has ended.
class TGetGroups : public TOnlineWorker {
    Q_OBJECT
public:
    TGetGroups(const TServer &server, QStringList list, bool newGroupsOnly);

    const QStringList &List() const { return m_list; }
    // The LastUpdate value the list download reached (set when the reading
    // loop ended, also when it was cancelled); -1.0 when it never got there.
    double NewLastUpdate() const { return m_newLastUpdate; }

    // "YYMMDD HHMMSS" of a stored date-time value (local time).
    static QByteArray NewGroupsDate(double lastUpdate);

protected:
    void Execute() override;

private:
    void download();
    void readList();

    TAccountParams m_account;
    QStringList m_list;
    bool m_newGroupsOnly;
    double m_lastUpdate;
    double m_newLastUpdate = -1.0;
};

} // namespace vantor
