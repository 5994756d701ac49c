// News links: a link clicked in an article or handed over by a launch leads
// to its group and, when the article is stored, to the article.
#include "ui/main/main_window.h"

#include "app/commands.h"
#include "app/news_url.h"
#include "app/session.h"
#include "base/log.h"
#include "store/registry.h"
#include "ui/main/message_pane.h"
#include "ui/models/folder_tree_model.h"
#include "ui/preview/html_view.h"

#include <QTreeView>
#include <QUrl>

namespace vantor {

namespace {

TNewsLinkAsk askingThrough(const std::function<bool(const QString &)> &ask)
{
    return [ask](const TNewsLinkQuestion &question) { return ask(question.text); };
}

// Where the link led; a refused link or a failed addition leads nowhere.
TNewsLinkOutcome reached(const TResult<TNewsLinkOutcome> &result)
{
    if (result.ok())
        return result.value;
    TraceOut(QStringLiteral("News link not followed : ") + result.error);
    return {};
}

} // namespace

void TMain::wireNewsLinks()
{
    FollowNewsLinks(m_htmlView);
}

void TMain::FollowNewsLinks(THTMLView *view)
{
    // The link as the article had it, encoded: the parser decodes the path
    // once itself, so nothing is decoded twice on the way.
    connect(view, &THTMLView::NewsLinkClicked, this,
            [this](const QUrl &url) { OpenNewsLink(url.toString(QUrl::FullyEncoded)); });
}

void TMain::OpenNewsLink(const QString &url)
{
    if (!m_session)
        return;
    try {
        const TNewsLinkOutcome outcome =
            reached(m_session->Commands().OpenNewsLink(ParseNewsURL(url), askingThrough(m_ask)));
        if (outcome.addedAccount || outcome.subscribed)
            RebuildFolderList();
        showNewsLinkTarget(outcome);
    } catch (const std::exception &e) {
        LogException(QStringLiteral("News link"), e);
    }
}

void TMain::TakePassedNewsLink()
{
    if (!m_session) {
        // Without the tables nothing can be added; the link is not kept for
        // a later start either.
        if (const auto url = TakePassedURL())
            TraceOut(QStringLiteral("Passed URL dropped (no data): ") + *url);
        return;
    }
    try {
        const auto result = m_session->Commands().TakePassedNewsLink(askingThrough(m_ask));
        if (!result)
            return;
        const TNewsLinkOutcome outcome = reached(*result);
        RebuildFolderList();
        showNewsLinkTarget(outcome);
    } catch (const std::exception &e) {
        LogException(QStringLiteral("Passed URL"), e);
    }
}

void TMain::showNewsLinkTarget(const TNewsLinkOutcome &outcome)
{
    if (outcome.declined)
        return;
    // Taken before the entry is selected: choosing an entry may release
    // the lists of groups not shown, and with them the records.
    const qint64 messageId = outcome.message.message ? outcome.message.message->ID() : -1;
    const QModelIndex entry =
        outcome.group ? m_folderModel->GroupIndex(outcome.group) : m_folderModel->ServerIndex(outcome.server);
    if (!entry.isValid())
        return;
    m_folderTree->expand(entry.parent());
    m_folderTree->scrollTo(entry);
    if (m_folderTree->currentIndex() != entry)
        m_folderTree->setCurrentIndex(entry); // shows the group's list
    if (messageId >= 0 && !m_messagePane->SelectMessage(messageId))
        TraceOut(QStringLiteral("News link: the article is not in the list shown"));
}

} // namespace vantor
