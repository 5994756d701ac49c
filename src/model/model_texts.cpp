/*
 * Builds the three tables of model language texts. Each is read through LangString on the first
 * call of its accessor and then kept in a function-local static for the life of the program.
 */
#include "model/model_texts.h"

#include "base/lang.h"

namespace vantor {

namespace {
// Turns the three C strings into Latin-1 views for LangString; the English text is the third
// argument of each lookup.
QString text(const char *section, const char *key, const char *english)
{
    return LangString(QLatin1String(section), QLatin1String(key), QLatin1String(english));
}
} // namespace

const TServerTexts &ServerTexts()
{
    // Aggregate initialization: the entries must stay in the order the struct declares its fields,
    // since each text fills the field at its position.
    static const TServerTexts texts{
        text("ServerClass", "ServerConnectError", "Unable to connect to the server - check your settings and try again"),
        text("ServerClass", "ServerPostError", "Could not post message to the server"),
        text("ServerClass", "ServerPostingResponseError", "Did not get a posting response from the server"),
        text("ServerClass", "ServerGetGroupsError", "Could not get a list of newsgroups from the server."),
        text("ServerClass", "ServerGroupsRetrieveError",
             "An error occured while retrieving the list of newsgroups from the server"),
    };
    return texts;
}

const TGroupsTexts &GroupsTexts()
{
    // The %%...%% markers are kept in the strings as read; nothing here replaces them.
    static const TGroupsTexts texts{
        text("GroupsClass", "FilteringMessage", "Filtering messages..."),
        text("GroupsClass", "SyncMessage", "Synchronising My Threads..."),
        text("GroupsClass", "GettingHeadersMessage", "Getting headers for %%GROUPNAME%%"),
        text("GroupsClass", "DownloadedMessage1", "Downloaded %%CURRENTCOUNT%% of %%MAXCOUNT%%"),
        text("GroupsClass", "GroupConnectError", "Unable to connect to the server - check your settings and try again"),
        text("GroupsClass", "GroupChangeGroupError", "The requested newsgroup does not exist on this server"),
    };
    return texts;
}

const TNewsMessagesTexts &NewsMessagesTexts()
{
    // The static is initialized once, even if several threads make the first call at the same
    // time.
    static const TNewsMessagesTexts texts{
        text("NewsMessagesClass", "DownloadingMessage", "Downloading marked messages for %%GROUPNAME%%"),
        text("NewsMessagesClass", "DownloadingMessage1", "Downloading %%CURRENTCOUNT%% of %%MAXCOUNT%%"),
        text("NewsMessagesClass", "NewsMessagesConnectError",
             "Unable to connect to the server - check your settings and try again"),
        text("NewsMessagesClass", "NewsMessagesGroupError", "The newsgroup does not exist on this server"),
        text("NewsMessagesClass", "NewsMessagesDownloadError", "Unable to download this message"),
    };
    return texts;
}

} // namespace vantor
