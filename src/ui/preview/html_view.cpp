#include "ui/preview/html_view.h"

#include "base/log.h"
#include "ui/preview/link_rules.h"

#include <QDesktopServices>
#include <QRegularExpression>
#include <QUrl>

namespace vantor {

THTMLView::THTMLView(QWidget *parent) : QTextBrowser(parent)
{
    setOpenLinks(false);
    setOpenExternalLinks(false);
    setReadOnly(true);
    connect(this, &QTextBrowser::anchorClicked, this, &THTMLView::FollowLink);
}

bool THTMLView::IsLocalResource(const QUrl &url)
{
    const QString scheme = url.scheme().toLower();
    // A host means the network: file://server/share, or //host/x taking the page's scheme.
    if (scheme.isEmpty() || scheme == u"file")
        return url.host().isEmpty();
    return scheme == u"qrc" || scheme == u"data";
}

QVariant THTMLView::loadResource(int type, const QUrl &name)
{
    // A relative name resolves against the shown page's own location.
    const QUrl resolved = source().isValid() && name.isRelative() ? source().resolved(name) : name;
    if (!IsLocalResource(name) || !IsLocalResource(resolved))
        return {};
    return QTextBrowser::loadResource(type, name);
}

QString THTMLView::ForRichText(const QString &html)
{
    // The page builder writes the background the way web browsers read it
    // (bare hex digits); the rich-text engine wants the "#". The first body
    // tag is the page's own: an article's HTML comes after it.
    static const QRegularExpression body(QStringLiteral("<body bgcolor=([0-9a-f]{6})>"),
                                         QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch m = body.match(html);
    if (!m.hasMatch())
        return html;
    QString page = html;
    page.insert(m.capturedStart(1), u'#');
    return page;
}

void THTMLView::ShowOwnPage(const QString &html)
{
    m_ownPage = true;
    m_decodeLink.clear();
    setHtml(ForRichText(html));
}

void THTMLView::ShowArticlePage(const QString &html, const QString &decodeLink)
{
    m_ownPage = false;
    m_decodeLink = decodeLink;
    setHtml(ForRichText(html));
}

void THTMLView::FollowLink(const QUrl &url)
{
    const QString link = url.toString();
    switch (ClassifyLink(link, m_ownPage, m_decodeLink)) {
    case LinkAction::OpenOutside:
        QDesktopServices::openUrl(OutsideUrl(link));
        break;
    case LinkAction::NewsLink:
        Q_EMIT NewsLinkClicked(url);
        break;
    case LinkAction::PageCommand:
        Q_EMIT PageCommand(link.trimmed().mid(CommandLinkPrefix.size()));
        break;
    case LinkAction::Decode:
        Q_EMIT DecodeRequested();
        break;
    case LinkAction::Refused:
        WriteLog(QStringLiteral("Link not followed: ") + link.left(200));
        break;
    }
}

} // namespace vantor
