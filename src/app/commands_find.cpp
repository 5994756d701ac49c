// The windows' side of the search: the background indexer held still around
// a rebuild, and the address of a web search.
#include "app/commands.h"

#include "app/session.h"
#include "search/index_threads.h"

#include <QUrl>

namespace vantor {

namespace {
// The search engine's query address; the phrase follows the last "=".
constexpr char kWebSearchAddress[] = "https://www.google.com/search?q=";
} // namespace

void TCommands::StopBackgroundIndexer()
{
    if (TIndexSelectedThread *indexer = need(m_refs.session, "session").Indexer())
        indexer->Stop();
}

void TCommands::StartBackgroundIndexer()
{
    TSession &session = need(m_refs.session, "session");
    if (TIndexSelectedThread *indexer = session.Indexer(); indexer && !session.Finished())
        indexer->Restart();
}

QString TCommands::WebSearchAddress(const QString &selection)
{
    // Line and paragraph breaks of a selection count as blanks.
    QString phrase = selection;
    for (QChar &c : phrase) {
        if (c == QChar::ParagraphSeparator || c == QChar::LineSeparator || c == u'\n' || c == u'\r' || c == u'\t')
            c = u' ';
    }
    QByteArray query = QUrl::toPercentEncoding(phrase, " ");
    query.replace(' ', '+');
    return QString::fromLatin1(kWebSearchAddress + query);
}

} // namespace vantor
