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

#include <QElapsedTimer>
#include <QRegularExpression>
#include <QSet>
#include <QTime>
#include <algorithm>
#include <memory>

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
        Query q(QStringLiteral("wordlist"),
                QStringLiteral("select Document from wordlist where Word = :word collate nocase"));
        for (const QString &word : words) {
            QSet<qint64> documents;
            q.Bind(QStringLiteral(":word"), word);
            while (q.Next())
                documents.insert(q.AsInteger(0));
            q.Reset();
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
    QList<qint64> ordered(common.begin(), common.end());
    std::sort(ordered.begin(), ordered.end(),
              [](qint64 a, qint64 b) { return QString::number(a) < QString::number(b); });

    FoundList found;
    found->ClearAll();
    {
        Transaction t(QStringLiteral("FoundMessages"));
        Query document(QStringLiteral("documents"),
                       QStringLiteral("select ServerID, GroupID, MessageID from documents where ID = :ID"));
        Query message(QStringLiteral("newsmessages"), QStringLiteral("select GroupID from newsmessages where ID = :ID"));
        QSet<qint64> added;
        for (qint64 id : std::as_const(ordered)) {
            document.Bind(QStringLiteral(":ID"), id);
            const bool haveDocument = document.Next();
            const qint64 serverId = haveDocument ? document.AsInteger(0) : 0;
            const qint64 groupId = haveDocument ? document.AsInteger(1) : 0;
            const qint64 messageId = haveDocument ? document.AsInteger(2) : 0;
            document.Reset();
            if (!haveDocument || added.contains(messageId))
                continue;
            message.Bind(QStringLiteral(":ID"), messageId);
            const bool exists = message.Next();
            message.Reset();
            if (!exists || !groupKnown(servers, serverId, groupId))
                continue;
            found->Add(groupId, messageId);
            added.insert(messageId);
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
