/*
 * Decides what a clicked preview link may do, and builds the URL the desktop gets. A link is
 * checked in this order: the per-page decode link, the fixed DECODEBINARY token, a bare mail
 * address, and then the URL by scheme. Anything unmatched is refused.
 */
#include "ui/preview/link_rules.h"

#include <QRegularExpression>
#include <QUuid>

namespace vantor {

namespace {

// A mailto link opens the mail program only when all it holds is one
// address: no extra headers, bodies or attachments through its query.
bool isPlainMailAddress(const QString &href)
{
    // The anchors cover the whole string, and '?' is allowed in neither the local part nor the
    // domain, so a link with a query never matches.
    static const QRegularExpression address(
        QStringLiteral("\\Amailto:[A-Za-z0-9.!#$%&'*+/=^_`{|}~-]+@[A-Za-z0-9](?:[A-Za-z0-9.-]*[A-Za-z0-9])?\\z"),
        QRegularExpression::CaseInsensitiveOption);
    return address.match(href).hasMatch();
}

} // namespace

LinkAction ClassifyLink(const QString &href, bool ownPage, const QString &decodeLink)
{
    const QString link = href.trimmed();
    if (link.isEmpty())
        return LinkAction::Refused;
    // An exact match with the page's own random decode link comes first.
    if (!decodeLink.isEmpty() && link == decodeLink)
        return LinkAction::Decode;
    if (link == u"DECODEBINARY")
        return ownPage ? LinkAction::Decode : LinkAction::Refused;
    // The page builder links an address in the text as it stands.
    if (isPlainMailAddress(QStringLiteral("mailto:") + link))
        return LinkAction::OpenOutside;
    const QUrl url(link);
    if (!url.isValid())
        return LinkAction::Refused;
    const QString scheme = url.scheme().toLower();
    if (scheme == u"vantor")
        return ownPage && link.startsWith(CommandLinkPrefix, Qt::CaseInsensitive) ? LinkAction::PageCommand
                                                                                  : LinkAction::Refused;
    if (scheme == u"news" || scheme == u"nntp")
        return LinkAction::NewsLink;
    if (scheme == u"http" || scheme == u"https" || scheme == u"ftp")
        return url.host().isEmpty() ? LinkAction::Refused : LinkAction::OpenOutside;
    if (scheme == u"mailto")
        return isPlainMailAddress(link) ? LinkAction::OpenOutside : LinkAction::Refused;
    return LinkAction::Refused;
}

QUrl OutsideUrl(const QString &href)
{
    const QString link = href.trimmed();
    // The same test as ClassifyLink, so a bare address gets its "mailto:" here too.
    return isPlainMailAddress(QStringLiteral("mailto:") + link) ? QUrl(QStringLiteral("mailto:") + link) : QUrl(link);
}

QString NewDecodeLink()
{
    // A random UUID makes the link impossible for an article to predict.
    return QStringLiteral("decode-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
}

} // namespace vantor
