/*
 * Holds the main window's message texts: a fixed table of keys with English defaults, and a
 * process-wide cache filled by looking each key up through LangString in section Main.
 * LoadMainTexts clears and refills the cache from the table, so calling it again rereads every
 * text. MainText loads on first use, when the cache is still empty, and afterwards answers from
 * memory. MainMessageDefaults hands out the table itself, so other code sees the same keys and
 * defaults the cache is built from.
 */
#include "ui/main/main_texts.h"

#include "base/assertion.h"
#include "base/lang.h"

#include <QHash>

namespace vantor {

namespace {

// Keys must be unique: the cache is a QHash, so a repeated key would keep only the later entry's
// text. Markers such as %%GROUPNAME%% stay in the texts as written; nothing here replaces them.
const QList<TLangDefault> kTexts = {
    {"ExitPrompt", "Exit Vantor - Are you sure ?"},
    {"TrashPrompt", "Permanently delete these messages - Are you sure ?"},
    {"CreateFolderMsg", "Create a new local folder"},
    {"CreateFolderPrompt", "Enter the new folders name"},
    {"LocalFoldersHeader", "Local Folders"},
    {"ServersHeader", "Servers"},
    {"MyThreadsHeader", "My Threads"},
    {"FoundHeader", "Found Messages"},
    {"MovingMessage", "Moving messages..."},
    {"CopyingMessage", "Copying threads..."},
    {"DeletingMessage", "Deleting messages..."},
    {"LoadingGroupMessage", "Loading group..."},
    {"LoadingThreadsMessage", "Loading threads..."},
    {"RenameMessage1", "Rename Server"},
    {"RenameMessage2", "Enter the new name for the server"},
    {"RenameGroup1", "Rename newsgroup"},
    {"RenameGroup2", "Enter the new name for the newsgroup"},
    {"GetHeaders1", "Get Headers for %%GROUPNAME%%"},
    {"GetHeaders2", "Download new headers for the group %%GROUPNAME%%"},
    {"CreateAccount1", "Create a new account"},
    {"CreateAccount2", "Enter the news server name"},
    {"DownloadMessage1", "Download messages for %%GROUPNAME%%"},
    {"DownloadMessage2", "Download marked messages for group %%GROUPNAME%%"},
    {"BinaryPartMessage", "<This is part of a binary message - message body will not be displayed>"},
    {"NotDownloadedMessage", "<Message has not been downloaded>"},
    {"RenameView1", "Rename view"},
    {"RenameView2", "Enter the new name for the view"},
    {"SubjectHeader", "Subject: %%SUBJECT%%"},
    {"NewsgroupsHeader", "Newsgroups: %%NEWSGROUPS%%"},
    {"SendingQueuedMessage", "Sending queued messages..."},
    {"FinishedSendingMessage", "Finished sending queued messages"},
    {"QueueDownload1", "Download messages for %%GROUPNAME%%"},
    {"QueueDownload2", "Download marked messages for group %%GROUPNAME%%"},
    {"CancelMessage1", "Cancel message"},
    {"CancelMessage2", "Please enter a single line explanation why the message is being cancelled"},
    {"CancelErrorMessage", "You did not enter a cancellation reason, the message will not be cancelled"},
    {"IncompleteBinaryMessage", "Binary attachment is incomplete - cannot decode"},
    {"DecodingMessage", "Decoding attachment..."},
    {"FinishedDecodingMessage", "Finished decoding"},
    {"FailedDecodeMessage", "Could not decode attachment"},
    {"SendingQueued1", "Sending queued message %%CURRENTCOUNT%% of %%MAXCOUNT%%"},
    {"DeleteServerMessage", "Delete this server - are you sure ?"},
    {"NewHeadersMessage", "%%MESSAGECOUNT%% new headers for %%GROUPNAME%%"},
    {"UnsubscribeConfirmMessage", "Unsubscribe from this group - are you sure ?"},
    {"ResetConfirmMessage", "Reset the message header count for this newsgroup - are you sure ?"},
    {"GoogleSelectedMessage", "Google for %%PHRASE%%"},
    {"SetDefaultMessage", "Vantor is not currently the default newsreader.  Shall I make it the default ?"},
    // Asked by the core's news-link command; listed so the window's table
    // and the sample name every text of the section.
    {"NewsLinkAccountGroupMessage",
     "The news link adds the account %%SERVER%% and subscribes to %%GROUP%%.  Shall I go ahead ?"},
    {"NewsLinkAccountMessage", "The news link adds the account %%SERVER%%.  Shall I go ahead ?"},
    {"NewsLinkGroupMessage", "The news link subscribes to %%GROUP%% on %%SERVER%%.  Shall I go ahead ?"},
    {"CleaningUpMessage", "Cleaning up - please wait..."},
    {"SelectBinaryTarget", "Select the folder to save the files to"},
};

// A function-local static, created on the first call and shared by LoadMainTexts and MainText, so
// both always see the same cache.
QHash<QString, QString> &loaded()
{
    static QHash<QString, QString> texts;
    return texts;
}

} // namespace

const QList<TLangDefault> &MainMessageDefaults()
{
    return kTexts;
}

void LoadMainTexts()
{
    QHash<QString, QString> &texts = loaded();
    // Clearing first means a reload keeps no text from an earlier load.
    texts.clear();
    for (const TLangDefault &t : kTexts) {
        // Keys are taken as Latin-1 and defaults as UTF-8, matching the literals in the table.
        const QString key = QString::fromLatin1(t.key);
        // The English default goes to LangString as its third argument, so the cache holds a text
        // for every key in the table.
        texts.insert(key, LangString(QStringLiteral("Main"), key, QString::fromUtf8(t.text)));
    }
}

QString MainText(const char *key)
{
    // An empty cache means nothing has been loaded yet; after one load it holds one entry per
    // table key.
    if (loaded().isEmpty())
        LoadMainTexts();
    // Only keys listed in the table can be found; any other key goes to VANTOR_FAIL.
    const auto it = loaded().constFind(QString::fromLatin1(key));
    if (it == loaded().constEnd())
        VANTOR_FAIL(QStringLiteral("Unknown main window text"));
    return *it;
}

} // namespace vantor
