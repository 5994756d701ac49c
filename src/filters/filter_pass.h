#pragma once

#include "content/article.h"
#include "filters/filters.h"
#include "filters/text_match.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QThread>
#include <functional>

namespace vantor {

class TBaseNewsMessages;
class TNewsMessage;
class TNewsMessages;
class TNewsgroup;
class TServers;

// What a finished header download leaves for the filter pass: the IDs of the
// rows it stored with their From texts as received (same order), and its
// error text. OnFinished runs on the user-interface thread after the pass has
// reported completion (the download frees itself there).
struct TFilterPassInput {
    QList<qint64> NewIDs;
    QStringList NewSenders;
    QString ErrorText;
    std::function<void()> OnFinished;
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
    // before it are already done.
    TNewsgroup *group = nullptr;
    QString groupName;  // QueueItemComplete: the group's display name
};
using TFilterRequestSink = std::function<void(const TFilterRequest &)>;

// The handlers of the requests on the user-interface thread. Status texts and
// the completion go to the online hooks (panelText, queueItemComplete); the
// rest to these, each skipped when empty.
struct TFilterPassHandlers {
    std::function<void(qint64 serverId, qint64 groupId)> groupReload;
    std::function<void(qint64 serverId, qint64 groupId)> markedDownloadRequest;
    std::function<void(qint64 groupId)> groupFiltered;
};
TFilterPassHandlers &FilterPassHandlers();

// Hands a request to the user-interface thread (queued, in posting order)
// from any thread; runs it there through DispatchFilterRequest.
void PostFilterRequest(const TFilterRequest &request);
void DispatchFilterRequest(const TFilterRequest &request);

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

// The filters to apply now: the process's collection, else the table.
QList<TFilterRecord> CurrentFilterRecords();

// The group's operation: when a filter covers it, load its new rows and run
// the filters; a deletion or download request is posted through sink.
void ApplyFilters(TNewsgroup &group, const QList<TFilterRecord> &filters, const TFilterRequestSink &sink);

// The pass after a header download, every step in order, under FilterLock.
// Requests go to the sink (by default posted to the user-interface thread).
// Those that send the user-interface thread to the group's message list (a
// reload with DeleteMarked, a marked download) are held until the pass is done
// with the list, and then go in their order before the completion.
class TFilterPass {
public:
    TFilterPass(TNewsgroup &group, TFilterPassInput input, TFilterRequestSink sink = PostFilterRequest);
    void Run();
    const TFilterPassInput &Input() const { return m_input; }

private:
    void request(const TFilterRequest &r);
    void blockedSenders();
    void watchedThreads();
    void ignoredThreads();

    TNewsgroup &m_group;
    TFilterPassInput m_input;
    TFilterRequestSink m_sink;
    QList<TFilterRequest> m_held;
};

// The pass on its own thread; it frees itself when it has ended. The group's
// header download counts as running until the pass's last step has run on
// the user-interface thread.
class TFilterThread : public QThread {
    Q_OBJECT
public:
    static void Start(TNewsgroup &group, TFilterPassInput input);

protected:
    void run() override;

private:
    TFilterThread(TNewsgroup &group, TFilterPassInput input);
    TNewsgroup &m_group;
    TFilterPassInput m_input;
};

// The header download's end handler hands over here: a pass over the
// group with the download's new IDs, senders and error text; the download
// is released when the pass is done.
void StartFilterPassAfterDownload(TNewsgroup &group);

// Sets the model's hooks that belong to this library: the filter pass after
// a header download, My Threads synchronisation and the filter run over a
// loaded group.
void InstallFilterHooks();

// Default handling of the pass's requests for a session without windows:
// a reload request deletes the group's marked messages, a marked-download
// request goes to queueMarkedDownload.
void InstallHeadlessFilterHandlers(TServers &servers, std::function<void(TNewsgroup &)> queueMarkedDownload);

} // namespace vantor
