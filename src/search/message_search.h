#pragma once

#include <QList>
#include <QString>
#include <functional>

namespace vantor {

class TFoundMessages;
class TNewsgroup;
class TServer;
class TServers;

// A word's hit: the document it occurs in.
struct TSearchHit {
    qint64 Document = 0;
    QString Word;
};

struct TQuickSearchResult {
    bool Searched = false;  // the phrase held something to look for
    bool AnyHits = false;   // some word was in the index: Found Messages was refilled
    QList<qint64> Messages; // newsmessages IDs added, in the order they were added
};

// The find box: the documents holding every word of the phrase replace the
// Found Messages list. When no word of the phrase is in the index at all,
// the list stays as it was. With servers given, a message counts only while
// its group is still in the collection. found: the loaded list to refill
// with the table (null: only the table).
TQuickSearchResult QuickSearch(const QString &phrase, TServers *servers = nullptr, TFoundMessages *found = nullptr);

// Scopes of the find scan.
namespace FindScope {
constexpr int All = 0;
constexpr int Account = 1;
constexpr int Group = 2;
} // namespace FindScope

struct TFindOptions {
    QString Text;
    bool Subjects = true;
    bool Bodies = false;
    bool Regex = false; // else a wildcard pattern that may match anywhere
    int Scope = FindScope::All;
    TServer *Server = nullptr;   // Account and Group scopes
    TNewsgroup *Group = nullptr; // Group scope
};

struct TFindResult {
    QString ErrorText;     // "You need to enter a search phrase" for a blank text
    int GroupsScanned = 0;
    QList<qint64> Added;   // messages added to Found Messages
};

// "Find Messages": scans the messages of the chosen groups (loading them) and
// adds those whose subject or body matches to Found Messages, which is not
// emptied first. progress(done, total) follows every group. found: the
// loaded list to keep in step with the table (null: only the table).
TFindResult FindMessages(const TFindOptions &options, TServers &servers,
                         const std::function<void(int done, int total)> &progress = {},
                         TFoundMessages *found = nullptr);

} // namespace vantor
