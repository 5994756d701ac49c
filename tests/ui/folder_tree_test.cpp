/*
 * Tests the main window's folder tree and the local message list behind it: captions, fonts,
 * colours and pictures, the info page and message list each selection shows, header purging, page
 * command links, double-click, drops onto My Threads and folders, sorting, preview, deleting and
 * folder commands. FolderTreeTest sets up a window over a fresh root with the info pages copied in
 * and finds entries by caption. LocalListTest adds three drafts and selects Drafts. WindowTest
 * helpers make data through the command layer and stand in for dialogs through questions and
 * answer; RebuildFolderList is called after adding data so the tree shows it.
 */
#include "app/session.h"
#include "base/datetime.h"
#include "base/lang.h"
#include "base/log.h"
#include "base/paths.h"
#include "filters/views.h"
#include "model/folders.h"
#include "model/my_threads.h"
#include "model/news_message.h"
#include "model/newsgroups.h"
#include "model/servers.h"
#include "nntp/header_store.h"
#include "nntp/online_queue.h"
#include "nntp/overview.h"
#include "store/data_module.h"
#include "store/database.h"
#include "store/settings.h"
#include "test_support.h"
#include "window_fixture.h"
#include "ui/main/main_actions.h"
#include "ui/main/main_texts.h"
#include "ui/main/main_window.h"
#include "ui/models/folder_tree_model.h"
#include "ui/models/local_message_model.h"
#include "ui/preview/html_view.h"

#include <QAbstractItemModelTester>
#include <QAction>
#include <QDir>
#include <QHeaderView>
#include <QTest>
#include <QMimeData>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTreeView>
#include <QTreeWidget>
#include <gtest/gtest.h>
#include <memory>
#include <optional>

using namespace vantor;

namespace {

// Copied under html/ of the temporary root before the window opens.
const char *const kPages[] = {"noservers.htm", "welcome.htm", "serverinfo.htm",
                              "nogroups.htm",  "groupinfo.htm", "viewinfo.htm"};

// A main window over a fresh data root with the shipped info pages; servers,
// groups and articles are made through the command layer.
class FolderTreeTest : public test::WindowTest {
protected:
    void SetUp() override
    {
        WindowTest::SetUp();
        for (const char *page : kPages) {
            const QString name = QStringLiteral("html/") + QString::fromLatin1(page);
            root->writeProgramFile(name, test::ReadFile(test::SourcePath(name)));
        }
    }
    TMain &open()
    {
        WindowTest::open();
        // qobject_cast turns a model of another type into null instead of a bad cast.
        tree = window->findChild<QTreeView *>(QStringLiteral("FolderTree"));
        model = qobject_cast<TFolderTreeModel *>(tree->model());
        return *window;
    }
    // A header whose article has not been downloaded; returns its ID.
    static qint64 addHeader(TNewsgroup *group, const QByteArray &messageId)
    {
        // OnStored reports the new row's ID; -1 is returned if it never runs.
        qint64 id = -1;
        THeaderStore store(group->ID(), 1);
        store.OnStored = [&id](qint64 stored, const TOverviewRow &) { id = stored; };
        TOverviewRow row;
        row.articleNumber = 1;
        row.subject = "not downloaded";
        row.from = "poster@example.com";
        row.messageId = messageId;
        store.Insert(row);
        store.Commit();
        return id;
    }
    // The entry found by its caption's text (without the count), making
    // children on the way.
    QModelIndex entry(const QString &name, const QModelIndex &parent = {}) const
    {
        // Lazily filled entries have no rows until fetched, so the fetch comes before the count.
        if (model->canFetchMore(parent))
            model->fetchMore(parent);
        for (int r = 0; r < model->rowCount(parent); ++r) {
            const QModelIndex i = model->index(r, 0, parent);
            const QString caption = i.data().toString();
            // A count suffix such as " (3)" still matches, so tests can use the bare name.
            if (caption == name || caption.startsWith(name + QStringLiteral(" (")))
                return i;
            if (const QModelIndex found = entry(name, i); found.isValid())
                return found;
        }
        return {};
    }
    // Setting the current index is what drives the window's selection handling in these tests.
    void select(const QModelIndex &index) const { tree->setCurrentIndex(index); }
    QString page() const { return window->findChild<THTMLView *>(QStringLiteral("HTMLView"))->toPlainText(); }
    QString frontList() const
    {
        // The object name of the widget on top of the MessageLists stack tells which list the
        // selection brought forward.
        return window->findChild<QStackedWidget *>(QStringLiteral("MessageLists"))->currentWidget()->objectName();
    }

    QTreeView *tree = nullptr;
    TFolderTreeModel *model = nullptr;
};

TEST_F(FolderTreeTest, RootsAndChildrenWithCountsBoldAndWatchedColour)
{
    open();
    TServer *server = addServer(QStringLiteral("news.example.com"));
    TNewsgroup *busy = subscribe(server, QStringLiteral("alt.busy"));
    subscribe(server, QStringLiteral("alt.quiet"));
    // Three unread messages in one thread of alt.busy, so the server and the group show (3) and
    // alt.quiet shows no count.
    importThread(busy, QStringLiteral("t"), 3);
    window->RebuildFolderList();
    // From here until the test ends, the tester checks the model on every change and aborts on the
    // first inconsistency.
    QAbstractItemModelTester tester(model, QAbstractItemModelTester::FailureReportingMode::Fatal);

    ASSERT_EQ(model->rowCount(), 4);
    const QStringList heads = {QStringLiteral("Local Folders"), QStringLiteral("Servers"), QStringLiteral("My Threads"),
                               QStringLiteral("Found Messages")};
    for (int h = 0; h < 4; ++h)
        EXPECT_EQ(model->index(h, 0).data().toString(), heads[h]);
    // Only the first two heads start expanded, and My Threads has no children while nothing has
    // been filed.
    EXPECT_TRUE(tree->isExpanded(model->Head(0)));
    EXPECT_TRUE(tree->isExpanded(model->Head(1)));
    EXPECT_EQ(model->rowCount(model->Head(0)), window->Session()->Folders().Count());
    EXPECT_FALSE(model->hasChildren(model->Head(2)));

    const QModelIndex serverEntry = entry(QStringLiteral("news.example.com"));
    const QModelIndex busyEntry = entry(QStringLiteral("alt.busy"), serverEntry);
    const QModelIndex quietEntry = entry(QStringLiteral("alt.quiet"), serverEntry);
    // A count appears only when nonzero; an entry with unread messages is bold, and the server is
    // bold because one of its groups is.
    EXPECT_EQ(serverEntry.data().toString(), u"news.example.com (3)");
    EXPECT_EQ(busyEntry.data().toString(), u"alt.busy (3)");
    EXPECT_EQ(quietEntry.data().toString(), u"alt.quiet");
    EXPECT_TRUE(busyEntry.data(Qt::FontRole).value<QFont>().bold());
    EXPECT_TRUE(serverEntry.data(Qt::FontRole).value<QFont>().bold());
    EXPECT_FALSE(quietEntry.data(Qt::FontRole).value<QFont>().bold());
    EXPECT_FALSE(busyEntry.data(Qt::ForegroundRole).isValid()); // nothing watched yet
    // A group's children are its views (two made with the subscription).
    EXPECT_TRUE(model->hasChildren(busyEntry));
    const QModelIndex firstView = model->index(0, 0, busyEntry);
    ASSERT_TRUE(firstView.isValid());
    EXPECT_EQ(model->Kind(firstView), FolderEntryKind::View);
    EXPECT_EQ(firstView.data().toString(), GroupViews(*busy).Items(0)->Name());

    // Watching makes the unread entries take the watched colour; the count
    // notices repaint the entries without a reset.
    QSignalSpy resets(model, &QAbstractItemModel::modelReset);
    QSignalSpy changes(model, &QAbstractItemModel::dataChanged);
    Settings().SetInteger(SettingId::WatchedUnreadFontColour, 0x00FF00 /* green */);
    busy->LoadMessages();
    // Watching the first root thread and then ResetCounts gives the group and its server the
    // watched colour set just above.
    commands().WatchThreads(*busy->Messages(), {busy->Messages()->Roots(0)});
    busy->ResetCounts();
    EXPECT_EQ(busyEntry.data(Qt::ForegroundRole).value<QColor>(), QColor(0, 255, 0));
    EXPECT_EQ(serverEntry.data(Qt::ForegroundRole).value<QColor>(), QColor(0, 255, 0));

    // Reading the thread drops the count and the bold; the model signals dataChanged rather than a
    // reset, so existing indexes such as busyEntry stay usable.
    commands().SetThreadsRead({busy->Messages()->Roots(0)}, true);
    EXPECT_GT(changes.count(), 0);
    EXPECT_EQ(resets.count(), 0);
    EXPECT_EQ(busyEntry.data().toString(), u"alt.busy");
    EXPECT_EQ(serverEntry.data().toString(), u"news.example.com");
    EXPECT_FALSE(busyEntry.data(Qt::FontRole).value<QFont>().bold());

    // The entry keeps only the group's ID: once the group is gone it shows
    // nothing instead of reading freed memory.
    EXPECT_TRUE(commands().Unsubscribe(*server, QStringLiteral("alt.quiet")).isEmpty());
    // The old index still answers, with an empty caption and a null group.
    EXPECT_EQ(quietEntry.data().toString(), QString());
    EXPECT_EQ(model->Group(quietEntry), nullptr);
}

// Pictures are indices into the list pictures; which picture an index shows
// is the desktop theme's business.
TEST_F(FolderTreeTest, PicturesByEntryKindAndFixedFolderName)
{
    open();
    TServer *server = addServer(QStringLiteral("news.example.com"));
    TNewsgroup *group = subscribe(server, QStringLiteral("alt.pictures"));
    window->Session()->Folders().AddFolder(QStringLiteral("Keep"));
    window->RebuildFolderList();
    // Expected image index for each caption; Keep, a folder added here, has -1 and so no
    // decoration at all.
    const std::pair<QString, int> cases[] = {
        {QStringLiteral("Local Folders"), 1},
        {QStringLiteral("Servers"), 9},
        {QStringLiteral("My Threads"), 8},
        {QStringLiteral("Found Messages"), 15},
        {QStringLiteral("Deleted Items"), 4},
        {QStringLiteral("Outbox"), 5},
        {QStringLiteral("Sent Items"), 6},
        {QStringLiteral("Drafts"), 7},
        {QStringLiteral("Keep"), -1},
        {QStringLiteral("news.example.com"), 2},
        {QStringLiteral("alt.pictures"), 3},
        {GroupViews(*group).Items(0)->Name(), 10},
    };
    for (const auto &[name, image] : cases) {
        const QModelIndex i = entry(name);
        // The ASSERT stops at a caption that was not found, so the image check never reads an
        // invalid index.
        ASSERT_TRUE(i.isValid()) << name.toStdString();
        EXPECT_EQ(i.data(TFolderTreeModel::ImageIndexRole).toInt(), image) << name.toStdString();
    }
    EXPECT_FALSE(entry(QStringLiteral("Keep")).data(Qt::DecorationRole).isValid());
}

TEST_F(FolderTreeTest, WithoutServersTheNoServersPageShows)
{
    // With no server the no-servers page shows, and selecting a head does not replace it.
    open();
    EXPECT_TRUE(page().contains(QStringLiteral("There is no news account yet"))) << page().toStdString();
    // Selecting another entry keeps it: nothing else makes sense yet.
    select(model->Head(2));
    EXPECT_TRUE(page().contains(QStringLiteral("There is no news account yet")));
    // Once a server exists, selecting My Threads gives the page asking to choose a server.
    addServer(QStringLiteral("news.example.com"));
    window->RebuildFolderList();
    select(model->Head(2));
    EXPECT_TRUE(page().contains(QStringLiteral("Choose a server"))) << page().toStdString();
}

// What each kind of entry shows, which list is in front, which commands are
// enabled and whether the quick reply is offered.
TEST_F(FolderTreeTest, SelectionHandlingPerEntryKind)
{
    open();
    // Quick reply is enabled in the settings, so its panel's visibility follows the entry kind.
    Settings().SetEnableQuickReply(true);
    TServer *server = addServer(QStringLiteral("news.example.com"));
    TNewsgroup *group = subscribe(server, QStringLiteral("alt.shown"));
    importThread(group, QStringLiteral("s"), 2);
    importThread(group, QStringLiteral("u"), 1);
    // A second server with no groups gives the not-subscribed page.
    addServer(QStringLiteral("empty.example.com"));
    window->RebuildFolderList();
    const QWidget *quickReply = window->findChild<QWidget *>(QStringLiteral("QuickReplyPanel"));
    // Shown so that isVisible reports the panel's own state.
    window->show();

    struct Case {
        QString entry;
        const char *front;
        const char *pageText;
        bool headersEnabled;
        bool quickReply;
    };
    // A null front means the list on top is not checked for that entry. Header commands are
    // enabled only for the group itself; the quick reply panel shows for the group, its view, My
    // Threads and Found Messages.
    const Case cases[] = {
        {QStringLiteral("Drafts"), "LocalMessageTree", "Choose a server", false, false},
        {QStringLiteral("news.example.com"), nullptr, "Subscribed newsgroups\n1", false, false},
        {QStringLiteral("empty.example.com"), nullptr, "not subscribed to any newsgroup", false, false},
        {QStringLiteral("alt.shown"), "MessageTree", "Messages\n3", true, true},
        {GroupViews(*group).Items(0)->Name(), "MessageTree", "A view of alt.shown", false, true},
        {QStringLiteral("My Threads"), "MessageTree", "Choose a server", false, true},
        {QStringLiteral("Found Messages"), "MessageTree", "Choose a server", false, true},
        {QStringLiteral("Servers"), nullptr, "Choose a server", false, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.entry.toStdString());
        action("WatchMessage")->setEnabled(true); // the handling turns it off whatever the entry
        const QModelIndex i = entry(c.entry);
        ASSERT_TRUE(i.isValid());
        select(i);
        if (c.front) {
            EXPECT_EQ(frontList(), QString::fromLatin1(c.front));
        }
        // alt.shown holds 2 + 1 = 3 messages, so its page shows Messages 3; the server page shows
        // one subscribed group.
        EXPECT_TRUE(page().contains(QString::fromLatin1(c.pageText))) << page().toStdString();
        EXPECT_EQ(action("GroupHeaders")->isEnabled(), c.headersEnabled);
        EXPECT_EQ(action("ServerHeaders")->isEnabled(), c.headersEnabled);
        EXPECT_FALSE(action("WatchMessage")->isEnabled());
        EXPECT_EQ(quickReply->isVisible(), c.quickReply);
        EXPECT_EQ(window->StatusText(0), QString()); // the loading text is gone again
    }
    // The group's page counts threads and unread messages of its loaded list.
    select(entry(QStringLiteral("alt.shown")));
    // Two threads from the two imports and all three messages unread; selecting the group loaded
    // its list.
    EXPECT_TRUE(page().contains(QStringLiteral("Threads\n2"))) << page().toStdString();
    EXPECT_TRUE(page().contains(QStringLiteral("Unread messages\n3")));
    EXPECT_TRUE(group->Messages()->IsLoaded());
}

TEST_F(FolderTreeTest, PurgeHeadersReleasesIdleGroupsButNotBusyOnes)
{
    open();
    Settings().SetPurgeHeaders(true);
    window->Session()->Queue().StopTimer(); // a queued item stays waiting
    TServer *server = addServer(QStringLiteral("news.example.com"));
    TNewsgroup *idle = subscribe(server, QStringLiteral("alt.idle"));
    TNewsgroup *queued = subscribe(server, QStringLiteral("alt.queued"));
    TNewsgroup *marked = subscribe(server, QStringLiteral("alt.marked"));
    // Two messages per group, the thread named from the group name without its four-character alt.
    // prefix.
    for (TNewsgroup *g : {idle, queued, marked})
        importThread(g, g->GroupName().mid(4), 2);
    // A header without its article, marked for download below so alt.marked holds a pending mark.
    const QList<qint64> ids = {addHeader(marked, "<mark@test>")};
    for (TNewsgroup *g : {idle, queued, marked})
        g->LoadMessages();
    // A view of the idle group holds its records: it must let go of them too.
    TView *view = GroupViews(*idle).Items(0);
    view->Load();
    // A queued header job for alt.queued, which stays queued because the timer is stopped.
    window->Session()->Queue().Add(QStringLiteral("Headers"), QString(), QueueItemKind::Headers, queued);
    EXPECT_TRUE(commands().SetDownloadMarks(*marked, ids, true).isEmpty());
    window->RebuildFolderList();

    // Leaving for My Threads with PurgeHeaders on frees only alt.idle and its view; the queued and
    // marked groups keep their lists and the mark.
    select(entry(QStringLiteral("My Threads")));
    EXPECT_FALSE(idle->Messages()->IsLoaded());
    EXPECT_EQ(view->Count(), 0);
    EXPECT_TRUE(queued->Messages()->IsLoaded());
    EXPECT_TRUE(marked->Messages()->IsLoaded());
    EXPECT_EQ(marked->Messages()->MarkedCount(), 1);

    // Off: nothing is released.
    Settings().SetPurgeHeaders(false);
    // The idle group is loaded again; with the setting off, a new selection leaves it loaded.
    idle->LoadMessages();
    select(entry(QStringLiteral("Found Messages")));
    EXPECT_TRUE(idle->Messages()->IsLoaded());
}

// Names come from the server: they reach the page as text, never as markup,
// and a placeholder inside a name is not filled in.
TEST_F(FolderTreeTest, InfoPageValuesAreEscaped)
{
    open();
    TServer *server = addServer(QStringLiteral("news.example.com"));
    // A placeholder and markup in the server's name must come out literally, not filled in or
    // rendered.
    server->SetDisplayName(QStringLiteral("%%groupcount%% <i>server</i>"));
    TNewsgroup *group = subscribe(server, QStringLiteral("alt.escape"));
    // page() reads plain text, so finding the markup and entity unchanged there shows they were
    // escaped, not rendered.
    group->SetDisplayName(QStringLiteral("<b>&amp; \"q\""));
    window->RebuildFolderList();
    const THTMLView *view = window->findChild<THTMLView *>(QStringLiteral("HTMLView"));

    select(entry(QStringLiteral("<b>&amp; \"q\"")));
    EXPECT_TRUE(page().contains(QStringLiteral("<b>&amp; \"q\""))) << page().toStdString();
    // The info page counts as the view's own page, unlike an article.
    EXPECT_TRUE(view->IsOwnPage());
    select(entry(QStringLiteral("%%groupcount%% <i>server</i>")));
    EXPECT_TRUE(page().contains(QStringLiteral("%%groupcount%% <i>server</i>"))) << page().toStdString();
    // The real count of subscribed groups still shows on the same page.
    EXPECT_TRUE(page().contains(QStringLiteral("Subscribed newsgroups\n1")));
}

TEST_F(FolderTreeTest, APageWithoutValuesIsNotLoadedTwiceButAfterAMessageItIs)
{
    open();
    addServer(QStringLiteral("news.example.com"));
    window->RebuildFolderList();
    auto *view = window->findChild<THTMLView *>(QStringLiteral("HTMLView"));
    select(entry(QStringLiteral("My Threads")));
    ASSERT_TRUE(page().contains(QStringLiteral("Choose a server")));
    // Counts reloads of the view from here on.
    QSignalSpy loads(view, &QTextEdit::textChanged);
    // Same page with no values to fill: ShowInfoPage does not reload it.
    window->ShowInfoPage();
    EXPECT_EQ(loads.count(), 0);
    // An article replaces the page, so the next ShowInfoPage must load the info page again.
    view->ShowArticlePage(QStringLiteral("<p>an article</p>"));
    window->ShowInfoPage();
    EXPECT_TRUE(page().contains(QStringLiteral("Choose a server")));
}

TEST_F(FolderTreeTest, PageCommandsRunTheirActions)
{
    open();
    TServer *server = addServer(QStringLiteral("news.example.com"));
    subscribe(server, QStringLiteral("alt.commands"));
    window->RebuildFolderList();
    select(entry(QStringLiteral("alt.commands")));
    // Each link command and the one action it must run; the actions' commands are replaced by
    // recorders, so no dialog opens.
    const std::pair<const char *, const char *> table[] = {
        {"addserver", "AddAccount"},         {"createfilter", "FilterOptions"},
        {"subscribegroups", "SubscribeGroups"}, {"serverheaders", "ServerHeaders"},
        {"groupheaders", "GroupHeaders"},    {"allheaders", "AllHeaders"},
        {"markread", "MarkAllAsRead"},       {"markserverread", "CatchUpServer"},
        {"markallread", "CatchupAll"},       {"newview", "AddView"},
        {"viewproperties", "ViewProperties"}, {"groupproperties", "GroupProperties"},
        {"serverproperties", "ServerProperties"},
    };
    QStringList ran;
    for (const auto &[command, name] : table) {
        const QString actionName = QString::fromLatin1(name);
        window->Actions().SetCommand(actionName, [&ran, actionName] { ran << actionName; });
    }
    for (const auto &[command, name] : table) {
        ran.clear();
        // Each link runs exactly its own action and nothing else.
        window->RunPageCommand(QStringLiteral("vantor://") + QString::fromLatin1(command));
        EXPECT_EQ(ran, QStringList{QString::fromLatin1(name)}) << command;
    }
    // Letter case and a trailing slash added by the link do not matter.
    ran.clear();
    window->RunPageCommand(QStringLiteral("vantor://GroupHeaders/"));
    EXPECT_EQ(ran, QStringList{QStringLiteral("GroupHeaders")});
    // An unknown command runs nothing.
    ran.clear();
    window->RunPageCommand(QStringLiteral("vantor://deleteeverything"));
    window->RunPageCommand(QStringLiteral("vantor://"));
    EXPECT_TRUE(ran.isEmpty());
    // The page's own signal reaches the table.
    ran.clear();
    // Emitting PageCommand from the view, as a link click would, reaches the same table through
    // the window's connection.
    Q_EMIT window->findChild<THTMLView *>(QStringLiteral("HTMLView"))->PageCommand(QStringLiteral("vantor://newview"));
    EXPECT_EQ(ran, QStringList{QStringLiteral("AddView")});
}

TEST_F(FolderTreeTest, DoubleClickOnAGroupGetsHeadersWhenTheSettingSaysSo)
{
    open();
    TServer *server = addServer(QStringLiteral("news.example.com"));
    subscribe(server, QStringLiteral("alt.double"));
    window->RebuildFolderList();
    int runs = 0;
    // Counts runs of the header command instead of downloading.
    window->Actions().SetCommand(QStringLiteral("GroupHeaders"), [&runs] { ++runs; });
    const QModelIndex group = entry(QStringLiteral("alt.double"));
    select(group);
    // With the setting off, a double-click on a group runs nothing; once it is on, it runs once,
    // and a double-click on a server entry still runs nothing.
    Q_EMIT tree->doubleClicked(group);
    EXPECT_EQ(runs, 0);
    Settings().SetDoubleClickHeaders(true);
    Q_EMIT tree->doubleClicked(group);
    EXPECT_EQ(runs, 1);
    Q_EMIT tree->doubleClicked(entry(QStringLiteral("news.example.com")));
    EXPECT_EQ(runs, 1);
}

// Threads dropped from a view go under the view's group in My Threads.
TEST_F(FolderTreeTest, DropOfAViewsMessagesOntoMyThreadsFilesThemUnderItsGroup)
{
    open();
    TServer *server = addServer(QStringLiteral("news.example.com"));
    TNewsgroup *group = subscribe(server, QStringLiteral("alt.keep"));
    const QList<qint64> thread = importThread(group, QStringLiteral("k"), 3);
    importThread(group, QStringLiteral("other"), 1);
    window->RebuildFolderList();
    // The messages are dragged from a view, so the view's group decides where they are filed.
    const QString viewName = GroupViews(*group).Items(0)->Name();
    select(entry(viewName));
    ASSERT_EQ(model->Kind(tree->currentIndex()), FolderEntryKind::View);

    // Two messages of one thread: the thread goes in once.
    std::unique_ptr<QMimeData> mime(
        TFolderTreeModel::MimeForIds({thread[2], thread[1]}, TFolderTreeModel::MessageIdsMimeType()));
    const QModelIndex myThreads = model->Head(2);
    // Message IDs are refused on the Servers head and on a local folder; only My Threads takes
    // them.
    EXPECT_FALSE(model->canDropMimeData(mime.get(), Qt::CopyAction, -1, -1, model->Head(1)));
    EXPECT_FALSE(model->canDropMimeData(mime.get(), Qt::CopyAction, -1, -1, entry(QStringLiteral("Drafts"))));
    ASSERT_TRUE(model->dropMimeData(mime.get(), Qt::CopyAction, -1, -1, myThreads));

    // The table is counted directly; then My Threads is loaded to read the filing back.
    Query rows(QStringLiteral("mythreads"), QStringLiteral("select count(*) from mythreads"));
    EXPECT_EQ(rows.Scalar(), 3); // the whole thread from its root, once
    TMyThreads &mine = window->Session()->MyThreads();
    mine.Load();
    EXPECT_EQ(mine.Count(), 3);
    // Every message of the thread is filed with its group's and server's IDs.
    for (qint64 id : thread) {
        EXPECT_EQ(mine.GroupIDOf(id), group->ID());
        EXPECT_EQ(mine.ServerIDOf(id), server->ID());
    }
}

class LocalListTest : public FolderTreeTest {
protected:
    // Adds three drafts whose subjects, groups and dates each sort in a different order, then
    // opens the window with Drafts shown.
    void SetUp() override
    {
        FolderTreeTest::SetUp();
        open();
        drafts = window->Session()->Folders().FolderByName(QStringLiteral("Drafts"));
        deleted = window->Session()->Folders().FolderByName(QStringLiteral("Deleted"));
        // By subject the order is Alpha, beta, gamma; by group it is gamma (alt.a), beta, Alpha
        // (alt.c); by date gamma (day 1) is oldest and Alpha (day 3) newest.
        const std::tuple<const char *, const char *, int> rows[] = {
            {"beta", "alt.b", 2}, {"Alpha", "alt.c", 3}, {"gamma", "alt.a", 1}};
        for (const auto &[subject, groups, day] : rows) {
            TLocalMessage *m = drafts->NewMessage();
            m->SetSubject(QString::fromLatin1(subject));
            m->SetNewsgroups(QString::fromLatin1(groups));
            m->SetDate(45000.0 + day);
            m->SetBody({QStringLiteral("line one"), QStringLiteral("line two")});
        }
        local = window->findChild<QTreeView *>(QStringLiteral("LocalMessageTree"));
        select(entry(QStringLiteral("Drafts")));
    }
    // Reads one column in the displayed, sorted order.
    QStringList column(int c) const
    {
        QStringList out;
        for (int r = 0; r < local->model()->rowCount(); ++r)
            out << local->model()->index(r, c).data().toString();
        return out;
    }
    void selectSubjects(const QStringList &subjects) const
    {
        // Cleared first so only the named subjects end up selected, each as a whole row.
        local->clearSelection();
        for (int r = 0; r < local->model()->rowCount(); ++r)
            if (subjects.contains(local->model()->index(r, 0).data().toString()))
                local->selectionModel()->select(local->model()->index(r, 0),
                                                QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
    // Sorted without regard to case, so the comparisons do not depend on the order the folder
    // keeps.
    static QStringList subjects(const TFolder *folder)
    {
        QStringList out;
        for (int i = 0; i < folder->MessageCount(); ++i)
            out << folder->Messages(i)->Subject();
        out.sort(Qt::CaseInsensitive);
        return out;
    }

    TFolder *drafts = nullptr;
    TFolder *deleted = nullptr;
    QTreeView *local = nullptr;
};

// As in the message list, "ascending" puts the larger value first.
TEST_F(LocalListTest, SortsEachColumnBothWays)
{
    // The view's model is the sorting proxy; the tester watches its source model.
    auto *sorter = qobject_cast<TLocalMessageSortModel *>(local->model());
    ASSERT_NE(sorter, nullptr);
    QAbstractItemModelTester tester(sorter->sourceModel(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    struct Case {
        int column;
        Qt::SortOrder order;
        const char *subjects; // top to bottom
    };
    // Ascending puts the larger value first in every column, so ascending by date is newest first.
    const Case cases[] = {
        {0, Qt::AscendingOrder, "gamma,beta,Alpha"},
        {0, Qt::DescendingOrder, "Alpha,beta,gamma"},
        {1, Qt::AscendingOrder, "Alpha,beta,gamma"}, // alt.c, alt.b, alt.a
        {1, Qt::DescendingOrder, "gamma,beta,Alpha"},
        {2, Qt::AscendingOrder, "Alpha,beta,gamma"}, // newest first
        {2, Qt::DescendingOrder, "gamma,beta,Alpha"},
    };
    for (const Case &c : cases) {
        local->sortByColumn(c.column, c.order);
        EXPECT_EQ(column(0), QString::fromLatin1(c.subjects).split(u',')) << c.column << " " << int(c.order);
    }
    // Header clicks: another column starts ascending, the same one flips.
    window->show();
    QHeaderView *header = local->header();
    // Clicks 5 pixels into the section, half-way down the header.
    auto click = [header](int section) {
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                          QPoint(header->sectionViewportPosition(section) + 5, header->height() / 2));
    };
    // The loop left column 2 descending; the first click on column 0 sorts it ascending and a
    // second click flips it.
    click(0);
    EXPECT_EQ(column(0), QString::fromLatin1("gamma,beta,Alpha").split(u','));
    click(0);
    EXPECT_EQ(column(0), QString::fromLatin1("Alpha,beta,gamma").split(u','));
    // Switching to column 2 starts ascending, newest first; clicking it again flips to oldest
    // first.
    click(2);
    EXPECT_EQ(column(0), QString::fromLatin1("Alpha,beta,gamma").split(u',')); // newest first
    EXPECT_EQ(header->sortIndicatorSection(), 2);
    click(2);
    // Oldest first puts gamma, dated 45001, on top, shown in the display format.
    EXPECT_EQ(column(2).at(0), FromDateTimeValue(45001.0).toString(DateTimeDisplayFormat()));
}

TEST_F(LocalListTest, PreviewShowsHeaderBlockAndBody)
{
    // Subject descending puts Alpha in row 0.
    local->sortByColumn(0, Qt::DescendingOrder);
    local->setCurrentIndex(local->model()->index(0, 0));
    EXPECT_TRUE(page().contains(QStringLiteral("Subject: Alpha"))) << page().toStdString();
    EXPECT_TRUE(page().contains(QStringLiteral("Newsgroups: alt.c")));
    EXPECT_TRUE(page().contains(QStringLiteral("line two")));
    // An article preview is not the view's own page.
    EXPECT_FALSE(window->findChild<THTMLView *>(QStringLiteral("HTMLView"))->IsOwnPage());
    // A refresh of the info page (after a header download) leaves it there.
    window->ShowInfoPage();
    EXPECT_TRUE(page().contains(QStringLiteral("Subject: Alpha")));
}

TEST_F(LocalListTest, DeleteMovesToDeletedThenAsksBeforeDeletingForGood)
{
    // Deleting from Drafts moves the messages to Deleted without asking.
    selectSubjects({QStringLiteral("beta"), QStringLiteral("gamma")});
    window->DeleteLocalMessages();
    EXPECT_EQ(subjects(drafts), QStringList{QStringLiteral("Alpha")});
    EXPECT_EQ(subjects(deleted), (QStringList{QStringLiteral("beta"), QStringLiteral("gamma")}));
    EXPECT_EQ(column(0), QStringList{QStringLiteral("Alpha")});
    EXPECT_TRUE(questions.isEmpty());

    // Deleting in Deleted Items is final and asks first.
    select(entry(QStringLiteral("Deleted Items")));
    ASSERT_EQ(local->model()->rowCount(), 2);
    selectSubjects({QStringLiteral("beta")});
    answer = false;
    window->DeleteLocalMessages();
    // Asked once with the TrashPrompt text; a no keeps both messages.
    EXPECT_EQ(questions, QStringList{MainText("TrashPrompt")});
    EXPECT_EQ(subjects(deleted), (QStringList{QStringLiteral("beta"), QStringLiteral("gamma")}));

    answer = true;
    // Same selection with yes: beta is gone for good.
    window->DeleteLocalMessages();
    EXPECT_EQ(subjects(deleted), QStringList{QStringLiteral("gamma")});

    // Without ConfirmTrash nothing is asked.
    questions.clear();
    Settings().SetConfirmTrash(false);
    selectSubjects({QStringLiteral("gamma")});
    window->DeleteLocalMessages();
    EXPECT_TRUE(questions.isEmpty());
    EXPECT_EQ(deleted->MessageCount(), 0);
}

TEST_F(LocalListTest, EmptyFolderDeletesEveryMessageOfTheShownFolder)
{
    QAction *empty = action("EmptyFolder");
    // UpdateEnabled refreshes the action for the current selection before it is checked.
    window->Actions().UpdateEnabled();
    ASSERT_TRUE(empty->isEnabled());
    // All three drafts go to Deleted, as a delete from Drafts does.
    empty->trigger();
    EXPECT_EQ(drafts->MessageCount(), 0);
    EXPECT_EQ(deleted->MessageCount(), 3);

    // My Threads is not a local folder, so Empty Folder is disabled.
    select(entry(QStringLiteral("My Threads")));
    window->Actions().UpdateEnabled();
    EXPECT_FALSE(empty->isEnabled());
}

TEST_F(LocalListTest, DroppedMessagesMoveToTheTargetFolder)
{
    selectSubjects({QStringLiteral("Alpha")});
    // The local list's mime data carries the selected draft.
    std::unique_ptr<QMimeData> mime(local->model()->mimeData(local->selectionModel()->selectedRows()));
    ASSERT_NE(mime, nullptr);
    const QModelIndex outbox = entry(QStringLiteral("Outbox"));
    // Local messages are refused on My Threads, the reverse of the view drop above.
    EXPECT_FALSE(model->canDropMimeData(mime.get(), Qt::MoveAction, -1, -1, model->Head(2))); // My Threads
    // A move: Alpha leaves Drafts and the shown list drops to two rows.
    ASSERT_TRUE(model->dropMimeData(mime.get(), Qt::MoveAction, -1, -1, outbox));
    TFolder *target = window->Session()->Folders().FolderByName(QStringLiteral("Outbox"));
    EXPECT_EQ(subjects(target), QStringList{QStringLiteral("Alpha")});
    EXPECT_EQ(subjects(drafts), (QStringList{QStringLiteral("beta"), QStringLiteral("gamma")}));
    EXPECT_EQ(local->model()->rowCount(), 2);
}

} // namespace

namespace {

TEST_F(LocalListTest, ShowingAFolderWritesItsLogLinesWithTheTimeTaken)
{
    // DEBUG on the command line makes the folder display write log lines; the parameters are
    // cleared again afterwards.
    SetCommandLineParameters({QStringLiteral("DEBUG")});
    // The log is opened before and closed after showing the folder, so its lines are in the file
    // before it is read.
    OpenLogFile();
    window->ShowLocalFolder(drafts);
    CloseLogFile();
    SetCommandLineParameters({});
    const QString log = QString::fromUtf8(test::ReadFile(CreateHomeDir() + QStringLiteral("vantor.log")));
    // Start and finish lines for Drafts, then the time taken as three two-digit fields and a
    // three-digit one; the pattern is compiled only once.
    static const QRegularExpression lines(QStringLiteral(
        " - Displaying local messages for folder Drafts\n.* - Finished local messages for folder Drafts\n"
        ".* - Time taken = \\d\\d:\\d\\d:\\d\\d:\\d\\d\\d\n"));
    EXPECT_TRUE(lines.match(log).hasMatch()) << log.toStdString();
}

// Only attachment files that still exist are listed, with their sizes.
TEST_F(LocalListTest, PreviewListsTheAttachmentsThatExist)
{
    const QString present = root->root() + QStringLiteral("picture.png");
    // A 1234-byte file that exists; gone.zip is never written.
    test::WriteFile(present, QByteArray(1234, 'x'));
    local->sortByColumn(0, Qt::DescendingOrder);
    // The ASSERT checks that index 1 of the folder is Alpha before attachments are set on it.
    TLocalMessage *alpha = drafts->Messages(1);
    ASSERT_EQ(alpha->Subject(), u"Alpha");
    alpha->SetAttachments({present, root->root() + QStringLiteral("gone.zip")});
    auto *attachments = window->findChild<QTreeWidget *>(QStringLiteral("AttachmentsList"));
    window->show();

    // Row 0 after the descending subject sort is Alpha: only picture.png is listed, with its size
    // in bytes.
    local->setCurrentIndex(local->model()->index(0, 0));
    ASSERT_EQ(attachments->topLevelItemCount(), 1);
    EXPECT_EQ(attachments->topLevelItem(0)->text(0), u"picture.png");
    EXPECT_EQ(attachments->topLevelItem(0)->text(1), u"1234");
    EXPECT_TRUE(attachments->isVisible());

    // beta has no attachments, so the list is emptied and hidden.
    local->setCurrentIndex(local->model()->index(1, 0));
    EXPECT_EQ(attachments->topLevelItemCount(), 0);
    EXPECT_FALSE(attachments->isVisible());
}

TEST_F(LocalListTest, FolderCommandsAddRenameAndDelete)
{
    QList<std::optional<QString>> answers;
    QStringList offered;
    // Answers are used in order, and an empty list gives nullopt, which acts as Cancel; offered
    // records the text each prompt is given.
    window->SetInput([&](const QString &, const QString &, const QString &text) {
        offered << text;
        return answers.isEmpty() ? std::nullopt : answers.takeFirst();
    });
    TFolders &folders = window->Session()->Folders();
    const int before = folders.Count();

    // Cancel, blanks only, then a padded name: only the last adds a folder, trimmed to Archive.
    answers = {std::nullopt, QStringLiteral("   "), QStringLiteral("  Archive ")};
    for (int i = 0; i < 3; ++i)
        action("AddNewFolder")->trigger(); // cancelled, blank, then a name
    ASSERT_EQ(folders.Count(), before + 1);
    ASSERT_TRUE(entry(QStringLiteral("Archive")).isValid());

    select(entry(QStringLiteral("Archive")));
    window->Actions().UpdateEnabled();
    EXPECT_TRUE(action("RenameFolder")->isEnabled());
    EXPECT_TRUE(action("DeleteFolder")->isEnabled());
    answers = {QStringLiteral("Old mail")};
    action("RenameFolder")->trigger();
    // Rename offers the folder's current name.
    EXPECT_EQ(offered.last(), QStringLiteral("Archive"));
    ASSERT_TRUE(entry(QStringLiteral("Old mail")).isValid());

    select(entry(QStringLiteral("Old mail")));
    window->Actions().UpdateEnabled(); // as the menu does before it opens
    // Delete asks first; a no keeps the folder.
    answer = false;
    action("DeleteFolder")->trigger();
    ASSERT_EQ(questions.size(), 1);
    EXPECT_EQ(questions.last(), QStringLiteral("Delete this folder - are you sure ?"));
    EXPECT_EQ(folders.Count(), before + 1);
    answer = true;
    action("DeleteFolder")->trigger();
    EXPECT_EQ(folders.Count(), before);
    EXPECT_FALSE(entry(QStringLiteral("Old mail")).isValid());

    // The fixed folders stay.
    select(entry(QStringLiteral("Drafts")));
    window->Actions().UpdateEnabled();
    // A fixed folder such as Drafts can be renamed but not deleted.
    EXPECT_TRUE(action("RenameFolder")->isEnabled());
    EXPECT_FALSE(action("DeleteFolder")->isEnabled());
}

} // namespace
