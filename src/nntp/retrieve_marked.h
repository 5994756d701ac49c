#pragma once

#include "nntp/nntp_session.h"
#include "nntp/online_worker.h"

#include <QList>
#include <memory>

namespace vantor {

class TNewsgroup;
class TNewsMessage;
class TServer;
class TPanel2Throttle;

// Fetches one article with ARTICLE and stores it in the message's row
// (Headers, RawMessage, Body or SavedRaw, Downloaded). Throws on failure:
// a reply other than 220/221, a line that cannot be read, or the message's
// AbortDownload ("Cancelling Operation"). panel2 receives the line counts.
void FetchArticle(TNewsMessage &message, TLineSocket &socket, const TAccountParams &account,
                  TPanel2Throttle *panel2 = nullptr);

// Writes a fetched article into its newsmessages row; nothing when the row is
// gone. Articles above 200 lines go to RawMessage only (SavedRaw).
void StoreArticle(qint64 messageId, const QList<QByteArray> &lines);

// The articles an article may hold at most; a server that never ends one
// fails it with the reading error instead of filling memory.
constexpr qint64 kMaxArticleBytes = 256LL * 1024 * 1024;

// Marked download of one group: ARTICLE for each copy in the work list, over
// one session. Owns the work copies (freed with it); the user-interface
// thread may only set their AbortDownload and the terminate request.
class TRetrieveMarked : public TOnlineWorker {
    Q_OBJECT
public:
    TRetrieveMarked(TNewsgroup *group, QList<TNewsMessage *> work, std::unique_ptr<TServer> server);
    ~TRetrieveMarked() override;

    const QList<TNewsMessage *> &Work() const { return m_work; }
    int DownloadedCount() const;
    int FailedCount() const;

protected:
    void Execute() override;

private:
    void download();
    void checkTerminate();

    QList<TNewsMessage *> m_work;
    std::unique_ptr<TServer> m_server;
    TAccountParams m_account;
    qint64 m_groupId;
    QString m_groupName;
    int m_failed = 0;
};

} // namespace vantor
