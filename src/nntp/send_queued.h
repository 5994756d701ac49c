#pragma once

#include "nntp/online_worker.h"
#include "nntp/post_article.h"

#include <QHash>
#include <QSet>
#include <QString>
#include <functional>

namespace vantor {

class TFolder;
class TFolders;
class TLocalMessage;

// Posts every message in the Outbox, from the last to the first, each through
// its own account's server, sends its e-mail copy and moves it to Sent Items.
// The worker never touches the user-interface thread's folder objects: it
// reads and moves the rows through folder objects of its own, on its own
// database connection; the end handler reloads the shown lists.
class TSendQueued : public TOnlineWorker {
    Q_OBJECT
public:
    // User-interface thread: takes its own copy of every account. With a
    // message ID it is the editor's send now of that one Outbox message,
    // whose e-mail copy goes without the attached files.
    explicit TSendQueued(qint64 onlyMessageId = -1);

    // Valid once the worker has ended.
    int PostedCount() const { return m_posted; }
    int LeftCount() const { return m_left; }

protected:
    void Execute() override;
    void Failed(const std::exception &e) override;

private:
    void sendAll();

    QHash<QString, TPostingAccount> m_accounts; // by host name (NNTP)
    qint64 m_only = -1;
    int m_posted = 0;
    int m_left = 0;
};

// Status texts of the main window.
QString SendingQueuedMessage(); // "Sending queued messages..."
QString FinishedSendingMessage(); // "Finished sending queued messages"

// The Send Queued runs of one session, on the user-interface thread.
class TSendQueuedRuns : public QObject {
    Q_OBJECT
public:
    // events: where the status texts and the runs' reports go (null: nowhere).
    explicit TSendQueuedRuns(TOnlineEvents *events = nullptr, QObject *parent = nullptr);
    // Stops the runs still going and waits for them; their completion steps
    // do not run any more.
    ~TSendQueuedRuns() override;

    // The main window's Send Queued command: null (nothing started) when the
    // Outbox is empty; otherwise shows the status text and starts a run whose
    // end runs Finish, then onFinished, and frees the run.
    TSendQueued *Start(TFolders &folders, std::function<void(const TSendQueued &)> onFinished = {});
    // The editor's send now on a worker: posts the one Outbox message, its
    // e-mail copy, and moves it to Sent Items. Its end reloads the Outbox and
    // Sent Items lists, then runs onFinished; the error text is left to
    // onFinished, which shows it in the editor rather than the error log.
    TSendQueued *StartOne(TFolders &folders, qint64 messageId, std::function<void(const TSendQueued &)> onFinished);
    // The completion step: reloads the Outbox and Sent Items lists, hands
    // the run's error text to the error log and shows the finished text.
    void Finish(const TSendQueued &run, TFolders &folders);
    // Runs that have not ended yet.
    int Running() const;
    // Asks every run to stop (the message being posted fails and stays in
    // the Outbox) and returns at once; each run's completion step follows.
    void Stop();

private:
    TSendQueued *launch(TSendQueued *run, TFolders &folders, bool wholeOutbox,
                        std::function<void(const TSendQueued &)> onFinished);
    static void reloadLists(TFolders &folders);

    TOnlineEvents *m_events;
    QSet<TSendQueued *> m_running;
};

// Send now (the editor's Send, the command line's post) on the calling
// thread: posts an Outbox message; once the server has accepted it, its
// e-mail copy (without the attached files) and the move to Sent Items (when
// given; sentId gets the copy's ID). True when it was posted; errorText then
// holds only a failure to move it. False with PostArticle's error text
// otherwise, the message staying in the Outbox. A failed connect throws
// EOperationError, as PostArticle does.
bool SendMessageNow(const TPostingAccount &account, TLocalMessage *message, TFolder &outbox, TFolder *sentItems,
                    QString &errorText, qint64 *sentId = nullptr);

} // namespace vantor
