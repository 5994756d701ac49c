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
};

} // namespace vantor
