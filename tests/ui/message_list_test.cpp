// The main window's message list and preview: the item model over a group's
// list (captions, pictures, fonts, strike-out, sorting) with the item model
// tester watching it, navigation, the preview of the three kinds of message
// with read-on-preview, a header download into the shown group, and the
// link rules of the preview.

#include "app/session.h"
#include "base/lang.h"
#include "model/my_threads.h"
#include "model/newsgroups.h"
#include "model/servers.h"
#include "store/data_module.h"
#include "store/database.h"
#include "store/settings.h"
#include "fake_news_server.h"
#include "test_support.h"
#include "window_fixture.h"
#include "ui/main/main_actions.h"
#include "ui/main/main_window.h"
#include "ui/main/message_pane.h"
#include "ui/models/message_tree_model.h"
#include "ui/preview/html_view.h"
#include "ui/preview/link_rules.h"

#include <QAbstractItemModelTester>
#include <QAction>
#include <QDataStream>
#include <QIODevice>
#include <QDateTime>
#include <QDesktopServices>
#include <QFont>
#include <QHeaderView>
#include <QLocale>
#include <QMimeData>
#include <QSignalSpy>
#include <QTest>
#include <QTextDocument>
#include <QTextFrame>
#include <QTreeView>
#include <QTreeWidget>
#include <gtest/gtest.h>
#include <memory>

using namespace vantor;

namespace {

// Goes back `days` × 86400 seconds from now in UTC. For example, 1.5 gives 129600 seconds. The C
// locale keeps the day and month names in English whatever the system locale, and the fixed
// "+0000" matches the UTC time.
QString daysAgo(double days)
{
    const QDateTime when = QDateTime::currentDateTimeUtc().addSecs(qint64(-days * 86400.0));
    return QLocale::c().toString(when, QStringLiteral("ddd, dd MMM yyyy HH:mm:ss")) + QStringLiteral(" +0000");
}

// One stored message for `insert`. The defaults give an unread, not downloaded message dated a day
// back, with ten lines and a fixed poster.
struct Row {
    Row(QString id_, QString subject_, QString refs_ = {}, double day_ = 1, bool read_ = false, QByteArray body_ = {},
        QString from_ = QStringLiteral("Poster <p@example.com>"), int lines_ = 10)
        : id(std::move(id_)), subject(std::move(subject_)), refs(std::move(refs_)), day(day_), read(read_),
          body(std::move(body_)), from(std::move(from_)), lines(lines_)
    {
    }
    QString id;
    QString subject;
    QString refs;
    double day;
    bool read;
    QByteArray body; // a stored article makes the message downloaded
    QString from;
    int lines;
};

// Receives the links the desktop would open.
class Opened : public QObject {
    Q_OBJECT
public:
    QList<QUrl> urls;
public Q_SLOTS:
    // The slot is named "open" because `QDesktopServices::setUrlHandler` is given that method name
    // as a string.
    void open(const QUrl &url) { urls.append(url); }
};

class MessageListTest : public test::WindowTest {
protected:
    // Purging is turned off and the header count is set before `open()`, so they apply to the
    // session it starts.
    void SetUp() override
    {
        WindowTest::SetUp();
        Settings().SetPurgeHeaders(false);
        Settings().SetDownloadHeaderCount(-1);
        answer = false;
        open();
        tree = window->findChild<QTreeView *>(QStringLiteral("MessageTree"));
        preview = window->findChild<THTMLView *>(QStringLiteral("HTMLView"));
        ASSERT_TRUE(tree && preview);
        model = &window->MessagePane().Model();
        // The tester is created only after the window exists and uses fatal reporting, so any
        // model inconsistency during a test aborts it at once.
        tester = std::make_unique<QAbstractItemModelTester>(model, QAbstractItemModelTester::FailureReportingMode::Fatal);
        server = window->Session()->Servers().Add(QStringLiteral("127.0.0.1"));
    }
    void TearDown() override
    {
        // The tester is dropped first, so it stops watching the model before the base teardown
        // runs.
        tester.reset();
        WindowTest::TearDown();
    }
    TNewsgroup *addGroup(const QString &name)
    {
        TNewsgroup *g = server->Newsgroups()->Add(name);
        // Never purging keeps rows dated days or weeks back in the group.
        g->SetDoPurge(PurgeMode::Never);
        return g;
    }
    qint64 insert(TNewsgroup *g, const Row &r)
    {
        // `:Number` is bound once and fills both `ServerID` and `DownloadMessageID`.
        Query q(QStringLiteral("newsmessages"),
                QStringLiteral("insert into newsmessages(GroupID, ServerID, MessageID, DownloadMessageID, Subject, Date, "
                               "\"From\", Lines, \"References\", Body, Read, Downloaded, Watch, SavedRaw, "
                               "CustomHighlight, CustomColour) values(:GroupID, :Number, :MessageID, :Number, :Subject, "
                               ":Date, :From, :Lines, :References, :Body, :Read, :Downloaded, 0, 0, 0, 0)"));
        q.Bind(QStringLiteral(":GroupID"), g->ID());
        // Each insert takes the next number, giving 1, 2, 3 and so on. The header-download test
        // numbers its new articles after the last one used.
        q.Bind(QStringLiteral(":Number"), ++number);
        q.Bind(QStringLiteral(":MessageID"), r.id);
        q.Bind(QStringLiteral(":Subject"), r.subject);
        q.Bind(QStringLiteral(":Date"), daysAgo(r.day));
        q.Bind(QStringLiteral(":From"), r.from);
        q.Bind(QStringLiteral(":Lines"), r.lines);
        q.Bind(QStringLiteral(":References"), r.refs);
        // An empty body is stored as a null string, and `Downloaded` is set only when a body is
        // given.
        q.Bind(QStringLiteral(":Body"), r.body.isEmpty() ? QVariant(QString()) : QVariant(QString::fromUtf8(r.body)));
        q.Bind(QStringLiteral(":Read"), r.read);
        q.Bind(QStringLiteral(":Downloaded"), !r.body.isEmpty());
        q.Exec();
        return q.LastInsertId();
    }
    // Loads the group and shows it, as the folder selection does.
    void show(TNewsgroup *g, const QList<Row> &rows)
    {
        for (const Row &r : rows)
            insert(g, r);
        // Loading reads the inserted rows into the group's list. The binaries flag comes from the
        // group name, which turns on the binary-set handling.
        g->LoadMessages();
        shown = g;
        window->FillMessageList({g->Messages(), g, g->GroupName().contains(u"binaries"), false});
    }
    // Looks in the group last passed to `show`, so it is only usable after `show`.
    TNewsMessage *msg(const char *messageId) const { return shown->Messages()->FindByMessageID(messageId); }
    QString caption(TNewsMessage *m, int column = 0) const { return model->IndexOf(m, column).data().toString(); }
    // Top-level subjects in model row order, joined with commas, so a sort order compares as one
    // string.
    QString rootSubjects() const
    {
        QStringList s;
        for (int r = 0; r < model->rowCount(); ++r)
            s << TMessageTreeModel::Message(model->index(r, 0))->Subject();
        return s.join(u',');
    }
    void trigger(const char *name) { window->Actions().Action(QString::fromLatin1(name))->trigger(); }
    // A minimal article: CRLF header lines, a blank line, then the body.
    static QByteArray article(const QByteArray &subject, const QByteArray &body)
    {
        return "From: Poster <p@example.com>\r\nSubject: " + subject + "\r\nNewsgroups: alt.test\r\n\r\n" + body +
               "\r\n";
    }

    std::unique_ptr<QAbstractItemModelTester> tester;
    QTreeView *tree = nullptr;
    THTMLView *preview = nullptr;
    TMessageTreeModel *model = nullptr;
    TServer *server = nullptr;
    TNewsgroup *shown = nullptr;
    // The last article number used; `insert` and the header download both read it.
    qint64 number = 0;
};

// A thread of three: a root with two unread replies, one reply below the other.
const QList<Row> threeInAThread = {
    {QStringLiteral("<r@x>"), QStringLiteral("Root"), {}, 3, true},
    {QStringLiteral("<a@x>"), QStringLiteral("Re: Root"), QStringLiteral("<r@x>"), 2},
    {QStringLiteral("<b@x>"), QStringLiteral("Re: Root"), QStringLiteral("<r@x> <a@x>"), 1},
};

} // namespace

TEST_F(MessageListTest, CaptionsCountTheUnreadRepliesBelowEachNode)
{
    show(addGroup(QStringLiteral("alt.test")), threeInAThread);
    TNewsMessage *r = msg("<r@x>");
    ASSERT_EQ(model->rowCount(), 1);
    // The root has two unread replies below it, and `<a@x>` has one (`<b@x>`). `<b@x>` has none,
    // so no count is added.
    EXPECT_EQ(caption(r), QStringLiteral("Root (2)"));
    EXPECT_EQ(caption(msg("<a@x>")), QStringLiteral("Re: Root (1)"));
    EXPECT_EQ(caption(msg("<b@x>")), QStringLiteral("Re: Root"));
    EXPECT_EQ(caption(r, 1), QStringLiteral("Poster <p@example.com>"));
    EXPECT_EQ(caption(r, 3), QStringLiteral("10"));
    EXPECT_FALSE(caption(r, 2).isEmpty());
    // Threads start closed: the replies are there but not asked for.
    EXPECT_TRUE(model->hasChildren(model->IndexOf(r)));
    EXPECT_FALSE(tree->isExpanded(model->IndexOf(r)));

    // Reading the replies takes the count and the root's highlight away at once.
    QSignalSpy changed(model, &QAbstractItemModel::dataChanged);
    // The root starts bold because unread replies sit below it.
    const QFont highlighted = model->IndexOf(r).data(Qt::FontRole).value<QFont>();
    EXPECT_TRUE(highlighted.bold());
    shown->Messages()->SetRead(msg("<a@x>"), true);
    shown->Messages()->SetRead(msg("<b@x>"), true);
    // At least one `dataChanged` is expected per `SetRead`.
    EXPECT_GE(changed.count(), 2);
    EXPECT_EQ(caption(r), QStringLiteral("Root"));
    EXPECT_FALSE(model->IndexOf(r).data(Qt::FontRole).value<QFont>().bold());
}

TEST_F(MessageListTest, PicturesFollowTheMessageState)
{
    show(addGroup(QStringLiteral("alt.test")),
         {{QStringLiteral("<plain@x>"), QStringLiteral("Plain"), {}, 6},
          {QStringLiteral("<zero@x>"), QStringLiteral("Files (0/3)"), {}, 5, false, article("Files (0/3)", "text")},
          {QStringLiteral("<w@x>"), QStringLiteral("Watched"), {}, 4},
          {QStringLiteral("<i@x>"), QStringLiteral("Ignored"), {}, 3},
          {QStringLiteral("<d@x>"), QStringLiteral("Marked"), {}, 2},
          {QStringLiteral("<del@x>"), QStringLiteral("Deleted"), {}, 1},
          {QStringLiteral("<t@x>"), QStringLiteral("Thread"), {}, 1},
          {QStringLiteral("<t1@x>"), QStringLiteral("Re: Thread"), QStringLiteral("<t@x>"), 0.5}});
    TBaseNewsMessages &list = *shown->Messages();
    list.Apply(msg("<w@x>"), MessageAction::Watch);
    list.Apply(msg("<i@x>"), MessageAction::Ignore);
    list.Apply(msg("<d@x>"), MessageAction::MarkForDownload);
    list.Apply(msg("<del@x>"), MessageAction::MarkForDeletion);
    list.Apply(msg("<t1@x>"), MessageAction::MarkForDownload);
    const struct {
        const char *id;
        int picture;
    } cases[] = {{"<plain@x>", -1}, {"<zero@x>", 13}, {"<w@x>", 11}, {"<i@x>", 16},
                 {"<d@x>", 0},      {"<del@x>", 12},  {"<t@x>", 0},  {"<t1@x>", 0}};
    for (const auto &c : cases) {
        const QModelIndex i = model->IndexOf(msg(c.id));
        EXPECT_EQ(i.data(TMessageTreeModel::PictureRole).toInt(), c.picture) << c.id;
        EXPECT_EQ(i.data(Qt::DecorationRole).isNull(), c.picture < 0) << c.id;
        // Only the subject column carries a picture.
        EXPECT_TRUE(model->IndexOf(msg(c.id), 1).data(Qt::DecorationRole).isNull()) << "only the subject has one";
    }
}

TEST_F(MessageListTest, FontsFollowTheMessageState)
{
    show(addGroup(QStringLiteral("alt.test")),
         {{QStringLiteral("<m@x>"), QStringLiteral("Message"), {}, 2},
          {QStringLiteral("<t@x>"), QStringLiteral("Thread"), {}, 1, true},
          {QStringLiteral("<t1@x>"), QStringLiteral("Re: Thread"), QStringLiteral("<t@x>"), 1, true},
          {QStringLiteral("<t2@x>"), QStringLiteral("Re: Re: Thread"), QStringLiteral("<t@x> <t1@x>"), 1}});
    TNewsMessage *m = msg("<m@x>");
    TNewsMessage *t1 = msg("<t1@x>");
    // downloaded, read, watched, ignored -> state font.
    const struct {
        bool downloaded, read, watched, ignored;
        int font;
    } states[] = {{true, false, false, false, 0}, {true, true, false, false, 1}, {false, false, false, false, 2},
                  {false, true, false, false, 3}, {true, false, true, false, 4}, {false, true, true, false, 5},
                  {true, false, false, true, 6},  {false, true, true, true, 7}};
    for (const auto &s : states) {
        m->SetDownloaded(s.downloaded);
        m->SetReadInMemory(s.read);
        m->SetWatched(s.watched);
        m->SetIgnored(s.ignored);
        // Per the comments below, the third argument turns HighlightThread on and the fourth
        // HighlightSubThread. With the second argument false, nothing is struck out.
        const TMessageLook look = MessageLook(*m, true, false, true, false);
        EXPECT_EQ(look.fontIndex, s.font);
        EXPECT_FALSE(look.strikeOut);
        const SettingFont expected = Settings().StateFont(s.font);
        const QModelIndex i = model->IndexOf(m);
        EXPECT_EQ(i.data(Qt::FontRole).value<QFont>().bold(), expected.bold) << s.font;
        const QColor colour = i.data(Qt::ForegroundRole).value<QColor>();
        // The colour is packed as red | green << 8 | blue << 16 to match the setting's integer.
        // For example, 255 packs as pure red.
        EXPECT_EQ(colour.red() | colour.green() << 8 | colour.blue() << 16, expected.colour) << s.font;
    }
    // A read root over an unread reply is highlighted when HighlightThread is on.
    EXPECT_EQ(MessageLook(*msg("<t@x>"), true, false, true, false).fontIndex, 2);
    EXPECT_EQ(MessageLook(*msg("<t@x>"), true, false, false, false).fontIndex, 3);
    // A read reply over an unread one only with HighlightSubThread.
    EXPECT_EQ(MessageLook(*t1, false, false, true, false).fontIndex, 3);
    EXPECT_EQ(MessageLook(*t1, false, false, true, true).fontIndex, 2);
    // A custom highlight gives its colour.
    m->SetCustomHighlightInMemory(true);
    m->SetCustomColourInMemory(255);
    // 255 in that packing is red 255, green 0, blue 0.
    EXPECT_EQ(model->IndexOf(m).data(Qt::ForegroundRole).value<QColor>(), QColor(255, 0, 0));
}

TEST_F(MessageListTest, IncompleteBinarySetsAreStruckOut)
{
    QList<Row> rows;
    // Adds parts 1 to `parts`, each with the subject "name (p/total)". "four" has 4 of 5 parts and
    // is incomplete; "five" has all 5.
    auto set = [&rows](const QString &name, int parts, int total) {
        for (int p = 1; p <= parts; ++p)
            rows.append({QStringLiteral("<%1.%2@x>").arg(name).arg(p),
                         QStringLiteral("%1 (%2/%3)").arg(name).arg(p).arg(total), {}, 1});
    };
    set(QStringLiteral("four"), 4, 5);
    set(QStringLiteral("five"), 5, 5);
    rows.append({QStringLiteral("<plain@x>"), QStringLiteral("no counter"), {}, 1});
    show(addGroup(QStringLiteral("alt.binaries.test")), rows);
    // Three rows: each set's parts are grouped under one row, plus the plain message.
    ASSERT_EQ(model->rowCount(), 3);
    auto struck = [this](const char *id) {
        return model->IndexOf(msg(id)).data(Qt::FontRole).value<QFont>().strikeOut();
    };
    EXPECT_TRUE(struck("<four.1@x>"));
    EXPECT_FALSE(struck("<five.1@x>"));
    EXPECT_FALSE(struck("<plain@x>"));
    // Outside a binaries group nothing is struck out.
    EXPECT_FALSE(MessageLook(*msg("<four.1@x>"), true, false, true, false).strikeOut);
}

TEST_F(MessageListTest, EachColumnSortsBothWays)
{
    show(addGroup(QStringLiteral("alt.test")),
         {{QStringLiteral("<b@x>"), QStringLiteral("beta"), {}, 2, false, {}, QStringLiteral("carol"), 5},
          {QStringLiteral("<a@x>"), QStringLiteral("Alpha"), {}, 1, false, {}, QStringLiteral("Bob"), 30},
          {QStringLiteral("<c@x>"), QStringLiteral("gamma"), {}, 3, false, {}, QStringLiteral("alice"), 7}});
    // Ascending puts the larger value first: Z before A, the newest first.
    const struct {
        int column;
        const char *ascending;
    } cases[] = {{0, "gamma,beta,Alpha"}, {1, "beta,Alpha,gamma"}, {2, "Alpha,beta,gamma"}, {3, "Alpha,gamma,beta"}};
    for (const auto &c : cases) {
        model->sort(c.column, Qt::AscendingOrder);
        EXPECT_EQ(rootSubjects(), QString::fromLatin1(c.ascending)) << c.column;
        model->sort(c.column, Qt::DescendingOrder);
        QStringList reversed = QString::fromLatin1(c.ascending).split(u',');
        std::reverse(reversed.begin(), reversed.end());
        EXPECT_EQ(rootSubjects(), reversed.join(u',')) << c.column;
    }
    // Through the header: a new column sorts ascending, the same one again flips.
    QHeaderView *header = tree->header();
    window->show();
    auto click = [header](int section) {
        // Clicks 5 pixels inside the section, halfway down the header.
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                          QPoint(header->sectionViewportPosition(section) + 5, header->height() / 2));
    };
    // Clicking column 0 first makes the click on column 2 a column change, so it sorts ascending.
    click(0);
    click(2);
    EXPECT_EQ(rootSubjects(), QStringLiteral("Alpha,beta,gamma"));
    click(2);
    EXPECT_EQ(rootSubjects(), QStringLiteral("gamma,beta,Alpha"));
}

TEST_F(MessageListTest, NavigationWalksClosedThreadsDepthFirst)
{
    show(addGroup(QStringLiteral("alt.test")),
         {{QStringLiteral("<A@x>"), QStringLiteral("A"), {}, 3, true},
          {QStringLiteral("<a1@x>"), QStringLiteral("Re: A"), QStringLiteral("<A@x>"), 2.9, true},
          {QStringLiteral("<a1a@x>"), QStringLiteral("Re: A"), QStringLiteral("<A@x> <a1@x>"), 2.8},
          {QStringLiteral("<a2@x>"), QStringLiteral("Re: A"), QStringLiteral("<A@x>"), 2.7, true},
          {QStringLiteral("<B@x>"), QStringLiteral("B"), {}, 2, true},
          {QStringLiteral("<C@x>"), QStringLiteral("C"), {}, 1, true},
          {QStringLiteral("<c1@x>"), QStringLiteral("Re: C"), QStringLiteral("<C@x>"), 0.5, true}});
    model->sort(2, Qt::DescendingOrder); // oldest first: A, B, C
    TMessagePane &pane = window->MessagePane();
    const QList<const char *> order = {"<A@x>", "<a1@x>", "<a1a@x>", "<a2@x>", "<B@x>", "<C@x>", "<c1@x>"};
    // Each step goes depth first through every message, including those inside closed threads.
    for (const char *id : order)
        EXPECT_EQ(pane.SelectNextMessage(), msg(id)) << id;
    // Past the last message the walk returns null and clears the selection.
    EXPECT_EQ(pane.SelectNextMessage(), nullptr);
    EXPECT_FALSE(tree->selectionModel()->hasSelection());
    // Walking back from the cleared selection starts at the last message.
    for (qsizetype i = order.size() - 1; i >= 0; --i)
        EXPECT_EQ(pane.SelectPreviousMessage(), msg(order[i])) << order[i];
    EXPECT_EQ(pane.SelectPreviousMessage(), nullptr);

    // Threads: from a reply the previous thread is its own root.
    tree->collapseAll();
    // With nothing selected, the first NextThread goes to the first root.
    trigger("NextThread");
    EXPECT_EQ(window->FocusedMessage(), msg("<A@x>"));
    trigger("NextThread");
    EXPECT_EQ(window->FocusedMessage(), msg("<B@x>"));
    // From B, the first step goes to C and the second into C's closed thread to `<c1@x>`.
    trigger("NextMessage");
    trigger("NextMessage");
    EXPECT_EQ(window->FocusedMessage(), msg("<c1@x>"));
    EXPECT_TRUE(tree->isExpanded(model->IndexOf(msg("<C@x>")))) << "the selected reply is shown";
    EXPECT_EQ(tree->selectionModel()->selectedRows().size(), 1);
    trigger("PreviousThread");
    EXPECT_EQ(window->FocusedMessage(), msg("<C@x>"));
    trigger("PreviousThread");
    EXPECT_EQ(window->FocusedMessage(), msg("<B@x>"));
    // From B: C, then past the last root to nothing.
    trigger("NextThread");
    trigger("NextThread");
    EXPECT_EQ(window->FocusedMessage(), nullptr);

    // The one unread message sits inside a closed thread; after it nothing is left.
    tree->collapseAll();
    // `<a1a@x>` is the only row inserted unread.
    trigger("NextUnread");
    EXPECT_EQ(window->FocusedMessage(), msg("<a1a@x>"));
    trigger("NextUnread");
    EXPECT_EQ(window->FocusedMessage(), nullptr);
    EXPECT_FALSE(tree->selectionModel()->hasSelection());
}

TEST_F(MessageListTest, PreviewShowsEachKindAndReadsOnlyWhatItShows)
{
    TNewsgroup *g = addGroup(QStringLiteral("alt.binaries.test"));
    const QString picture = root->root() + QStringLiteral("picture.png");
    // 100 bytes, so the size column should read "100".
    test::WriteFile(picture, QByteArray(100, 'x'));
    show(g, {{QStringLiteral("<d@x>"), QStringLiteral("Downloaded"), {}, 3, false, article("Downloaded", "Shown text")},
             {QStringLiteral("<n@x>"), QStringLiteral("Headers only"), {}, 2},
             {QStringLiteral("<p1@x>"), QStringLiteral("set (1/2)"), {}, 1, false, article("set (1/2)", "part one")},
             {QStringLiteral("<p2@x>"), QStringLiteral("set (2/2)"), {}, 1, false, article("set (2/2)", "part two")}});
    {
        Query q(QStringLiteral("newsmessages"),
                QStringLiteral("update newsmessages set DecodedAttachments = :Paths where ID = :ID"));
        // The stored paths are separated by newlines. `gone.png` does not exist, so only one
        // attachment is listed.
        q.Bind(QStringLiteral(":Paths"), picture + QStringLiteral("\n") + root->root() + QStringLiteral("gone.png"));
        q.Bind(QStringLiteral(":ID"), msg("<d@x>")->ID());
        q.Exec();
    }
    auto *attachments = window->findChild<QTreeWidget *>(QStringLiteral("AttachmentsList"));
    window->show();
    // Makes the row current and returns the preview text right after, so the preview must update
    // within the selection change.
    auto focus = [this](const char *id) {
        tree->selectionModel()->setCurrentIndex(model->IndexOf(msg(id)),
                                                QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        return preview->toPlainText();
    };

    const QString downloaded = focus("<d@x>");
    EXPECT_TRUE(downloaded.contains(u"Shown text")) << downloaded.toStdString();
    // Previewing a downloaded message marks it read.
    EXPECT_TRUE(msg("<d@x>")->Read());
    ASSERT_EQ(attachments->topLevelItemCount(), 1) << "only files on disk";
    EXPECT_EQ(attachments->topLevelItem(0)->text(0), QStringLiteral("picture.png"));
    EXPECT_EQ(attachments->topLevelItem(0)->text(1), QStringLiteral("100"));
    EXPECT_TRUE(attachments->isVisible());
    EXPECT_TRUE(preview->toHtml().contains(u"picture.png"));
    EXPECT_EQ(preview->document()->rootFrame()->frameFormat().background().color(), QColor(Qt::white))
        << "the page's background as the builder wrote it";
    EXPECT_TRUE(window->Actions().Action(QStringLiteral("WatchMessage"))->isEnabled());

    const QString notDownloaded = focus("<n@x>");
    EXPECT_TRUE(notDownloaded.contains(u"<Message has not been downloaded>")) << notDownloaded.toStdString();
    EXPECT_TRUE(notDownloaded.contains(u"Headers only"));
    // A message without a body is not marked read by showing it.
    EXPECT_FALSE(msg("<n@x>")->Read());
    EXPECT_FALSE(attachments->isVisible());

    // A later part of a binary set is shown without its body. The first part shows its body and is
    // marked read.
    const QString laterPart = focus("<p2@x>");
    EXPECT_TRUE(laterPart.contains(u"<This is part of a binary message - message body will not be displayed>"));
    EXPECT_FALSE(laterPart.contains(u"part two"));
    EXPECT_TRUE(focus("<p1@x>").contains(u"part one"));
    EXPECT_TRUE(msg("<p1@x>")->Read());

    // Nothing focused: the window's info page, no message left in the pane.
    tree->selectionModel()->clear();
    EXPECT_EQ(window->FocusedMessage(), nullptr);
}

// The paperclip is obeyed by its own link, never by a look-alike in the text.
TEST_F(MessageListTest, OnlyTheProgramsPaperclipStartsDecoding)
{
    show(addGroup(QStringLiteral("alt.test")),
         {{QStringLiteral("<z@x>"), QStringLiteral("file (0/2)"), {}, 1, false,
           article("file (0/2)", "see DECODEBINARY and vantor://allheaders")}});
    QSignalSpy decode(preview, &THTMLView::DecodeRequested);
    QSignalSpy commands(preview, &THTMLView::PageCommand);
    // Each obeyed paperclip runs the decode command, which first asks where to.
    int asked = 0;
    // Each decode first asks for a folder; answering with an empty path lets the count show how
    // many decodes ran.
    window->SearchPrompts().folder = [&asked](const QString &) {
        ++asked;
        return QString();
    };
    tree->setCurrentIndex(model->IndexOf(msg("<z@x>")));
    const QString html = preview->toHtml();
    // Finds the paperclip's per-page decode link in the generated HTML. Adding 6 skips past
    // `href="` and the link runs up to the next quote.
    const qsizetype at = html.indexOf(u"href=\"decode-");
    ASSERT_GE(at, 0) << html.toStdString();
    const QString link = html.mid(at + 6, html.indexOf(u'"', at + 6) - at - 6);
    // Look-alikes in the article text are ignored on an article page.
    preview->FollowLink(QUrl(QStringLiteral("DECODEBINARY")));
    preview->FollowLink(QUrl(QStringLiteral("vantor://allheaders")));
    EXPECT_EQ(decode.count(), 0);
    EXPECT_EQ(commands.count(), 0);
    preview->FollowLink(QUrl(link));
    EXPECT_EQ(decode.count(), 1);
    // On the program's own page the same links are obeyed.
    preview->ShowOwnPage(QStringLiteral("<a href=\"vantor://allheaders\">x</a>"));
    preview->FollowLink(QUrl(QStringLiteral("vantor://allheaders")));
    preview->FollowLink(QUrl(QStringLiteral("DECODEBINARY")));
    ASSERT_EQ(commands.count(), 1);
    EXPECT_EQ(commands.at(0).at(0).toString(), QStringLiteral("allheaders"));
    EXPECT_EQ(decode.count(), 2);
    // The old paperclip link means nothing on another page.
    preview->FollowLink(QUrl(link));
    EXPECT_EQ(decode.count(), 2);
    // Two prompts match the two decodes that ran.
    EXPECT_EQ(asked, 2);
}

TEST_F(MessageListTest, LinkRules)
{
    // The page's current paperclip link; only an exact match decodes.
    const QString clip = QStringLiteral("decode-1234");
    const struct {
        const char *href;
        bool ownPage;
        LinkAction action;
    } cases[] = {
        {"http://example.com/a", false, LinkAction::OpenOutside},
        {"HTTPS://example.com/", false, LinkAction::OpenOutside},
        {"ftp://ftp.example.com/pub", false, LinkAction::OpenOutside},
        {"mailto:someone@example.com", false, LinkAction::OpenOutside},
        {"mailto:someone@example.com?attach=/etc/passwd", false, LinkAction::Refused},
        {"mailto:a@example.com,b@example.com", false, LinkAction::Refused},
        {"news:alt.test", false, LinkAction::NewsLink},
        {"nntp://news.example.com/alt.test/12", false, LinkAction::NewsLink},
        {"news:<abc@example.com>", false, LinkAction::NewsLink},
        {"file:///etc/passwd", false, LinkAction::Refused},
        {"/etc/passwd", false, LinkAction::Refused},
        {"file:///etc/passwd", true, LinkAction::Refused},
        {"javascript:alert(1)", false, LinkAction::Refused},
        {"smb://host/share", false, LinkAction::Refused},
        {"http:///nohost", false, LinkAction::Refused},
        {"someone@example.com", false, LinkAction::OpenOutside}, // an address as the text has it
        {"someone@example.com?cc=x@example.com", false, LinkAction::Refused},
        {"Ann <someone@example.com>", false, LinkAction::Refused},
        {"", false, LinkAction::Refused},
        {"vantor://allheaders", false, LinkAction::Refused},
        {"vantor://allheaders", true, LinkAction::PageCommand},
        {"VANTOR://groupheaders", true, LinkAction::PageCommand},
        {"vantor:allheaders", true, LinkAction::Refused},
        {"DECODEBINARY", false, LinkAction::Refused},
        {"DECODEBINARY", true, LinkAction::Decode},
        {"decode-1234", false, LinkAction::Decode},
        {"decode-9999", false, LinkAction::Refused},
    };
    for (const auto &c : cases)
        EXPECT_EQ(ClassifyLink(QString::fromLatin1(c.href), c.ownPage, clip), c.action) << c.href << ' ' << c.ownPage;
    // Each call makes a new link, so an older page's link stops matching.
    EXPECT_NE(NewDecodeLink(), NewDecodeLink());

    // The pane hands only the allowed links to the desktop.
    Opened opened;
    // Routes the desktop's opens for these schemes to `opened`; they are unset again before
    // checking, so no handler is left for other tests.
    for (const char *scheme : {"http", "https", "ftp", "mailto", "file", "smb"})
        QDesktopServices::setUrlHandler(QString::fromLatin1(scheme), &opened, "open");
    QSignalSpy news(preview, &THTMLView::NewsLinkClicked);
    preview->ShowArticlePage(QStringLiteral("<p>text</p>"));
    for (const char *href : {"http://example.com/a", "file:///etc/passwd", "smb://host/share", "news:alt.test",
                             "mailto:someone@example.com", "other@example.com"})
        preview->FollowLink(QUrl(QString::fromLatin1(href)));
    for (const char *scheme : {"http", "https", "ftp", "mailto", "file", "smb"})
        QDesktopServices::unsetUrlHandler(QString::fromLatin1(scheme));
    // `file` and `smb` are refused, the news link goes to the signal, and the bare address is
    // opened as a `mailto` URL.
    EXPECT_EQ(opened.urls, (QList<QUrl>{QUrl(QStringLiteral("http://example.com/a")),
                                       QUrl(QStringLiteral("mailto:someone@example.com")),
                                       QUrl(QStringLiteral("mailto:other@example.com"))}));
    EXPECT_EQ(news.count(), 1);
}

TEST_F(MessageListTest, DraggedMessagesCarryTheirIds)
{
    show(addGroup(QStringLiteral("alt.test")), threeInAThread);
    std::unique_ptr<QMimeData> data(
        model->mimeData({model->IndexOf(msg("<r@x>")), model->IndexOf(msg("<r@x>"), 1), model->IndexOf(msg("<a@x>"))}));
    ASSERT_TRUE(data);
    QByteArray bytes = data->data(QString::fromLatin1(MessageIdsMimeType));
    QDataStream in(&bytes, QIODevice::ReadOnly);
    QList<qint64> ids;
    in >> ids;
    EXPECT_EQ(ids, (QList<qint64>{msg("<r@x>")->ID(), msg("<a@x>")->ID()}));
}

// A header download from the scripted server into the shown group: rows come
// in place, the selection, the open thread and the scroll position stay.
TEST_F(MessageListTest, AHeaderDownloadAddsRowsInPlace)
{
    QList<Row> rows = threeInAThread;
    // 60 read single-message threads dated 10 to 69 days back, enough rows to scroll.
    for (int i = 0; i < 60; ++i)
        rows.append({QStringLiteral("<old%1@x>").arg(i), QStringLiteral("Old %1").arg(i), {}, 10.0 + i, true});
    TNewsgroup *g = addGroup(QStringLiteral("alt.test"));
    show(g, rows);
    model->sort(2, Qt::DescendingOrder); // oldest first: the new threads go at the end
    window->show();
    // A small view, so the scroll position is something that can change.
    tree->resize(400, 200);
    tree->expand(model->IndexOf(msg("<r@x>")));
    tree->setCurrentIndex(model->IndexOf(msg("<a@x>")));
    tree->scrollTo(model->IndexOf(msg("<old30@x>")), QAbstractItemView::PositionAtTop);
    // The row at the top of the viewport before the download.
    const QModelIndex topBefore = tree->indexAt(QPoint(5, 5));
    QSignalSpy resets(model, &QAbstractItemModel::modelAboutToBeReset);
    QSignalSpy inserted(model, &QAbstractItemModel::rowsInserted);

    // An overview line: number, subject, poster, date, id, references, bytes and lines,
    // tab-separated and ending in CRLF.
    auto line = [](qint64 n, const QByteArray &subject, const QByteArray &id, const QByteArray &refs) {
        return QByteArray::number(n) + '\t' + subject + "\tPoster <p@example.com>\t" +
               QDateTime::currentDateTimeUtc().toString(Qt::RFC2822Date).toLatin1() + '\t' + id + '\t' + refs +
               "\t1000\t10\r\n";
    };
    // The new articles are numbered right after those already inserted.
    const QByteArray first = QByteArray::number(number + 1);
    const QByteArray last = QByteArray::number(number + 3);
    // The scripted replies: the greeting first, then one reply per expected command, ending with a
    // QUIT.
    const test::FakeNewsServer peer(
        {{"", "200 news ready\r\n"},
         {"MODE READER", "200 reader\r\n"},
         {"group alt.test", "211 3 " + first + ' ' + last + " alt.test\r\n"},
         {"XOVER " + first + '-' + last, "224 overview\r\n" + line(number + 1, "Re: Root", "<n1@x>", "<r@x> <a@x>") +
                                             line(number + 2, "New one", "<n2@x>", "") +
                                             line(number + 3, "Re: New one", "<n3@x>", "<n2@x>") + ".\r\n"}},
        test::NewsEnding::Quit);
    // The group's last message is set so only the three new numbers are requested.
    g->SetLastMessage(number);
    server->SetNNTPPort(peer.port());
    server->SetNNTPTimeout(10);
    g->StartHeaderDownload();
    ASSERT_TRUE(test::WaitUntil([g] { return !g->HeaderDownloadRunning(); }, 30000));
    // The download ending does not yet mean the rows are in the model, so a second wait follows.
    ASSERT_TRUE(test::WaitUntil([this] { return msg("<n3@x>") != nullptr; }, 10000));

    EXPECT_EQ(resets.count(), 0);
    EXPECT_GE(inserted.count(), 2);
    // 62 rows: 61 roots before the download (the root and the 60 old ones) plus the new thread
    // `<n2@x>`. `<n1@x>` joins the root's thread.
    EXPECT_EQ(model->rowCount(), 62);
    EXPECT_EQ(window->FocusedMessage(), msg("<a@x>"));
    EXPECT_TRUE(tree->isExpanded(model->IndexOf(msg("<r@x>"))));
    EXPECT_EQ(tree->indexAt(QPoint(5, 5)), topBefore);
    // `<a@x>` now has `<b@x>` and `<n1@x>` unread below it.
    EXPECT_EQ(caption(msg("<a@x>")), QStringLiteral("Re: Root (2)"));
    EXPECT_EQ(msg("<n1@x>")->Parent(), msg("<a@x>"));
}

// A worker's notice that the shown group changed shows its state again: a
// body that arrived meanwhile reaches the preview; another group's notice
// changes nothing.
TEST_F(MessageListTest, AGroupNoticeShowsTheFocusedMessageAgain)
{
    TNewsgroup *other = addGroup(QStringLiteral("alt.other"));
    show(addGroup(QStringLiteral("alt.test")), {{QStringLiteral("<n@x>"), QStringLiteral("Later")}});
    tree->setCurrentIndex(model->IndexOf(msg("<n@x>")));
    ASSERT_TRUE(preview->toPlainText().contains(u"<Message has not been downloaded>"));
    {
        Query q(QStringLiteral("newsmessages"),
                QStringLiteral("update newsmessages set Body = :Body, Downloaded = 1 where ID = :ID"));
        q.Bind(QStringLiteral(":Body"), QString::fromLatin1(article("Later", "Arrived body")));
        q.Bind(QStringLiteral(":ID"), msg("<n@x>")->ID());
        q.Exec();
    }
    msg("<n@x>")->SetDownloaded(true);
    // A notice for another group leaves the preview showing the old page.
    Q_EMIT window->Session()->GroupChanged(other->ID());
    EXPECT_FALSE(preview->toPlainText().contains(u"Arrived body"));
    Q_EMIT window->Session()->GroupChanged(shown->ID());
    EXPECT_TRUE(preview->toPlainText().contains(u"Arrived body"));
    // Showing the message again with its body marks it read.
    EXPECT_TRUE(msg("<n@x>")->Read());
}

// Double click on a message without a body marks its thread (BodyDownload
// 0); Delete in My Threads takes the selected threads out of it.
TEST_F(MessageListTest, DoubleClickMarksAndDeleteLeavesMyThreads)
{
    Settings().SetBodyDownload(0);
    show(addGroup(QStringLiteral("alt.test")), threeInAThread);
    window->show();
    tree->expandAll();
    const QRect reply = tree->visualRect(model->IndexOf(msg("<b@x>")));
    // A single click first, to show it marks nothing.
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, reply.center());
    EXPECT_FALSE(msg("<b@x>")->MarkedForDownload()) << "a click alone downloads nothing with BodyDownload 0";
    QTest::mouseDClick(tree->viewport(), Qt::LeftButton, {}, reply.center());
    EXPECT_TRUE(msg("<r@x>")->MarkedForDownload());
    EXPECT_TRUE(msg("<b@x>")->MarkedForDownload());
    // The root then shows the marked picture.
    EXPECT_EQ(model->IndexOf(msg("<r@x>")).data(TMessageTreeModel::PictureRole).toInt(), 0);

    TMyThreads &mine = window->Session()->MyThreads();
    mine.AddThread(msg("<r@x>"), server->ID(), shown->ID());
    // The thread is loaded after being added, before its roots are counted.
    mine.Load();
    ASSERT_EQ(mine.RootCount(), 1);
    // The pane now shows the My Threads list, with no group.
    window->FillMessageList({&mine, nullptr, false, true});
    ASSERT_EQ(model->rowCount(), 1);
    tree->setFocus();
    tree->setCurrentIndex(model->index(0, 0));
    // Delete removes the selected thread from My Threads and the row from the model.
    QTest::keyClick(tree, Qt::Key_Delete);
    EXPECT_EQ(mine.RootCount(), 0);
    EXPECT_EQ(model->rowCount(), 0);
    EXPECT_EQ(window->FocusedMessage(), nullptr);
}

#include "message_list_test.moc"
