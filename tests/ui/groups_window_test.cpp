// The Groups window over a stored group list (loading, filtering,
// subscribing with the two default views, unsubscribing after a question),
// its group-list download from the news peer, and Newsgroup Options.

#include "app/commands.h"
#include "app/session.h"
#include "filters/views.h"
#include "model/newsgroups.h"
#include "model/servers.h"
#include "news_peer.h"
#include "store/database.h"
#include "store/settings.h"
#include "test_support.h"
#include "window_fixture.h"
#include "ui/dialogs/groups/newsgroup_options.h"
#include "ui/dialogs/groups/setup_newsgroups.h"

#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>

using namespace vantor;

namespace {

QStringList texts(const QListWidget *list)
{
    QStringList out;
    for (int i = 0; i < list->count(); ++i)
        out << list->item(i)->text();
    return out;
}

// Clears any previous selection and then selects each name. Each name must match exactly one item,
// so a duplicated name such as alt.test cannot be selected this way. A failing ASSERT here only
// returns from this helper, so the calling test keeps running.
void select(QListWidget *list, const QStringList &names)
{
    list->clearSelection();
    for (const QString &name : names) {
        const QList<QListWidgetItem *> found = list->findItems(name, Qt::MatchExactly);
        ASSERT_EQ(found.size(), 1) << name.toStdString();
        found.first()->setSelected(true);
    }
}

// Reads the names of the views that GroupViews attaches to the group, in index order, so tests can
// check both the set of views and their order.
QStringList viewNames(TNewsgroup &group)
{
    QStringList names;
    TViews &views = GroupViews(group);
    for (int i = 0; i < views.Count(); ++i)
        names << views.Items(i)->Name();
    return names;
}

// SetUp opens the window after the base setup. TearDown destroys the dialog before the base
// teardown runs, because the dialog was built on the window and its session.
class GroupsWindowTest : public test::WindowTest {
protected:
    void SetUp() override
    {
        WindowTest::SetUp();
        open();
    }
    void TearDown() override
    {
        dialog.reset();
        WindowTest::TearDown();
    }
    // Adds a server to the window's session and sets its NNTP port, which defaults to 119 when no
    // port is given.
    TServer *account(const QString &host, int port = 119)
    {
        TServer *s = window->Session()->Servers().Add(host);
        s->SetNNTPPort(port);
        return s;
    }
    // Writes the group list straight into the server's AllGroups column, without going through
    // TServer. The names are joined with CRLF, so the six names in kStored become one string with
    // five separators.
    static void storeList(const TServer *s, const QStringList &names)
    {
        Query q(QStringLiteral("servers"), QStringLiteral("update servers set AllGroups = :Value where ID = :ID"));
        q.Bind(QStringLiteral(":Value"), names.join(QStringLiteral("\r\n")));
        q.Bind(QStringLiteral(":ID"), s->ID());
        q.Exec();
    }
    // Each call builds a new dialog and replaces any earlier one. The ask hook records every
    // question and returns the current value of answer, so a test can change its answer between
    // calls. A null preset leaves the dialog with no chosen account.
    TSetupNewsgroups &groups(const TServer *preset)
    {
        TSession &s = *window->Session();
        dialog = std::make_unique<TSetupNewsgroups>(s.Commands(), s.Servers(), s.Events(), window.get());
        dialog->SetAsk([this](const QString &question) {
            questions << question;
            return answer;
        });
        dialog->Preset(preset);
        return *dialog;
    }

    // The fixture keeps the dialog so it stays alive across qWaitFor loops, and so a test can
    // destroy it partway through.
    std::unique_ptr<TSetupNewsgroups> dialog;
};

// Six names, including a duplicated alt.test and the mixed-case COMP.risks. They exercise sorting,
// keeping duplicates and case-insensitive filtering.
const QStringList kStored = {QStringLiteral("rec.arts"),   QStringLiteral("comp.lang.c"), QStringLiteral("alt.test"),
                             QStringLiteral("COMP.risks"), QStringLiteral("alt.test"),    QStringLiteral("sci.math")};

} // namespace

TEST_F(GroupsWindowTest, LoadsFiltersSubscribesAndAsksBeforeUnsubscribing)
{
    TServer *s = account(QStringLiteral("news.example.com"));
    storeList(s, kStored);
    s->Newsgroups()->Add(QStringLiteral("sci.math"));
    TSetupNewsgroups &d = groups(s);
    // The preset account loads on the timer's first tick.
    ASSERT_TRUE(QTest::qWaitFor([&] { return d.UnsubscribedList()->count() > 0; }, 5000));
    // Presetting the account also selects it in the account combo, which shows its display name.
    EXPECT_EQ(d.AccountList()->currentText(), s->DisplayName());
    // Sorted, a double name kept twice, the subscribed group left out.
    QStringList expected = kStored;
    // sci.math is subscribed, so it is dropped from the expected list. The default sort is
    // case-sensitive by code unit, so the order is COMP.risks, alt.test, alt.test, comp.lang.c,
    // rec.arts, because 'C' sorts before 'a'.
    expected.removeAll(QStringLiteral("sci.math"));
    expected.sort();
    EXPECT_EQ(texts(d.UnsubscribedList()), expected);
    EXPECT_EQ(texts(d.SubscribedList()), QStringList{QStringLiteral("sci.math")});
    EXPECT_EQ(d.PanelText(0), QStringLiteral("Finished loading"));
    // Six stored names minus the one subscribed group gives 5, and the duplicate is counted twice.
    EXPECT_EQ(d.PanelText(1), QStringLiteral("5 groups"));

    // Filtering matches a substring without regard to case. "comp" finds both COMP.risks and
    // comp.lang.c, and "ALT.T" finds both alt.test rows. An empty filter brings back the full
    // sorted list.
    const struct {
        QString filter;
        QStringList shown;
    } filters[] = {
        {QStringLiteral("comp"), {QStringLiteral("COMP.risks"), QStringLiteral("comp.lang.c")}},
        {QStringLiteral("ALT.T"), {QStringLiteral("alt.test"), QStringLiteral("alt.test")}},
        {QStringLiteral("nothing"), {}},
        {QString(), expected},
    };
    // Pressing Return in the filter edit applies the filter. The count in panel 1 follows what is
    // shown; for example, "nothing" gives "0 groups".
    for (const auto &f : filters) {
        d.FilterEdit()->setText(f.filter);
        QTest::keyClick(d.FilterEdit(), Qt::Key_Return);
        EXPECT_EQ(texts(d.UnsubscribedList()), f.shown) << f.filter.toStdString();
        EXPECT_EQ(d.PanelText(0), QStringLiteral("Finished filtering groups"));
        EXPECT_EQ(d.PanelText(1), QStringLiteral("%1 groups").arg(f.shown.size()));
    }

    // ">" subscribes each selected name with exactly the two default views.
    select(d.UnsubscribedList(), {QStringLiteral("comp.lang.c"), QStringLiteral("rec.arts")});
    // This is the ">" button. It acts on the two names selected just above.
    d.findChild<QPushButton *>(QStringLiteral("AddButton"))->click();
    // Each new group gets Unread Messages first and Watched Messages second. The first view is
    // unread-only with full threads, and the second is watched-only. The name also moves from the
    // unsubscribed list to the subscribed list.
    for (const QString &name : {QStringLiteral("comp.lang.c"), QStringLiteral("rec.arts")}) {
        TNewsgroup *g = s->Newsgroups()->Find(name);
        ASSERT_TRUE(g) << name.toStdString();
        EXPECT_EQ(viewNames(*g), (QStringList{QStringLiteral("Unread Messages"), QStringLiteral("Watched Messages")}));
        EXPECT_TRUE(GroupViews(*g).Items(0)->Record().UnreadOnly);
        EXPECT_TRUE(GroupViews(*g).Items(1)->Record().WatchedOnly);
        EXPECT_TRUE(GroupViews(*g).Items(0)->FullThread());
        EXPECT_TRUE(d.UnsubscribedList()->findItems(name, Qt::MatchExactly).isEmpty());
        EXPECT_EQ(d.SubscribedList()->findItems(name, Qt::MatchExactly).size(), 1);
    }
    EXPECT_TRUE(questions.isEmpty()) << "subscribing asks nothing";

    // "<" asks first; No changes nothing.
    answer = false;
    // The first call is answered No, so the one question is asked and rec.arts stays subscribed.
    select(d.SubscribedList(), {QStringLiteral("rec.arts")});
    d.UnsubscribeSelected();
    ASSERT_EQ(questions.size(), 1);
    EXPECT_EQ(questions.last(), QStringLiteral("Unsubscribe from this group - are you sure ?"));
    EXPECT_TRUE(s->Newsgroups()->Contains(QStringLiteral("rec.arts")));
    // With the answer Yes, the same call unsubscribes rec.arts and puts it back once in the
    // unsubscribed list.
    answer = true;
    d.UnsubscribeSelected();
    EXPECT_EQ(questions.size(), 2);
    EXPECT_FALSE(s->Newsgroups()->Contains(QStringLiteral("rec.arts")));
    EXPECT_EQ(d.UnsubscribedList()->findItems(QStringLiteral("rec.arts"), Qt::MatchExactly).size(), 1);
    // "<<" takes every subscribed group, after one question.
    d.UnsubscribeAll();
    EXPECT_EQ(questions.size(), 3);
    // Only comp.lang.c and sci.math were left, and both go after a single question, which brings
    // the count to three.
    EXPECT_EQ(s->Newsgroups()->Count(), 0);
    EXPECT_EQ(d.SubscribedList()->count(), 0);
    // The rows of the views went with their groups.
    Query left(QStringLiteral("views"), QStringLiteral("select count(*) from views"));
    // No view rows remain after the subscribed groups are removed.
    EXPECT_EQ(left.Scalar(), 0);
}

// With no preset, the dialog selects no account. Choosing a server that has no stored list asks
// whether to download it. Answering No starts nothing in the dialog or on the server.
TEST_F(GroupsWindowTest, EmptyListAnsweredNoDownloadsNothing)
{
    TServer *s = account(QStringLiteral("news.example.com"));
    answer = false;
    TSetupNewsgroups &d = groups(nullptr);
    EXPECT_EQ(d.AccountList()->currentIndex(), -1) << "Newsgroups... chooses no account";
    // findData maps the server's ID to its index in the account combo, and that index is passed to
    // ChooseAccount.
    d.ChooseAccount(d.AccountList()->findData(s->ID()));
    ASSERT_EQ(questions.size(), 1);
    EXPECT_EQ(questions.first(), QStringLiteral("This server currently has no newsgroups - shall I get them now ?\n\n"
                                                 "Please ensure you have an active Internet connection before "
                                                 "clicking Yes"));
    EXPECT_FALSE(d.DownloadRunning());
    EXPECT_FALSE(s->GroupListDownloadRunning());
}

TEST_F(GroupsWindowTest, DownloadsTheListFromTheNewsPeer)
{
    const test::NewsPeer peer = test::NewsPeer::Load();
    VANTOR_REQUIRE_PEER(peer.Problem());
    TServer *s = account(peer.host, peer.port);
    TSetupNewsgroups &d = groups(nullptr);
    // The server has no stored list, so the download question is asked. The download running
    // afterwards shows that the fixture's default answer was Yes.
    d.ChooseAccount(d.AccountList()->findData(s->ID()));
    ASSERT_EQ(questions.size(), 1);
    ASSERT_TRUE(d.DownloadRunning());
    EXPECT_EQ(d.PanelText(0), QStringLiteral("Getting groups..."));
    // While the download runs, Get New is disabled but Close stays enabled, so the dialog can
    // still be closed mid-download.
    EXPECT_FALSE(d.findChild<QPushButton *>(QStringLiteral("GetNewButton"))->isEnabled());
    EXPECT_TRUE(d.findChild<QPushButton *>(QStringLiteral("CloseButton"))->isEnabled());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !d.DownloadRunning(); }, 30000));
    EXPECT_EQ(d.PanelText(0), QStringLiteral("Finished getting groups"));
    EXPECT_TRUE(d.PanelText(2).startsWith(u"Time taken ")) << d.PanelText(2).toStdString();
    const QStringList shown = texts(d.UnsubscribedList());
    EXPECT_TRUE(shown.contains(test::NewsPeer::kHeaders));
    EXPECT_TRUE(shown.contains(test::NewsPeer::kBinaries));
    // The number of rows shown equals the size of the server's list, so every downloaded name
    // appears.
    EXPECT_EQ(shown.size(), s->GetGroupList().size());
    EXPECT_TRUE(d.findChild<QPushButton *>(QStringLiteral("GetNewButton"))->isEnabled());

    // Reset fetches the whole list again after its question.
    d.ResetList();
    EXPECT_EQ(questions.last(), QStringLiteral("Reset your newsgroup list - are you sure ?"));
    ASSERT_TRUE(d.DownloadRunning());
    // Closing during the download and answering No leaves it running.
    answer = false;
    // Closing during a download asks whether to cancel it. Answering No leaves the server's
    // download running.
    d.reject();
    EXPECT_TRUE(s->GroupListDownloadRunning());
    EXPECT_EQ(questions.last(), QStringLiteral("Cancel current online operation ?"));
    // Destroying the dialog does not stop the server's download. The list still finishes and is
    // stored on the server.
    dialog.reset();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !s->GroupListDownloadRunning(); }, 30000));
    EXPECT_TRUE(s->GetGroupList().contains(test::NewsPeer::kHeaders));
}

TEST_F(GroupsWindowTest, NewsgroupOptionsLoadAndSave)
{
    TServer *s = account(QStringLiteral("news.example.com"));
    TNewsgroup *g = s->Newsgroups()->Add(QStringLiteral("alt.test"));
    g->SetDoPurge(PurgeMode::GoneFromServer);
    g->SetPurgeDays(14);
    TNewsgroupOptions options(window->Session()->Commands(), *g);
    EXPECT_EQ(options.NameEdit()->text(), QStringLiteral("alt.test"));
    EXPECT_TRUE(options.PurgeChoice(PurgeMode::GoneFromServer)->isChecked());
    EXPECT_EQ(options.DaysEdit()->value(), 14);
    // Filling the controls from the group does not count as an edit, so Apply stays disabled until
    // something is changed.
    EXPECT_FALSE(options.ApplyButton()->isEnabled()) << "loading is no change";

    options.NameEdit()->setText(QStringLiteral("Testing"));
    options.PurgeChoice(PurgeMode::OlderThanDays)->setChecked(true);
    options.DaysEdit()->setValue(30);
    EXPECT_TRUE(options.ApplyButton()->isEnabled());
    // Apply writes the changes and disables itself again until the next edit.
    options.ApplyButton()->click();
    EXPECT_FALSE(options.ApplyButton()->isEnabled());
    // Written through: a fresh load of the accounts reads the new values.
    TServers fresh;
    // A separate TServers loaded from the store, not the session's copy, shows that the values
    // were actually saved.
    fresh.Load();
    TNewsgroup *stored = fresh.FindGroupByID(g->ID());
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->DisplayName(), QStringLiteral("Testing"));
    EXPECT_EQ(stored->DoPurge(), PurgeMode::OlderThanDays);
    EXPECT_EQ(stored->PurgeDays(), 30);

    // Cancel stores nothing.
    TNewsgroupOptions again(window->Session()->Commands(), *g);
    // The purge choice is changed and the dialog is then rejected. The group keeps the
    // OlderThanDays mode saved earlier.
    again.PurgeChoice(PurgeMode::Never)->setChecked(true);
    again.reject();
    EXPECT_EQ(g->DoPurge(), PurgeMode::OlderThanDays);
}
