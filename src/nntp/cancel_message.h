#pragma once

#include "nntp/post_article.h"

#include <QString>

namespace vantor {

// The texts of the Cancel message command (main window).
struct TCancelTexts {
    QString CancelMessage1;     // "Cancel message" (input box title)
    QString CancelMessage2;     // "Please enter a single line explanation ..." (prompt)
    QString CancelErrorMessage; // no reason given: nothing is cancelled
    QString CancelSentMessage;  // "Cancellation message sent" (status bar)
};
const TCancelTexts &CancelTexts();

// The cancel article for a stored article: not kept in any folder, subject
// "cancel " and the Message-ID as stored, the reason as its one body line,
// a control message naming the target, posted to the shown group through the
// account's host, signed by the default identity.
OutgoingMessage CancelArticle(const QString &messageId, const QString &reason, const QString &host,
                              const QString &groupName);

// Posts the cancel article on the calling thread (the main window blocks
// for the length of the dialogue). A reason that is empty after trimming
// posts nothing: false with CancelErrorMessage. Otherwise PostArticle's
// result and error text; a failed connect throws EOperationError.
bool CancelMessage(const TPostingAccount &account, const QString &groupName, const QString &messageId,
                   const QString &reason, QString &errorText);

} // namespace vantor
