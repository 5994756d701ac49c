#pragma once

#include <QString>

namespace vantor {

// The language texts of the model classes, read once from lang.ini on first
// use (sections "ServerClass", "GroupsClass" and "NewsMessagesClass").
struct TServerTexts {
    QString ServerConnectError;
    QString ServerPostError;
    QString ServerPostingResponseError;
    QString ServerGetGroupsError;
    QString ServerGroupsRetrieveError;
};
struct TGroupsTexts {
    QString FilteringMessage;
    QString SyncMessage;
    QString GettingHeadersMessage;
    QString DownloadedMessage1;
    QString GroupConnectError;
    QString GroupChangeGroupError;
};
struct TNewsMessagesTexts {
    QString DownloadingMessage;
    QString DownloadingMessage1;
    QString NewsMessagesConnectError;
    QString NewsMessagesGroupError;
    QString NewsMessagesDownloadError;
};

const TServerTexts &ServerTexts();
const TGroupsTexts &GroupsTexts();
const TNewsMessagesTexts &NewsMessagesTexts();

} // namespace vantor
