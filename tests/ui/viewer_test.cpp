// The message viewer: its modes (summary, full headers, raw, ROT-13), the
// not-downloaded and binary-part texts, Save as HTML, stepping through the
// main window's list, screen-2 shortcuts, several viewers in the Windows
// menu, and a viewer outliving the list its message came from.

#include "app/commands.h"
#include "app/session.h"
#include "model/newsgroups.h"
#include "model/servers.h"
#include "model/shortcuts.h"
#include "store/database.h"
#include "store/settings.h"
#include "test_support.h"
#include "window_fixture.h"
#include "ui/main/message_pane.h"
#include "ui/models/message_tree_model.h"
#include "ui/preview/html_view.h"
#include "ui/preview/view_message.h"

#include <QFile>
#include <QMenu>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QToolBar>
#include <QTreeView>
#include <gtest/gtest.h>

using namespace vantor;

namespace {

struct StoredRow {
    QString id;
    QString subject;
    QString refs;
    QByteArray article; // empty: only the header was downloaded
    bool read = false;
};

QByteArray article(const QByteArray &subject, const QByteArray &body)
{
    return "From: Poster <p@example.com>\r\nSubject: " + subject +
           "\r\nNewsgroups: alt.test,alt.other\r\nX-Trace: viewer-test\r\n\r\n" + body + "\r\n";
}

class ViewerTest : public test::WindowTest {
protected:
    void SetUp() override
    {
        WindowTest::SetUp();
        Settings().SetPurgeHeaders(false);
        open();
        server = window->Session()->Servers().Add(QStringLiteral("news.example.com"));
        group = server->Newsgroups()->Add(QStringLiteral("alt.test"));
        group->SetDoPurge(PurgeMode::Never);
    }
    void store(const QList<StoredRow> &rows)
    {
        qint64 number = 0;
        for (const StoredRow &r : rows) {
            Query q(QStringLiteral("newsmessages"),
                    QStringLiteral("insert into newsmessages(GroupID, ServerID, MessageID, DownloadMessageID, Subject, "
                                   "Date, \"From\", Lines, \"References\", Body, Read, Downloaded, Watch, SavedRaw, "
                                   "CustomHighlight, CustomColour) values(:GroupID, :Number, :MessageID, :Number, "
                                   ":Subject, :Date, 'Poster <p@example.com>', 3, :References, :Body, :Read, "
                                   ":Downloaded, 0, 0, 0, 0)"));
            q.Bind(QStringLiteral(":GroupID"), group->ID());
            q.Bind(QStringLiteral(":Number"), ++number);
            q.Bind(QStringLiteral(":MessageID"), r.id);
            q.Bind(QStringLiteral(":Subject"), r.subject);
            // Oldest first, so the list's date order is the order given.
            q.Bind(QStringLiteral(":Date"),
                   QStringLiteral("%1 Jan 2024 10:00:00 +0000").arg(number, 2, 10, QLatin1Char('0')));
            q.Bind(QStringLiteral(":References"), r.refs);
            q.Bind(QStringLiteral(":Body"),
                   r.article.isEmpty() ? QVariant(QString()) : QVariant(QString::fromUtf8(r.article)));
            q.Bind(QStringLiteral(":Read"), r.read);
            q.Bind(QStringLiteral(":Downloaded"), !r.article.isEmpty());
            q.Exec();
        }
        group->LoadMessages();
        // The date column's sort, whatever the stored one says.
        window->findChild<QTreeView *>(QStringLiteral("MessageTree"))->sortByColumn(2, Qt::DescendingOrder);
        window->FillMessageList({group->Messages(), group, false, false});
        QStringList order;
        for (TNewsMessage *m = TMessagePane::NextInTree(*group->Messages(), nullptr); m;
             m = TMessagePane::NextInTree(*group->Messages(), m))
            order << m->MessageID();
        listOrder = order.join(u' ');
    }
    TNewsMessage *msg(const char *id) const { return group->Messages()->FindByMessageID(id); }
    void focus(const char *id)
    {
        TMessagePane &pane = window->MessagePane();
        pane.SelectNextMessage(); // on from the focused one (the first when none is)
        while (pane.Focused() && pane.Focused() != msg(id))
            pane.SelectNextMessage();
        ASSERT_EQ(pane.Focused(), msg(id));
    }
    TViewMessage *view(const char *id)
    {
        focus(id);
        window->Actions().UpdateEnabled();
        EXPECT_TRUE(action("ViewNewsMessage")->isEnabled());
        return window->ViewFocusedMessage();
    }
    static QString shown(TViewMessage *v) { return v->Pane()->toPlainText(); }
    static void run(TViewMessage *v, const char *name)
    {
        QAction *a = v->Action(QString::fromLatin1(name));
        ASSERT_TRUE(a) << name;
        a->trigger();
    }

    TServer *server = nullptr;
    TNewsgroup *group = nullptr;
    QString listOrder; // the message IDs in the order the list shows them
};

// Root (read), then two unread replies, then a second thread whose root
// has no body, then a part of a binary in this text group.
const QList<StoredRow> kRows = {
    {QStringLiteral("<r@x>"), QStringLiteral("Root"), {}, article("Root", "Hello world\r\n-- \r\nThe signature"), true},
    {QStringLiteral("<a@x>"), QStringLiteral("Re: Root"), QStringLiteral("<r@x>"), article("Re: Root", "First reply")},
    {QStringLiteral("<b@x>"), QStringLiteral("Re: Root"), QStringLiteral("<r@x> <a@x>"),
     article("Re: Root", "Second reply")},
    {QStringLiteral("<h@x>"), QStringLiteral("Header only"), {}, {}, true},
    {QStringLiteral("<p@x>"), QStringLiteral("Pictures (2/7)"), {}, article("Pictures (2/7)", "=ybegin part"), true},
};

const QString kOrder = QStringLiteral("<r@x> <a@x> <b@x> <h@x> <p@x>");

} // namespace

TEST_F(ViewerTest, ModesShowTheRightText)
{
    store(kRows);
    TViewMessage *v = view("<r@x>");
    ASSERT_TRUE(v);
    EXPECT_EQ(v->windowTitle(), QStringLiteral("View Message"));
    // Summary: the fields tell sender, groups and subject; the pane only the body.
    EXPECT_EQ(v->FromText(), QStringLiteral("Poster <p@example.com>"));
    EXPECT_EQ(v->SubjectText(), QStringLiteral("Root"));
    EXPECT_EQ(v->NewsgroupsText(), QStringLiteral("alt.test,alt.other"));
    EXPECT_TRUE(shown(v).contains(u"Hello world"));
    EXPECT_TRUE(shown(v).contains(u"The signature"));
    EXPECT_FALSE(shown(v).contains(u"X-Trace"));
    for (const char *name : {"SaveAs", "PrintMessage", "ReplyToGroup"})
        EXPECT_TRUE(v->Action(QString::fromLatin1(name))->isEnabled()) << name;

    run(v, "ShowHeaders");
    EXPECT_TRUE(shown(v).contains(u"X-Trace: viewer-test"));
    EXPECT_TRUE(shown(v).contains(u"Hello world"));

    // Raw: the article as stored, not formatted; raw off again keeps Show Headers.
    run(v, "ShowRawMessage");
    EXPECT_TRUE(v->PageHtml().contains(u"X-Trace: viewer-test"));
    EXPECT_TRUE(shown(v).contains(u"Subject: Root"));
    EXPECT_FALSE(v->PageHtml().contains(u"<a href")) << "raw text gets no links";
    run(v, "Unscramble");
    EXPECT_TRUE(shown(v).contains(u"Hello world")) << "the raw text is never scrambled";
    run(v, "ShowRawMessage");
    EXPECT_TRUE(v->Action(QStringLiteral("ShowHeaders"))->isChecked());
    EXPECT_TRUE(shown(v).contains(u"X-Trace: viewer-test"));

    run(v, "ShowHeaders");
    run(v, "Unscramble");
    EXPECT_TRUE(shown(v).contains(u"Uryyb jbeyq"));
    EXPECT_FALSE(shown(v).contains(u"Hello world"));
    // Any other change renders without ROT-13 again.
    run(v, "ShowHeaders");
    run(v, "ShowHeaders");
    EXPECT_TRUE(shown(v).contains(u"Hello world"));

    // Save as HTML writes the summary block with the body.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("saved.html"));
    v->SetFileChooser([path] { return path; });
    run(v, "SaveAs");
    QFile saved(path);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    const QString html = QString::fromUtf8(saved.readAll());
    EXPECT_TRUE(html.contains(u"Hello world"));
    EXPECT_TRUE(html.contains(u"Subject: Root"));
    EXPECT_FALSE(html.contains(u"X-Trace"));
}

TEST_F(ViewerTest, NotDownloadedAndBinaryPartsShowTheirTexts)
{
    store(kRows);
    ASSERT_EQ(listOrder, kOrder);
    TViewMessage *v = view("<b@x>");
    ASSERT_TRUE(v);
    run(v, "NextMessage");
    EXPECT_EQ(v->Message().id, msg("<h@x>")->ID());
    EXPECT_TRUE(shown(v).contains(u"<Message has not been downloaded>"));
    EXPECT_EQ(v->SubjectText(), QStringLiteral("Header only"));
    EXPECT_TRUE(v->NewsgroupsText().isEmpty());
    for (const char *name : {"SaveAs", "PrintMessage", "ReplyToGroup"})
        EXPECT_FALSE(v->Action(QString::fromLatin1(name))->isEnabled()) << name;

    // A later part of a binary shows the viewer's own text, whatever the group.
    run(v, "NextMessage");
    EXPECT_EQ(v->Message().id, msg("<p@x>")->ID());
    EXPECT_TRUE(shown(v).contains(u"< This is part of a binary message - message body will not be displayed >"));
    EXPECT_FALSE(shown(v).contains(u"ybegin"));
    EXPECT_TRUE(v->Action(QStringLiteral("SaveAs"))->isEnabled());
}

TEST_F(ViewerTest, NavigationFollowsTheList)
{
    store(kRows);
    ASSERT_EQ(listOrder, kOrder);
    TViewMessage *v = view("<r@x>");
    ASSERT_TRUE(v);
    TMessagePane &pane = window->MessagePane();
    // Showing a message in the list's preview reads it, so after the two
    // unread replies there is no unread message left.
    const struct {
        const char *action;
        const char *expected; // the message shown and focused in the list afterwards
    } steps[] = {
        {"NextUnread", "<a@x>"},      {"NextUnread", "<b@x>"},     {"PreviousMessage", "<a@x>"},
        {"PreviousThread", "<r@x>"},  {"NextThread", "<h@x>"},     {"PreviousMessage", "<b@x>"},
        {"NextThread", "<h@x>"},      {"PreviousThread", "<r@x>"}, {"NextMessage", "<a@x>"},
    };
    for (const auto &s : steps) {
        run(v, s.action);
        EXPECT_EQ(v->Message().messageId, QString::fromLatin1(s.expected)) << s.action;
        EXPECT_EQ(pane.Focused(), msg(s.expected)) << s.action;
    }
    EXPECT_TRUE(msg("<b@x>")->Read());
    // Past the last unread message the viewer keeps showing the one before.
    run(v, "NextUnread");
    EXPECT_EQ(v->Message().messageId, QStringLiteral("<a@x>"));
    EXPECT_TRUE(shown(v).contains(u"First reply"));
}

TEST_F(ViewerTest, SurvivesItsGroupBeingReloadedAndRemoved)
{
    store(kRows);
    TViewMessage *v = view("<a@x>");
    ASSERT_TRUE(v);
    const qint64 id = msg("<a@x>")->ID();
    EXPECT_EQ(v->Message().groupId, group->ID());
    EXPECT_EQ(v->Message().serverId, server->ID());
    EXPECT_EQ(v->Message().references, QStringLiteral("<r@x>"));

    // The list is freed and loaded again: the viewer holds none of its records.
    window->ClearMessageList();
    group->Unload();
    group->LoadMessages();
    run(v, "ShowHeaders");
    EXPECT_TRUE(shown(v).contains(u"First reply"));
    EXPECT_EQ(window->Session()->Commands().ViewedGroup(v->Message()), group);
    // With nothing shown in the main window there is nowhere to step to.
    run(v, "NextMessage");
    EXPECT_EQ(v->Message().id, id);

    // Unsubscribed while the main window shows it: the group and its rows
    // are gone, the list lets go of it, the viewer still shows its copy.
    window->FillMessageList({group->Messages(), group, false, false});
    ASSERT_TRUE(window->Session()->Commands().Unsubscribe(*server, QStringLiteral("alt.test")).isEmpty());
    group = nullptr;
    EXPECT_EQ(window->MessagePane().Context().list, nullptr);
    run(v, "Unscramble");
    EXPECT_TRUE(shown(v).contains(u"Svefg ercyl"));
    EXPECT_EQ(window->Session()->Commands().ViewedGroup(v->Message()), nullptr);
    QSignalSpy replied(v, &TViewMessage::ReplyRequested);
    run(v, "ReplyToGroup");
    ASSERT_EQ(replied.count(), 1);
    EXPECT_EQ(replied.at(0).at(0).toLongLong(), id);
}

TEST_F(ViewerTest, SeveralViewersEachWithAWindowsMenuEntry)
{
    store(kRows);
    QMenu *windows = window->Actions().WindowsMenu();
    const qsizetype before = windows->actions().size();
    TViewMessage *first = view("<r@x>");
    TViewMessage *second = view("<a@x>");
    ASSERT_TRUE(first && second);
    EXPECT_NE(first, second);
    EXPECT_EQ(windows->actions().size(), before + 2);
    EXPECT_TRUE(windows->isEnabled());
    EXPECT_EQ(first->Message().messageId, QStringLiteral("<r@x>"));
    EXPECT_EQ(second->Message().messageId, QStringLiteral("<a@x>"));
    // Closing one takes its entry away; the other stays.
    first->close();
    ASSERT_TRUE(QTest::qWaitFor([&] { return windows->actions().size() == before + 1; }));
    EXPECT_EQ(windows->actions().size(), before + 1);
    second->Action(QStringLiteral("ExitView"))->trigger();
    ASSERT_TRUE(QTest::qWaitFor([&] { return windows->actions().size() == before; }));
    EXPECT_EQ(windows->actions().size(), before);
    // Closing stored where the window was.
    EXPECT_GT(Settings().ViewMessageWidth(), 0);
}

TEST_F(ViewerTest, ScreenTwoShortcutsAndTheToolbarList)
{
    store(kRows);
    TShortcuts &table = window->Session()->Shortcuts();
    table.Clear();
    const int ctrlN = ShortcutModifier::Ctrl + 'N';
    table.Add(ShortcutForm::Viewer, 8, ctrlN);  // Next message
    table.Add(ShortcutForm::MainWindow, 9, ctrlN + ShortcutModifier::Shift);
    Settings().ViewToolbar().SetItems({QStringLiteral("13"), QStringLiteral("-1"), QStringLiteral("2"),
                                       QStringLiteral("99")});
    Settings().ViewToolbar().Save();
    TViewMessage *v = view("<r@x>");
    ASSERT_TRUE(v);
    EXPECT_EQ(v->Action(QStringLiteral("NextMessage"))->shortcut(), ShortcutKeySequence(ctrlN));
    EXPECT_TRUE(v->Action(QStringLiteral("PreviousMessage"))->shortcut().isEmpty()) << "the main window's entry";
    EXPECT_TRUE(v->Action(QStringLiteral("CopyText"))->shortcut().isEmpty()) << "no entry: no key";
    QStringList buttons;
    for (QAction *a : v->Toolbar()->actions())
        buttons << (a->isSeparator() ? QStringLiteral("-") : a->objectName());
    EXPECT_EQ(buttons, (QStringList{QStringLiteral("ReplyToGroup"), QStringLiteral("-"),
                                     QStringLiteral("PrintMessage")}));
}

TEST_F(ViewerTest, DoubleClickOpensOnlyDownloadedMessages)
{
    store(kRows);
    auto *tree = window->findChild<QTreeView *>(QStringLiteral("MessageTree"));
    auto viewers = [this] { return window->findChildren<TViewMessage *>(); };
    const struct {
        const char *id;
        bool opens;
    } cases[] = {{"<h@x>", false}, {"<r@x>", true}};
    for (const auto &c : cases) {
        const qsizetype before = viewers().size();
        const QModelIndex index = window->MessagePane().Model().IndexOf(msg(c.id));
        tree->setCurrentIndex(index);
        Q_EMIT tree->doubleClicked(index);
        EXPECT_EQ(viewers().size(), before + (c.opens ? 1 : 0)) << c.id;
        if (c.opens) {
            EXPECT_EQ(viewers().last()->Message().messageId, QString::fromLatin1(c.id));
        }
    }
}
