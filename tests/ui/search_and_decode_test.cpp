// The main window's find, index and decode commands: decoding a multi-part
// yEnc post fetched from a scripted server with its progress window, the
// find box and the Find window over an indexed store, the Index Messages
// window (start, stop, not closable while it runs, the background indexer
// held still around it), saving the preview as HTML, printing it, and the
// address of a web search.

#include "app/commands.h"
#include "app/session.h"
#include "content/yenc_encoder.h"
#include "model/found_messages.h"
#include "model/newsgroups.h"
#include "model/servers.h"
#include "search/index_threads.h"
#include "store/database.h"
#include "store/settings.h"
#include "fake_news_server.h"
#include "test_support.h"
#include "window_fixture.h"
#include "ui/dialogs/decode/decoding_progress.h"
#include "ui/dialogs/search/find_message.h"
#include "ui/dialogs/search/index_messages.h"
#include "ui/dialogs/small/help_viewer.h"
#include "ui/main/main_actions.h"
#include "ui/main/main_window.h"
#include "ui/main/message_pane.h"
#include "ui/models/folder_tree_model.h"
#include "ui/models/message_tree_model.h"
#include "ui/preview/html_view.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPrinter>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTest>
#include <QTextCursor>
#include <QTimer>
#include <QTreeView>
#include <QTreeWidget>
#include <QUrlQuery>
#include <gtest/gtest.h>

using namespace vantor;

namespace {

// Receives the addresses the desktop would open.
class Opened : public QObject {
    Q_OBJECT
public:
    // Every address handed to open, in arrival order; the web search command test expects exactly
    // one.
    QList<QUrl> urls;
public Q_SLOTS:
    // QDesktopServices::setUrlHandler calls this by the slot name "open", so it must stay a slot
    // with that name and a single QUrl parameter.
    void open(const QUrl &url) { urls.append(url); }
};

// An article as a server sends it after "220": dot-stuffed, CR LF, the dot.
QByteArray onTheWire(const QByteArray &article)
{
    // Splitting on '\n' and dropping a trailing '\r' accepts LF or CR LF input, and every line
    // goes out with CR LF. For example "a\r\n.b" becomes "a\r\n..b\r\n.\r\n".
    QByteArray out;
    for (QByteArray line : article.split('\n')) {
        if (line.endsWith('\r'))
            line.chop(1);
        // A line that starts with a dot gets a second dot, so ".b" is not read as the end of the
        // article; the reading side removes the extra dot again.
        if (line.startsWith('.'))
            line.prepend('.');
        out += line + "\r\n";
    }
    // The lone dot line ends the multi-line response that follows a "220" status.
    return out + ".\r\n";
}

class SearchAndDecodeTest : public test::WindowTest {
protected:
    void SetUp() override
    {
        WindowTest::SetUp();
        // Set before open(), so the window starts with header purging already off.
        Settings().SetPurgeHeaders(false);
        open();
        tree = window->findChild<QTreeView *>(QStringLiteral("MessageTree"));
        folders = window->findChild<QTreeView *>(QStringLiteral("FolderTree"));
        preview = window->findChild<THTMLView *>(QStringLiteral("HTMLView"));
        // The later tests drive these three widgets directly; without them nothing else here can
        // run.
        ASSERT_TRUE(tree && folders && preview);
        // Every group made by addGroup hangs off this account; the decode test later points it at
        // the scripted server's port.
        server = window->Session()->Servers().Add(QStringLiteral("127.0.0.1"));
        // Messages the window would show go to informed. The folder question records its title and
        // answers with target, and an empty target stands for a cancelled question.
        window->SearchPrompts().inform = [this](const QString &text) { informed << text; };
        window->SearchPrompts().folder = [this](const QString &title) {
            folderTitles << title;
            return target;
        };
    }
    TNewsgroup *addGroup(const QString &name)
    {
        TNewsgroup *g = server->Newsgroups()->Add(name);
        // Purging is turned off for each test group, so inserted rows are not removed while a test
        // runs.
        g->SetDoPurge(PurgeMode::Never);
        return g;
    }
    // A stored header; with a body the message is downloaded.
    qint64 insert(TNewsgroup *g, qint64 number, const QString &subject, const QString &body = QString())
    {
        // The article number fills both ServerID and DownloadMessageID, and MessageID takes the
        // form "<groupID.number@x>". That is the same form the decode test puts in the Message-ID
        // header of the articles it serves. Date, sender and line count are fixed.
        Query q(QStringLiteral("newsmessages"),
                QStringLiteral("insert into newsmessages(GroupID, ServerID, MessageID, DownloadMessageID, Subject, "
                               "Date, \"From\", Lines, Body, Read, Downloaded, Watch, SavedRaw, CustomHighlight, "
                               "CustomColour) values(:GroupID, :Number, :MessageID, :Number, :Subject, "
                               "'Mon, 01 Jan 2024 10:00:00 +0000', 'Poster <p@example.com>', 10, :Body, 0, "
                               ":Downloaded, 0, 0, 0, 0)"));
        q.Bind(QStringLiteral(":GroupID"), g->ID());
        q.Bind(QStringLiteral(":Number"), number);
        q.Bind(QStringLiteral(":MessageID"), QStringLiteral("<%1.%2@x>").arg(g->ID()).arg(number));
        q.Bind(QStringLiteral(":Subject"), subject);
        // Without a body the column gets an empty string and Downloaded is false. With one, a
        // short header block and a blank line come before the body, all with CR LF endings, so the
        // stored text reads as a whole article.
        q.Bind(QStringLiteral(":Body"),
               body.isEmpty() ? QVariant(QString())
                              : QVariant(QStringLiteral("From: Poster <p@example.com>\r\nSubject: ") + subject +
                                         QStringLiteral("\r\n\r\n") + body + QStringLiteral("\r\n")));
        q.Bind(QStringLiteral(":Downloaded"), !body.isEmpty());
        q.Exec();
        // The row ID is what FindByID, DecodedFiles and the FoundMessages table work with, so the
        // tests keep it instead of the article number.
        return q.LastInsertId();
    }
    void show(TNewsgroup *g)
    {
        // The group's messages are loaded from the store first, so rows inserted after the window
        // opened are included.
        g->LoadMessages();
        window->FillMessageList({g->Messages(), g, g->IsBinaries(), false});
    }
    // Making the message's row current in the tree is what the decode, save and print actions act
    // on.
    void focus(TNewsMessage *m) { tree->setCurrentIndex(window->MessagePane().Model().IndexOf(m)); }
    QAction *act(const char *name) const
    {
        // Enabled states are recomputed before they are read, so isEnabled reflects the latest
        // focus, selection or setting change rather than an earlier one.
        window->Actions().UpdateEnabled();
        return action(name);
    }
    // The subjects the message list shows, in row order.
    QStringList listed() const
    {
        QStringList subjects;
        const TMessageTreeModel &model = window->MessagePane().Model();
        for (int r = 0; r < model.rowCount(); ++r)
            subjects << TMessageTreeModel::Message(model.index(r, 0))->Subject();
        // Sorted alphabetically, so the comparison does not depend on how the tree threads or
        // orders its rows.
        subjects.sort();
        return subjects;
    }
    bool foundShown() const
    {
        // The fourth head of the folder tree is the Found Messages node that the find commands
        // switch to.
        return folders->currentIndex() == folderModel()->Head(3);
    }
    TFolderTreeModel *folderModel() const { return qobject_cast<TFolderTreeModel *>(folders->model()); }
    QStringList foundIds() const
    {
        QStringList ids;
        // The found set is read straight from its table, independent of what the message pane
        // shows.
        Query q(QStringLiteral("FoundMessages"), QStringLiteral("select MessageID from FoundMessages order by MessageID"));
        while (q.Next())
            ids << QString::number(q.AsInteger(0));
        return ids;
    }

    QTreeView *tree = nullptr;
    QTreeView *folders = nullptr;
    THTMLView *preview = nullptr;
    TServer *server = nullptr;
    QStringList informed;
    QStringList folderTitles;
    // The folder the folder question answers with; empty means the question was cancelled.
    QString target;
};

// Three parts of a yEnc post, their headers stored, their articles fetched
// by a marked download from a scripted server; "Decode attachments" on the
// first part writes the file, the progress window climbing as it goes, and
// the preview lists the file afterwards.
TEST_F(SearchAndDecodeTest, DecodesAMultiPartPostFetchedFromTheServer)
{
    // Large enough for the decoder to report its progress a few times.
    QByteArray data;
    // 480000 bytes split by PartSize 160000 give exactly three parts. The byte pattern only keeps
    // the data from being one repeated value.
    for (int i = 0; i < 480000; ++i)
        data.append(char((i * 11 + i / 7) & 0xff));
    const QString work = root->root() + QStringLiteral("work/");
    QDir().mkpath(work);
    test::WriteFile(work + QStringLiteral("file.bin"), data);
    TyEncoder encoder;
    encoder.InputFilename = work + QStringLiteral("file.bin");
    encoder.OutputFilename = work + QStringLiteral("file.%d.yenc");
    encoder.MultiPart = true;
    encoder.PartSize = 160000;
    QStringList parts;
    // Each finished part's file name is reported here in encoding order, so parts[n - 1] is part
    // n.
    encoder.OnDonePartEncode = [&parts](const QString &name, qint64) { parts << name; };
    // Encoding finishes before this call returns, since the part count is checked on the very next
    // line.
    encoder.SetActive(true);
    ASSERT_EQ(parts.size(), 3);

    TNewsgroup *group = addGroup(QStringLiteral("alt.binaries.test"));
    // The scripted conversation in order: greeting, MODE READER, selecting the group, then one
    // ARTICLE exchange per part appended by the loop. The article numbers 1 to 3 match the numbers
    // insert stores, which the marked download asks for.
    QList<test::NewsTurn> turns{{"", "200 news ready\r\n"},
                                {"MODE READER", "200 reader\r\n"},
                                {"group alt.binaries.test", "211 3 1 3 alt.binaries.test\r\n"}};
    QList<qint64> ids;
    for (int n = 1; n <= 3; ++n) {
        const QString subject = QStringLiteral("\"file.bin\" yEnc (%1/3)").arg(n);
        // Only the header is stored, so each part must be fetched from the server before it can be
        // decoded.
        ids << insert(group, n, subject);
        // The served article carries the same Message-ID that insert stored, followed by the
        // encoded part file as its body.
        const QByteArray article = "From: Poster <p@example.com>\r\nSubject: " + subject.toUtf8() +
                                   "\r\nMessage-ID: <" + QByteArray::number(group->ID()) + '.' + QByteArray::number(n) +
                                   "@x>\r\n\r\n" + test::ReadFile(parts[n - 1]);
        turns.append({"ARTICLE " + QByteArray::number(n), "220 " + QByteArray::number(n) + " article\r\n" +
                                                              onTheWire(article)});
    }
    // The peer serves the turns on a port of its own, and the account is pointed at that port.
    const test::FakeNewsServer peer(turns, test::NewsEnding::Quit);
    server->SetNNTPPort(peer.port());
    server->SetNNTPTimeout(10);
    show(group);
    TNewsMessages *list = group->Messages();
    // All three headers are marked, so one marked download fetches the whole set.
    for (qint64 id : ids)
        list->MarkForDownload(list->FindByID(id));
    group->StartMarkedDownload();
    // Waits up to 30 seconds for the download to stop running.
    ASSERT_TRUE(test::WaitUntil([list] { return !list->MarkedDownloadRunning(); }, 30000));
    TNewsMessage *first = list->FindByID(ids[0]);
    ASSERT_TRUE(first && first->Downloaded());
    // The other two parts sit under the first one, so decoding the first covers the set.
    ASSERT_EQ(first->ChildCount(), 2);

    target = root->root() + QStringLiteral("decoded/");
    QDir().mkpath(target);
    focus(first);
    ASSERT_TRUE(act("DecodeBinary")->isEnabled());
    // Decoding runs in the background: right after the trigger the window reports it running, and
    // the action stays disabled until it ends.
    act("DecodeBinary")->trigger();
    ASSERT_TRUE(window->Decoding());
    EXPECT_FALSE(act("DecodeBinary")->isEnabled()) << "one decode at a time";
    // The folder is asked for exactly once, for the whole set.
    EXPECT_EQ(folderTitles, QStringList{QStringLiteral("Select the folder to save the files to")});
    EXPECT_EQ(window->StatusText(0), QStringLiteral("Decoding binary..."));
    QPointer<TDecodingProgress> progress = window->DecodingProgress();
    ASSERT_TRUE(progress);
    EXPECT_TRUE(progress->isVisible());
    EXPECT_EQ(progress->Bar()->minimum(), 0);
    EXPECT_EQ(progress->Bar()->maximum(), 100);
    EXPECT_EQ(progress->Percent(), 0);
    // Only bar changes after this point are recorded; the value 0 at the start is already checked
    // above.
    QSignalSpy values(progress->Bar(), &QProgressBar::valueChanged);
    ASSERT_TRUE(test::WaitUntil([this] { return !window->Decoding(); }, 30000));

    ASSERT_FALSE(values.isEmpty()) << "the bar moved while the file was decoded";
    int last = 0;
    // The recorded values must never go down, and the last one must land between 1 and 100.
    for (const QList<QVariant> &v : std::as_const(values)) {
        EXPECT_GE(v.at(0).toInt(), last);
        last = v.at(0).toInt();
    }
    EXPECT_GT(last, 0);
    EXPECT_LE(last, 100);
    // Once decoding ends the progress window is gone, and the window no longer points at it.
    EXPECT_EQ(window->DecodingProgress(), nullptr);
    EXPECT_EQ(window->StatusText(0), QStringLiteral("Finished decoding binary"));
    EXPECT_TRUE(informed.isEmpty()) << informed.join(u'\n').toStdString();
    const QString written = target + QStringLiteral("file.bin");
    EXPECT_EQ(test::ReadFile(written), data);
    // The written file is recorded against the first part's ID, which is the message the command
    // ran on.
    EXPECT_EQ(TCommands::DecodedFiles(first->ID()), QStringList{written});
    // The message is shown again with its file listed.
    const auto *attachments = window->findChild<QTreeWidget *>(QStringLiteral("AttachmentsList"));
    ASSERT_TRUE(attachments);
    ASSERT_EQ(attachments->topLevelItemCount(), 1);
    EXPECT_EQ(attachments->topLevelItem(0)->text(0), QStringLiteral("file.bin"));
    EXPECT_TRUE(act("DecodeBinary")->isEnabled());
}

// What "Decode attachments" refuses before it asks for a folder: a binaries
// set with a part missing, and a message without its body elsewhere; a
// cancelled folder question writes nothing; the fixed folder of the settings
// is used without a question.
TEST_F(SearchAndDecodeTest, RefusesIncompleteSetsAndTakesTheFolderFromTheSettings)
{
    TNewsgroup *binaries = addGroup(QStringLiteral("alt.binaries.parts"));
    // Parts 1 and 2 of a set announced as three; with part 3 absent the command refuses before
    // asking for a folder.
    const qint64 one = insert(binaries, 1, QStringLiteral("pic.jpg (1/3)"), QStringLiteral("begin 644 a.txt\n#86)C\n`\nend"));
    insert(binaries, 2, QStringLiteral("pic.jpg (2/3)"), QStringLiteral("more"));
    show(binaries);
    focus(binaries->Messages()->FindByID(one));
    act("DecodeBinary")->trigger();
    EXPECT_EQ(informed, QStringList{QStringLiteral("Binary attachment is incomplete - cannot decode")});
    EXPECT_TRUE(folderTitles.isEmpty());
    EXPECT_FALSE(window->Decoding());

    informed.clear();
    TNewsgroup *text = addGroup(QStringLiteral("alt.text"));
    const qint64 headerOnly = insert(text, 1, QStringLiteral("No body yet"));
    // A uuencoded body; the test expects it to decode to the three bytes "abc" in a file named
    // a.txt.
    const qint64 uuencoded = insert(text, 2, QStringLiteral("A file"), QStringLiteral("begin 644 a.txt\n#86)C\n`\nend"));
    show(text);
    // A header without a body is neither decoded nor asked a folder for.
    focus(text->Messages()->FindByID(headerOnly));
    act("DecodeBinary")->trigger();
    EXPECT_TRUE(folderTitles.isEmpty());
    EXPECT_FALSE(window->Decoding());

    focus(text->Messages()->FindByID(uuencoded));
    // With an empty target the folder question counts as cancelled: it is asked once, and then
    // nothing is decoded or recorded.
    target.clear(); // the question cancelled
    act("DecodeBinary")->trigger();
    EXPECT_EQ(folderTitles.size(), 1);
    EXPECT_FALSE(window->Decoding());
    EXPECT_TRUE(TCommands::DecodedFiles(uuencoded).isEmpty());

    // The fixed folder has no trailing slash, so the expected path joins it with "/".
    const QString fixed = root->root() + QStringLiteral("fixed");
    Settings().SetSingleAttachmentDirectory(true);
    Settings().SetAttachmentDirectory(fixed);
    act("DecodeBinary")->trigger();
    EXPECT_EQ(folderTitles.size(), 1) << "no question with a fixed folder";
    // A text group gets no progress window, but its decode still runs in the background, hence the
    // wait.
    EXPECT_EQ(window->DecodingProgress(), nullptr) << "the progress window is for binaries groups";
    ASSERT_TRUE(test::WaitUntil([this] { return !window->Decoding(); }, 30000));
    const QString written = fixed + QStringLiteral("/a.txt");
    EXPECT_EQ(TCommands::DecodedFiles(uuencoded), QStringList{written});
    EXPECT_EQ(test::ReadFile(written), QByteArray("abc"));
    EXPECT_TRUE(informed.isEmpty());
}

// A store of two accounts' groups, indexed, for the find box and Find.
class IndexedStoreTest : public SearchAndDecodeTest {
protected:
    void SetUp() override
    {
        SearchAndDecodeTest::SetUp();
        // Two groups under the local account and one under a second account, so the Find window's
        // account and group scopes have something to narrow.
        fruit = addGroup(QStringLiteral("alt.fruit"));
        veg = addGroup(QStringLiteral("alt.veg"));
        other = window->Session()->Servers().Add(QStringLiteral("news.example.org"));
        far = other->Newsgroups()->Add(QStringLiteral("alt.far"));
        far->SetDoPurge(PurgeMode::Never);
        // Only "Apple pie" and "Cherry tree" have bodies, and the body cases rely on that:
        // "cherry" appears only in one body, and "apple" in the other.
        appleBanana = insert(fruit, 1, QStringLiteral("Apple and banana"));
        apple = insert(fruit, 2, QStringLiteral("Apple pie"), QStringLiteral("With cherry on top"));
        banana = insert(veg, 1, QStringLiteral("Banana bread"));
        cherry = insert(far, 1, QStringLiteral("Cherry tree"), QStringLiteral("an apple nearby"));
        // The folder tree is rebuilt so the second account and its group show.
        window->RebuildFolderList();
        // The rebuild indexes all four messages, headers and bodies together.
        const TResult<qint64> indexed = TCommands::Reindex();
        ASSERT_TRUE(indexed.ok()) << indexed.error.toStdString();
        ASSERT_EQ(indexed.value, 4);
    }
    static QString id(qint64 n) { return QString::number(n); }

    TServer *other = nullptr;
    TNewsgroup *fruit = nullptr, *veg = nullptr, *far = nullptr;
    qint64 appleBanana = 0, apple = 0, banana = 0, cherry = 0;
};

// The find box: every word must occur; a phrase none of whose words is in
// the index keeps the last result; either way Found Messages is shown.
TEST_F(IndexedStoreTest, TheFindBoxShowsWhatHoldsEveryWord)
{
    auto *box = window->findChild<QLineEdit *>(QStringLiteral("FindBox"));
    ASSERT_TRUE(box);
    EXPECT_EQ(box->placeholderText(), QStringLiteral("Find Messages"));
    // Each case runs from a clean start on Head(0). "nothingsuch" follows "Banana  APPLE", so
    // keeping the last result means it still holds appleBanana. "banana nothingsuch" then finds
    // nothing, because one word without hits empties the result.
    const struct {
        const char *phrase;
        QStringList found;
    } cases[] = {
        {"apple", {id(appleBanana), id(apple), id(cherry)}},
        {"Banana  APPLE", {id(appleBanana)}},
        {"nothingsuch", {id(appleBanana)}},   // unknown words leave the list as it was
        {"banana nothingsuch", {}},           // one word without hits empties the result
        {"cherry", {id(apple), id(cherry)}},  // bodies count
    };
    for (const auto &c : cases) {
        // Moving back to the first head each round means foundShown proves that the search itself
        // switched to Found Messages.
        folders->setCurrentIndex(folderModel()->Head(0));
        box->setText(QString::fromLatin1(c.phrase));
        // Return in the box runs the search.
        QTest::keyClick(box, Qt::Key_Return);
        QStringList expected = c.found;
        expected.sort();
        EXPECT_EQ(foundIds(), expected) << c.phrase;
        EXPECT_TRUE(foundShown()) << c.phrase;
        // The message pane must list the same IDs as the found table.
        QStringList ids;
        const TMessageTreeModel &model = window->MessagePane().Model();
        for (int r = 0; r < model.rowCount(); ++r)
            ids << id(TMessageTreeModel::Message(model.index(r, 0))->ID());
        ids.sort();
        EXPECT_EQ(ids, expected) << c.phrase;
        EXPECT_EQ(box->text(), QString::fromLatin1(c.phrase)) << "the text stays in the box";
    }
    // A blank phrase does nothing.
    folders->setCurrentIndex(folderModel()->Head(0));
    // A blank phrase leaves the tree on Head(0), showing that the search did not run.
    box->setText(QStringLiteral("   "));
    QTest::keyClick(box, Qt::Key_Return);
    EXPECT_FALSE(foundShown());
}

// The Find window over each scope, the per-group progress, the blank phrase
// refused, and the command showing Found Messages after Find.
TEST_F(IndexedStoreTest, TheFindWindowScansTheChosenScope)
{
    // scope picks a button: 0 searches everything, 1 one account, 2 one group. groups is the
    // number of groups scanned, which both the bar's maximum and its peak must equal.
    struct Case {
        const char *name;
        QString text;
        bool subjects, bodies, regex;
        int scope;
        int account; // index in the account list, -1 none
        int group;   // index in the group list, -1 none
        QStringList found;
        int groups;  // groups scanned
    };
    // The account list is sorted, so the local account comes first.
    const int local = 0; // "127.0.0.1" sorts before "news.example.org"
    // Traced cases: "^(Apple|Cherry) [pt]" matches "Apple pie" and "Cherry tree", but not "Apple
    // and banana". "a" over the local account matches all three local subjects in two groups.
    // Group index 1 is alt.veg, so that case finds only banana. An unchosen account or group scans
    // no group and finds nothing.
    const Case cases[] = {
        {"all subjects", QStringLiteral("apple"), true, false, false, 0, -1, -1, {id(appleBanana), id(apple)}, 3},
        {"all bodies", QStringLiteral("apple"), false, true, false, 0, -1, -1, {id(cherry)}, 3},
        {"wildcards keep their meaning", QStringLiteral("b?nana"), true, false, false, 0, -1, -1,
         {id(appleBanana), id(banana)}, 3},
        {"regular expression", QStringLiteral("^(Apple|Cherry) [pt]"), true, false, true, 0, -1, -1,
         {id(apple), id(cherry)}, 3},
        {"a bad expression matches nothing", QStringLiteral("(["), true, false, true, 0, -1, -1, {}, 3},
        {"one account", QStringLiteral("a"), true, false, false, 1, local, -1,
         {id(appleBanana), id(apple), id(banana)}, 2},
        {"one group", QStringLiteral("a"), true, false, false, 2, local, 1, {id(banana)}, 1},
        {"no account chosen", QStringLiteral("a"), true, false, false, 1, -1, -1, {}, 0},
        {"no group chosen", QStringLiteral("a"), true, false, false, 2, local, -1, {}, 0},
    };
    for (const Case &c : cases) {
        // Found Messages is emptied each round, because Find adds to what is there.
        window->Session()->FoundMessages().ClearAll();
        // Each case gets a new window, so the defaults checked next are those of a fresh one.
        TFindMessage find(window->Session()->Commands(), window->Session()->Servers(), window.get());
        find.SetInform([this](const QString &text) { informed << text; });
        EXPECT_TRUE(find.SubjectCheck()->isChecked());
        EXPECT_TRUE(find.ScopeButton(0)->isChecked());
        EXPECT_FALSE(find.AccountList()->isEnabled());
        find.SearchEdit()->setText(c.text);
        find.SubjectCheck()->setChecked(c.subjects);
        find.BodyCheck()->setChecked(c.bodies);
        find.RegexCheck()->setChecked(c.regex);
        find.ScopeButton(c.scope)->setChecked(true);
        // The account list is usable for the account and group scopes, the group list only for the
        // group scope.
        EXPECT_EQ(find.AccountList()->isEnabled(), c.scope > 0) << c.name;
        EXPECT_EQ(find.GroupList()->isEnabled(), c.scope == 2) << c.name;
        // Index -1 leaves the combo box with nothing chosen.
        find.AccountList()->setCurrentIndex(c.account);
        if (c.account >= 0) {
            EXPECT_EQ(find.AccountList()->currentText(), QStringLiteral("127.0.0.1"));
            // Choosing the local account fills the group list with its two groups, alt.fruit first
            // and alt.veg second.
            ASSERT_EQ(find.GroupList()->count(), 2) << c.name;
            EXPECT_EQ(find.GroupList()->itemText(1), QStringLiteral("alt.veg"));
        }
        find.GroupList()->setCurrentIndex(c.group);
        // Find runs before returning and accepts the window, even when it finds nothing or the
        // expression is bad.
        find.Find();
        EXPECT_EQ(find.result(), QDialog::Accepted) << c.name;
        QStringList expected = c.found;
        expected.sort();
        EXPECT_EQ(foundIds(), expected) << c.name;
        EXPECT_EQ(find.BarMaximum(), c.groups) << c.name;
        EXPECT_EQ(find.BarPeak(), c.groups) << c.name;
        EXPECT_FALSE(find.Bar()->isVisible());
    }
    // None of the cases above shows a message.
    EXPECT_TRUE(informed.isEmpty());

    // A blank phrase: the text, and the window stays open.
    TFindMessage blank(window->Session()->Commands(), window->Session()->Servers(), window.get());
    // A phrase of blanks counts as empty: the message is shown and the window is not accepted.
    blank.SetInform([this](const QString &text) { informed << text; });
    blank.SearchEdit()->setText(QStringLiteral("  "));
    blank.Find();
    EXPECT_EQ(informed, QStringList{QStringLiteral("You need to enter a search phrase")});
    EXPECT_NE(blank.result(), QDialog::Accepted);

    // The command: Find adds to Found Messages and shows it.
    window->Session()->FoundMessages().ClearAll();
    folders->setCurrentIndex(folderModel()->Head(0));
    ASSERT_TRUE(act("FindMessages")->isEnabled());
    bool driven = false;
    // A zero timer fires inside the event loop of the modal Find window that the trigger opens.
    // Its Find accepts that window, which lets trigger return.
    QTimer::singleShot(0, window.get(), [&driven] {
        auto *find = qobject_cast<TFindMessage *>(QApplication::activeModalWidget());
        if (!find)
            return;
        driven = true;
        find->SearchEdit()->setText(QStringLiteral("bread"));
        find->Find();
    });
    act("FindMessages")->trigger();
    // Set only when the modal window was found and driven.
    EXPECT_TRUE(driven);
    EXPECT_EQ(foundIds(), QStringList{id(banana)});
    EXPECT_TRUE(foundShown());
    EXPECT_EQ(listed(), QStringList{QStringLiteral("Banana bread")});
}

// Find is offered only while an account exists.
TEST_F(SearchAndDecodeTest, FindNeedsAnAccount)
{
    EXPECT_TRUE(act("FindMessages")->isEnabled());
    // The fixture's only account is removed, so no account remains.
    window->Session()->Commands().RemoveAccount(QStringLiteral("127.0.0.1"));
    EXPECT_FALSE(act("FindMessages")->isEnabled());
}

// The Index Messages window: Start turns into Stop, the window cannot be
// closed while the rebuild runs, Stop cancels it; a full run lists the
// groups and fills the index.
TEST_F(IndexedStoreTest, TheIndexWindowStartsStopsAndStaysOpenWhileRunning)
{
    // The background indexer is stopped here and started again at the end, so it does not run
    // beside the rebuild.
    window->Session()->Commands().StopBackgroundIndexer();
    TIndexMessages index(false, window.get());
    index.show();
    EXPECT_EQ(index.Label()->text(), QStringLiteral("Press the start button to begin indexing."));
    // One bar step per group: alt.fruit, alt.veg and alt.far.
    EXPECT_EQ(index.Bar()->maximum(), 3);
    EXPECT_EQ(index.List()->headerItem()->text(0), QStringLiteral("Action"));
    EXPECT_EQ(index.List()->headerItem()->text(1), QStringLiteral("Progress"));
    {
        // Held here, the index tables keep the rebuild waiting until Stop.
        Transaction hold(QStringLiteral("documents"));
        // Start begins the rebuild; inside this block the held transaction keeps it from
        // finishing.
        QTest::mouseClick(index.StartButton(), Qt::LeftButton);
        ASSERT_TRUE(index.Running());
        EXPECT_EQ(index.StartButton()->text(), QStringLiteral("Stop"));
        EXPECT_EQ(index.Label()->text(), QStringLiteral("Indexing messages - please wait..."));
        // While the rebuild runs, close() refuses, and neither reject nor Escape hides the window.
        EXPECT_FALSE(index.close());
        index.reject();
        EXPECT_TRUE(index.isVisible());
        QTest::keyClick(&index, Qt::Key_Escape);
        EXPECT_TRUE(index.isVisible());
        // The same button, now reading Stop, asks the rebuild to cancel.
        QTest::mouseClick(index.StartButton(), Qt::LeftButton);
        EXPECT_EQ(index.Label()->text(), QStringLiteral("Cancelling - please wait, this may take a moment"));
    }
    QSignalSpy ended(&index, &TIndexMessages::RebuildEnded);
    ASSERT_TRUE(test::WaitUntil([&index] { return !index.Running(); }, 30000));
    ASSERT_EQ(ended.count(), 1);
    // The signal's first argument is true for the cancelled run, and the label and button return
    // to their idle texts.
    EXPECT_TRUE(ended.at(0).at(0).toBool());
    EXPECT_EQ(index.Label()->text(), QStringLiteral("Indexing cancelled"));
    EXPECT_EQ(index.StartButton()->text(), QStringLiteral("Start"));
    EXPECT_EQ(index.Bar()->value(), 0);

    // Recording starts before the second Start, so every bar change of the full run is caught.
    QSignalSpy steps(index.Bar(), &QProgressBar::valueChanged);
    QTest::mouseClick(index.StartButton(), Qt::LeftButton);
    ASSERT_TRUE(test::WaitUntil([&index] { return !index.Running(); }, 30000));
    EXPECT_EQ(index.Label()->text(), QStringLiteral("Indexing complete"));
    QList<int> values;
    for (const QList<QVariant> &v : std::as_const(steps))
        values << v.at(0).toInt();
    // One step per group, then back to 0 when the run ends.
    EXPECT_EQ(values, (QList<int>{1, 2, 3, 0}));
    // Groups go on top as they come; the clearing line stays last.
    QStringList lines;
    // Each group's line goes on top as it is done, so the groups read in reverse of the order they
    // were processed, while "Deleting old indexes" stays at the bottom.
    for (int i = 0; i < index.List()->topLevelItemCount(); ++i) {
        const QTreeWidgetItem *item = index.List()->topLevelItem(i);
        lines << item->text(0) + u'|' + item->text(1);
    }
    EXPECT_EQ(lines, (QStringList{QStringLiteral("alt.far (1 messages)|Complete"),
                                  QStringLiteral("alt.veg (1 messages)|Complete"),
                                  QStringLiteral("alt.fruit (2 messages)|Complete"),
                                  QStringLiteral("Deleting old indexes|Complete")}));
    Query documents(QStringLiteral("documents"), QStringLiteral("select count(*) from documents"));
    // The full run leaves one document per stored message.
    EXPECT_EQ(documents.Scalar(), 4);
    // With the rebuild finished, close() succeeds.
    EXPECT_TRUE(index.close());
    window->Session()->Commands().StartBackgroundIndexer();
}

// "Reindex Messages..." asked for by the help page's rebuild link: the
// window starts by itself, the background indexer stands still meanwhile and runs again
// afterwards, and what was offered meanwhile is indexed then.
TEST_F(IndexedStoreTest, ReindexFromAHelpPageStartsByItselfWithTheIndexerHeld)
{
    TIndexSelectedThread *indexer = window->Session()->Indexer();
    ASSERT_TRUE(indexer && indexer->isRunning());
    bool indexerStood = false;
    bool autoStarted = false;
    QString label;
    // ShowHelp and FollowLink only return once the modal Index Messages window closes, so this
    // closure does the checking from inside that window's event loop.
    std::function<void()> drive = [&] {
        auto *index = qobject_cast<TIndexMessages *>(QApplication::activeModalWidget());
        if (!index) {
            // Until the modal window exists, the closure tries again every 10 ms.
            QTimer::singleShot(10, window.get(), drive);
            return;
        }
        // The background indexer must already be stopped while the window is open.
        indexerStood = !indexer->isRunning();
        // Nobody pressed Start: the window does, half a second after it shows.
        autoStarted = test::WaitUntil([index] { return index->Running(); }, 10000);
        test::WaitUntil([index] { return !index->Running(); }, 30000);
        label = index->Label()->text();
        // An item for banana's row with the subject "Quince" is offered while the indexer stands
        // still; it must be indexed once the indexer runs again.
        indexer->Offer(server->ID(), veg->ID(), banana, QStringLiteral("Quince"), QString());
        // Closing the window ends its modal loop, so the rebuild link's handling can return.
        index->close();
    };
    QTimer::singleShot(0, window.get(), drive);
    window->ShowHelp(QStringLiteral("contents.htm"));
    ASSERT_TRUE(window->HelpWindow());
    // Following the rebuild link opens the Index Messages window modally; the call blocks until
    // drive closes it.
    window->HelpWindow()->FollowLink(QUrl(QStringLiteral("vantor://reindexnow")));
    EXPECT_TRUE(indexerStood);
    EXPECT_TRUE(autoStarted);
    EXPECT_EQ(label, QStringLiteral("Indexing complete"));
    ASSERT_TRUE(indexer->isRunning());
    // DrainIndexer lets the restarted indexer work through what was offered before the search
    // below.
    window->Session()->DrainIndexer();
    bool any = false;
    // Lower-case "quince" finds the row offered as "Quince".
    window->Session()->Commands().QuickSearch(QStringLiteral("quince"), &any);
    EXPECT_TRUE(any) << "offered while the indexer stood still, indexed once it ran again";
    EXPECT_EQ(foundIds(), QStringList{id(banana)});
}

// Save as HTML writes the preview's page; Print renders the preview; both
// only for a downloaded message.
TEST_F(SearchAndDecodeTest, SavesAndPrintsTheShownMessage)
{
    TNewsgroup *g = addGroup(QStringLiteral("alt.test"));
    const qint64 header = insert(g, 1, QStringLiteral("Only a header"));
    const qint64 full = insert(g, 2, QStringLiteral("Saved page"), QStringLiteral("Body & <text> to keep"));
    window->RebuildFolderList();
    TFolderTreeModel *entries = folderModel();
    // The folder tree fills lazily, so the second head and then the first account under it are
    // fetched before their rows are read.
    if (entries->canFetchMore(entries->Head(1)))
        entries->fetchMore(entries->Head(1));
    // The first entry under the second head is the local account, and its only group is alt.test.
    const QModelIndex serverEntry = entries->index(0, 0, entries->Head(1));
    if (entries->canFetchMore(serverEntry))
        entries->fetchMore(serverEntry);
    folders->setCurrentIndex(folderModel()->index(0, 0, serverEntry));
    ASSERT_EQ(window->MessagePane().Context().group, g);
    focus(g->Messages()->FindByID(header));
    // A header without a body can be neither saved nor printed.
    EXPECT_FALSE(act("SaveAsHTML")->isEnabled());
    EXPECT_FALSE(act("PrintMessage")->isEnabled());
    focus(g->Messages()->FindByID(full));
    ASSERT_TRUE(act("SaveAsHTML")->isEnabled());
    ASSERT_TRUE(act("PrintMessage")->isEnabled());

    const QString path = root->root() + QStringLiteral("page.html");
    QString filter;
    // The save question records the file filter it is offered and answers with a fixed path.
    window->SearchPrompts().saveFile = [&](const QString &, const QString &f) {
        filter = f;
        return path;
    };
    act("SaveAsHTML")->trigger();
    EXPECT_TRUE(filter.contains(u"*.html")) << filter.toStdString();
    const QString page = QString::fromUtf8(test::ReadFile(path));
    EXPECT_TRUE(page.contains(u"Saved page"));
    EXPECT_TRUE(page.contains(u"to keep")) << page.toStdString();
    // The literal "<text>" must not appear, so markup in the article is written escaped rather
    // than as tags.
    EXPECT_FALSE(page.contains(u"<text>")) << "the article's text is escaped";
    // Cancelled: nothing written.
    QFile::remove(path);
    // An empty answer counts as cancelled, and no file is written.
    window->SearchPrompts().saveFile = [](const QString &, const QString &) { return QString(); };
    act("SaveAsHTML")->trigger();
    EXPECT_FALSE(QFile::exists(path));

    const QString pdf = root->root() + QStringLiteral("printed.pdf");
    // The print question sends output to a PDF file, runs the given render step on that printer,
    // and reports success.
    window->SearchPrompts().print = [&](QPrinter &printer, const std::function<void(QPrinter *)> &render) {
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(pdf);
        render(&printer);
        return true;
    };
    act("PrintMessage")->trigger();
    // "%PDF" opens every PDF file, so the preview was really rendered into one.
    EXPECT_TRUE(test::ReadFile(pdf).startsWith("%PDF"));
}

// The web search address keeps the whole selection as the query: blanks
// become "+", characters with a meaning in an address are percent-encoded.
TEST(WebSearch, TheSelectionStaysTheWholeQuery)
{
    // Each selection and the query it must give. Blanks become "+", while '&', '#', '%', '+', '='
    // and '?' are percent-encoded, and "é" becomes its UTF-8 bytes "%C3%A9".
    const struct {
        const char *selection;
        const char *query; // after "q="
    } cases[] = {
        {"usenet reader", "usenet+reader"},
        {"fish & chips", "fish+%26+chips"},
        {"C# tips", "C%23+tips"},
        {"100% sure", "100%25+sure"},
        {"a+b=c?", "a%2Bb%3Dc%3F"},
        {"caf\xc3\xa9", "caf%C3%A9"},
    };
    for (const auto &c : cases) {
        const QString selection = QString::fromUtf8(c.selection);
        const QString address = TCommands::WebSearchAddress(selection);
        // The last '=' is taken as the one after "q", which holds only because any '=' in the
        // selection is encoded as %3D.
        const qsizetype q = address.lastIndexOf(u'=');
        ASSERT_GT(q, 0);
        EXPECT_TRUE(address.startsWith(u"https://")) << c.selection;
        EXPECT_EQ(address.mid(q + 1), QString::fromLatin1(c.query)) << c.selection;
        const QUrl url = QUrl::fromEncoded(address.toUtf8(), QUrl::StrictMode);
        ASSERT_TRUE(url.isValid()) << c.selection;
        // An encoded '#' leaves the address without a fragment.
        EXPECT_TRUE(url.fragment().isEmpty()) << c.selection;
        // An encoded '&' leaves exactly one query item.
        EXPECT_EQ(QUrlQuery(url).queryItems(QUrl::FullyDecoded).size(), 1) << c.selection;
        // Read back as a search engine does: "+" a blank, then the escapes.
        QStringList words;
        // Splitting on "+" before decoding gives back the words. A "+" typed by the user survives
        // as %2B, so it is not taken for a blank.
        for (const QString &piece : address.mid(q + 1).split(u'+'))
            words << QUrl::fromPercentEncoding(piece.toLatin1());
        EXPECT_EQ(words.join(u' '), selection) << c.selection;
    }
}

// The preview's web search: captioned with the selection, offered only with
// one, and opening the address of the selection.
TEST_F(SearchAndDecodeTest, TheWebSearchCommandSearchesTheSelection)
{
    Opened opened;
    // https addresses go to the recorder instead of a browser until the handler is removed below.
    QDesktopServices::setUrlHandler(QStringLiteral("https"), &opened, "open");
    preview->setPlainText(QStringLiteral("Look up fish & chips #1 please"));
    // Nothing is selected yet, so the command is not offered.
    EXPECT_FALSE(act("GoogleSelected")->isEnabled());
    QTextCursor cursor = preview->textCursor();
    // "Look up " is 8 characters and the selection is 15, so it spans positions 8 to 23.
    cursor.setPosition(8);
    cursor.setPosition(23, QTextCursor::KeepAnchor);
    preview->setTextCursor(cursor);
    ASSERT_EQ(preview->textCursor().selectedText(), QStringLiteral("fish & chips #1"));
    EXPECT_TRUE(act("GoogleSelected")->isEnabled());
    EXPECT_EQ(act("GoogleSelected")->text(), QStringLiteral("Google for fish & chips #1"));
    act("GoogleSelected")->trigger();
    QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
    ASSERT_EQ(opened.urls.size(), 1);
    // QUrlQuery does not turn "+" back into blanks, so the decoded value keeps them while "&" and
    // "#" are decoded back.
    EXPECT_EQ(QUrlQuery(opened.urls[0]).queryItemValue(QStringLiteral("q"), QUrl::FullyDecoded),
              QStringLiteral("fish+&+chips+#1"));
    // The opened address is exactly the one WebSearchAddress builds for the same selection.
    EXPECT_EQ(opened.urls[0].toEncoded(), TCommands::WebSearchAddress(QStringLiteral("fish & chips #1")).toUtf8());
}

} // namespace

#include "search_and_decode_test.moc"
