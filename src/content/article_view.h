#pragma once

#include "content/article.h"
#include "content/text_to_html.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace vantor {

// The display page of a downloaded article as the preview shows it: the
// header block, the body text, the paperclip when the article has attachments
// or is part 0 of a set, HTML left as HTML when ViewHTML is on, and the
// decoded image files (those of attachmentFiles that exist and are images)
// below the signature. The callers decide the other situations (not
// downloaded, later parts of a binary) themselves.
QString PreviewPage(const TArticle &article, const QStringList &attachmentFiles, const TDisplayStyle &style);

// What a message window changes on that page: another header block (the
// full header text, or none) and the body passed through ROT-13, which also
// shows an HTML body as text (scrambled tags are no HTML).
struct TPageParts {
    std::optional<QString> header; // unset: the summary block
    bool rot13 = false;
};
QString PreviewPage(const TArticle &article, const QStringList &attachmentFiles, const TDisplayStyle &style,
                    const TPageParts &parts);

// What the headless "show" prints for a stored article.
enum class ArticleShowMode { Text, Html, Headers, Raw, Sections };
// Text: the displayed body; Html: the preview page; Headers: the header text;
// Raw: the raw source; Sections: one line per body section, kind TAB line count.
// The style and the files matter to Html only.
QString ShowArticle(const TArticle &article, ArticleShowMode mode, const TDisplayStyle &style,
                    const QStringList &attachmentFiles = {});

} // namespace vantor
