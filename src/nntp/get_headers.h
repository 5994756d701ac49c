#pragma once

#include "model/online_hooks.h"
#include "nntp/nntp_session.h"
#include "nntp/online_worker.h"

#include <QList>
#include <QStringList>
#include <functional>
#include <memory>

namespace vantor {

class TNewsgroup;
class TServer;

// Header download of one group (XOVER of the articles after the group's
// LastMessage as it was when the download was made). Made and started on the
// user-interface thread, which takes Result() once the worker has ended; the
// worker itself reads nothing of the group but the values copied at the start.
class TGetHeaders : public TOnlineWorker {
    Q_OBJECT
public:
    // downloadHeaderCount: -1 all, else how many of the newest to fetch first.
    TGetHeaders(const TNewsgroup &group, std::unique_ptr<TServer> server, int downloadHeaderCount);
    ~TGetHeaders() override;

    qint64 GroupID() const { return m_groupId; }
    // newsmessages IDs of the stored rows, in arrival order, and their From.
    const QList<qint64> &NewIDs() const { return m_newIds; }
    const QStringList &NewSenders() const { return m_newSenders; }
    // What the group takes over when the worker has ended.
    THeaderDownloadResult Result() const;
    const QString &LastSubject() const { return m_lastSubject; }
    qint64 ArticleCount() const { return m_articleCount; }
    qint64 FirstNumber() const { return m_firstNumber; }
    qint64 LastNumber() const { return m_lastNumber; }

protected:
    void Execute() override;

private:
    void download();
    void readOverview(qint64 firstRequested, qint64 total);
    void postProgress(qint64 total, qint64 current, const QByteArray &subject);
    void checkCancel();

    std::unique_ptr<TServer> m_server;
    TAccountParams m_account;
    qint64 m_groupId;
    qint64 m_serverId;
    QString m_groupName;
    QString m_groupDisplayName;
    int m_downloadHeaderCount;
    // LastMessage when the download was made; then the last committed one.
    qint64 m_lastMessage;
    bool m_groupSelected = false;
    qint64 m_articleCount = 0;
    qint64 m_firstNumber = 0;
    qint64 m_lastNumber = 0;
    QList<qint64> m_newIds;
    QStringList m_newSenders;
    QString m_lastSubject;
};

} // namespace vantor
