// What a news link does to the accounts and groups: it asks before writing,
// "no" writes nothing, "yes" adds what is missing once; and when a link that
// a launch left behind is taken.
#include "app/commands.h"
#include "app/news_url.h"
#include "app/passed_url_gate.h"
#include "model/news_message.h"
#include "model/newsgroups.h"
#include "model/servers.h"
#include "model_fixture.h"
#include "store/registry.h"

#include <functional>

using namespace vantor;

namespace {

class NewsLinks : public test::ModelTest {
protected:
    void SetUp() override
    {
        ModelTest::SetUp();
        servers = std::make_unique<TServers>();
        commands = std::make_unique<TCommands>(TCoreRefs{.servers = servers.get()});
    }
    void TearDown() override
    {
        commands.reset();
        servers.reset();
        ModelTest::TearDown();
    }

    // Opens the link, answering every question with answer and keeping it.
    TResult<TNewsLinkOutcome> open(const char *url, bool answer)
    {
        const auto ask = [this, answer](const TNewsLinkQuestion &q) {
            questions.append(q);
            return answer;
        };
        return commands->OpenNewsLink(ParseNewsURL(QString::fromLatin1(url)), ask);
    }
    // What the tables hold, not what the collections say.
    static qint64 accountRows() { return countRows(QStringLiteral("servers")); }
    static qint64 groupRows() { return countRows(QStringLiteral("newsgroups")); }

    std::unique_ptr<TServers> servers;
    std::unique_ptr<TCommands> commands;
    QList<TNewsLinkQuestion> questions;
};

} // namespace

TEST_F(NewsLinks, NoWritesNothing)
{
    const char *links[] = {"news://newshost/comp.lang.misc", "news://newshost", "snews://newshost:4563/alt.test"};
    for (const char *url : links) {
        SCOPED_TRACE(url);
        questions.clear();
        const TResult<TNewsLinkOutcome> r = open(url, false);
        ASSERT_TRUE(r.ok()) << r.error.toStdString();
        EXPECT_TRUE(r.value.declined);
        ASSERT_EQ(questions.size(), 1);
        EXPECT_TRUE(questions[0].addsAccount);
        EXPECT_TRUE(questions[0].text.contains(u"newshost")) << questions[0].text.toStdString();
        EXPECT_EQ(accountRows(), 0);
        EXPECT_EQ(groupRows(), 0);
        EXPECT_EQ(servers->Count(), 0);
    }
}

TEST_F(NewsLinks, YesAddsTheAccountOnceAndSubscribes)
{
    TResult<TNewsLinkOutcome> r = open("news://newshost/comp.lang.misc", true);
    ASSERT_TRUE(r.ok()) << r.error.toStdString();
    ASSERT_EQ(questions.size(), 1);
    EXPECT_EQ(questions[0].host, u"newshost");
    EXPECT_EQ(questions[0].group, u"comp.lang.misc");
    EXPECT_TRUE(questions[0].addsAccount);
    EXPECT_TRUE(questions[0].subscribes);
    // The question names both, so the user sees what the link would do.
    EXPECT_TRUE(questions[0].text.contains(u"newshost"));
    EXPECT_TRUE(questions[0].text.contains(u"comp.lang.misc"));
    EXPECT_TRUE(r.value.addedAccount && r.value.subscribed);
    ASSERT_NE(r.value.server, nullptr);
    ASSERT_NE(r.value.group, nullptr);
    EXPECT_EQ(r.value.group->GroupName(), u"comp.lang.misc");
    EXPECT_EQ(accountRows(), 1);
    EXPECT_EQ(groupRows(), 1);

    // The same link again: everything is there, nothing is asked or added.
    r = open("news://newshost/comp.lang.misc", true);
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(questions.size(), 1);
    EXPECT_FALSE(r.value.addedAccount || r.value.subscribed || r.value.declined);
    EXPECT_EQ(accountRows(), 1);
    EXPECT_EQ(groupRows(), 1);

    // A second group on the found account: asked, and no second account.
    r = open("NNTP://newshost/alt.test", true);
    ASSERT_TRUE(r.ok());
    ASSERT_EQ(questions.size(), 2);
    EXPECT_FALSE(questions[1].addsAccount);
    EXPECT_TRUE(questions[1].subscribes);
    EXPECT_EQ(accountRows(), 1);
    EXPECT_EQ(groupRows(), 2);
    EXPECT_EQ(servers->Count(), 1);
}

TEST_F(NewsLinks, ExistingAccountKeepsItsSettings)
{
    TServer *server = commands->SaveAccount(TAccountChanges{.host = QStringLiteral("newshost"), .port = 1119}).value;
    ASSERT_NE(server, nullptr);
    // A link naming another port or TLS does not change the account.
    const TResult<TNewsLinkOutcome> r = open("snews://newshost:8563", true);
    ASSERT_TRUE(r.ok());
    EXPECT_TRUE(questions.isEmpty());
    EXPECT_EQ(r.value.server, server);
    EXPECT_EQ(server->NNTPPort(), 1119);
    EXPECT_FALSE(server->Secure());
    EXPECT_EQ(accountRows(), 1);
}

TEST_F(NewsLinks, NewAccountTakesTheLinksPortAndTls)
{
    const TResult<TNewsLinkOutcome> r = open("snews://secure.example.com/alt.test", true);
    ASSERT_TRUE(r.ok());
    ASSERT_NE(r.value.server, nullptr);
    EXPECT_EQ(r.value.server->NNTPPort(), 563);
    EXPECT_TRUE(r.value.server->Secure());
    const TResult<TNewsLinkOutcome> odd = open("news://odd.example.com:8119", true);
    ASSERT_TRUE(odd.ok());
    EXPECT_EQ(odd.value.server->NNTPPort(), 8119);
    EXPECT_TRUE(questions.last().text.contains(u"odd.example.com:8119")) << questions.last().text.toStdString();
}

TEST_F(NewsLinks, InvalidLinkAsksNothingAndWritesNothing)
{
    const TResult<TNewsLinkOutcome> r = open("news:comp.lang.misc", true);
    EXPECT_FALSE(r.ok());
    EXPECT_TRUE(questions.isEmpty());
    EXPECT_EQ(accountRows(), 0);
    // A record built by hand passes the same checks.
    TNewsURL forged;
    forged.valid = true;
    forged.host = QStringLiteral("host");
    forged.group = QStringLiteral("alt.*");
    const auto yes = [](const TNewsLinkQuestion &) { return true; };
    EXPECT_FALSE(commands->OpenNewsLink(forged, yes).ok());
    forged.group.clear();
    forged.host.clear(); // no host and no article
    EXPECT_FALSE(commands->OpenNewsLink(forged, yes).ok());
    forged.messageId = QStringLiteral("<no-at-sign>");
    EXPECT_FALSE(commands->OpenNewsLink(forged, yes).ok());
    EXPECT_EQ(accountRows(), 0);
    EXPECT_EQ(groupRows(), 0);
}

TEST_F(NewsLinks, ArticleLinkFindsTheStoredMessage)
{
    TServer *server = commands->SaveAccount(TAccountChanges{.host = QStringLiteral("newshost")}).value;
    TNewsgroup *group = commands->Subscribe(*server, QStringLiteral("alt.test")).value;
    ASSERT_NE(group, nullptr);
    Header h;
    h.messageId = QStringLiteral("<abc@example.com>");
    h.subject = QStringLiteral("Linked");
    const qint64 id = insertHeader(group->ID(), h);

    // An article link adds no account, also for a host that has none.
    for (const char *url : {"news:abc@example.com", "news://newshost/%3Cabc@example.com%3E",
                            "news://elsewhere.example.com/abc@example.com"}) {
        SCOPED_TRACE(url);
        const TResult<TNewsLinkOutcome> r = open(url, true);
        ASSERT_TRUE(r.ok()) << r.error.toStdString();
        ASSERT_NE(r.value.message.message, nullptr);
        EXPECT_EQ(r.value.message.message->ID(), id);
        EXPECT_EQ(r.value.group, group);
    }
    // Not stored: the link leads nowhere and adds nothing.
    const TResult<TNewsLinkOutcome> missing = open("news:other@example.com", true);
    ASSERT_TRUE(missing.ok());
    EXPECT_EQ(missing.value.message.message, nullptr);
    EXPECT_TRUE(questions.isEmpty());
    EXPECT_EQ(accountRows(), 1);
}

TEST_F(NewsLinks, PassedUrlIsTakenOnce)
{
    EXPECT_FALSE(commands->TakePassedNewsLink({}).has_value());
    ASSERT_TRUE(WritePassedURL(QStringLiteral("news://newshost/alt.test")));
    const auto r = commands->TakePassedNewsLink([](const TNewsLinkQuestion &) { return true; });
    ASSERT_TRUE(r.has_value());
    ASSERT_TRUE(r->ok()) << r->error.toStdString();
    EXPECT_TRUE(r->value.subscribed);
    EXPECT_FALSE(ReadPassedURL().has_value());
    EXPECT_FALSE(commands->TakePassedNewsLink({}).has_value());
    // DEBUG is handed over like any parameter and dropped as no link.
    ASSERT_TRUE(WritePassedURL(QStringLiteral("DEBUG")));
    const auto debug = commands->TakePassedNewsLink({});
    ASSERT_TRUE(debug.has_value());
    EXPECT_FALSE(debug->ok());
    EXPECT_FALSE(ReadPassedURL().has_value());
}

TEST(PassedUrlGate, WaitsForTheFirstTickAndNeverRunsInsideItself)
{
    int taken = 0;
    TPassedUrlGate *self = nullptr;
    bool nested = false;
    TPassedUrlGate gate([&] {
        ++taken;
        // A notice arriving while the question box is open.
        if (taken == 2 && !nested) {
            nested = true;
            self->Notice();
            EXPECT_EQ(taken, 2);
        }
    });
    self = &gate;
    gate.Notice();
    gate.Notice();
    EXPECT_EQ(taken, 0);
    EXPECT_FALSE(gate.IsReady());
    gate.Ready();
    EXPECT_EQ(taken, 1); // the waiting notices are one look at PassedURL
    gate.Notice();
    EXPECT_EQ(taken, 3); // the nested notice ran after the one it interrupted
}
