#pragma once

#include "content/article.h"
#include "filters/filters.h"
#include "model/message_loader.h"
#include "model/online_hooks.h"
#include "model/text_match.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QThread>
#include <functional>
#include <memory>

namespace vantor {

class TBaseNewsMessages;
class TFilters;
class TNewsMessage;
class TNewsMessages;
class TNewsgroup;
class TServers;

// What a filter pass starts from, copied on the user-interface thread before
// the pass starts: the group's values, the finished header download's
// result and the filters in priority order. The pass reaches nothing of the
// user-interface thread's model.
struct TFilterPassInput {
    qint64 serverId = -1;
    qint64 groupId = -1;
    QString groupName; // display name
    bool threadBySubject = false;
    int purgeDays = 0; // purge by age when loading (0: no)
    // The group's own list's last loaded ID when that list is loaded (-1:
    // not loaded): the pass reads the rows above it for the list to join.
    qint64 readAheadAbove = -1;
    THeaderDownloadResult download;
    QList<TFilterRecord> filters;
};

// One message's state after a pass, for the group's own list to take over
// (the row already holds it).
struct TMessageStateChange {
    qint64 id = -1;
    bool read = false;
    bool watched = false;
    bool ignored = false;
    bool customHighlight = false;
    qint32 customColour = 0;
};

// What a pass or a synchronisation asks of the user-interface thread.
struct TFilterRequest {
    enum Kind { Panel, GroupReload, MarkedDownload, GroupFiltered, QueueItemComplete };
    Kind kind = Panel;
    QString text;       // Panel: status panel 0
    QString text2;      // Panel: status panel 2
    qint64 serverId = -1;
    qint64 groupId = -1;
    // QueueItemComplete: the group whose new unread messages are counted when
    // the request is handled, so that the deletions asked for by the requests
    // before it are already done. Set only on the user-interface thread.
    TNewsgroup *group = nullptr;
    QString groupName;  // QueueItemComplete: the group's display name
};
using TFilterRequestSink = std::function<void(const TFilterRequest &)>;

// Runs a request on the user-interface thread through the hooks (panelText,
// groupReload, markedDownloadRequest, groupFiltered, queueItemComplete), each
// skipped when empty.
void DispatchFilterRequest(const TOnlineHooks &hooks, const TFilterRequest &request);
// A sink that runs each request at once through the hooks.
TFilterRequestSink DispatchingSink(const TOnlineHooks &hooks);
// A sink for any thread: hands each request to context's thread (queued, in
// posting order) and runs it there through the hooks. context must outlive
// the hooks; requests still queued when it goes are dropped.
TFilterRequestSink PostingSink(const TOnlineHooks &hooks, QObject *context);

// A filter prepared for a pass: its patterns compiled once.
struct TCompiledFilter {
    explicit TCompiledFilter(const TFilterRecord &record);
    TFilterRecord record;
    TTextMatcher from;
    TTextMatcher subject;
    TTextMatcher message;
};

// The texts of messages a pass tests, worked out once per message: the body
// text is read from the table only when a message pattern asks for it.
class TMessageTexts {
public:
    TMessageTexts();
    QString BodyText(TNewsMessage *message);

private:
    TDisplayOptions m_options;
    QHash<qint64, QString> m_bodies;
};

// One filter on one thread (the root's ThreadMembers): the first message that
// passes every test triggers the filter's actions once for the whole thread.
// Sets deleted / downloadRequested when the filter did so.
void ApplyFilterToThread(const TCompiledFilter &filter, TBaseNewsMessages &list,
                         const QList<TNewsMessage *> &thread, TMessageTexts &texts, bool &deleted,
                         bool &downloadRequested);

struct TRunFiltersResult {
    bool deleted = false;
    bool downloadRequested = false;
};
// Every filter covering the group, in the given (priority) order, over every
// thread of the list.
TRunFiltersResult RunFilters(TBaseNewsMessages &list, const QList<TFilterRecord> &filters, qint64 serverId,
                             qint64 groupId);

// The filters to apply now: the collection when given, else the table.
// User-interface thread (the pass gets a copy in its input).
QList<TFilterRecord> CurrentFilterRecords(const TFilters *filters);

// What a pass decided, by message ID. The rows are written already; the
// group's own list takes the rest over through ApplyFilterPassResult.
struct TFilterPassResult {
    qint64 serverId = -1;
    qint64 groupId = -1;
    QString groupName;
    QList<TMessageStateChange> changed;
    QList<qint64> deleted;           // rows the pass deleted
    QList<qint64> purged;            // of those, purged by age (Found Messages too)
    QList<qint64> markedForDeletion; // for DeleteMarked at the reload request
    QList<qint64> markedForDownload;
    bool myThreadsChanged = false;
    // The pass's own copy of the list when it loaded one: a group whose list
    // is not loaded takes it over instead of reading the rows again.
    std::shared_ptr<TNewsMessages> list;
    // The rows a loaded list is missing, read after the pass's changes.
    std::shared_ptr<TReadAheadRows> readAhead;
    // Reload and marked-download requests, in the order the pass made them.
    QList<TFilterRequest> requests;
    QString errorText;
};

// The pass after a header download, every step in order, under FilterLock,
// on a detached copy of the group's messages read through the calling
// thread's connection. Status texts go to the sink as they come; everything
// that concerns the group's own list comes back in the result.
class TFilterPass {
public:
    TFilterPass(TFilterPassInput input, TFilterRequestSink sink);
    ~TFilterPass();
    TFilterPass(const TFilterPass &) = delete;
    TFilterPass &operator=(const TFilterPass &) = delete;
    TFilterPassResult Run();
    const TFilterPassInput &Input() const { return m_input; }

private:
    TNewsMessages &loadedList();
    void request(const TFilterRequest &r);
    void blockedSenders();
    void watchedThreads();
    void ignoredThreads();
    void deleteMessage(qint64 id);
    void collect();
    void readAhead();

    TFilterPassInput m_input;
    TFilterRequestSink m_sink;
    std::shared_ptr<TNewsMessages> m_list;
    bool m_loaded = false;
    QHash<qint64, TMessageStateChange> m_before;
    TFilterPassResult m_result;
};

// The second half of a pass, on the user-interface thread. A loaded group
// list forgets the deleted records, takes over the changed states and loads
// the new rows; a list not loaded takes over the pass's copy. Then marks by
// ID, My Threads reloads, the requests go to sink in their order, followed by
// the group-filtered notice and the completion.
void ApplyFilterPassResult(TNewsgroup &group, const TFilterPassResult &result, const TFilterRequestSink &sink);

// The pass on its own thread; it frees itself when it has ended and hands
// its result to done on context's thread (the user-interface thread). Status
// texts go to sink from the pass's thread.
class TFilterThread : public QThread {
    Q_OBJECT
public:
    using DoneFn = std::function<void(const TFilterPassResult &)>;
    static void Start(TFilterPassInput input, QObject *context, TFilterRequestSink sink, DoneFn done);

protected:
    void run() override;

private:
    TFilterThread(TFilterPassInput input, QObject *context, TFilterRequestSink sink, DoneFn done);
    TFilterPassInput m_input;
    QObject *m_context;
    TFilterRequestSink m_sink;
    DoneFn m_done;
};

// The input of a pass over group after download with the given filters (the
// table's when null), made on the user-interface thread.
TFilterPassInput MakeFilterPassInput(const TNewsgroup &group, const THeaderDownloadResult &download,
                                     const TFilters *filters);

// Sets the hooks that belong to this library: the filter pass after a header
// download (its result applied to the group only while the group exists), My
// Threads synchronisation and the filter run over a loaded group. Requests
// from other threads travel through context (the hooks' owner, on the
// user-interface thread); filters is the owner's collection (null: the table).
void InstallFilterHooks(TOnlineHooks &hooks, QObject *context, const TFilters *filters);

// Default handling of the pass's requests for a session without windows:
// a reload request deletes the group's marked messages, a marked-download
// request goes to queueMarkedDownload. servers must outlive the hooks' use.
void InstallHeadlessFilterHandlers(TOnlineHooks &hooks, TServers &servers,
                                   std::function<void(TNewsgroup &)> queueMarkedDownload);

} // namespace vantor
