#pragma once

#include "content/article_view.h"
#include "content/decode_thread.h"
#include "nntp/presented_certificates.h"

#include <QList>
#include <QSslCertificate>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

namespace vantor {

class TBaseNewsMessages;
class TEditMessageLogic;
class TBlockedSenders;
class TFilter;
class TFilters;
class TFolder;
class TFolders;
class TFoundMessages;
class TIdentities;
class TIdentity;
class TMyThreads;
class TNewsMessage;
class TNewsgroup;
class TServer;
class TServers;
class TSession;
class TView;
struct TEditorPrompt;
struct TFilterRecord;
struct TSendOutcome;
struct TNewsURL;
struct TViewRecord;
struct TViewedMessage;
enum class EditorAnswer : quint8;

// A value or the error text the user sees when there is none.
template <typename T>
struct TResult {
    T value{};
    QString error;
    bool ok() const { return error.isEmpty(); }
    static TResult Failed(QString text) { return TResult{T{}, std::move(text)}; }
};

// The collections a command works on. A window's commands get the session's;
// a short-lived caller (vantor-cli) may hand over only those it made, and a
// command that needs one it was not given fails with an assertion failure.
struct TCoreRefs {
    TServers *servers = nullptr;
    TFolders *folders = nullptr;
    TIdentities *identities = nullptr;
    TBlockedSenders *blocked = nullptr;
    TMyThreads *myThreads = nullptr;
    TFoundMessages *found = nullptr;
    TFilters *filters = nullptr;
    TSession *session = nullptr; // online work: the queue and waiting for it
};

// A stored message found by its ID, with its group's list loaded.
struct TMessageRef {
    TNewsgroup *group = nullptr;
    TNewsMessage *message = nullptr;
};

// What an account command changes; unset fields stay as they are.
struct TAccountChanges {
    QString host;
    std::optional<QString> displayName{};
    int port = -1;
    bool secure = false;
    int timeout = -1;
    int login = -1;
    std::optional<QString> user{};
    std::optional<QString> password{};
    std::optional<QByteArray> certificatePem{}; // trusted for this account
};

// Every field of the account options dialog.
struct TAccountOptionsValues {
    QString displayName{};
    QString host{};
    int port = 119;
    int timeout = 15; // seconds
    int login = 0;    // 0 no login, 1 normal, 2 force
    QString user{};
    QString password{};
    qint64 identity = -1;
    bool neverUseQP = false;
    bool secure = false;
    QSslCertificate trust{}; // trusted from now on (null: no change)
    bool untrust = false;  // the trusted certificate is dropped (before trust)
};

// Every field of the identity dialog.
struct TIdentityValues {
    QString name{};
    QString email{};
    QString displayName{};
    QString text{}; // signature text
    bool readFromFile = false;
    QString filename{};
};

// A message read from a message file: header lines, an empty line, the body.
struct TMessageFile {
    QString newsgroups;
    QString subject;
    QString cc;
    QString followUpTo;
    QString references;
    QStringList attachments;
    QStringList extraHeaders;
    QStringList body;
};

// What an identity command changes; unset fields stay as they are.
struct TIdentityChanges {
    std::optional<QString> name{}, displayName{}, email{}, signature{}, signatureFile{};
    bool makeDefault = false;
};

struct TOutboxRun {
    int posted = 0;
    int left = 0;
    bool errors = false; // errors went to the error log
};

struct TMarkedTotals {
    int downloaded = 0;
    int failed = 0;
};

// Where a follow-up is asked for: the folder tree's focused entry (a view
// stands for its newsgroup), or the account the message viewer was opened on.
struct TReplySource {
    enum class Kind : quint8 { None, Account, Newsgroup, MyThreads, FoundMessages, ViewerAccount };
    Kind kind = Kind::None;
    const TServer *server = nullptr;   // Account, ViewerAccount
    const TNewsgroup *group = nullptr; // Newsgroup
};

// A found message as the Found Messages folder lists it.
struct TFoundRow {
    qint64 id = -1;
    QString groupName;
    QString subject;
};

// What a news link would write, put to the user before anything is written.
struct TNewsLinkQuestion {
    QString host;
    int port = 119;
    bool secure = false;
    QString group;     // empty: no subscription
    bool addsAccount = false;
    bool subscribes = false;
    QString text;      // the question, host and group named
};
// Yes (true) lets the link write; anything else writes nothing.
using TNewsLinkAsk = std::function<bool(const TNewsLinkQuestion &)>;

// Where a news link led. declined: the user said no, nothing was written.
struct TNewsLinkOutcome {
    TServer *server = nullptr;
    TNewsgroup *group = nullptr;
    TMessageRef message; // the linked article when it is stored
    bool addedAccount = false;
    bool subscribed = false;
    bool declined = false;
};

// Every operation a window command or a vantor-cli command performs, over the
// collections it was given. Lives on the user-interface thread with them.
// Nothing here prints or asks (a news link asks through the caller's
// callback): a window shows the returned error text in its box, vantor-cli
// on standard error.
class TCommands {
public:
    explicit TCommands(const TCoreRefs &refs) : m_refs(refs) {}

    // --- finding things --------------------------------------------------
    TResult<TServer *> Server(const QString &host) const;
    TResult<TNewsgroup *> Group(const QString &host, const QString &groupName) const;
    // The message's group is loaded when it was not.
    TResult<TMessageRef> Message(qint64 id) const;

    // --- accounts and groups (commands_groups.cpp) -------------------------
    TResult<TServer *> SaveAccount(const TAccountChanges &changes);
    // A certificate file to trust for an account.
    static TResult<QByteArray> ReadCertificateFile(const QString &path);
    QString RemoveAccount(const QString &host);
    // Subscribes and adds the group's two default views.
    TResult<TNewsgroup *> Subscribe(TServer &server, const QString &groupName);
    // Removes the group with its messages and views.
    QString Unsubscribe(TServer &server, const QString &groupName);
    void SetPurge(TNewsgroup &group, int mode, int days);
    // The server's stored group list, filtered by a wildcard mask ("*", "?",
    // [sets], any case); every name without one.
    QStringList GroupList(TServer &server, const std::optional<QString> &mask) const;
    // A new view of the group with these values (its ID and group ignored).
    TView *AddView(TNewsgroup &group, const TViewRecord &values);
    QString DeleteView(TNewsgroup &group, const QString &name);
    // The view built, ready to be listed.
    TResult<TView *> BuildView(TNewsgroup &group, const QString &name);

    // --- news links (commands_links.cpp) ------------------------------------
    // Finds the link's account and group; what is missing is added only
    // after ask said yes (one question naming host and group). An existing
    // account keeps its settings, whatever port the link names. An article
    // link only looks in the store. Error: the link is not valid, or adding
    // failed.
    TResult<TNewsLinkOutcome> OpenNewsLink(const TNewsURL &link, const TNewsLinkAsk &ask);
    // Takes the URL a launch left in PassedURL and opens it; nullopt when
    // none was waiting.
    std::optional<TResult<TNewsLinkOutcome>> TakePassedNewsLink(const TNewsLinkAsk &ask);

    // --- filters and My Threads synchronisation (commands_filters.cpp) ----
    // A new filter with these values (ID ignored), covering the group, else
    // the server's groups, else every group; the priority order reloaded.
    TFilter *AddFilter(const TFilterRecord &values, const TServer *server, const TNewsgroup *group);
    QString RemoveFilter(const QString &name);
    // What the filter and view editors refuse to save: a blank name, or a
    // "from" day after the "to" day (whether or not the range is switched on).
    enum class EditProblem { None, NoName, DatesReversed };
    static EditProblem CheckFilter(const TFilterRecord &values);
    // Saves the editor's values into the filter (made first when there is
    // none), the scope last: an account scope without an account (ServerID
    // -1), or a group scope missing the account or the group, keeps the
    // scope with no IDs, and so covers no group. The priority order is
    // reloaded. Call CheckFilter first.
    TFilter *SaveFilter(TFilter *filter, const TFilterRecord &values);
    static EditProblem CheckView(const TViewRecord &values);
    // Saves the editor's values into the view (made first when there is
    // none), then reloads the group's views, which frees every TView of the
    // group: the one returned is the saved view's new object.
    TView *SaveView(TNewsgroup &group, TView *view, const TViewRecord &values);
    // Synchronises My Threads over every server and waits for the marked
    // downloads it asked for; the number of rows it added.
    qint64 SyncMyThreads();

    // --- message and thread state (commands_messages.cpp) ------------------
    // Each acts on the whole thread of each selected message of the list.
    void WatchThreads(TBaseNewsMessages &list, const QList<TNewsMessage *> &selected);
    void IgnoreThreads(TBaseNewsMessages &list, const QList<TNewsMessage *> &selected);
    // The window's toggles: a selected message already watched (ignored)
    // clears both states of its thread, otherwise the thread is watched
    // (ignored).
    void ToggleWatchThreads(TBaseNewsMessages &list, const QList<TNewsMessage *> &selected);
    void ToggleIgnoreThreads(TBaseNewsMessages &list, const QList<TNewsMessage *> &selected);
    void ClearThreadStates(TBaseNewsMessages &list, const QList<TNewsMessage *> &selected);
    void SetThreadsRead(const QList<TNewsMessage *> &selected, bool read);
    // Toggles the download mark of each selected message's thread: marked
    // when the selected message was not, else unmarked.
    void ToggleThreadMarks(TBaseNewsMessages &list, const QList<TNewsMessage *> &selected);
    // Marks for deletion, drops from My Threads and deletes the threads of
    // the selected messages; other deletion marks of the list stay.
    void DeleteThreads(TBaseNewsMessages &list, const QList<TNewsMessage *> &selected);
    // Blocks the stored sender, the text the filter pass compares.
    void BlockSender(const TNewsMessage &message);
    void Block(const QString &sender);
    void Unblock(const QString &sender);
    QStringList BlockedSenders() const;
    void AddToMyThreads(const TMessageRef &message);

    // --- marks and online work (commands_online.cpp) -----------------------
    // Marks or unmarks messages of the group for download. Marks live in the
    // group's loaded list; for a caller that ends before the download runs
    // (vantor-cli) they also wait in the home folder. Error: an unknown ID.
    QString SetDownloadMarks(TNewsgroup &group, const QList<qint64> &ids, bool mark, bool keepWaiting = false);
    // Queues the marked download of each group that has marks (waiting ones
    // included) and, with wait, runs until everything has ended.
    TMarkedTotals DownloadMarked(const QList<TNewsgroup *> &groups, bool wait);
    // "Download single message": marks the message when it is not
    // downloaded and queues its group's marked download, unless one for that
    // group already waits. True when an item was queued.
    bool DownloadSingle(TNewsgroup &group, TNewsMessage &message);
    QList<TNewsgroup *> AllGroups() const;
    void QueueHeaders(TNewsgroup &group);
    void QueueAllHeaders();

    // --- binaries (commands_binaries.cpp) -----------------------------------
    // The set of the focused message as the message tree holds it: in a
    // binaries group the root (the parent of a numbered part) and its direct
    // children in tree order, checked against the part count; elsewhere the
    // message alone when it is downloaded. Error: the incomplete-binary text.
    static TResult<QList<TDecodeArticle>> BinaryArticleSet(const TNewsgroup &group, TNewsMessage &focused);
    // The set of a stored message found by subject: the group's messages with
    // the same text before the part counter and the same part total, in part
    // order (a message without a counter alone).
    static TResult<QList<TDecodeArticle>> StoredBinarySet(qint64 id);
    // Decodes the set into the folder and records the written files on the
    // result message. An incomplete set decodes nothing (outcome not
    // Complete); errors: the folder cannot be made, or the decoder's text.
    static TResult<TDecodeOutcome> Decode(const QList<TDecodeArticle> &set, const QString &folder,
                                          const std::function<void(int)> &progress = {});
    // The same on a worker for the windows: progress and the outcome, its
    // files recorded, arrive on the context object's thread. The thread
    // frees itself.
    static TDecodeThread *StartDecode(const QList<TDecodeArticle> &set, const QString &folder, QObject *context,
                                      std::function<void(int)> progress,
                                      std::function<void(const TDecodeOutcome &)> finished);
    static QStringList DecodedFiles(qint64 id);
    // Stores raw article files as downloaded articles of the group; every
    // file is read before anything is stored. Returns the new IDs.
    TResult<QList<qint64>> ImportArticles(TNewsgroup &group, const QStringList &files);
    // The stored article shown as the preview would.
    static TResult<QString> ShowMessage(qint64 id, ArticleShowMode mode);

    // --- identities, posting, cancelling (commands_posting.cpp) ------------
    TIdentity *AddIdentity(const QString &name, const TIdentityChanges &changes);
    QString ChangeIdentity(qint64 id, const TIdentityChanges &changes);
    static TResult<TMessageFile> ReadMessageFile(const QString &path);
    TResult<TFolder *> Outbox() const;
    TResult<qint64> AddToOutbox(const TServer &server, const TMessageFile &file);
    // Puts the message in the Outbox and sends it now; the Sent Items ID.
    TResult<qint64> PostNow(const TServer &server, const TMessageFile &file);
    TOutboxRun SendOutbox();
    QString Cancel(qint64 id, const QString &reason);

    // --- the message editor (commands_editor.cpp) --------------------------
    // A new message, on the group's account with its name, else on the
    // account, else on the first account.
    std::unique_ptr<TEditMessageLogic> NewMessageEditor(const TServer *server, const TNewsgroup *group) const;
    // A follow-up to a downloaded article (null otherwise), its account and
    // groups chosen as the source says.
    std::unique_ptr<TEditMessageLogic> ReplyEditor(TNewsMessage &article, const TReplySource &source) const;
    // A Drafts or Outbox message changed again (null for any other folder
    // or an ID the folder does not hold).
    std::unique_ptr<TEditMessageLogic> ReEditEditor(const TFolder &folder, qint64 messageId) const;
    // The quick reply: the text above a follow-up, sent now from an editor
    // nobody sees. True once the message is safely in the Outbox (the box
    // may be cleared); finished then follows with the outcome. False when
    // the article is not downloaded or a check stopped it: keep the text.
    bool QuickReply(TNewsMessage &article, const TReplySource &source, const QString &text,
                    const std::function<EditorAnswer(const TEditorPrompt &)> &ask,
                    std::function<void(const TSendOutcome &)> finished) const;

    // --- search (commands_search.cpp) ---------------------------------------
    // Results go to Found Messages; the rows it lists by ID come back.
    TResult<QList<TFoundRow>> QuickSearch(const QString &phrase, bool *anyHits);
    struct TFindRequest {
        QString text;
        bool bodies = false;
        bool subjects = true;
        bool regex = false;
        std::optional<QString> host;
        std::optional<QString> groupName;
    };
    TResult<QList<TFoundRow>> Find(const TFindRequest &request, const std::function<void(int, int)> &progress);
    static TResult<qint64> Reindex();

    // --- the windows' find, index and web search (commands_find.cpp) ------
    // The rebuild must not run beside the background indexer: it is stopped
    // first (what it still held waits in the work table) and started again
    // afterwards.
    void StopBackgroundIndexer();
    void StartBackgroundIndexer();
    // The web search address for a selected text: every blank becomes "+",
    // everything else that has a meaning in an address ("&", "#", "%", "+"
    // ...) is percent-encoded, so the whole text stays the query.
    static QString WebSearchAddress(const QString &selection);
    // --- the message window (commands_viewer.cpp) ---------------------------
    // A copy of the message as a message window keeps it: its group (the
    // one given, else the one its row names) and that group's account.
    TViewedMessage ViewedCopy(const TNewsMessage &message, const TNewsgroup *group) const;
    // The group and account of a copy, while they are still subscribed.
    TNewsgroup *ViewedGroup(const TViewedMessage &viewed) const;
    // --- account options and identities (commands_accounts.cpp) -----------
    // The port the account options show after the SSL box changed: the other
    // default port when the port was the default of the old state, else the
    // port as typed.
    static int PortForSecure(bool secure, int port);
    enum class AccountProblem { None, NoHost, HostTaken };
    AccountProblem CheckAccount(const TServer &server, const TAccountOptionsValues &values) const;
    // Writes every field of the account options (CheckAccount first). No
    // login clears the stored user name and password. A certificate to trust
    // replaces the account's one (there is never more than one).
    QString SaveAccountOptions(TServer &server, const TAccountOptionsValues &values);
    // The certificate the account's server last presented and the handshake
    // refused (null when none), and the one the account trusts.
    static TPresentedCertificate RefusedCertificate(const TServer &server);
    static QSslCertificate TrustedCertificate(const TServer &server);

    enum class IdentityProblem { None, NoName, NoEMail, NoDisplayName };
    static IdentityProblem CheckIdentity(const TIdentityValues &values);
    // Saves the identity dialog's fields; a new identity (null) is added
    // under its name first. Call CheckIdentity first.
    TIdentity *SaveIdentity(TIdentity *identity, const TIdentityValues &values);
    // Deletes the identity's row for good; accounts and local messages that
    // named it fall back to the default identity. The default identity is
    // never removed (error text).
    QString RemoveIdentity(TIdentity *identity);

private:
    static EditProblem checkNameAndDates(const QString &name, double fromDate, double toDate);
    template <typename T>
    static T &need(T *p, const char *what)
    {
        if (!p)
            needFailed(what);
        return *p;
    }
    [[noreturn]] static void needFailed(const char *what);
    QList<TFoundRow> foundRows() const;

    TCoreRefs m_refs;

public:
    // --- the main window's commands (commands_window.cpp) -----------------
    // Whether online work waits or runs for the group (a header download, a
    // queued or running item): the group may not be removed meanwhile.
    bool GroupHasOnlineWork(const TNewsgroup &group) const;
    bool ServerHasOnlineWork(const TServer &server) const;
    // The names the folder tree shows; a blank name changes nothing.
    static void RenameServer(TServer &server, const QString &name);
    static void RenameGroup(TNewsgroup &group, const QString &name);
    // The next header download of the group starts afresh.
    static void ResetGroup(TNewsgroup &group);
    // Every message of the group read (unread), in the table and in the
    // loaded lists showing it.
    static void MarkGroupRead(TNewsgroup &group, bool read);
    // Every group of the server (null: of every server) read.
    void CatchUp(TServer *server);
    void QueueServerHeaders(TServer &server);
    // A view with the defaults; the group's views are reloaded, which frees
    // every TView of the group: the objects returned are the new ones.
    static TView *AddDefaultView(TNewsgroup &group);
    static TView *RenameView(TView &view, const QString &name);
    static void RemoveView(TView &view);
    // Toggles the deletion mark of each selected message.
    static void ToggleDeletionMarks(TBaseNewsMessages &list, const QList<TNewsMessage *> &selected);
    // The message and every reply below it highlighted in the colour (a
    // colour value), or, without one, their highlight removed; the copies in
    // My Threads and Found Messages follow.
    void HighlightSubThread(TBaseNewsMessages &list, TNewsMessage &message, std::optional<qint32> colour);
    // Every message of the selected messages' threads out of Found Messages.
    void RemoveFoundThreads(const QList<TNewsMessage *> &selected);
    void EmptyFound();
    // My Threads brought up to date on every account; the marked downloads
    // it asks for are queued, not waited for.
    void StartSyncMyThreads();
    // Whether the message's sender address is one of the identities' (the
    // only articles a cancel may be sent for).
    bool IsOwnArticle(const TNewsMessage &message) const;
    // The sender address of a From text ("Name <a@b>", "a@b (Name)", "a@b").
    static QString SenderAddress(const QString &from);
    // "Send Queued": false when the Outbox is empty and nothing started.
    bool StartSendQueued();
};

} // namespace vantor
