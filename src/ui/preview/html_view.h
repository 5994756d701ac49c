#pragma once

#include <QTextBrowser>

namespace vantor {

// The preview pane. Articles are untrusted: the pane runs no scripts (the
// rich-text engine has none), follows no link by itself (clicks arrive as
// anchorClicked for the window's link rules) and fetches nothing from the
// network, so an article cannot tell its sender that it was read.
class THTMLView : public QTextBrowser {
    Q_OBJECT
public:
    explicit THTMLView(QWidget *parent = nullptr);

    // Local files, embedded data and the program's own resources may be shown;
    // anything that would need the network may not.
    static bool IsLocalResource(const QUrl &url);

    QVariant loadResource(int type, const QUrl &name) override;

    // A page the program built itself (an info page, a preview with the
    // paperclip it made): its command links may be obeyed.
    void ShowOwnPage(const QString &html);
    // A page carrying an article's text: its links follow the link rules,
    // and command links in it are never obeyed. decodeLink: the link of the
    // paperclip the program put on the page (none: the page has none).
    void ShowArticlePage(const QString &html, const QString &decodeLink = QString());
    bool IsOwnPage() const { return m_ownPage; }
    // The page as the rich-text engine reads it (the background colour).
    static QString ForRichText(const QString &html);
    // Does what the link rules say for a clicked link (what anchorClicked runs).
    void FollowLink(const QUrl &url);

Q_SIGNALS:
    // A "vantor://" command link clicked on one of the program's own pages:
    // the command is what follows "vantor://" ("allheaders").
    void PageCommand(const QString &command);
    // The decode link of the program's own paperclip.
    void DecodeRequested();
    // A news: or nntp: link, which the program handles itself.
    void NewsLinkClicked(const QUrl &url);

private:
    bool m_ownPage = false;
    QString m_decodeLink;
};

} // namespace vantor
