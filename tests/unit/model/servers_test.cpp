/*
 * Tests for the servers list, its accounts and their newsgroups against the fixture's database.
 * Each test works through TServers or TServer and then checks both the object in memory and the
 * stored row, read back with columnOf and countRows. The rows cover how Add creates or reloads
 * accounts, which setters write to the table, how passwords are kept, and what deleting a server
 * removes. The tests also cover the group list download driven through TOnlineHooks and the
 * assertion texts, which failureText captures.
 */
#include "base/assertion.h"
#include "model/newsgroups.h"
#include "model/online_hooks.h"
#include "model/servers.h"
#include "model_fixture.h"
#include "store/secret.h"

using namespace vantor;
using namespace vantor::test;

namespace {

class ServersTest : public ModelTest {};

// Runs f and returns the text of the AssertionFailure it throws, or an empty QString if f returns
// normally. Other exceptions pass through, so a test comparing the result with an expected text
// fails both when nothing is asserted and when the wording differs.
QString failureText(const std::function<void()> &f)
{
    try {
        f();
    } catch (const AssertionFailure &e) {
        return e.text();
    }
    return QString();
}

} // namespace

// The defaults a new account gets: port 119, a 15 s timeout that TimeoutMs reports as 15000,
// Identity -1 and LastUpdate -1.0. The SMTP column is left NULL.
TEST_F(ServersTest, NewAccountGetsTheNewRowValues)
{
    TServers servers;
    TServer *s = servers.Add(QStringLiteral("news.example.com"));
    EXPECT_EQ(s->DisplayName(), QStringLiteral("news.example.com"));
    EXPECT_EQ(s->NNTPLogin(), 0);
    EXPECT_EQ(s->NNTPPort(), 119);
    EXPECT_EQ(s->NNTPTimeout(), 15);
    EXPECT_EQ(s->TimeoutMs(), 15000);
    EXPECT_EQ(s->Identity(), -1);
    EXPECT_FALSE(s->NeverUseQP());
    EXPECT_EQ(s->LastUpdate(), -1.0);
    EXPECT_FALSE(s->Secure());
    EXPECT_TRUE(s->NNTPPassword().isEmpty());
    EXPECT_TRUE(columnOf(QStringLiteral("servers"), QStringLiteral("SMTP"), s->ID()).isNull());
}

TEST_F(ServersTest, AddingAKnownHostLoadsItsRowOrReturnsTheListedServer)
{
    {
        // The first list writes the row with port 563 and is destroyed at the closing brace. The
        // second list's Clear empties memory only, so Add finds the row and loads it instead of
        // inserting, and the row count stays 1.
        TServers first;
        first.Add(QStringLiteral("a.example"))->SetNNTPPort(563);
    }
    TServers servers;
    servers.Clear(); // in memory only
    TServer *s = servers.Add(QStringLiteral("a.example"));
    EXPECT_EQ(s->NNTPPort(), 563);
    EXPECT_EQ(countRows(QStringLiteral("servers")), 1);
    EXPECT_EQ(servers.Add(QStringLiteral("a.example")), s);
    EXPECT_EQ(servers.Count(), 1);
    // Host names compare exactly.
    EXPECT_EQ(servers.Find(QStringLiteral("A.example")), nullptr);
}

// Add appends in call order, so zeta stays first until Load rereads the table and orders by
// display name.
TEST_F(ServersTest, NewServersGoLastUntilLoadSortsByDisplayName)
{
    TServers servers;
    servers.Add(QStringLiteral("zeta.example"));
    servers.Add(QStringLiteral("Alpha.example"));
    servers.Add(QStringLiteral("beta.example"));
    EXPECT_EQ(servers.Items(0)->NNTP(), QStringLiteral("zeta.example"));
    servers.Load();
    EXPECT_EQ(servers.Items(0)->NNTP(), QStringLiteral("Alpha.example"));
    EXPECT_EQ(servers.Items(1)->NNTP(), QStringLiteral("beta.example"));
    EXPECT_EQ(servers.Items(2)->NNTP(), QStringLiteral("zeta.example"));
}

TEST_F(ServersTest, RenameToAnotherHostIsRefusedSilently)
{
    TServers servers;
    TServer *a = servers.Add(QStringLiteral("a.example"));
    servers.Add(QStringLiteral("b.example"));
    // b.example is already listed, so the call changes neither the object nor the NNTP column.
    a->SetNNTP(QStringLiteral("b.example"));
    EXPECT_EQ(a->NNTP(), QStringLiteral("a.example"));
    EXPECT_EQ(columnOf(QStringLiteral("servers"), QStringLiteral("NNTP"), a->ID()).toString(), QStringLiteral("a.example"));
    a->SetNNTP(QStringLiteral("c.example"));
    EXPECT_EQ(a->NNTP(), QStringLiteral("c.example"));
    EXPECT_EQ(columnOf(QStringLiteral("servers"), QStringLiteral("NNTP"), a->ID()).toString(), QStringLiteral("c.example"));
}

TEST_F(ServersTest, SettingTheCurrentValueDoesNotTouchTheRowExceptSecure)
{
    TServers servers;
    TServer *s = servers.Add(QStringLiteral("a.example"));
    // The row is changed behind the object's back. This shows which setters compare with the
    // cached value before writing.
    Query q(QStringLiteral("servers"), QStringLiteral("update servers set NNTPPort = 1, Secure = 1 where ID = :ID"));
    q.Bind(QStringLiteral(":ID"), s->ID());
    q.Exec();
    // 119 equals the cached port, so no write happens and the row keeps 1. SetSecure(false) writes
    // even though the cached value is already false.
    s->SetNNTPPort(119);
    s->SetSecure(false);
    EXPECT_EQ(columnOf(QStringLiteral("servers"), QStringLiteral("NNTPPort"), s->ID()).toInt(), 1);
    EXPECT_EQ(columnOf(QStringLiteral("servers"), QStringLiteral("Secure"), s->ID()).toInt(), 0);
}

TEST_F(ServersTest, PasswordIsStoredProtectedAndAClearValueIsUpgraded)
{
    TServers servers;
    TServer *s = servers.Add(QStringLiteral("a.example"));
    s->SetNNTPPassword(QStringLiteral("hunter2"));
    const QString stored = columnOf(QStringLiteral("servers"), QStringLiteral("NNTPPassword"), s->ID()).toString();
    EXPECT_TRUE(IsProtectedSecret(stored));
    EXPECT_FALSE(stored.contains(QStringLiteral("hunter2")));
    // A fresh TServer reads the row and hands back the clear text.
    EXPECT_EQ(TServer(QStringLiteral("a.example"), false).NNTPPassword(), QStringLiteral("hunter2"));

    // A clear value written straight into the column is read as it stands.
    Query q(QStringLiteral("servers"), QStringLiteral("update servers set NNTPPassword = 'plain' where ID = :ID"));
    q.Bind(QStringLiteral(":ID"), s->ID());
    q.Exec();
    TServer again(QStringLiteral("a.example"), false);
    EXPECT_EQ(again.NNTPPassword(), QStringLiteral("plain"));
    // Setting the same value again is not skipped: the row is rewritten in protected form.
    again.SetNNTPPassword(QStringLiteral("plain"));
    EXPECT_TRUE(IsProtectedSecret(columnOf(QStringLiteral("servers"), QStringLiteral("NNTPPassword"), s->ID()).toString()));
}

TEST_F(ServersTest, AssertionTexts)
{
    TServers servers;
    EXPECT_EQ(failureText([&] { servers.Items(-1); }), QStringLiteral("-1 Passed as index to servers list"));
    EXPECT_EQ(failureText([&] { servers.FindChecked(QString()); }),
              QStringLiteral("Blank name passed as index to servers list"));
    EXPECT_EQ(failureText([&] { servers.Delete(nullptr); }), QStringLiteral("Cannot delete a NULL server"));
    EXPECT_EQ(failureText([&] { TServer s(QString(), false); }),
              QStringLiteral("Trying to create a server with no server name passed"));
}

// Only s's three groups go, along with their messages and views. keep's group and its one message
// stay, which gives the counts of 1, 1, 1 and 0.
TEST_F(ServersTest, DeletingAServerDeletesItsGroupsMessagesAndViews)
{
    TServers servers;
    TServer *s = servers.Add(QStringLiteral("a.example"));
    TServer *keep = servers.Add(QStringLiteral("b.example"));
    const TNewsgroup *kept = keep->Newsgroups()->Add(QStringLiteral("keep.me"));
    insertHeader(kept->ID(), Header{QStringLiteral("<k@x>"), QStringLiteral("k"), {}});
    for (const char *name : {"g.one", "g.two", "g.three"}) {
        const TNewsgroup *g = s->Newsgroups()->Add(QLatin1String(name));
        insertHeader(g->ID(), Header{QStringLiteral("<%1@x>").arg(QLatin1String(name)), QStringLiteral("s"), {}});
        Query v(QStringLiteral("views"), QStringLiteral("insert into views(GroupID, Name) values(:G, 'v')"));
        v.Bind(QStringLiteral(":G"), g->ID());
        v.Exec();
    }
    EXPECT_TRUE(servers.Delete(s));
    EXPECT_EQ(servers.Count(), 1);
    EXPECT_EQ(countRows(QStringLiteral("servers")), 1);
    EXPECT_EQ(countRows(QStringLiteral("newsgroups")), 1);
    EXPECT_EQ(countRows(QStringLiteral("newsmessages")), 1);
    EXPECT_EQ(countRows(QStringLiteral("views")), 0);
}

TEST_F(ServersTest, GroupListDownloadStoresTheListUnlessTerminated)
{
    TOnlineHooks hooks;
    TServers servers;
    servers.SetHooks(&hooks);
    TServer *s = servers.Add(QStringLiteral("a.example"));
    EXPECT_TRUE(s->GetGroupList().isEmpty());
    int done = 0;
    QString shown;
    bool sinceLast = true;
    s->OnGroupListDone = [&done] { ++done; };
    hooks.showError = [&shown](const QString &text) { shown = text; };
    QStringList list;
    // The hook gets the stored list as its start and the flag for asking only since the last
    // download. It appends two lines, so the list passed to the finish call is the start plus two.
    hooks.startGroupListDownload = [&](TServer &, QStringList start, bool since) {
        sinceLast = since;
        list = start;
        list.append(QStringLiteral("comp.lang.misc 10 1 y"));
        list.append(QStringLiteral("alt.test 5 1 y"));
    };
    s->StartGroupListDownload(false);
    EXPECT_FALSE(sinceLast); // nothing stored yet: the whole list is asked for
    ASSERT_TRUE(s->GroupListDownloadRunning());
    // Not terminated: the two lines are stored, the text goes to showError, OnGroupListDone runs
    // once and the running flag clears.
    s->GroupListDownloadFinished(false, QStringLiteral("cut short"), list);
    EXPECT_EQ(s->GetGroupList().size(), 2);
    EXPECT_EQ(shown, QStringLiteral("cut short"));
    EXPECT_EQ(done, 1);
    EXPECT_FALSE(s->GroupListDownloadRunning());

    // With two lines stored, the hook is told to ask only for what is new and starts from those
    // two, ending with four.
    s->StartGroupListDownload(false);
    EXPECT_TRUE(sinceLast);
    EXPECT_EQ(list.size(), 4);
    // Terminated: the four-line list is dropped and the stored two remain.
    s->GroupListDownloadFinished(true, QString(), list);
    EXPECT_EQ(s->GetGroupList().size(), 2);

    // Passing true asks for the whole list again: since is false and the start is empty, so the
    // hook's list holds just its two lines.
    s->StartGroupListDownload(true);
    EXPECT_FALSE(sinceLast);
    EXPECT_EQ(list.size(), 2);
    s->GroupListDownloadFinished(false, QString(), list);
    EXPECT_EQ(s->GetGroupList().size(), 2);
}

TEST_F(ServersTest, GroupsSortAddAndCountUnread)
{
    TServer s(QStringLiteral("a.example"), true);
    TNewsgroups *groups = s.Newsgroups();
    TNewsgroup *z = groups->Add(QStringLiteral("z.group"));
    groups->Add(QStringLiteral("alt.BINARIES.pictures"));
    // Adding a known name returns the listed group and inserts no second row.
    EXPECT_EQ(groups->Add(QStringLiteral("z.group")), z);
    EXPECT_EQ(countRows(QStringLiteral("newsgroups")), 2);
    EXPECT_EQ(groups->Items(0), z);
    groups->Load();
    EXPECT_EQ(groups->Items(0)->GroupName(), QStringLiteral("alt.BINARIES.pictures"));
    // alt.BINARIES.pictures counts as binaries, while a name with "binary" does not.
    EXPECT_TRUE(groups->Items(0)->IsBinaries());
    EXPECT_FALSE(TNewsgroup::IsBinariesName(QStringLiteral("alt.binary.x")));
    // z is looked up again after Load rather than reusing the pointer taken before it.
    z = groups->Find(QStringLiteral("z.group"));
    EXPECT_EQ(z->LastMessage(), -1);
    EXPECT_EQ(z->DoPurge(), 2);
    EXPECT_EQ(z->PurgeDays(), 30);
    EXPECT_EQ(columnOf(QStringLiteral("newsgroups"), QStringLiteral("Identity"), z->ID()).toInt(), -1);
    EXPECT_THROW(groups->Find(QString()), AssertionFailure);

    Header h;
    h.messageId = QStringLiteral("<1@x>");
    insertHeader(z->ID(), h);
    // Counted from the table when the group was made, then served from the cache.
    EXPECT_EQ(z->UnreadCount(), 0);
    z->ResetCounts();
    EXPECT_EQ(z->UnreadCount(), 1);
    insertHeader(z->ID(), h);
    EXPECT_EQ(z->UnreadCount(), 1);
    z->ResetCounts();
    EXPECT_EQ(z->UnreadCount(), 2);
    z->LoadMessages();
    // MarkAll needs the messages loaded. It writes Read to the table, so no unread rows are left.
    z->MarkAll(true);
    EXPECT_EQ(z->UnreadCount(), 0);
    EXPECT_EQ(z->ReadCount(), 2);
    EXPECT_EQ(countRows(QStringLiteral("newsmessages"), QStringLiteral("Read = 0")), 0);
    z->Unload();
    EXPECT_EQ(z->Messages()->Count(), 0);

    // Deleting a group removes its rows even when they were never loaded.
    const TNewsgroup *b = groups->Find(QStringLiteral("alt.BINARIES.pictures"));
    insertHeader(b->ID(), h);
    // Deleting a name that is no longer listed returns false. The group's message row goes
    // although it was never loaded, so three rows become two.
    EXPECT_TRUE(groups->Delete(QStringLiteral("alt.BINARIES.pictures")));
    EXPECT_FALSE(groups->Delete(QStringLiteral("alt.BINARIES.pictures")));
    EXPECT_EQ(countRows(QStringLiteral("newsmessages")), 2);
}
