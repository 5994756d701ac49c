#pragma once

#include "content/article.h"

#include <QString>

namespace vantor {

// What a message window keeps of the message it shows. Message records
// belong to their group's list, which may be reloaded or freed while the
// window is open, so the window holds values only and looks anything else
// up by ID when it needs it.
struct TViewedMessage {
    qint64 id = -1;        // newsmessages.ID
    qint64 serverId = -1;  // -1: the group is not known (any more)
    qint64 groupId = -1;
    QString messageId;
    QString references;
    int partNumber = -1;   // of a "(n/m)" counter ending the subject
    bool downloaded = false;
    TArticle article;      // the stored article with the row's Subject and From
};

} // namespace vantor
