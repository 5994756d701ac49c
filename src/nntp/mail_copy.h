#pragma once

#include <QString>
#include <QStringList>

namespace vantor {

class TLocalMessage;

// The addresses of a CC value: the comma-separated items (each untrimmed,
// empty ones dropped) in which something that looks like an e-mail address
// is found.
QStringList MailRecipients(const QString &text);

// One outgoing mail.
struct TMailMessage {
    QString senderName;
    QString senderAddress;
    QStringList recipients; // as MailRecipients gives them
    QString subject;
    QStringList bodyLines;
    QStringList attachments; // file paths, sent as MIME attachments
};

// Where and how mail is sent.
struct TSmtpAccount {
    QString server; // "host" or "host:port" (port 25 when none)
    bool login = false;
    QString user;
    QString password;
    // PEM certificates trusted in addition to the system's CA store. The
    // server's certificate and name are verified in every case.
    QString caFile;
    int connectTimeoutSeconds = 30;

    // SMTP, SMTPLogin, SMTPUsername, SMTPPassword from the settings; the
    // extra CA file from the environment variable VANTOR_SMTP_CA_FILE.
    static TSmtpAccount FromSettings();
};

// Sends the mail over SMTP. STARTTLS is used whenever the server offers it;
// with a login it is required, so a password never travels in clear. False
// with the reason in error (the mail server's own reply where it gave one).
// Blocks; any thread.
bool SendMail(const TSmtpAccount &account, const TMailMessage &mail, QString &error);

// The mail an e-mail copy of the message is: sender from its identity (the
// default one for -1), recipients from its CC value, its subject, body lines
// and attached files. False with error set when the message has no identity.
bool MailCopyOf(const TLocalMessage &message, TMailMessage &mail, QString &error);

// Sends the e-mail copy of a posted message through the mail server of the
// settings. True without sending when the CC value names nobody. The Outbox
// run attaches the message's files; send now does not. Runs on the caller's
// thread and its own database connection.
bool SendMailCopy(const TLocalMessage &message, QString &error, bool withAttachments = true);

} // namespace vantor
