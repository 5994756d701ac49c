#pragma once

#include "filters/filters.h"
#include "model/news_messages.h"
#include "model/newsgroups.h"

#include <QList>
#include <QString>
#include <memory>

namespace vantor {

class RowValues;
class TMessageTexts;
class TNewsgroup;

// One row of the views table as plain values.
struct TViewRecord {
    qint64 ID = 0;
    qint64 GroupID = -1;
    QString Name;
    QString QueryString;
    QString FilterString; // kept as loaded, never used
    bool FullThread = true;
    bool FromRegex = false;
    bool SubjectRegex = false;
    bool MessageRegex = false;
    bool DateRange = false;
    double FromDate = 0.0;
    double ToDate = 0.0;
    bool UnreadOnly = false;
    bool WatchedOnly = false;
    bool BinaryOnly = false; // stored and edited; selects nothing by itself
    bool DownloadedOnly = false;

    static TViewRecord FromRow(const RowValues &row);
};

// A saved selection of one group's messages, built from the group's message
// list (whose records it shows but does not own). A plain view threads the
// matching messages among themselves; a full view (TFullView) keeps every
// whole thread holding a match. Lives on the user-interface thread.
class TView : public TBaseNewsMessages {
public:
    TView(const TViewRecord &record, TNewsgroup *group);
    ~TView() override;

    const TViewRecord &Record() const { return m_r; }
    qint64 ID() const { return m_r.ID; }
    const QString &Name() const { return m_r.Name; }
    const QString &QueryString() const { return m_r.QueryString; }
    bool FullThread() const { return m_r.FullThread; }
    TNewsgroup *Group() const { return m_group; }

    void SetName(const QString &value);
    void SetQueryString(const QString &value);
    void SetFullThread(bool value);
    void SetFromRegex(bool value);
    void SetSubjectRegex(bool value);
    void SetMessageRegex(bool value);
    void SetDateRange(bool value);
    void SetFromDate(double value);
    void SetToDate(double value);
    void SetBinaryOnly(bool value);
    void SetUnreadOnly(bool value);
    void SetWatchedOnly(bool value);
    void SetDownloadedOnly(bool value);

    // Empties the view (with PurgeHeaders set, the group's records go too).
    void Clear() override;
    // Builds the view from the group's messages.
    void Load() override;
    void MarkForDownload(TNewsMessage *message) override;
    void UnmarkForDownload(TNewsMessage *message) override;
    void DeleteMessage(qint64 id) override;
    // The marked records are the group's: its list deletes them.
    void DeleteMarked() override;

    // The tests of one message, in the order a build makes them.
    bool TextTest(TNewsMessage *message, TMessageTexts &texts) const;
    bool DateTest(const TNewsMessage *message) const;
    bool StateTest(const TNewsMessage *message) const;

protected:
    // Prepared patterns of the current QueryString.
    void preparePatterns();
    bool passes(TNewsMessage *message, TMessageTexts &texts) const;
    // Gives the group's records back their own threads after the view
    // threaded some of them differently.
    void restoreGroupThreads();
    void dropLists();

    TViewRecord m_r;
    TNewsgroup *m_group;
    bool m_rethreaded = false;

private:
    void update(const char *column, const QVariant &value);
    struct Patterns;
    std::shared_ptr<Patterns> m_patterns;
};

class TFullView : public TView {
public:
    using TView::TView;
    void Load() override;
};

// The views of one group, sorted by name (letter case ignored).
class TViews : public TGroupPart {
public:
    explicit TViews(TNewsgroup *group); // loads
    ~TViews() override;
    TViews(const TViews &) = delete;
    TViews &operator=(const TViews &) = delete;

    int Count() const { return int(m_views.size()); }
    TView *Items(int index) const { return m_views.at(index); }
    TView *FindByName(const QString &name) const;
    // A view with the defaults ("New View", whole threads), appended; the
    // caller reloads to have it sorted and of the right class.
    TView *AddView();
    void DeleteView(TView *view);
    void Reload();

private:
    TNewsgroup *m_group;
    QList<TView *> m_views;
};

// The group's own views: loaded at the first call, then kept and freed by
// the group (before its message list).
TViews &GroupViews(TNewsgroup &group);

} // namespace vantor
