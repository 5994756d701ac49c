#pragma once

#include "nntp/nntp_session.h"
#include "nntp/online_worker.h"

#include <QStringList>

namespace vantor {

class TServer;

// Newsgroup-list download of one account: LIST, or NEWGROUPS since the
// account's LastUpdate. Fills the list that the account keeps while it runs;
// the user-interface thread reads it only after the worker has ended.
class TGetGroups : public TOnlineWorker {
    Q_OBJECT
public:
    TGetGroups(TServer &server, QStringList *list, bool newGroupsOnly);

    TServer &Server() const { return m_server; }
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

    TServer &m_server;
    TAccountParams m_account;
    QStringList *m_list;
    bool m_newGroupsOnly;
    double m_lastUpdate;
    double m_newLastUpdate = -1.0;
};

} // namespace vantor
