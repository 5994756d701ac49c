/*
 * Runs the two message searches behind the find box and the find dialog. QuickSearch looks up each
 * word of a phrase in the wordlist index, keeps the documents that hold every word, maps them
 * through the documents table to messages that still exist, and refills Found Messages with them.
 * FindMessages loads the messages of the chosen groups and matches subjects or stored bodies
 * against a regular expression or a wildcard mask, adding only messages not listed yet. FoundList
 * supplies the caller's list or a temporary one, and TStatement wraps the prepared statements that
 * the lookup loops reuse.
 */
#include "search/message_search.h"

#include "base/lang.h"
#include "base/log.h"
#include "content/article.h"
#include "model/content_options.h"
#include "model/found_messages.h"
#include "model/message_text.h"
#include "model/newsgroups.h"
#include "model/servers.h"
#include "model/text_match.h"
#include "search/index_words.h"
#include "store/database.h"

#include <sqlite3.h>

#include <QElapsedTimer>
#include <QRegularExpression>
#include <QSet>
#include <QTime>
#include <algorithm>
#include <string>
#include <iterator>
#include <memory>
#include <utility>
#include <vector>

namespace vantor {

namespace {

// The caller's Found Messages list, or one made for this search.
class FoundList {
public:
    // Given null, the wrapper creates and owns a list, which is freed when the wrapper goes out of
    // scope at the end of the call.
    explicit FoundList(TFoundMessages *list) : m_list(list)
    {
        if (!m_list) {
            m_own = std::make_unique<TFoundMessages>();
            m_list = m_own.get();
        }
    }
    TFoundMessages *operator->() const { return m_list; }

private:
    TFoundMessages *m_list = nullptr;
    std::unique_ptr<TFoundMessages> m_own;
};

QString elapsedText(const QElapsedTimer &timer)
{
    // The modulo keeps the value under one day, the range QTime accepts. For example, 3723004 ms
    // prints as "01:02:03.004".
    return QTime::fromMSecsSinceStartOfDay(int(timer.elapsed() % 86400000)).toString(QStringLiteral("hh:mm:ss.zzz"));
}

bool groupKnown(TServers *servers, qint64 serverId, qint64 groupId)
{
    // Without a server collection every group counts as known. Otherwise the server must be found,
    // must have a newsgroup list, and that list must hold the group.
    if (!servers)
        return true;
    TServer *server = servers->FindByID(serverId);
    return server && server->Newsgroups() && server->Newsgroups()->FindByID(groupId);
}

// One prepared statement on this thread's connection to a table, for the
// loops that look up many rows.
class TStatement {
public:
    TStatement(const QString &table, const char *sql) : m_db(Store::Handle(table))
    {
        // The error text is read before the statement is finalized, and the table name leads the
        // message.
        if (sqlite3_prepare_v2(m_db, sql, -1, &m_stmt, nullptr) != SQLITE_OK) {
            const QString error = QString::fromUtf8(sqlite3_errmsg(m_db));
            sqlite3_finalize(m_stmt);
            throw StoreError(table + QStringLiteral(": ") + error);
        }
    }
    ~TStatement() { sqlite3_finalize(m_stmt); }
    TStatement(const TStatement &) = delete;
    TStatement &operator=(const TStatement &) = delete;

    void bindInteger(int index, qint64 value) { sqlite3_bind_int64(m_stmt, index, value); }
    void bindText(int index, const QByteArray &utf8)
    {
        // SQLITE_TRANSIENT makes SQLite copy the bytes, so callers may pass a temporary such as
        // word.toUtf8().
        sqlite3_bind_text(m_stmt, index, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
    }
    bool step()
    {
        // Returns true for each row and false at the end; any other code throws with the
        // connection's error.
        const int rc = sqlite3_step(m_stmt);
        if (rc == SQLITE_ROW)
            return true;
        if (rc != SQLITE_DONE)
            throw StoreError(QString::fromUtf8(sqlite3_errmsg(m_db)));
        return false;
    }
    qint64 integer(int column) const { return sqlite3_column_int64(m_stmt, column); }
    // Needed between uses so that the next bind and step start the statement over.
    void reset() { sqlite3_reset(m_stmt); }

private:
    sqlite3 *m_db;
    sqlite3_stmt *m_stmt = nullptr;
};

} // namespace

TQuickSearchResult QuickSearch(const QString &phrase, TServers *servers, TFoundMessages *foundList)
{
    TQuickSearchResult result;
    // A blank phrase leaves Searched false and touches no list.
    if (phrase.trimmed().isEmpty())
        return result;
    result.Searched = true;
    QElapsedTimer timer;
    timer.start();

    TWordTable table;
    // The phrase is not a document, so no quoted lines are dropped. Table.Words() then gives each
    // distinct word once, sorted.
    SplitWords(phrase.toLower(), false, table);
    const QStringList words = table.Words();

    // Each word's documents, sorted; the index on Word ignores letter case.
    std::vector<std::vector<qint64>> hits;
    bool anyHits = false;
    {
        ReadTransaction snapshot(QStringLiteral("wordlist"));
        TStatement q(QStringLiteral("wordlist"), "select Document from wordlist where Word = ?1 collate nocase");
        for (const QString &word : words) {
            std::vector<qint64> documents;
            q.bindText(1, word.toUtf8());
            while (q.step())
                documents.push_back(q.integer(0));
            q.reset();
            // set_intersection below needs sorted input, and unique drops a document listed by
            // more than one row for the word.
            std::sort(documents.begin(), documents.end());
            documents.erase(std::unique(documents.begin(), documents.end()), documents.end());
            anyHits = anyHits || !documents.empty();
            hits.push_back(std::move(documents));
        }
    }
    // When no word has any document at all, the Found Messages list is left as it was and only the
    // time is logged.
    if (!anyHits) {
        WriteLog(QStringLiteral("Quick search: ") + elapsedText(timer));
        return result;
    }
    result.AnyHits = true;

    // Every word's documents: a word without any leaves nothing.
    std::vector<qint64> common = std::move(hits.front());
    for (size_t i = 1; i < hits.size() && !common.empty(); ++i) {
        std::vector<qint64> both;
        std::set_intersection(common.begin(), common.end(), hits[i].begin(), hits[i].end(), std::back_inserter(both));
        common = std::move(both);
    }

    // The rows are read in ID order, which keeps the reads close together.
    struct Hit {
        qint64 document;
        qint64 groupId;
        qint64 messageId;
    };
    std::vector<Hit> found;
    found.reserve(common.size());
    {
        ReadTransaction documents(QStringLiteral("documents"));
        ReadTransaction messages(QStringLiteral("newsmessages"));
        TStatement document(QStringLiteral("documents"),
                            "select ServerID, GroupID, MessageID from documents where ID = ?1");
        TStatement message(QStringLiteral("newsmessages"), "select 1 from newsmessages where ID = ?1");
        // A document without its row, or whose message is gone from newsmessages, or whose group
        // is no longer known, is left out.
        for (qint64 id : common) {
            document.bindInteger(1, id);
            const bool haveDocument = document.step();
            const qint64 serverId = haveDocument ? document.integer(0) : 0;
            const qint64 groupId = haveDocument ? document.integer(1) : 0;
            const qint64 messageId = haveDocument ? document.integer(2) : 0;
            document.reset();
            if (!haveDocument)
                continue;
            message.bindInteger(1, messageId);
            const bool exists = message.step();
            message.reset();
            if (exists && groupKnown(servers, serverId, groupId))
                found.push_back({id, groupId, messageId});
        }
    }
    // The hits go in the order of the document identifiers as decimal texts;
    // a message indexed under two documents counts once.
    std::vector<std::pair<std::string, size_t>> order;
    order.reserve(found.size());
    for (size_t i = 0; i < found.size(); ++i)
        order.emplace_back(std::to_string(found[i].document), i);
    // Comparing as text orders the IDs 9, 10 and 100 as "10", "100", "9". The index in the pair
    // only breaks ties, and common holds each ID once.
    std::sort(order.begin(), order.end());
    QList<QPair<qint64, qint64>> hitsToAdd; // group, message
    hitsToAdd.reserve(qsizetype(found.size()));
    QSet<qint64> added;
    added.reserve(qsizetype(found.size()));
    for (const auto &entry : order) {
        const Hit &hit = found[entry.second];
        // When one message sits under several documents, the entry that comes first in the text
        // order supplies its group.
        if (added.contains(hit.messageId))
            continue;
        added.insert(hit.messageId);
        hitsToAdd.append({hit.groupId, hit.messageId});
        result.Messages.append(hit.messageId);
    }

    FoundList list(foundList);
    // The list is emptied and refilled, and then loaded so that it shows the new rows.
    list->ClearAll();
    list->Add(hitsToAdd);
    list->Load();
    WriteLog(QStringLiteral("Quick search: ") + elapsedText(timer));
    return result;
}

TFindResult FindMessages(const TFindOptions &options, TServers &servers,
                         const std::function<void(int done, int total)> &progress, TFoundMessages *foundList)
{
    TFindResult result;
    // A blank text returns only the error text and scans nothing.
    if (options.Text.trimmed().isEmpty()) {
        result.ErrorText = LangString(QStringLiteral("FindMessage"), QStringLiteral("SearchPhraseError"),
                                      QStringLiteral("You need to enter a search phrase"));
        return result;
    }

    QList<TNewsgroup *> groups;
    auto addServer = [&groups](TServer *server) {
        if (TNewsgroups *list = server ? server->Newsgroups() : nullptr) {
            for (int g = 0; g < list->Count(); ++g)
                groups.append(list->Items(g));
        }
    };
    switch (options.Scope) {
    case FindScope::All:
        for (int s = 0; s < servers.Count(); ++s)
            addServer(servers.Items(s));
        break;
    case FindScope::Account:
        addServer(options.Server);
        break;
    case FindScope::Group:
        // The Group scope needs both a server and a group set; otherwise, as with an unknown
        // scope, no group is scanned.
        if (options.Server && options.Group)
            groups.append(options.Group);
        break;
    default:
        break;
    }

    // Prepared once for the whole scan; wildcard characters in the text keep
    // their meaning, and an invalid pattern matches nothing.
    QRegularExpression expression;
    TWildcardMask mask;
    if (options.Regex) {
        expression.setPattern(options.Text);
        if (expression.isValid())
            expression.optimize();
    } else {
        // Wrapping the text in stars lets it match anywhere, so "news" becomes "*news*".
        mask = TWildcardMask(QString(u'*' + options.Text + u'*'));
    }
    auto matches = [&](const QString &text) {
        if (options.Regex)
            return expression.isValid() && expression.match(text).hasMatch();
        return mask.Matches(text);
    };

    FoundList found(foundList);
    // Loaded before the scan so that ContainsID checks against the list's current rows, and loaded
    // again after the last Add.
    found->Load();
    const TDisplayOptions display = DisplayOptionsFromSettings();
    QSet<qint64> added;
    for (TNewsgroup *group : std::as_const(groups)) {
        group->LoadMessages();
        QList<QPair<qint64, qint64>> hits; // group, message
        for (TNewsMessage *m : group->Messages()->Messages()) {
            // The body is tried only when the subject missed and Bodies is set. A message not
            // downloaded is matched against an empty string, so a regular expression that matches
            // empty text hits it.
            bool hit = options.Subjects && matches(m->DisplaySubject());
            if (!hit && options.Bodies)
                hit = matches(m->Downloaded() ? StoredBodyText(m->ID(), display) : QString());
            // added keeps a message found in two groups from being listed twice, and ContainsID
            // skips those already in the list.
            if (!hit || added.contains(m->ID()) || found->ContainsID(m->ID()))
                continue;
            hits.append({group->ID(), m->ID()});
            added.insert(m->ID());
            result.Added.append(m->ID());
        }
        // Each group's hits are added in one call before progress reports that group as done, out
        // of the number of groups collected.
        found->Add(hits);
        ++result.GroupsScanned;
        if (progress)
            progress(result.GroupsScanned, int(groups.size()));
    }
    found->Load();
    return result;
}

} // namespace vantor
