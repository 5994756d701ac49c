/*
 * Builds and posts a cancel control article for a stored message. CancelMessage checks the reason,
 * CancelArticle fills an OutgoingMessage, and PostArticle sends it. CancelTexts supplies the
 * localized prompts, falling back to the built-in English defaults.
 */
#include "nntp/cancel_message.h"

#include "base/lang.h"

namespace vantor {

const TCancelTexts &CancelTexts()
{
    // The texts are built once, on the first call, and the language guarantees that this static
    // initialization is thread-safe. Language strings that change later are not picked up.
    static const TCancelTexts texts = [] {
        const QString section = QStringLiteral("Main");
        TCancelTexts t;
        t.CancelMessage1 = LangString(section, QStringLiteral("CancelMessage1"), QStringLiteral("Cancel message"));
        t.CancelMessage2 = LangString(
            section, QStringLiteral("CancelMessage2"),
            QStringLiteral("Please enter a single line explanation why the message is being cancelled"));
        t.CancelErrorMessage = LangString(
            section, QStringLiteral("CancelErrorMessage"),
            QStringLiteral("You did not enter a cancellation reason, the message will not be cancelled"));
        t.CancelSentMessage = LangString(section, QStringLiteral("CancelSentMessage"),
                                         QStringLiteral("Cancellation message sent"));
        return t;
    }();
    return texts;
}

OutgoingMessage CancelArticle(const QString &messageId, const QString &reason, const QString &host,
                              const QString &groupName)
{
    OutgoingMessage message;
    message.Subject = QStringLiteral("cancel ") + messageId;
    // One line: a line break in the reason would not make a second one.
    QString line = reason;
    // Each CR and each LF becomes one space, so "a\r\nb" gives "a  b" with two spaces.
    line.replace(u'\r', u' ').replace(u'\n', u' ');
    message.Body = QStringList{line};
    message.Cancel = true;
    message.CancelTarget = messageId;
    message.Server = host;
    message.Newsgroups = groupName;
    // -1 selects the default identity through OutgoingIdentityFor.
    message.Identity = -1;
    return message;
}

bool CancelMessage(const TPostingAccount &account, const QString &groupName, const QString &messageId,
                   const QString &reason, QString &errorText)
{
    // A reason of only whitespace counts as empty; a valid reason is posted untrimmed.
    if (reason.trimmed().isEmpty()) {
        errorText = CancelTexts().CancelErrorMessage;
        return false;
    }
    const OutgoingMessage message = CancelArticle(messageId, reason, account.session.host, groupName);
    return PostArticle(account, message, OutgoingIdentityFor(message.Identity), errorText);
}

} // namespace vantor
