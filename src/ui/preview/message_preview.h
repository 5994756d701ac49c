#pragma once

#include <QList>
#include <QString>

namespace vantor {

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

// Builds the page: a downloaded article with its header block, body, decoded
// pictures and paperclip; a later part of a binary set in a binaries group
// with the binary-part text instead of its body; a message without a body
// with the not-downloaded text. Reads the row; changes nothing.
TPreviewPage BuildPreviewPage(const TNewsMessage &message, bool binaries);

} // namespace vantor
