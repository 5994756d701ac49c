// News links in the window: a link clicked in an article or handed over by
// a launch leads to its group and article, asks before it adds anything,
// and a hostile link changes nothing.
#include "base/ini_file.h"
#include "base/lang.h"
#include "model/news_message.h"
#include "model/newsgroups.h"
#include "model/servers.h"
#include "store/registry.h"
#include "test_support.h"
#include "ui/main/main_texts.h"
#include "ui/main/message_pane.h"
#include "ui/main/main_window.h"
#include "ui/models/folder_tree_model.h"
#include "ui/preview/html_view.h"
#include "window_fixture.h"

#include <QStackedWidget>
#include <QTreeView>
#include <QUrl>
#include <gtest/gtest.h>

using namespace vantor;

namespace {

class NewsLinksWindowTest : public test::WindowTest {
protected:
    TMain &open()
    {
        WindowTest::open();
        tree = window->findChild<QTreeView *>(QStringLiteral("FolderTree"));
        model = qobject_cast<TFolderTreeModel *>(tree->model());
        preview = window->findChild<THTMLView *>(QStringLiteral("HTMLView"));
        return *window;
    }
    // An account with two subscribed groups, the tree built over them.
    void openWithGroups()
    {
        open();
        server = addServer(QStringLiteral("news.example.com"));
        first = subscribe(server, QStringLiteral("alt.first"));
        second = subscribe(server, QStringLiteral("alt.second"));
        window->RebuildFolderList();
    }
    // The link clicked in the preview.
    void click(const QString &href) const { preview->FollowLink(QUrl(href)); }
    TNewsgroup *shownGroup() const { return model->Group(tree->currentIndex()); }
    bool messageListInFront() const
    {
        return window->findChild<QStackedWidget *>(QStringLiteral("MessageLists"))->currentWidget()->objectName() ==
               u"MessageTree";
    }
    int groupCount() const
    {
        int count = 0;
        TServers &servers = window->Session()->Servers();
        for (int s = 0; s < servers.Count(); ++s)
            count += servers.Items(s)->Newsgroups()->Count();
        return count;
    }

    QTreeView *tree = nullptr;
    TFolderTreeModel *model = nullptr;
    THTMLView *preview = nullptr;
    TServer *server = nullptr;
    TNewsgroup *first = nullptr;
    TNewsgroup *second = nullptr;
};

TEST_F(NewsLinksWindowTest, ALinkToASubscribedGroupSelectsItWithoutAsking)
{
    openWithGroups();
    for (const char *href : {"news://news.example.com/alt.second", "nntp://news.example.com/alt.first",
                             "NEWS://news.example.com:119/alt.second"}) {
        click(QString::fromLatin1(href));
        const TNewsgroup *wanted = QByteArray(href).endsWith("first") ? first : second;
        EXPECT_EQ(shownGroup(), wanted) << href;
        EXPECT_TRUE(messageListInFront()) << href;
    }
    // The account alone leads to the account's entry.
    click(QStringLiteral("news://news.example.com"));
    EXPECT_EQ(model->Server(tree->currentIndex()), server);
    // Another page view handed to the window (as a viewer's pane is) leads
    // the same way, until it is gone.
    {
        THTMLView other;
        window->FollowNewsLinks(&other);
        other.FollowLink(QUrl(QStringLiteral("news://news.example.com/alt.first")));
        EXPECT_EQ(shownGroup(), first);
    }
    click(QStringLiteral("news://news.example.com/alt.second"));
    EXPECT_EQ(shownGroup(), second);
    EXPECT_TRUE(questions.isEmpty());
    EXPECT_EQ(groupCount(), 2);
}

TEST_F(NewsLinksWindowTest, AnUnknownGroupIsSubscribedOnlyAfterYes)
{
    openWithGroups();
    tree->setCurrentIndex(model->GroupIndex(first));

    answer = false;
    click(QStringLiteral("news://news.example.com/alt.third"));
    ASSERT_EQ(questions.size(), 1);
    EXPECT_TRUE(questions[0].contains(u"alt.third")) << questions[0].toStdString();
    EXPECT_TRUE(questions[0].contains(u"news.example.com")) << questions[0].toStdString();
    EXPECT_EQ(server->Newsgroups()->Find(QStringLiteral("alt.third")), nullptr);
    EXPECT_EQ(shownGroup(), first); // No leaves the window where it was

    answer = true;
    click(QStringLiteral("news://news.example.com/alt.third"));
    EXPECT_EQ(questions.size(), 2);
    TNewsgroup *third = server->Newsgroups()->Find(QStringLiteral("alt.third"));
    ASSERT_NE(third, nullptr);
    EXPECT_EQ(shownGroup(), third);
    EXPECT_TRUE(messageListInFront());

    // A new account with a group: one question names both, Yes adds both.
    click(QStringLiteral("news://other.example.com/alt.fourth"));
    ASSERT_EQ(questions.size(), 3);
    EXPECT_TRUE(questions[2].contains(u"other.example.com") && questions[2].contains(u"alt.fourth"))
        << questions[2].toStdString();
    TServer *other = window->Session()->Servers().Find(QStringLiteral("other.example.com"));
    ASSERT_NE(other, nullptr);
    TNewsgroup *fourth = other->Newsgroups()->Find(QStringLiteral("alt.fourth"));
    ASSERT_NE(fourth, nullptr);
    EXPECT_EQ(shownGroup(), fourth);
}

TEST_F(NewsLinksWindowTest, AnArticleLinkShowsTheStoredArticle)
{
    openWithGroups();
    const QList<qint64> ids = importThread(second, QStringLiteral("k"), 3);
    ASSERT_EQ(ids.size(), 3);
    importThread(first, QStringLiteral("other"), 1);
    struct Case {
        const char *href;
        int article;
    };
    const Case cases[] = {
        {"news:k1@test", 1},
        {"news:<k2@test>", 2}, // the brackets come percent-encoded from the article's link
        {"news://news.example.com/k0@test", 0},
        {"news://news.example.com/%3Ck1@test%3E", 1},
    };
    for (const Case &c : cases) {
        tree->setCurrentIndex(model->GroupIndex(first));
        click(QString::fromLatin1(c.href));
        EXPECT_EQ(shownGroup(), second) << c.href;
        const TNewsMessage *focused = window->FocusedMessage();
        ASSERT_NE(focused, nullptr) << c.href;
        EXPECT_EQ(focused->ID(), ids[c.article]) << c.href;
        EXPECT_TRUE(focused->Read()) << c.href; // previewed, so read
        EXPECT_TRUE(preview->toPlainText().contains(u"body")) << c.href;
    }

    // An article that is not stored adds nothing and moves nothing.
    tree->setCurrentIndex(model->GroupIndex(first));
    click(QStringLiteral("news:missing@test"));
    EXPECT_EQ(shownGroup(), first);
    EXPECT_EQ(window->FocusedMessage(), nullptr);
    EXPECT_TRUE(questions.isEmpty());
    EXPECT_EQ(window->Session()->Servers().Count(), 1);
}

TEST_F(NewsLinksWindowTest, AHostileLinkAsksNothingAndChangesNothing)
{
    openWithGroups();
    importThread(first, QStringLiteral("h"), 2);
    tree->setCurrentIndex(model->GroupIndex(first));
    ASSERT_TRUE(window->MessagePane().SelectMessage(first->Messages()->Roots(0)->ID()));
    const TNewsMessage *before = window->FocusedMessage();
    const QString shownBefore = preview->toPlainText();
    const QString longGroup = QStringLiteral("news://news.example.com/alt.") + QString(3000, u'x');
    const QStringList links = {
        QStringLiteral("news://bad_host/alt.test"),
        QStringLiteral("news://-bad.example.com/alt.test"),
        QStringLiteral("news://news.example.com:99999/alt.test"),
        QStringLiteral("news://user:secret@news.example.com/alt.test"),
        QStringLiteral("news://news.example.com/alt.test?x=1"),
        QStringLiteral("news://news.example.com/alt%20test"),
        QStringLiteral("news://news.example.com/alt.*"),
        QStringLiteral("news://news.example.com/alt.test%0Aquit"),
        QStringLiteral("nntp:alt.test"),
        QStringLiteral("news://"),
        longGroup,
    };
    // Text a launch passed reaches the parser as it was written. (A clicked
    // link was read by the preview's URL class first, which writes a short
    // address such as 127.1 out in full: the question then names the real
    // address.)
    const QStringList rawOnly = {QStringLiteral("news://127.1/alt.test"), QStringLiteral("news://0x7f.1/alt.test")};
    for (const QString &href : links + rawOnly) {
        if (!rawOnly.contains(href))
            click(href);
        window->OpenNewsLink(href);
        EXPECT_TRUE(questions.isEmpty()) << href.left(80).toStdString();
        EXPECT_EQ(window->Session()->Servers().Count(), 1) << href.left(80).toStdString();
        EXPECT_EQ(groupCount(), 2) << href.left(80).toStdString();
        EXPECT_EQ(shownGroup(), first) << href.left(80).toStdString();
        EXPECT_EQ(window->FocusedMessage(), before) << href.left(80).toStdString();
        EXPECT_EQ(preview->toPlainText(), shownBefore) << href.left(80).toStdString();
    }
}

TEST_F(NewsLinksWindowTest, APassedLinkAsksThenShowsItsGroup)
{
    openWithGroups();
    window->TakePassedNewsLink(); // none waiting: nothing happens
    EXPECT_TRUE(questions.isEmpty());

    answer = false;
    ASSERT_TRUE(WritePassedURL(QStringLiteral("news://new.example.com/alt.new")));
    window->TakePassedNewsLink();
    ASSERT_EQ(questions.size(), 1);
    EXPECT_EQ(window->Session()->Servers().Find(QStringLiteral("new.example.com")), nullptr);
    EXPECT_FALSE(ReadPassedURL().has_value()); // taken, also when refused

    answer = true;
    ASSERT_TRUE(WritePassedURL(QStringLiteral("news://new.example.com/alt.new")));
    window->TakePassedNewsLink();
    ASSERT_EQ(questions.size(), 2);
    TServer *added = window->Session()->Servers().Find(QStringLiteral("new.example.com"));
    ASSERT_NE(added, nullptr);
    TNewsgroup *group = added->Newsgroups()->Find(QStringLiteral("alt.new"));
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(shownGroup(), group);
    EXPECT_TRUE(messageListInFront());
}

// The questions come from the Main section of lang.ini: the window's table
// and the shipped sample list them with the texts the link really asks.
TEST_F(NewsLinksWindowTest, TheQuestionsAreTheTextsTranslatorsSee)
{
    openWithGroups();
    const IniDocument sample =
        IniDocument::parse(test::ReadFile(test::SourcePath(QStringLiteral("resources/lang.ini.sample"))));
    struct Case {
        const char *key;
        const char *href;
        const char *server;
        const char *group;
    };
    const Case cases[] = {
        {"NewsLinkAccountGroupMessage", "news://a.example.com/alt.a", "a.example.com", "alt.a"},
        {"NewsLinkAccountMessage", "news://b.example.com:1119", "b.example.com:1119", ""},
        {"NewsLinkGroupMessage", "news://news.example.com/alt.c", "news.example.com", "alt.c"},
    };
    for (const Case &c : cases) {
        const QString key = QString::fromLatin1(c.key);
        const QString text = sample.value(QStringLiteral("Main"), key).value_or(QString());
        EXPECT_EQ(text, MainText(c.key)) << c.key;
        questions.clear();
        window->OpenNewsLink(QString::fromLatin1(c.href));
        ASSERT_EQ(questions.size(), 1) << c.key;
        QString expected = ReplacePlaceholder(text, QStringLiteral("%%SERVER%%"), QString::fromLatin1(c.server));
        expected = ReplacePlaceholder(expected, QStringLiteral("%%GROUP%%"), QString::fromLatin1(c.group));
        EXPECT_EQ(questions[0], expected) << c.key;
    }

    // A translation reaches the question.
    root->writeProgramFile(QStringLiteral("lang.ini"),
                           "[Main]\nNewsLinkGroupMessage=%%GROUP%% auf %%SERVER%% abonnieren ?\n");
    ResetLanguageFile();
    questions.clear();
    window->OpenNewsLink(QStringLiteral("news://news.example.com/alt.d"));
    ASSERT_EQ(questions.size(), 1);
    EXPECT_EQ(questions[0], u"alt.d auf news.example.com abonnieren ?");
}

} // namespace
