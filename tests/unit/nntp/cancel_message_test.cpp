/*
 * Tests building and sending a cancel control article. CancelMessage posts through the PostingTest
 * news server, and the test reads the headers and body of the article that server recorded.
 * CancelArticle is checked directly on the message it returns. An empty or blank reason stops the
 * cancel before any server session opens.
 */
#include "nntp/cancel_message.h"
#include "post_article_fixture.h"

using namespace vantor;
using namespace vantor::test;

namespace {

class CancelMessageTest : public PostingTest {};

TEST_F(CancelMessageTest, TheCancelArticleNamesItsTargetAndGivesTheReason)
{
    addIdentity(QStringLiteral("Poster"), QStringLiteral("poster@example.com"), true);
    QString error;
    ASSERT_TRUE(CancelMessage(TPostingAccount::From(*server), QStringLiteral("misc.test"),
                              QStringLiteral("<abc.123@example.com>"), QStringLiteral("posted by mistake"), error));
    const PostingNewsServer::Session s = news.last();
    ASSERT_EQ(s.articles.size(), 1);
    const QList<QByteArray> &article = s.articles.first();
    // Subject and Control both name the target with the same "cancel <id>" text.
    EXPECT_EQ(HeaderOf(article, "Subject"), "cancel <abc.123@example.com>");
    EXPECT_EQ(HeaderOf(article, "Control"), "cancel <abc.123@example.com>");
    EXPECT_EQ(HeaderOf(article, "Newsgroups"), "misc.test");
    EXPECT_EQ(HeaderOf(article, "From"), "\"Poster\" <poster@example.com>");
    EXPECT_EQ(BodyOf(article), QList<QByteArray>{"posted by mistake"});
}

TEST_F(CancelMessageTest, NoReasonNoCancel)
{
    // Both a null string and a blank-only reason count as no reason.
    for (const QString &reason : {QString(), QStringLiteral("   ")}) {
        QString error;
        EXPECT_FALSE(CancelMessage(TPostingAccount::From(*server), QStringLiteral("misc.test"),
                                   QStringLiteral("<a@b>"), reason, error));
        EXPECT_EQ(error, CancelTexts().CancelErrorMessage);
    }
    // The reason is checked before connecting: for neither reason did a session reach the news
    // server.
    EXPECT_TRUE(news.sessions().isEmpty());
}

TEST_F(CancelMessageTest, AReasonStaysOneLine)
{
    const OutgoingMessage message = CancelArticle(QStringLiteral("<x@y>"), QStringLiteral("one\r\ntwo"),
                                                  QStringLiteral("news.example"), QStringLiteral("g"));
    // CR and LF each become one space, so "one\r\ntwo" turns into "one  two" with two blanks, and
    // the body stays a single line.
    EXPECT_EQ(message.Body, QStringList{QStringLiteral("one  two")});
    EXPECT_TRUE(message.Cancel);
    EXPECT_EQ(message.CancelTarget, QStringLiteral("<x@y>"));
    EXPECT_EQ(message.Server, QStringLiteral("news.example"));
    // With no identity chosen, the message carries -1.
    EXPECT_EQ(message.Identity, -1);
}

} // namespace
