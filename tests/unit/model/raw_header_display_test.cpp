// Subject and From as the header download stores them: raw 8-bit bytes that
// are not UTF-8 stay as the server sent them, and the message list reads them
// in the article's charset once the article is there.
#include "model_fixture.h"
#include "model/news_message.h"

using namespace vantor;
using namespace vantor::test;

namespace {

class RawHeaderDisplayTest : public ModelTest {};

TEST_F(RawHeaderDisplayTest, RawBytesFollowTheArticleCharsetOnceDownloaded)
{
    const qint64 id = insertHeader(1, Header{QStringLiteral("<koi8@x>"), QStringLiteral("placeholder"), {}});
    Query raw(QStringLiteral("newsmessages"),
              QStringLiteral("update newsmessages set Subject = :Subject, \"From\" = :From where ID = :ID"));
    raw.Bind(QStringLiteral(":Subject"), QByteArray("Re: \xf0\xd2\xc9\xd7\xc5\xd4 (1/2)"));
    raw.Bind(QStringLiteral(":From"), QByteArray("\xe9\xd7\xc1\xce <ivan@x>"));
    raw.Bind(QStringLiteral(":ID"), id);
    raw.Exec();

    std::unique_ptr<TNewsMessage> m = TNewsMessage::ReadFromTable(id);
    ASSERT_TRUE(m);
    EXPECT_EQ(m->SubjectBytes(), QByteArrayView("Re: \xf0\xd2\xc9\xd7\xc5\xd4 (1/2)"));
    EXPECT_EQ(m->PartNumber(), 1);
    // Before the article is there, no charset is known: read as browsers
    // read unlabelled bytes.
    EXPECT_EQ(m->DisplaySubject(), QString::fromLatin1("Re: \xf0\xd2\xc9\xd7\xc5\xd4 (1/2)"));

    const QByteArray article = "From: \xe9\xd7\xc1\xce <ivan@x>\r\nSubject: Re: \xf0\xd2\xc9\xd7\xc5\xd4 (1/2)\r\n"
                               "Content-Type: text/plain; charset=koi8-r\r\n\r\nbody\r\n";
    Query stored(QStringLiteral("newsmessages"),
                 QStringLiteral("update newsmessages set Headers = :Headers, RawMessage = :Raw, Downloaded = 1 "
                                "where ID = :ID"));
    stored.Bind(QStringLiteral(":Headers"), article.left(article.indexOf("\r\n\r\n")));
    stored.Bind(QStringLiteral(":Raw"), article);
    stored.Bind(QStringLiteral(":ID"), id);
    stored.Exec();
    m->SetDownloaded(true);
    EXPECT_EQ(m->DisplaySubject(), QStringLiteral(u"Re: Привет (1/2)"));
    EXPECT_EQ(m->DecodedDisplaySubject(), QStringLiteral(u"Re: Привет (1/2)"));
    EXPECT_EQ(m->DisplayFrom(), QStringLiteral(u"Иван <ivan@x>"));
    // The preview's header block reads the same bytes the same way.
    EXPECT_TRUE(m->Article().DisplayHeaderBlock().startsWith(QStringLiteral(u"From: Иван <ivan@x>\r\nSubject: Re: Привет (1/2)\r\n")));

    // A record loaded afresh reads them so at once.
    EXPECT_EQ(TNewsMessage::ReadFromTable(id)->DisplayFrom(), QStringLiteral(u"Иван <ivan@x>"));
}

} // namespace
