#pragma once

#include <QList>
#include <QString>

namespace vantor {

class TArticle;
class TNewsMessage;

// One decoded attachment file of the shown message that is on disk.
struct TPreviewAttachment {
    QString path;
    QString fileName;
    qint64 size = 0;
};

// The preview page of a message of the message list.
struct TPreviewPage {
    QString html;
    // The paperclip's link on the page (empty when the page has none); the
    // pane obeys only this one as the decode link.
    QString decodeLink;
    QList<TPreviewAttachment> attachments;
};

// How an article page is built. The preview shows the summary block; a
// message window may show the full headers, no header block, the raw
// article, or the body through ROT-13.
struct TArticlePageMode {
    enum class Header { Summary, Full, None };
    Header header = Header::Summary;
    bool raw = false;        // the stored article as it is, not formatted (never scrambled)
    bool rot13 = false;
    bool binaryPart = false; // a later part of a binary: binaryPartText instead of the body
    QString notDownloadedText;
    QString binaryPartText;
};

// Builds the page: a downloaded article with its header block, body, decoded
// pictures and paperclip; a later part of a binary set in a binaries group
// with the binary-part text instead of its body; a message without a body
// with the not-downloaded text. Reads the row; changes nothing.
TPreviewPage BuildPreviewPage(const TNewsMessage &message, bool binaries);
// The same over an article read before (id: its row, for the decoded files).
TPreviewPage BuildArticlePage(const TArticle &article, qint64 id, const TArticlePageMode &mode);

} // namespace vantor
