/*
 * Exercises the model's stored collections against the fixture's database: identities, local
 * folders and their messages, blocked senders and keyboard shortcuts. Each test changes a
 * collection through its methods, then checks the table with countRows or a raw Query, or reads it
 * back through a fresh object, so both the in-memory list and the stored rows are covered. Some
 * steps write the tables directly to create states the methods alone do not leave, such as a
 * duplicate blocked sender or two default identities.
 */
#include "base/assertion.h"
#include "model/blocked_senders.h"
#include "model/folders.h"
#include "model/identities.h"
#include "model/shortcuts.h"
#include "store/database.h"
#include "model_fixture.h"

using namespace vantor;
using namespace vantor::test;

namespace {
class CollectionsTest : public ModelTest {};
} // namespace

TEST_F(CollectionsTest, IdentitiesSortByNameAndPickByID)
{
    TIdentities identities;
    TIdentity *beta = identities.Add(QStringLiteral("beta"));
    TIdentity *alpha = identities.Add(QStringLiteral("Alpha"));
    // A newly added identity carries no default flag.
    EXPECT_FALSE(alpha->DefaultID());
    // Load re-reads the table and orders the list by name, which puts Alpha first.
    identities.Load();
    ASSERT_EQ(identities.Count(), 2);
    EXPECT_EQ(identities.Items(0)->Name(), QStringLiteral("Alpha"));
    // Add after Load appends without re-sorting: Aardvark would come first by name, yet it sits at
    // index 2.
    TIdentity *added = identities.Add(QStringLiteral("Aardvark"));
    EXPECT_EQ(identities.Items(2), added);

    added->SetDisplayName(QStringLiteral("A. Ardvark"));
    added->SetEMail(QStringLiteral("a@example.com"));
    added->SetText(QStringLiteral("-- \r\nsig"));
    added->SetReadFromFile(true);
    added->SetFilename(QStringLiteral("/home/a/sig.txt"));
    // A second object built from the ID reads the row, showing that each setter wrote through to
    // the table.
    TIdentity reread(added->ID());
    EXPECT_EQ(reread.DisplayName(), QStringLiteral("A. Ardvark"));
    EXPECT_EQ(reread.EMail(), QStringLiteral("a@example.com"));
    EXPECT_EQ(reread.Text(), QStringLiteral("-- \r\nsig"));
    EXPECT_TRUE(reread.ReadFromFile());
    EXPECT_EQ(reread.Filename(), QStringLiteral("/home/a/sig.txt"));

    // No default yet; an ID that names no row picks nothing.
    EXPECT_EQ(identities.Pick(-1), nullptr);
    EXPECT_EQ(identities.Pick(9999), nullptr);
    Q_UNUSED(beta);

    // Two defaults (only possible through the table): the later in name order wins.
    for (int i = 0; i < identities.Count(); ++i)
        identities.Items(i)->SetDefaultID(identities.Items(i)->Name() != QStringLiteral("Aardvark"));
    identities.Load();
    EXPECT_EQ(identities.DefaultIdentity()->Name(), QStringLiteral("beta"));
    EXPECT_EQ(identities.Pick(identities.DefaultIdentity()->ID()), identities.DefaultIdentity());

    // Remove takes it out of the list only.
    TIdentity *gone = identities.Items(0);
    const qint64 goneId = gone->ID();
    identities.Remove(gone);
    EXPECT_EQ(identities.FindByID(goneId), nullptr);
    EXPECT_EQ(countRows(QStringLiteral("identities")), 3);
    identities.Load();
    EXPECT_NE(identities.FindByID(goneId), nullptr);
}

TEST_F(CollectionsTest, FixedFoldersStayAndUserFoldersGoWithTheirMessages)
{
    TFolders folders;
    // A new TFolders starts with the four fixed folders. Their names match regardless of case:
    // deleted finds Deleted Items, and outbox is refused as a new folder and writes no row.
    ASSERT_EQ(folders.Count(), 4);
    EXPECT_EQ(folders.FolderByName(QStringLiteral("deleted"))->DisplayName(), QStringLiteral("Deleted Items"));
    EXPECT_EQ(folders.AddFolder(QStringLiteral("outbox")), nullptr);
    EXPECT_EQ(countRows(QStringLiteral("folders")), 4);

    TFolder *drafts = folders.FolderByName(QStringLiteral("Drafts"));
    drafts->NewMessage();
    // A fixed folder cannot be removed, and its message stays.
    EXPECT_FALSE(folders.RemoveFolder(drafts));
    EXPECT_EQ(folders.Count(), 4);
    EXPECT_EQ(countRows(QStringLiteral("messages")), 1);

    TFolder *mine = folders.AddFolder(QStringLiteral("Mine"));
    ASSERT_NE(mine, nullptr);
    mine->NewMessage();
    mine->NewMessage();
    // A user folder goes together with both of its messages, leaving only the draft's row and the
    // four fixed folders.
    EXPECT_TRUE(folders.RemoveFolder(mine));
    EXPECT_EQ(folders.Count(), 4);
    EXPECT_EQ(countRows(QStringLiteral("messages")), 1);
    EXPECT_EQ(countRows(QStringLiteral("folders")), 4);

    // A blank display name trips the model's assertion, caught here as AssertionFailure; the name
    // must stay unchanged.
    try {
        drafts->SetDisplayName(QString());
        ADD_FAILURE() << "no assertion";
    } catch (const AssertionFailure &e) {
        EXPECT_EQ(e.text(), QStringLiteral("New display name cannot be blank"));
    }
    EXPECT_EQ(drafts->DisplayName(), QStringLiteral("Drafts"));
    drafts->SetDisplayName(QStringLiteral("My drafts"));
    // A new TFolder built from the name reads the stored display name, so the rename was written
    // to the table.
    EXPECT_EQ(TFolder(QStringLiteral("Drafts")).DisplayName(), QStringLiteral("My drafts"));
}

TEST_F(CollectionsTest, CopyingAMessageKeepsEveryColumn)
{
    TFolders folders;
    TFolder *outbox = folders.FolderByName(QStringLiteral("Outbox"));
    TFolder *sent = folders.FolderByName(QStringLiteral("Sent Items"));
    TLocalMessage *m = outbox->NewMessage();
    // A new message has no identity, which reads as -1.
    EXPECT_EQ(m->Identity(), -1);
    m->SetSubject(QStringLiteral("Subject 1.50"));
    m->SetNewsgroups(QStringLiteral("comp.lang.misc"));
    // The date is a floating value; the .5 checks that the fraction survives the copy.
    m->SetDate(45000.5);
    m->SetReferences(QStringLiteral("<a@x> <b@x>"));
    m->SetIdentity(7);
    m->SetHeaders(QStringLiteral("X-Test: 1"));
    m->SetAttachments({QStringLiteral("/tmp/a.bin"), QStringLiteral("/tmp/b.bin")});
    m->SetBody({QStringLiteral("line one"), QStringLiteral("line two")});
    m->SetServer(QStringLiteral("news.example.com"));
    m->SetCC(QStringLiteral("me@example.com"));
    m->SetFollowUpTo(QStringLiteral("poster"));
    {
        // Encoding is written straight to the table, so the copy can be checked for a column that
        // is read back only by query.
        Query q(QStringLiteral("messages"), QStringLiteral("update messages set Encoding = 27 where ID = :ID"));
        q.Bind(QStringLiteral(":ID"), m->ID());
        q.Exec();
    }

    // Copying null is refused; a real copy is appended as the last message of Sent Items.
    EXPECT_FALSE(sent->CopyMessage(nullptr));
    ASSERT_TRUE(sent->CopyMessage(m));
    TLocalMessage *copy = sent->Messages(sent->MessageCount() - 1);
    EXPECT_EQ(copy->Subject(), QStringLiteral("Subject 1.50"));
    EXPECT_EQ(copy->Newsgroups(), QStringLiteral("comp.lang.misc"));
    EXPECT_EQ(copy->Date(), 45000.5);
    EXPECT_EQ(copy->References(), QStringLiteral("<a@x> <b@x>"));
    EXPECT_EQ(copy->Identity(), 7);
    EXPECT_EQ(copy->Headers(), QStringLiteral("X-Test: 1"));
    EXPECT_EQ(copy->Attachments(), (QStringList{QStringLiteral("/tmp/a.bin"), QStringLiteral("/tmp/b.bin")}));
    EXPECT_EQ(copy->Body(), (QStringList{QStringLiteral("line one"), QStringLiteral("line two")}));
    // A message moved between folders still knows where and how it goes.
    EXPECT_EQ(copy->Server(), QStringLiteral("news.example.com"));
    EXPECT_EQ(copy->CC(), QStringLiteral("me@example.com"));
    EXPECT_EQ(copy->FollowUpTo(), QStringLiteral("poster"));
    {
        Query encoding(QStringLiteral("messages"), QStringLiteral("select Encoding from messages where ID = :ID"));
        encoding.Bind(QStringLiteral(":ID"), copy->ID());
        ASSERT_TRUE(encoding.Next());
        EXPECT_EQ(encoding.AsInteger(0), 27);
    }

    // Moving: copy, then delete from the source; the caller frees the object.
    EXPECT_TRUE(outbox->DeleteMessage(m));
    delete m;
    EXPECT_EQ(outbox->MessageCount(), 0);
    EXPECT_FALSE(outbox->DeleteMessage(nullptr));
    // A fresh TFolders reads from the database, confirming that the copy was stored.
    TFolders again;
    EXPECT_EQ(again.FolderByName(QStringLiteral("Sent Items"))->MessageCount(), 1);
}

TEST_F(CollectionsTest, MovingAMessageLeavesOneRowInTheTarget)
{
    TFolders folders;
    TFolder *drafts = folders.FolderByName(QStringLiteral("Drafts"));
    TFolder *outbox = folders.FolderByName(QStringLiteral("Outbox"));
    TLocalMessage *m = drafts->NewMessage();
    m->SetSubject(QStringLiteral("moving"));
    TLocalMessage *other = outbox->NewMessage();

    EXPECT_FALSE(drafts->MoveMessage(nullptr, *outbox));
    // A message of another folder is not this folder's to move (or free).
    EXPECT_FALSE(drafts->MoveMessage(other, *outbox));
    EXPECT_EQ(outbox->MessageCount(), 1);

    // The move appends to the target and leaves the source empty; a fresh TFolders shows the same
    // counts from the table.
    ASSERT_TRUE(drafts->MoveMessage(m, *outbox));
    EXPECT_EQ(drafts->MessageCount(), 0);
    ASSERT_EQ(outbox->MessageCount(), 2);
    EXPECT_EQ(outbox->Messages(1)->Subject(), u"moving");
    TFolders again;
    EXPECT_EQ(again.FolderByName(QStringLiteral("Drafts"))->MessageCount(), 0);
    EXPECT_EQ(again.FolderByName(QStringLiteral("Outbox"))->MessageCount(), 2);
}

TEST_F(CollectionsTest, BlockedSendersKeepOneRowAndUnblockAll)
{
    TBlockedSenders blocked;
    // Blocking twice leaves one row; matching is exact, so the same sender in another case is not
    // blocked.
    blocked.Block(QStringLiteral("Spammer <s@x>"));
    blocked.Block(QStringLiteral("Spammer <s@x>"));
    EXPECT_EQ(countRows(QStringLiteral("blockedsenders")), 1);
    EXPECT_TRUE(blocked.IsBlocked(QStringLiteral("Spammer <s@x>")));
    EXPECT_FALSE(blocked.IsBlocked(QStringLiteral("spammer <s@x>")));
    // A duplicate row is inserted past the model: Count reports distinct senders while List
    // returns every row, 1 against 2, and Unblock deletes every row for that sender.
    Query q(QStringLiteral("blockedsenders"), QStringLiteral("insert into blockedsenders(Sender) values(:S)"));
    q.Bind(QStringLiteral(":S"), QStringLiteral("Spammer <s@x>"));
    q.Exec();
    blocked.Load();
    EXPECT_EQ(blocked.Count(), 1);
    EXPECT_EQ(blocked.List().size(), 2);
    blocked.Unblock(QStringLiteral("Spammer <s@x>"));
    EXPECT_EQ(countRows(QStringLiteral("blockedsenders")), 0);
    EXPECT_FALSE(blocked.IsBlocked(QStringLiteral("Spammer <s@x>")));
}

TEST_F(CollectionsTest, ShortcutsLoadFindAndSave)
{
    TShortcuts shortcuts;
    ASSERT_EQ(shortcuts.Count(), 1); // imported with the table
    // Find takes form, then command: the imported row has form 1 and command 3, and no row has
    // form 3 and command 1.
    EXPECT_EQ(shortcuts.Find(1, 3)->Shortcut, 116);
    EXPECT_EQ(shortcuts.Find(3, 1), nullptr);
    // Clear empties only the list; Save then replaces the table's rows with the list, as the
    // reread count of 2 and the empty save at the end show.
    shortcuts.Clear();
    // The stored value is key plus modifier flags: 68 with Ctrl and Shift reads back as 24644, so
    // the two flags together add 24576. MainWindow reads back as form 1 and Viewer as form 2.
    shortcuts.Add(ShortcutForm::MainWindow, 42, 68 + ShortcutModifier::Ctrl + ShortcutModifier::Shift);
    shortcuts.Add(ShortcutForm::Viewer, 5, 0);
    shortcuts.Save();
    TShortcuts reread;
    ASSERT_EQ(reread.Count(), 2);
    EXPECT_EQ(reread.Find(1, 42)->Shortcut, 24644);
    EXPECT_EQ(reread.Find(2, 5)->Shortcut, 0);
    reread.Clear();
    reread.Save();
    EXPECT_EQ(countRows(QStringLiteral("shortcuts")), 0);
}
