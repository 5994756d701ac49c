#pragma once

#include <QString>
#include <QUrl>

namespace vantor {

// The start of a command link; the rest is the command.
inline const QString CommandLinkPrefix = QStringLiteral("vantor://");

// What a clicked link in the preview or the viewer does.
enum class LinkAction {
    Refused,      // ignored, with a log line
    OpenOutside,  // handed to the desktop (web, ftp, a mail address)
    NewsLink,     // a news: or nntp: link, handled by the program itself
    PageCommand,  // a "vantor://" command of one of the program's own pages
    Decode,       // the decode link of the paperclip the program made
};

// The link rules. Articles are untrusted, so only a few schemes reach the
// desktop and never a file or an unknown scheme; command and decode links
// count only on the program's own pages. ownPage: the page shown is one the
// program built (an info page). decodeLink: the paperclip link the program
// put on the article page shown (empty when it has none); the article's own
// text cannot know it.
LinkAction ClassifyLink(const QString &href, bool ownPage, const QString &decodeLink);

// What the desktop is handed for a link the rules open outside: a bare
// address becomes a mailto link.
QUrl OutsideUrl(const QString &href);

// The paperclip's link on an article page: unique per page.
QString NewDecodeLink();

} // namespace vantor
