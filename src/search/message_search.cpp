#include "search/message_search.h"

#include "base/lang.h"
#include "base/log.h"
#include "content/article.h"
#include "filters/message_text.h"
#include "filters/text_match.h"
#include "model/found_messages.h"
#include "model/newsgroups.h"
#include "model/servers.h"
#include "search/index_words.h"
#include "store/database.h"

#include <sqlite3.h>

#include <QElapsedTimer>
#include <QRegularExpression>
#include <QSet>
#include <QTime>
#include <algorithm>
#include <memory>
#include <utility>
#include <vector>

namespace vantor {

namespace {

// The process's Found Messages list, or one made for this search.
class FoundList {
public:
    FoundList()
    {
        m_list = FoundMessages();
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
    return QTime::fromMSecsSinceStartOfDay(int(timer.elapsed() % 86400000)).toString(QStringLiteral("hh:mm:ss.zzz"));
}

bool groupKnown(TServers *servers, qint64 serverId, qint64 groupId)
{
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
        sqlite3_bind_text(m_stmt, index, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
    }
    bool step()
    {
        const int rc = sqlite3_step(m_stmt);
        if (rc == SQLITE_ROW)
            return true;
        if (rc != SQLITE_DONE)
            throw StoreError(QString::fromUtf8(sqlite3_errmsg(m_db)));
        return false;
    }
    qint64 integer(int column) const { return sqlite3_column_int64(m_stmt, column); }
    void reset() { sqlite3_reset(m_stmt); }

private:
    sqlite3 *m_db;
    sqlite3_stmt *m_stmt = nullptr;
};

} // namespace

TQuickSearchResult QuickSearch(const QString &phrase, TServers *servers)
{
    TQuickSearchResult result;
    if (phrase.trimmed().isEmpty())
        return result;
    result.Searched = true;
    QElapsedTimer timer;
    timer.start();

    TWordTable table;
    SplitWords(phrase.toLower(), false, table);
    const QStringList words = table.Words();

    // Each word's documents; the index on Word ignores letter case.
    QList<QSet<qint64>> hits;
    bool anyHits = false;
    {
        TStatement q(QStringLiteral("wordlist"), "select Document from wordlist where Word = ?1 collate nocase");
        for (const QString &word : words) {
            QSet<qint64> documents;
            const QByteArray utf8 = word.toUtf8();
            q.bindText(1, utf8);
            while (q.step())
                documents.insert(q.integer(0));
            q.reset();
            anyHits = anyHits || !documents.isEmpty();
            hits.append(std::move(documents));
        }
    }
    if (!anyHits) {
        WriteLog(QStringLiteral("Quick search: ") + elapsedText(timer));
        return result;
    }
    result.AnyHits = true;

    // Every word's documents: a word without any leaves nothing.
    QSet<qint64> common = hits.first();
    for (qsizetype i = 1; i < hits.size() && !common.isEmpty(); ++i)
        common.intersect(hits.at(i));
    // Visited in the order of the identifiers as decimal texts.
    std::vector<std::pair<QByteArray, qint64>> keyed;
    keyed.reserve(size_t(common.size()));
    for (qint64 id : std::as_const(common))
        keyed.emplace_back(QByteArray::number(id), id);
    std::sort(keyed.begin(), keyed.end());
    QList<qint64> ordered;
    ordered.reserve(qsizetype(keyed.size()));
    for (const auto &entry : keyed)
        ordered.append(entry.second);

    FoundList found;
    found->ClearAll();
    {
        TStatement document(QStringLiteral("documents"),
                            "select ServerID, GroupID, MessageID from documents where ID = ?1");
        TStatement message(QStringLiteral("newsmessages"), "select 1 from newsmessages where ID = ?1");
        QList<QPair<qint64, qint64>> hitsToAdd; // group, message
        QSet<qint64> added;
        for (qint64 id : std::as_const(ordered)) {
            document.bindInteger(1, id);
            const bool haveDocument = document.step();
            const qint64 serverId = haveDocument ? document.integer(0) : 0;
            const qint64 groupId = haveDocument ? document.integer(1) : 0;
            const qint64 messageId = haveDocument ? document.integer(2) : 0;
            document.reset();
            if (!haveDocument || added.contains(messageId))
                continue;
            message.bindInteger(1, messageId);
            const bool exists = message.step();
            message.reset();
            if (!exists || !groupKnown(servers, serverId, groupId))
                continue;
            added.insert(messageId);
            hitsToAdd.append({groupId, messageId});
        }
        Transaction t(QStringLiteral("FoundMessages"));
        for (const auto &[groupId, messageId] : std::as_const(hitsToAdd)) {
            found->Add(groupId, messageId);
            result.Messages.append(messageId);
        }
        t.Commit();
    }
    found->Load();
    WriteLog(QStringLiteral("Quick search: ") + elapsedText(timer));
    return result;
}

TFindResult FindMessages(const TFindOptions &options, TServers &servers,
                         const std::function<void(int done, int total)> &progress)
{
    TFindResult result;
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
        mask = TWildcardMask(QString(u'*' + options.Text + u'*'));
    }
    auto matches = [&](const QString &text) {
        if (options.Regex)
            return expression.isValid() && expression.match(text).hasMatch();
        return mask.Matches(text);
    };

    FoundList found;
    found->Load();
    const TDisplayOptions display = TDisplayOptions::FromSettings();
    QSet<qint64> added;
    for (TNewsgroup *group : std::as_const(groups)) {
        group->LoadMessages();
        Transaction t(QStringLiteral("FoundMessages"));
        for (TNewsMessage *m : group->Messages()->Messages()) {
            bool hit = options.Subjects && matches(m->DisplaySubject());
            if (!hit && options.Bodies)
                hit = matches(m->Downloaded() ? StoredBodyText(m->ID(), display) : QString());
            if (!hit || added.contains(m->ID()) || found->ContainsID(m->ID()))
                continue;
            found->Add(group, m);
            added.insert(m->ID());
            result.Added.append(m->ID());
        }
        t.Commit();
        ++result.GroupsScanned;
        if (progress)
            progress(result.GroupsScanned, int(groups.size()));
    }
    found->Load();
    return result;
}

} // namespace vantor
