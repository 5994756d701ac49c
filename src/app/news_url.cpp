#include "app/news_url.h"

#include "base/log.h"
#include "content/quoted_printable.h"

#include <QByteArray>
#include <QHostAddress>
#include <optional>

namespace vantor {

namespace {

bool isAsciiAlnum(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

// One pass of percent-decoding. A "%" without two hex digits after it, or a
// result outside printable ASCII (spaces, controls, NUL, 8-bit), refuses the
// part: none of the three parts may hold such bytes, and decoding exactly once
// keeps "%2541" as the text "%41" instead of "A".
std::optional<QByteArray> percentDecoded(const QByteArray &in)
{
    QByteArray out;
    out.reserve(in.size());
    for (qsizetype i = 0; i < in.size(); ++i) {
        char c = in[i];
        if (c == '%') {
            if (i + 2 >= in.size())
                return std::nullopt;
            const int hi = HexDigitValue(in[i + 1]);
            const int lo = HexDigitValue(in[i + 2]);
            if (hi < 0 || lo < 0)
                return std::nullopt;
            c = char(hi * 16 + lo);
            i += 2;
        }
        if (c < 0x21 || c > 0x7e)
            return std::nullopt;
        out += c;
    }
    return out;
}

TNewsURL refused(TNewsURL link, const QString &why)
{
    link.valid = false;
    link.error = why;
    link.host.clear();
    link.group.clear();
    link.messageId.clear();
    TraceOut(QStringLiteral("URL refused : ") + why);
    return link;
}

// "id@domain" or "<id@domain>" from a link; the stored form has the brackets.
QString bracketed(const QString &id)
{
    if (id.startsWith(u'<'))
        return id;
    return u'<' + id + u'>';
}

// A label an IPv4 parser takes as a number: digits, or 0x with hex digits
// ("0x" alone is zero to inet_aton).
bool numericLabel(const QByteArray &label)
{
    const bool hex = label.size() >= 2 && label[0] == '0' && (label[1] == 'x' || label[1] == 'X');
    if (label.isEmpty())
        return false;
    for (qsizetype i = hex ? 2 : 0; i < label.size(); ++i) {
        const char c = label[i];
        if (!(c >= '0' && c <= '9') && !(hex && HexDigitValue(c) >= 0))
            return false;
    }
    return true;
}

// Four decimal parts of 0 to 255 without leading zeros (which resolvers
// read as octal).
bool dottedQuad(const QByteArray &host)
{
    const QList<QByteArray> parts = host.split('.');
    if (parts.size() != 4)
        return false;
    for (const QByteArray &part : parts) {
        if (part.isEmpty() || part.size() > 3 || (part.size() > 1 && part[0] == '0'))
            return false;
        for (const char c : part)
            if (c < '0' || c > '9')
                return false;
        if (part.toInt() > 255)
            return false;
    }
    return true;
}

bool parsePort(const QString &text, int *port)
{
    if (text.isEmpty() || text.size() > 5)
        return false;
    int value = 0;
    for (const QChar c : text) {
        if (c < u'0' || c > u'9')
            return false;
        value = value * 10 + (c.unicode() - u'0');
    }
    if (value < 1 || value > 65535)
        return false;
    *port = value;
    return true;
}

} // namespace

bool IsValidNewsHost(const QString &host)
{
    if (host.isEmpty() || host.size() > kNewsHostMaxLength)
        return false;
    if (host.startsWith(u'[')) {
        if (!host.endsWith(u']'))
            return false;
        QHostAddress address;
        return address.setAddress(host.mid(1, host.size() - 2)) &&
               address.protocol() == QAbstractSocket::IPv6Protocol;
    }
    const QByteArray ascii = host.toLatin1();
    if (QString::fromLatin1(ascii) != host)
        return false;
    // Ending in a number (decimal, octal or 0x hex), a name is read as an
    // IPv4 address by resolvers and URL classes: only the plain four-part
    // form is taken, nothing looser ("127.1", "0x7f.1", "010.0.0.1") that
    // would reach another address than the one the question shows.
    if (numericLabel(ascii.mid(ascii.lastIndexOf('.') + 1)))
        return dottedQuad(ascii);
    for (const QByteArray &label : ascii.split('.')) {
        if (label.isEmpty() || label.size() > 63 || label.startsWith('-') || label.endsWith('-'))
            return false;
        for (const char c : label)
            if (!isAsciiAlnum(c) && c != '-')
                return false;
    }
    return true;
}

bool IsValidGroupName(const QString &name)
{
    if (name.isEmpty() || name.size() > kNewsGroupMaxLength)
        return false;
    // Dotted components of letters, digits and + - _; a "/" is kept inside a
    // name (news://host/a/b names the group a/b). No wildmat characters, so
    // a link can never name a pattern of groups.
    for (const QString &component : name.split(u'.')) {
        if (component.isEmpty() || component.startsWith(u'/') || component.endsWith(u'/'))
            return false;
        for (const QChar c : component) {
            const char a = c.toLatin1();
            if (c.unicode() > 0x7e || (!isAsciiAlnum(a) && a != '+' && a != '-' && a != '_' && a != '/'))
                return false;
        }
    }
    return true;
}

bool IsValidMessageId(const QString &id)
{
    if (id.size() < 5 || id.size() > kMessageIdMaxLength || !id.startsWith(u'<') || !id.endsWith(u'>'))
        return false;
    const QString inner = id.mid(1, id.size() - 2);
    const qsizetype at = inner.lastIndexOf(u'@');
    if (at <= 0 || at == inner.size() - 1)
        return false;
    for (const QChar c : inner)
        if (c.unicode() < 0x21 || c.unicode() > 0x7e || c == u'<' || c == u'>')
            return false;
    return true;
}

TNewsURL ParseNewsURL(const QString &url)
{
    TraceOut(QStringLiteral("URL passed : ") + url.left(kNewsUrlMaxLength));
    TNewsURL link;
    if (url.size() > kNewsUrlMaxLength)
        return refused(link, QStringLiteral("the link is too long"));
    const qsizetype colon = url.indexOf(u':');
    const QString scheme = colon < 0 ? QString() : url.left(colon).toLower();
    if (scheme == u"news")
        link.scheme = NewsUrlScheme::News;
    else if (scheme == u"nntp")
        link.scheme = NewsUrlScheme::Nntp;
    else if (scheme == u"snews") {
        link.scheme = NewsUrlScheme::Snews;
        link.secure = true;
        link.port = 563;
    } else
        return refused(link, QStringLiteral("not a news link"));
    const QString rest = url.mid(colon + 1);
    for (const QChar c : rest)
        if (c.unicode() < 0x21 || c.unicode() > 0x7e)
            return refused(link, QStringLiteral("blanks, controls or non-ASCII characters in the link"));
    if (rest.contains(u'?') || rest.contains(u'#'))
        return refused(link, QStringLiteral("queries and fragments are not part of a news link"));

    QString path = rest;
    if (rest.startsWith(u"//")) {
        const qsizetype slash = rest.indexOf(u'/', 2);
        const QString authority = slash < 0 ? rest.mid(2) : rest.mid(2, slash - 2);
        path = slash < 0 ? QString() : rest.mid(slash + 1);
        if (authority.contains(u'@'))
            return refused(link, QStringLiteral("user names and passwords do not belong in a news link"));
        QString host = authority;
        // The port's colon comes after an IPv6 address's brackets.
        const qsizetype bracketEnd = authority.startsWith(u'[') ? authority.indexOf(u']') : -1;
        const qsizetype portColon = authority.indexOf(u':', bracketEnd < 0 ? 0 : bracketEnd);
        if (portColon >= 0) {
            host = authority.left(portColon);
            if (!parsePort(authority.mid(portColon + 1), &link.port))
                return refused(link, QStringLiteral("bad port"));
        }
        if (host.isEmpty())
            return refused(link, QStringLiteral("no host"));
        if (!IsValidNewsHost(host))
            return refused(link, QStringLiteral("bad host name"));
        link.host = host;
    } else if (link.scheme != NewsUrlScheme::News) {
        // Without a host only an article can be meant (news:<id>); a bare
        // news:group would leave the account to guess.
        return refused(link, QStringLiteral("no host"));
    }

    const std::optional<QByteArray> decoded = percentDecoded(path.toLatin1());
    if (!decoded)
        return refused(link, QStringLiteral("bad percent-encoding or characters in the path"));
    const QString part = QString::fromLatin1(*decoded);
    if (part.startsWith(u'<') || part.contains(u'@')) {
        const QString id = bracketed(part);
        if (!IsValidMessageId(id))
            return refused(link, QStringLiteral("bad message ID"));
        link.messageId = id;
    } else if (link.host.isEmpty()) {
        return refused(link, QStringLiteral("no host"));
    } else if (!part.isEmpty()) {
        if (!IsValidGroupName(part))
            return refused(link, QStringLiteral("bad group name"));
        link.group = part;
    }
    link.valid = true;
    TraceOut(QStringLiteral("URL appears to be valid"));
    TraceOut(QStringLiteral("Server name extracted as : ") + link.host);
    TraceOut(QStringLiteral("Group name extracted as : ") + link.group);
    return link;
}

} // namespace vantor
