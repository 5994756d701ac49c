/*
 * Posts a locally stored message to an NNTP server. The message and its signing identity are first
 * copied into plain composition inputs, and a session is opened on a socket the caller gives or
 * one made here. The session runs in order: connect, welcome (200 or 201), MODE READER, an
 * optional forced login, then one POST exchange per built article, closing with CloseSession
 * unless the server refuses POST. TArticleWriter batches the dot-stuffed lines of an article into
 * writes of about 64 KiB. A failed write is not checked where it happens; it shows as the
 * unreadable reply that follows.
 */
#include "nntp/post_article.h"

#include "base/log.h"
#include "model/content_options.h"
#include "model/folders.h"
#include "model/identities.h"
#include "model/model_texts.h"
#include "model/servers.h"
#include "nntp/nntp_texts.h"

#include <QRegularExpression>

namespace vantor {

TPostingAccount TPostingAccount::From(const TServer &server)
{
    TPostingAccount account;
    account.session = TAccountParams::From(server);
    account.neverUseQP = server.NeverUseQP();
    return account;
}

namespace {

// A line is dropped when it is empty or holds only whitespace.
QStringList NonEmptyLines(const QStringList &lines)
{
    QStringList kept;
    for (const QString &line : lines) {
        if (!line.trimmed().isEmpty())
            kept.append(line);
    }
    return kept;
}

// Article lines go out in blocks: one write (and one wait) per line would
// make a large binary post crawl.
class TArticleWriter {
public:
    explicit TArticleWriter(TLineSocket &socket) : m_socket(socket) {}

    // One line with CR LF. A line that starts with "." gets a second one, so
    // that no line of the article can end it early. An element that holds
    // several lines (a signature file) is sent line by line the same way.
    void Line(QByteArrayView line)
    {
        // Each LF-separated piece is sent on its own, with the CR before an LF removed. For
        // example, "a\r\n.b" goes out as "a" CRLF then "..b" CRLF. A CR at the very end of the
        // view, with no LF after it, is kept.
        qsizetype start = 0;
        while (true) {
            const qsizetype lf = line.indexOf('\n', start);
            QByteArrayView piece = line.sliced(start, (lf < 0 ? line.size() : lf) - start);
            if (lf >= 0 && piece.endsWith('\r'))
                piece.chop(1);
            if (piece.startsWith('.'))
                m_buffer += '.';
            m_buffer += piece;
            m_buffer += "\r\n";
            // The log shows the piece as it was, before any extra dot is added.
            if (NntpLogActive())
                NntpLog(QString::fromLatin1(piece));
            // The size is checked after each line, so a block overshoots kBlock by at most one
            // line.
            if (m_buffer.size() >= kBlock)
                Flush();
            if (lf < 0)
                break;
            start = lf + 1;
        }
    }

    // A raw line without stuffing (the "." that ends the article).
    void Raw(const QByteArray &line)
    {
        m_buffer += line;
        m_buffer += "\r\n";
    }

    // A failed write is not an error of its own: the reply that cannot be
    // read afterwards is, as for any lost connection.
    void Flush()
    {
        // Once a write has failed, m_ok stays false and later blocks are discarded without being
        // sent. The buffer is cleared either way.
        if (!m_buffer.isEmpty() && m_ok)
            m_ok = m_socket.SendRaw(m_buffer);
        m_buffer.clear();
    }

private:
    static constexpr qsizetype kBlock = 64 * 1024;
    TLineSocket &m_socket;
    QByteArray m_buffer;
    bool m_ok = true;
};

// The send result is ignored on purpose; a broken connection is detected by the reply read next.
void SendLine(TLineSocket &socket, const QByteArray &command)
{
    // As with the article lines, a lost connection shows in the next reply.
    (void)socket.SendRaw(command + "\r\n");
}

QString Code(int code)
{
    return QStringLiteral("Server returned ") + QString::number(code);
}

} // namespace

OutgoingMessage OutgoingFrom(const TLocalMessage &message)
{
    OutgoingMessage out;
    out.Subject = message.Subject();
    out.Newsgroups = message.Newsgroups();
    out.Date = message.Date();
    out.References = message.References();
    out.Body = message.Body();
    // Empty entries in the attachment list are dropped, so they never reach the article builder.
    out.Attachments = NonEmptyLines(message.Attachments());
    // A blank line among the extra headers would end the header early.
    out.Headers = NonEmptyLines(message.Headers().split(QRegularExpression(QStringLiteral("\r?\n"))));
    out.Server = message.Server();
    out.CC = message.CC();
    out.Identity = int(message.Identity());
    out.FollowUpTo = message.FollowUpTo();
    out.Cancel = message.Cancel;
    out.CancelTarget = message.CancelTarget;
    return out;
}

// A fresh TIdentities is made on each call, so the table is read on the calling thread. When Pick
// finds nothing, the result is nullopt and the article is built without an identity.
std::optional<OutgoingIdentity> OutgoingIdentityFor(qint64 identityId)
{
    TIdentities identities;
    const TIdentity *identity = identities.Pick(identityId);
    if (!identity)
        return std::nullopt;
    OutgoingIdentity out;
    out.DisplayName = identity->DisplayName();
    out.EMail = identity->EMail();
    out.Text = identity->Text();
    out.ReadFromFile = identity->ReadFromFile();
    out.Filename = identity->Filename();
    return out;
}

bool PostArticle(const TPostingAccount &account, TLocalMessage &message, QString &errorText, TLineSocket *socket)
{
    const OutgoingMessage outgoing = OutgoingFrom(message);
    return PostArticle(account, outgoing, OutgoingIdentityFor(outgoing.Identity), errorText, socket);
}

bool PostArticle(const TPostingAccount &account, const OutgoingMessage &message,
                 const std::optional<OutgoingIdentity> &identity, QString &errorText, TLineSocket *socket)
{
    const TAccountParams &session = account.session;
    const TServerTexts &texts = ServerTexts();
    // When the caller gives no socket, own keeps the one made here alive until return; a socket
    // from the caller is only borrowed.
    std::unique_ptr<TLineSocket> own;
    if (!socket) {
        own = CreateLineSocket();
        socket = own.get();
    }
    const int timeout = session.timeoutMs;

    NntpLog(QStringLiteral("*** Sending message to server ") + session.host + QStringLiteral(" ***"));
    NntpLog(QStringLiteral("Connecting to the server..."));
    if (session.secure)
        NntpLog(QStringLiteral("Using a secure connection"));
    // A connect failure is handled differently from the later failures: after logging and closing
    // the socket, it throws instead of returning false.
    try {
        ConnectSession(*socket, session);
    } catch (const std::exception &e) {
        NntpLog(QStringLiteral("Failed to connect to the server - sending aborted"));
        NntpLog(ExceptionText(e));
        socket->Close();
        errorText = WithName(texts.ServerConnectError, session.displayName);
        throw EOperationError(errorText);
    }
    NntpLog(QStringLiteral("Connected to the server OK"));

    int code = GetServerReturn(*socket, timeout, QByteArray(), session.user, session.password);
    NntpLog(Code(code));
    if (code != 200 && code != 201) {
        NntpLog(QStringLiteral("Server returned an unexpected value - sending aborted"));
        errorText = WithName(texts.ServerConnectError, session.displayName);
        socket->Close();
        return false;
    }

    const QByteArray modeReader = "MODE READER";
    SendLine(*socket, modeReader);
    NntpLog(QString::fromLatin1(modeReader));
    // The MODE READER reply is only logged; a refusal does not stop the posting.
    code = GetServerReturn(*socket, timeout, modeReader, session.user, session.password);
    NntpLog(Code(code));
    // With login mode 2, the login is done now, before any POST, instead of waiting for the server
    // to ask.
    if (session.login == 2) {
        NntpLog(QStringLiteral("Forcing a server login"));
        ForceServerLogin(*socket, session.user, session.password, timeout);
    }

    QList<ArticleLines> articles;
    QString buildError;
    bool built = true;
    // The articles are built only after the session is up. EAttachmentError supplies its own text,
    // and any other exception supplies what(), which becomes the errorText the caller shows.
    try {
        TBuildContext context;
        context.QuotedPrintableAllowed = !account.neverUseQP;
        articles = BuildArticles(message, identity, ComposeSettingsFromSettings(), context);
    } catch (const EAttachmentError &e) {
        built = false;
        buildError = e.text();
    } catch (const std::exception &e) {
        built = false;
        buildError = QString::fromUtf8(e.what());
    }
    if (!built) {
        // Nothing was posted; the message stays where it is.
        errorText = buildError;
        NntpLog(QStringLiteral("The article could not be built - sending aborted: ") + buildError);
        NntpLog(QStringLiteral("Closing connection to the server"));
        CloseSession(*socket);
        return false;
    }

    bool result = true;
    // Each built article gets its own POST exchange on the same session; two built articles mean
    // two POSTs.
    for (const ArticleLines &article : std::as_const(articles)) {
        const QByteArray post = "POST";
        SendLine(*socket, post);
        NntpLog(QString::fromLatin1(post));
        code = GetServerReturn(*socket, timeout, post, session.user, session.password);
        NntpLog(Code(code));
        // 340 means the server is ready for the article text; any other code ends the whole
        // posting at once.
        if (code != 340) {
            // No QUIT, and no later article: the server is not taking any.
            socket->Close();
            errorText = texts.ServerPostError;
            return false;
        }
        NntpLog(QStringLiteral("Sending the article..."));
        TArticleWriter writer(*socket);
        for (const QByteArray &line : article)
            writer.Line(line);
        NntpLog(QStringLiteral("."));
        // The end marker goes through Raw, because Line would stuff it into "..", which would not
        // end the article.
        writer.Raw(".");
        writer.Flush();

        QByteArray reply;
        code = GetServerReturnLine(*socket, reply, timeout, session.password, session.user, QByteArray());
        NntpLog(Code(code));
        NntpLog(QString::fromUtf8(reply));
        if (code == 240) {
            NntpLog(QStringLiteral("Posting successful"));
        } else if (code == 441) {
            NntpLog(QStringLiteral("Posting failed"));
            result = false;
        } else {
            NntpLog(QStringLiteral("Server returned an unexpected response - posting failed"));
            result = false;
            errorText = texts.ServerPostingResponseError;
        }
    }

    NntpLog(QStringLiteral("Closing connection to the server"));
    CloseSession(*socket);
    articles.clear();
    NntpLog(QStringLiteral("*** Finished sending message to server ") + session.host + QStringLiteral(" ***"));
    return result;
}

} // namespace vantor
