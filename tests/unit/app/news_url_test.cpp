// News links as other programs hand them over: the accepted forms, the odd
// ones, and the hostile ones that must never reach an account or a group.
#include "app/news_url.h"

#include <gtest/gtest.h>

using namespace vantor;

namespace {

struct Valid {
    const char *url;
    const char *host;
    int port;
    bool secure;
    const char *group;
    const char *messageId;
};

const Valid kValid[] = {
    {"news://newshost/comp.lang.misc", "newshost", 119, false, "comp.lang.misc", ""},
    {"NNTP://host/alt.test", "host", 119, false, "alt.test", ""},
    {"NeWs://host/alt.test", "host", 119, false, "alt.test", ""},
    {"news://host", "host", 119, false, "", ""},
    {"news://host/", "host", 119, false, "", ""},
    // A group name in the host position is a host name.
    {"news://comp.lang.misc", "comp.lang.misc", 119, false, "", ""},
    // Further slashes belong to the group name.
    {"news://host/a/b", "host", 119, false, "a/b", ""},
    {"news://news.example.com:8119/de.comp.lang.c++", "news.example.com", 8119, false, "de.comp.lang.c++", ""},
    {"snews://secure.example.com/alt.test", "secure.example.com", 563, true, "alt.test", ""},
    {"snews://secure.example.com:4563", "secure.example.com", 4563, true, "", ""},
    {"nntp://127.0.0.1:1119/local.test", "127.0.0.1", 1119, false, "local.test", ""},
    {"news://192.0.2.250/alt.test", "192.0.2.250", 119, false, "alt.test", ""},
    // A number inside a name is no address.
    {"news://0x7f.example.com/alt.test", "0x7f.example.com", 119, false, "alt.test", ""},
    {"news://[::1]:119/alt.test", "[::1]", 119, false, "alt.test", ""},
    {"news://host:65535/alt.test_x-y", "host", 65535, false, "alt.test_x-y", ""},
    // Percent-encoding in the path is decoded once.
    {"news://host/alt%2Etest", "host", 119, false, "alt.test", ""},
    // Articles by Message-ID, with or without the angle brackets, encoded or not.
    {"news://host/%3Cabc.123@example.com%3E", "host", 119, false, "", "<abc.123@example.com>"},
    {"news://host/<abc@example.com>", "host", 119, false, "", "<abc@example.com>"},
    {"news://host/abc@example.com", "host", 119, false, "", "<abc@example.com>"},
    {"news:abc@example.com", "", 119, false, "", "<abc@example.com>"},
    {"news:%3Cpart1.2$x@[10.0.0.1]%3E", "", 119, false, "", "<part1.2$x@[10.0.0.1]>"},
};

struct Refused {
    const char *url;
    const char *why; // what makes it hostile or wrong
};

const Refused kRefused[] = {
    {"", "empty"},
    {"http://host/alt.test", "another scheme"},
    {"news", "no colon"},
    {"news:comp.lang.misc", "a group without a host"},
    {"nntp:alt.test", "nntp without a host"},
    {"news://", "no host"},
    {"news:///alt.test", "empty host"},
    {"news://:119/alt.test", "port without a host"},
    {"news://host:0/alt.test", "port zero"},
    {"news://host:65536/alt.test", "port out of range"},
    {"news://host:/alt.test", "empty port"},
    {"news://host:-1/alt.test", "negative port"},
    {"news://host:11a9/alt.test", "port with a letter"},
    {"news://host:000119/alt.test", "port too long"},
    {"news://host/alt test", "group with a space"},
    {"news://host/alt%20test", "encoded space in the group"},
    {"news://host/alt.test%0D%0AQUIT", "encoded CR LF in the group"},
    {"news://host/alt.test%00", "encoded NUL"},
    {"news://host/alt.*", "a wildmat pattern"},
    {"news://host/alt..test", "empty component"},
    {"news://host/.alt", "leading dot"},
    {"news://host/alt.test/", "trailing slash in the group"},
    {"news://host/alt.t%C3%A9st", "8-bit group name"},
    {"news://host/alt%2", "cut percent sequence"},
    {"news://host/alt%zz", "bad percent sequence"},
    {"news://host/alt%252Etest", "percent decoded twice would make a dot"},
    {"news://user:secret@host/alt.test", "credentials in the link"},
    {"news://host/alt.test?x=1", "query"},
    {"news://host/alt.test#top", "fragment"},
    {"news://ho st/alt.test", "blank in the host"},
    {"news://host_name/alt.test", "underscore in the host"},
    {"news://-host/alt.test", "label starting with a hyphen"},
    {"news://host..example/alt.test", "empty label"},
    {"news://h%6Fst/alt.test", "percent in the host"},
    {"news://h\xc3\xb6st/alt.test", "non-ASCII host"},
    {"news://999.1.1.1/alt.test", "IPv4 out of range"},
    {"news://127.1/alt.test", "short IPv4 form"},
    {"news://0x7f.1/alt.test", "hex IPv4 form"},
    {"news://0x7f000001/alt.test", "IPv4 as one hex number"},
    {"news://2130706433/alt.test", "IPv4 as one number"},
    {"news://010.0.0.1/alt.test", "octal IPv4 part"},
    {"news://1.2.3.0x4/alt.test", "hex last IPv4 part"},
    {"news://example.123/alt.test", "numeric last label"},
    {"news://[::1/alt.test", "unclosed IPv6"},
    {"news://[zz::1]/alt.test", "bad IPv6"},
    {"news://[127.0.0.1]/alt.test", "IPv4 in brackets"},
    {"news://host/<@example.com>", "message ID without a left part"},
    {"news://host/<abc@>", "message ID without a domain"},
    {"news://host/<a<b@example.com>", "angle bracket inside"},
    {"news:<abc@example.com", "unclosed message ID"},
    {"news://host/\tabc", "control character"},
};

} // namespace

TEST(ParseNewsURL, AcceptsTheLinkForms)
{
    for (const Valid &c : kValid) {
        SCOPED_TRACE(c.url);
        const TNewsURL link = ParseNewsURL(QString::fromUtf8(c.url));
        ASSERT_TRUE(link.valid) << link.error.toStdString();
        EXPECT_EQ(link.host, QString::fromUtf8(c.host));
        EXPECT_EQ(link.port, c.port);
        EXPECT_EQ(link.secure, c.secure);
        EXPECT_EQ(link.group, QString::fromUtf8(c.group));
        EXPECT_EQ(link.messageId, QString::fromUtf8(c.messageId));
    }
}

TEST(ParseNewsURL, RefusesWhatIsNoSafeLink)
{
    for (const Refused &c : kRefused) {
        SCOPED_TRACE(std::string(c.url) + " (" + c.why + ")");
        const TNewsURL link = ParseNewsURL(QString::fromUtf8(c.url));
        EXPECT_FALSE(link.valid);
        EXPECT_FALSE(link.error.isEmpty());
        // A refused link leaves nothing that could be used by mistake.
        EXPECT_TRUE(link.host.isEmpty());
        EXPECT_TRUE(link.group.isEmpty());
        EXPECT_TRUE(link.messageId.isEmpty());
    }
}

TEST(ParseNewsURL, LengthLimitsHoldAtTheirEdges)
{
    const auto label = [](int n) { return QString(n, u'a'); };
    struct Case {
        QString url;
        bool valid;
    };
    const QString host253 = label(63) + u'.' + label(63) + u'.' + label(63) + u'.' + label(61);
    const QString group255 = QStringLiteral("alt.") + label(251);
    const QString id250 = u'<' + label(248 - 12) + QStringLiteral("@example.com>");
    const Case cases[] = {
        {QStringLiteral("news://") + label(63) + QStringLiteral("/alt.test"), true},
        {QStringLiteral("news://") + label(64) + QStringLiteral("/alt.test"), false},
        {QStringLiteral("news://") + host253 + QStringLiteral("/alt.test"), true},
        {QStringLiteral("news://") + host253 + QStringLiteral("a/alt.test"), false},
        {QStringLiteral("news://host/") + group255, true},
        {QStringLiteral("news://host/") + group255 + u'x', false},
        {QStringLiteral("news://host/") + id250, true},
        {QStringLiteral("news://host/") + id250.left(1) + u'x' + id250.mid(1), false},
        // A very long link is refused before anything is looked at.
        {QStringLiteral("news://host/") + QString(kNewsUrlMaxLength, u'a'), false},
    };
    ASSERT_EQ(host253.size(), kNewsHostMaxLength);
    ASSERT_EQ(group255.size(), kNewsGroupMaxLength);
    ASSERT_EQ(id250.size(), kMessageIdMaxLength);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.url.left(80).toStdString());
        EXPECT_EQ(ParseNewsURL(c.url).valid, c.valid);
    }
}
