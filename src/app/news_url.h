#pragma once

#include <QString>
#include <cstdint>

namespace vantor {

enum class NewsUrlScheme : std::uint8_t { News, Nntp, Snews };

// A news link taken apart. Links come from other programs (a web page, a
// mail), so nothing of it is trusted: every part has passed its syntax check
// before valid is set.
struct TNewsURL {
    bool valid = false;
    QString error; // why the link was refused (for the trace)
    NewsUrlScheme scheme = NewsUrlScheme::News;
    QString host;      // empty only for news:<message-id>
    int port = 119;    // 563 for snews: unless the link names one
    bool secure = false;
    QString group;     // empty: the account alone
    QString messageId; // with its angle brackets; empty: no article
};

inline constexpr int kNewsUrlMaxLength = 2048;
inline constexpr int kNewsHostMaxLength = 253;
inline constexpr int kNewsGroupMaxLength = 255;
inline constexpr int kMessageIdMaxLength = 250;

// Accepts, with the scheme in any letter case:
//   news://host[:port][/group]   nntp://host[:port][/group]   snews://host[:port][/group]
//   the same with /<message-id> (or /id@domain) in place of the group
//   news:<message-id>  news:id@domain   (an article looked up in the store)
// The path is percent-decoded once, after it was split off, so an encoded
// "/" or "@" never moves a part boundary. news:group (no host) is refused,
// as are user names or passwords in the link, queries and fragments.
TNewsURL ParseNewsURL(const QString &url);

// The syntax checks on their own (also for names that came another way).
bool IsValidNewsHost(const QString &host);
bool IsValidGroupName(const QString &name);
bool IsValidMessageId(const QString &id);

} // namespace vantor
