#include "ui/preview/html_view.h"

#include <QUrl>

namespace vantor {

THTMLView::THTMLView(QWidget *parent) : QTextBrowser(parent)
{
    setOpenLinks(false);
    setOpenExternalLinks(false);
    setReadOnly(true);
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

void THTMLView::ShowOwnPage(const QString &html)
{
    m_ownPage = true;
    setHtml(html);
}

void THTMLView::ShowArticlePage(const QString &html)
{
    m_ownPage = false;
    setHtml(html);
}

} // namespace vantor
