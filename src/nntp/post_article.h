#pragma once

#include "content/build_articles.h"
#include "nntp/line_socket.h"
#include "nntp/nntp_session.h"

#include <QString>
#include <optional>

namespace vantor {

class TLocalMessage;
class TServer;

// What posting needs of an account, copied on the thread that owns the
// account object so that a worker never touches it.
struct TPostingAccount {
    TAccountParams session;
    bool neverUseQP = false; // build without quoted-printable
    static TPostingAccount From(const TServer &server);
};

// The composition input of a stored local message (its row read through the
// calling thread's connection), with its cancel flag and target.
OutgoingMessage OutgoingFrom(const TLocalMessage &message);
// The identity that signs a message: -1 the default one; none when nothing
// matches. Read from the table afresh on the calling thread.
std::optional<OutgoingIdentity> OutgoingIdentityFor(qint64 identityId);

// Posts the message through the account's server: connect, welcome, MODE
// READER, forced login, then one POST per built article. True when every
// article was accepted (240). On failure errorText holds the reason, or
// stays empty when the server refused an article with 441. A failed connect
// sets errorText and throws EOperationError with it. Any thread; each call
// has a session of its own, on the given socket (one made here when null).
bool PostArticle(const TPostingAccount &account, TLocalMessage &message, QString &errorText,
                 TLineSocket *socket = nullptr);
bool PostArticle(const TPostingAccount &account, const OutgoingMessage &message,
                 const std::optional<OutgoingIdentity> &identity, QString &errorText, TLineSocket *socket = nullptr);

} // namespace vantor
