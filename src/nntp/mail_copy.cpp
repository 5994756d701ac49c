/*
 * Builds and sends e-mail copies of posted messages over SMTP with libcurl. MailCopyOf turns a
 * local message into a TMailMessage, taking recipients from its CC value through MailRecipients
 * and the sender from its identity. SendMail checks the server setting, the addresses and the
 * attachment files before it starts curl. It then sets up TLS, the envelope, the headers and a
 * MIME body, and runs one blocking transfer. SendMailCopy joins the two steps and wraps any reason
 * in one error text. libcurl's global set-up runs once per process, guarded by a once flag that
 * every call shares.
 */
#include "nntp/mail_copy.h"

#include "base/lang.h"
#include "model/folders.h"
#include "model/identities.h"
#include "store/settings.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QRegularExpression>
#include <QTimeZone>
#include <algorithm>
#include <curl/curl.h>
#include <memory>
#include <mutex>

namespace vantor {

QStringList MailRecipients(const QString &text)
{
    QStringList items;
    QString rest = text.trimmed();
    qsizetype comma;
    while ((comma = rest.indexOf(u',')) >= 0) {
        // The item keeps its blanks; only what follows the comma is trimmed.
        const QString item = rest.left(comma);
        rest = rest.mid(comma + 1).trimmed();
        if (!item.isEmpty())
            items.append(item);
    }
    if (!rest.isEmpty())
        items.append(rest);

    static const QRegularExpression address(
        QStringLiteral("[$_a-zA-Z0-9\\-\\.]+@[_a-zA-Z0-9\\-]+(\\.[_a-zA-Z0-9\\-]+)+"));
    // Walks backwards so that removeAt does not shift the items still to be checked.
    for (qsizetype i = items.size() - 1; i >= 0; --i) {
        if (!address.match(items.at(i)).hasMatch())
            items.removeAt(i);
    }
    return items;
}

TSmtpAccount TSmtpAccount::FromSettings()
{
    TSmtpAccount account;
    TSettings &settings = Settings();
    account.server = settings.SMTP();
    account.login = settings.SMTPLogin();
    // The user name and password are read only when login is on; otherwise they stay empty.
    if (account.login) {
        account.user = settings.SMTPUsername();
        account.password = settings.SMTPPassword();
    }
    account.caFile = qEnvironmentVariable("VANTOR_SMTP_CA_FILE");
    return account;
}

namespace {

std::once_flag g_curlInit;

QString Text(const char *key, const char *defaultText)
{
    // A user-facing text from the "ServerClass" section, looked up through LangString with the
    // given English default.
    return LangString(QStringLiteral("ServerClass"), QLatin1String(key), QLatin1String(defaultText));
}

// Header values come from the user's message: a line break in one would
// start a header (or a whole message) of its own.
QString OneLine(QString text)
{
    for (QChar &c : text) {
        if (c == u'\r' || c == u'\n' || c == u'\t')
            c = u' ';
    }
    return text;
}

// True only for printable ASCII, space to tilde; a tab, a line break or any non-ASCII character
// makes the text need encoding or quoting.
bool PlainAscii(const QString &text)
{
    for (QChar c : text) {
        if (c.unicode() < 32 || c.unicode() > 126)
            return false;
    }
    return true;
}

// RFC 2047 B words of at most 75 characters, cut between characters.
QByteArray EncodedWords(const QString &text)
{
    if (PlainAscii(text))
        return text.toLatin1();
    QByteArray out;
    QByteArray chunk;
    // Closes the current chunk as one encoded word, with a blank before it when a word already
    // precedes it; an empty chunk adds nothing.
    auto flush = [&] {
        if (chunk.isEmpty())
            return;
        if (!out.isEmpty())
            out += ' ';
        out += "=?UTF-8?B?" + chunk.toBase64() + "?=";
        chunk.clear();
    };
    // Each step takes one character, or a surrogate pair as a whole, so a word never ends inside a
    // UTF-8 sequence. Example: two-byte characters fill a chunk 22 at a time (44 bytes), because
    // the 23rd would make 46, so the chunk is flushed first.
    for (qsizetype i = 0; i < text.size(); ++i) {
        qsizetype n = (text.at(i).isHighSurrogate() && i + 1 < text.size()) ? 2 : 1;
        const QByteArray piece = text.mid(i, n).toUtf8();
        i += n - 1;
        // 45 bytes give 60 base64 characters: 72 with the word's frame.
        if (chunk.size() + piece.size() > 45)
            flush();
        chunk += piece;
    }
    flush();
    return out;
}

QByteArray DisplayNamePhrase(const QString &name)
{
    // Non-ASCII names become encoded words. ASCII names become a quoted string with a backslash
    // before each quote and each backslash, so a"b turns into "a\"b".
    if (!PlainAscii(name))
        return EncodedWords(name);
    QByteArray quoted = "\"";
    for (QChar c : name) {
        if (c == u'"' || c == u'\\')
            quoted += '\\';
        quoted += char(c.unicode());
    }
    return quoted + '"';
}

// The address a recipient item stands for: what is inside angle brackets,
// else the item without its blanks.
QString EnvelopeAddress(const QString &item)
{
    QString address = item.trimmed();
    const qsizetype open = address.indexOf(u'<');
    const qsizetype close = address.indexOf(u'>', open + 1);
    if (open >= 0 && close > open)
        address = address.mid(open + 1, close - open - 1).trimmed();
    return address;
}

bool ValidEnvelopeAddress(const QString &address)
{
    // The address is sent inside angle brackets on the SMTP envelope, so an empty address is
    // refused, as are blanks, control characters, DEL and angle brackets.
    if (address.isEmpty())
        return false;
    for (QChar c : address) {
        if (c.unicode() <= 32 || c == u'<' || c == u'>' || c.unicode() == 127)
            return false;
    }
    return true;
}

QByteArray MailDate()
{
    const QDateTime now = QDateTime::currentDateTime();
    // The offset in minutes becomes the zone: 90 gives +0130 and -330 gives -0530. The C locale
    // keeps the day and month names in English whatever the user's locale is.
    const int offset = now.offsetFromUtc() / 60;
    const QString zone = QStringLiteral("%1%2%3")
                             .arg(offset < 0 ? u'-' : u'+')
                             .arg(qAbs(offset) / 60, 2, 10, QLatin1Char('0'))
                             .arg(qAbs(offset) % 60, 2, 10, QLatin1Char('0'));
    return (QLocale::c().toString(now, QStringLiteral("ddd, d MMM yyyy hh:mm:ss ")) + zone).toLatin1();
}

// "host", "host:port", "[v6]:port" or a bare IPv6 address into a URL.
bool MailServerUrl(const QString &setting, QByteArray &url)
{
    QString host = setting.trimmed();
    QString port = QStringLiteral("25");
    if (host.startsWith(u'[')) {
        const qsizetype close = host.indexOf(u']');
        if (close < 0)
            return false;
        const QString tail = host.mid(close + 1);
        if (tail.startsWith(u':'))
            port = tail.mid(1);
        else if (!tail.isEmpty())
            return false;
        host = host.left(close + 1);
    } else if (host.count(u':') == 1) {
        port = host.section(u':', 1);
        host = host.section(u':', 0, 0);
    } else if (host.count(u':') > 1) {
        host = u'[' + host + u']';
    }
    bool ok = false;
    const int number = port.toInt(&ok);
    // Fails for an empty or non-numeric port (as in "host:"), a port outside 1 to 65535, or an
    // empty host.
    if (!ok || number < 1 || number > 65535 || host.isEmpty() || host == QStringLiteral("[]"))
        return false;
    // The host may hold only ASCII letters and digits and . - _ : [ ], so no other character can
    // reach the URL.
    for (QChar c : host) {
        if (!(c.isLetterOrNumber() && c.unicode() < 128) && c != u'.' && c != u'-' && c != u'_' && c != u':'
            && c != u'[' && c != u']')
            return false;
    }
    url = "smtp://" + host.toLatin1() + ':' + QByteArray::number(number);
    return true;
}

// The last reply line of the mail server, for the error text.
int OnDebug(CURL *, curl_infotype type, char *data, size_t size, void *user)
{
    // Only data the server sent is used. One chunk may hold several lines, and each non-empty line
    // replaces the last one, so lastReply ends as the server's latest reply line.
    if (type != CURLINFO_HEADER_IN)
        return 0;
    auto *last = static_cast<QByteArray *>(user);
    const QList<QByteArray> lines = QByteArray(data, qsizetype(size)).split('\n');
    for (const QByteArray &line : lines) {
        const QByteArray trimmed = line.trimmed();
        if (!trimmed.isEmpty())
            *last = trimmed;
    }
    return 0;
}

// One deleter serves the three libcurl handle kinds by overload, so each unique_ptr frees its
// handle with the matching cleanup call.
struct CurlFree {
    void operator()(CURL *h) const { curl_easy_cleanup(h); }
    void operator()(curl_slist *l) const { curl_slist_free_all(l); }
    void operator()(curl_mime *m) const { curl_mime_free(m); }
};

bool Append(std::unique_ptr<curl_slist, CurlFree> &list, const QByteArray &item)
{
    // curl_slist_append returns the list head, which stays the old head once the list has nodes.
    // On failure it returns NULL and leaves the list unchanged and still owned.
    curl_slist *grown = curl_slist_append(list.get(), item.constData());
    if (!grown)
        return false;
    (void)list.release();
    list.reset(grown);
    return true;
}

} // namespace

bool SendMail(const TSmtpAccount &account, const TMailMessage &mail, QString &error)
{
    error.clear();
    QByteArray url;
    if (!MailServerUrl(account.server, url)) {
        error = Text("MailServerError", "The mail server setting is not a host name with an optional port")
            + QStringLiteral(" (") + account.server + u')';
        return false;
    }
    if (!ValidEnvelopeAddress(mail.senderAddress)) {
        error = Text("MailSenderError", "The identity has no usable e-mail address")
            + QStringLiteral(" (") + mail.senderAddress + u')';
        return false;
    }
    QStringList addresses;
    for (const QString &item : mail.recipients) {
        const QString address = EnvelopeAddress(item);
        // Each item is reduced to its envelope address. An item with any control character is
        // refused whole, even when its bracketed part is valid.
        const bool controls = std::any_of(item.begin(), item.end(), [](QChar c) { return c.unicode() < 32; });
        if (controls || !ValidEnvelopeAddress(address)) {
            error = Text("MailRecipientError", "Not a usable e-mail address") + QStringLiteral(" (")
                + OneLine(item) + u')';
            return false;
        }
        addresses.append(address);
    }
    if (addresses.isEmpty()) {
        error = Text("MailNoRecipientError", "The mail has no recipient");
        return false;
    }
    // Each attachment is opened once here, so an unreadable file fails before any connection is
    // made; the file closes again at the end of each pass.
    for (const QString &path : mail.attachments) {
        QFile file(path);
        if (!QFileInfo(path).isFile() || !file.open(QIODevice::ReadOnly)) {
            error = Text("MailAttachmentError", "Cannot read the attached file") + QStringLiteral(" (") + path + u')';
            return false;
        }
    }

    // SendMail may run on any thread, so the process-wide libcurl set-up happens only once,
    // through the shared once flag.
    std::call_once(g_curlInit, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
    std::unique_ptr<CURL, CurlFree> curl(curl_easy_init());
    if (!curl) {
        error = Text("MailClientError", "The mail client could not be started");
        return false;
    }
    CURL *h = curl.get();
    char errorBuffer[CURL_ERROR_SIZE] = {};
    QByteArray lastReply;

    curl_easy_setopt(h, CURLOPT_ERRORBUFFER, errorBuffer);
    // libcurl must not use signals, because this code may run outside the main thread.
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(h, CURLOPT_URL, url.constData());
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "smtp");
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT, long(account.connectTimeoutSeconds));
    // A server that stops answering ends the send instead of hanging it.
    curl_easy_setopt(h, CURLOPT_LOW_SPEED_LIMIT, 1L);
    // The send aborts when fewer than 1 byte per second flows for 120 seconds.
    curl_easy_setopt(h, CURLOPT_LOW_SPEED_TIME, 120L);
    // Verbose mode is needed for the debug callback to be called at all; OnDebug keeps only the
    // server's reply lines.
    curl_easy_setopt(h, CURLOPT_VERBOSE, 1L);
    curl_easy_setopt(h, CURLOPT_DEBUGFUNCTION, OnDebug);
    curl_easy_setopt(h, CURLOPT_DEBUGDATA, &lastReply);
    // Encrypted whenever the server offers it; a login needs it.
    curl_easy_setopt(h, CURLOPT_USE_SSL, account.login ? long(CURLUSESSL_ALL) : long(CURLUSESSL_TRY));
    // Both the peer's certificate chain and its host name are checked, whichever CA source is
    // used.
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);

    QByteArray caBundle;
    if (!account.caFile.isEmpty()) {
        QFile extra(account.caFile);
        if (!extra.open(QIODevice::ReadOnly)) {
            error = Text("MailCertificateError", "Cannot read the certificate file") + QStringLiteral(" (")
                + account.caFile + u')';
            return false;
        }
        // The extra certificate joins the system's store; it never replaces it.
        char *systemBundle = nullptr;
        // When libcurl reports the path of its default bundle, that file's contents come first,
        // followed by the extra file. The joined text goes to curl as an in-memory bundle.
        // CURL_BLOB_COPY makes curl copy the bytes, so caBundle does not have to outlive the call.
        if (curl_easy_getinfo(h, CURLINFO_CAINFO, &systemBundle) == CURLE_OK && systemBundle) {
            QFile system(QFile::decodeName(systemBundle));
            if (system.open(QIODevice::ReadOnly))
                caBundle = system.readAll() + '\n';
        }
        caBundle += extra.readAll();
        curl_blob blob{caBundle.data(), size_t(caBundle.size()), CURL_BLOB_COPY};
        curl_easy_setopt(h, CURLOPT_CAINFO_BLOB, &blob);
    }

    const QByteArray user = account.user.toUtf8();
    const QByteArray password = account.password.toUtf8();
    if (account.login) {
        curl_easy_setopt(h, CURLOPT_USERNAME, user.constData());
        curl_easy_setopt(h, CURLOPT_PASSWORD, password.constData());
    }

    // The envelope sender in angle brackets; the same bytes also end the From header.
    const QByteArray sender = '<' + mail.senderAddress.toUtf8() + '>';
    curl_easy_setopt(h, CURLOPT_MAIL_FROM, sender.constData());
    std::unique_ptr<curl_slist, CurlFree> recipients;
    QStringList toHeader;
    // Each address goes both onto the envelope list and into the To header as a bare address, so
    // display names from the CC items are not carried over.
    for (const QString &address : std::as_const(addresses)) {
        if (!Append(recipients, '<' + address.toUtf8() + '>')) {
            error = Text("MailClientError", "The mail client could not be started");
            return false;
        }
        toHeader.append(address);
    }
    curl_easy_setopt(h, CURLOPT_MAIL_RCPT, recipients.get());

    std::unique_ptr<curl_slist, CurlFree> headers;
    QByteArray from = "From: ";
    // Line breaks and tabs in the name become blanks before the trim. A name that ends up empty is
    // left out, and From then holds only the bracketed address.
    const QString name = OneLine(mail.senderName).trimmed();
    if (!name.isEmpty())
        from += DisplayNamePhrase(name) + ' ';
    from += sender;
    // Adds Date, From, To and Subject in that order; the chain stops at the first failure, and the
    // send fails with the start-up error.
    bool ok = Append(headers, "Date: " + MailDate()) && Append(headers, from)
        && Append(headers, "To: " + toHeader.join(QStringLiteral(", ")).toUtf8())
        && Append(headers, "Subject: " + EncodedWords(OneLine(mail.subject)));
    if (!ok) {
        error = Text("MailClientError", "The mail client could not be started");
        return false;
    }
    // With a MIME body, libcurl uses this list as the mail's own header lines.
    curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers.get());

    std::unique_ptr<curl_mime, CurlFree> mime(curl_mime_init(h));
    curl_mimepart *text = curl_mime_addpart(mime.get());
    QByteArray body;
    bool sevenBit = true;
    // The body stays 7bit only while every line is printable ASCII of at most 998 bytes, the SMTP
    // line limit; otherwise it is sent quoted-printable. Each line ends with CR LF.
    for (const QString &line : mail.bodyLines) {
        const QByteArray bytes = line.toUtf8();
        if (bytes.size() > 998 || !PlainAscii(line))
            sevenBit = false;
        body += bytes + "\r\n";
    }
    curl_mime_data(text, body.constData(), size_t(body.size()));
    curl_mime_type(text, "text/plain; charset=utf-8");
    curl_mime_encoder(text, sevenBit ? "7bit" : "quoted-printable");
    // libcurl reads each attachment from its path during the transfer and sends it as a base64
    // octet stream.
    for (const QString &path : mail.attachments) {
        curl_mimepart *part = curl_mime_addpart(mime.get());
        curl_mime_filedata(part, QFile::encodeName(path).constData());
        curl_mime_type(part, "application/octet-stream");
        curl_mime_encoder(part, "base64");
    }
    curl_easy_setopt(h, CURLOPT_MIMEPOST, mime.get());

    const CURLcode result = curl_easy_perform(h);
    if (result == CURLE_OK)
        return true;

    // A refused STARTTLS while login is on gets its own text; the password was never sent.
    if (result == CURLE_USE_SSL_FAILED && account.login) {
        error = Text("MailPlainLoginError",
                     "The mail server offers no encrypted connection (STARTTLS); the password is not sent "
                     "over an unencrypted connection");
    } else {
        // Prefers curl's detailed error buffer to the generic text for the code. The server's last
        // reply line is added only when its reply code is 400 or above.
        error = QString::fromUtf8(errorBuffer[0] ? errorBuffer : curl_easy_strerror(result));
        long code = 0;
        curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &code);
        if (code >= 400 && !lastReply.isEmpty())
            error += QStringLiteral(" - the mail server said: ") + QString::fromUtf8(lastReply);
    }
    return false;
}

bool MailCopyOf(const TLocalMessage &message, TMailMessage &mail, QString &error)
{
    // Starts from an empty mail, so nothing from an earlier use remains.
    mail = TMailMessage();
    mail.recipients = MailRecipients(message.CC());
    mail.subject = message.Subject();
    mail.bodyLines = message.Body();
    for (const QString &path : message.Attachments()) {
        // Blank attachment paths are dropped here rather than failing SendMail's file check.
        if (!path.trimmed().isEmpty())
            mail.attachments.append(path);
    }
    // A fresh collection: the worker never uses the main thread's.
    TIdentities identities;
    const TIdentity *identity = identities.Pick(message.Identity());
    // Without an identity no mail is made. The sender name is taken as it is, and the address is
    // trimmed.
    if (!identity) {
        error = Text("MailIdentityError", "The message has no identity to send its e-mail copy from");
        return false;
    }
    mail.senderName = identity->DisplayName();
    mail.senderAddress = identity->EMail().trimmed();
    return true;
}

bool SendMailCopy(const TLocalMessage &message, QString &error, bool withAttachments)
{
    error.clear();
    TMailMessage mail;
    QString reason;
    bool sent = true;
    // With nobody to send to, this returns true at once, before the identity or the settings are
    // read.
    if (MailRecipients(message.CC()).isEmpty())
        return true;
    // A missing identity and a failed send end in the same error, which holds the reason and the
    // message's subject.
    if (!MailCopyOf(message, mail, reason)) {
        sent = false;
    } else {
        if (!withAttachments)
            mail.attachments.clear();
        sent = SendMail(TSmtpAccount::FromSettings(), mail, reason);
    }
    if (!sent) {
        error = Text("MailCopyError", "Could not send the e-mail copy") + QStringLiteral(": ") + reason
            + QStringLiteral(" (") + message.Subject() + u')';
    }
    return sent;
}

} // namespace vantor
