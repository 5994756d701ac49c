/*
 * Exercises the small dialogs (tip of the day, help viewer, toolbar setup, blocked senders and
 * about box) with gtest against a temporary program root. Each fixture derives from
 * SmallWindowsTest, whose SetUp creates a fresh test::TempRoot before a derived SetUp writes
 * tips.dat or help pages into it. Tip and help tests call the dialogs' public methods directly and
 * read results back through accessors and Settings(). The toolbar tests build the real main-window
 * actions and feed them to TSetupToolbar.
 */
#include "model/blocked_senders.h"
#include "store/data_module.h"
#include "store/settings.h"
#include "test_support.h"
#include "ui/dialogs/small/about_box.h"
#include "ui/dialogs/small/blocked_senders_window.h"
#include "ui/dialogs/small/help_viewer.h"
#include "ui/dialogs/small/setup_toolbar.h"
#include "ui/dialogs/small/tip_form.h"
#include "ui/main/main_actions.h"
#include "ui/preview/html_view.h"

#include <QAction>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QRegularExpression>
#include <QListWidget>
#include <QPushButton>
#include <QSignalSpy>
#include <QUrl>
#include <QWidget>
#include <gtest/gtest.h>
#include <memory>

using namespace vantor;

namespace {

class SmallWindowsTest : public ::testing::Test {
protected:
    // Each test gets its own TempRoot; derived fixtures must call this SetUp first so the root
    // exists before they write files into it.
    void SetUp() override { root = std::make_unique<test::TempRoot>(); }
    std::unique_ptr<test::TempRoot> root;
};

// --- tip of the day ---------------------------------------------------------

class TipTest : public SmallWindowsTest {
protected:
    void SetUp() override
    {
        SmallWindowsTest::SetUp();
        // Four lines, one of them empty. The tests expect three tips, with the first tip's HTML
        // markup kept as written.
        root->writeProgramFile(QStringLiteral("tips.dat"), "First <b>tip</b>\nSecond tip\n\nThird tip\n");
    }
};

TEST_F(TipTest, CloseMovesOnAndWrapsAfterTheLastTip)
{
    // Starting at the last of the three tips means closing must wrap round to tip 1.
    Settings().SetCurrentTip(3);
    {
        // Allocated on the heap because CloseTip deletes the form; a stack object here would be
        // destroyed twice.
        auto *tip = new TTipForm;
        EXPECT_EQ(tip->Count(), 3); // the empty line is no tip
        EXPECT_EQ(tip->CounterText(), QStringLiteral("Tip 3/3"));
        EXPECT_TRUE(tip->TipHtml().contains(QStringLiteral("Third tip")));
        tip->CloseTip(); // deletes itself on close
    }
    // Closing stored the tip after the one shown, wrapped from 3 back to 1.
    EXPECT_EQ(Settings().CurrentTip(), 1);
    TTipForm again;
    EXPECT_EQ(again.CounterText(), QStringLiteral("Tip 1/3"));
    // The raw tip line is placed inside a fixed HTML skeleton with its markup unescaped.
    EXPECT_EQ(again.TipHtml(), QStringLiteral("<HTML><HEAD></HEAD><BODY>First <b>tip</b></BODY>"));
}

TEST_F(TipTest, NextTipWrapsAndReleasingStoresTheTipShown)
{
    // From tip 2, the two NextTip calls go 2 to 3, then wrap 3 to 1.
    Settings().SetCurrentTip(2);
    {
        TTipForm tip;
        tip.NextTip();
        EXPECT_EQ(tip.Current(), 3);
        tip.NextTip();
        EXPECT_EQ(tip.Current(), 1);
        EXPECT_EQ(Settings().CurrentTip(), 2); // Next Tip alone stores nothing
    }
    // Closed another way than by its Close button: the tip last shown.
    EXPECT_EQ(Settings().CurrentTip(), 1);
}

TEST_F(TipTest, StoredNumberOutsideTheTipsStartsAtTheFirst)
{
    // Zero and negatives fall below the range 1..3, while 4 and 1000 fall above it. Each of them
    // starts the form at tip 1.
    for (int stored : {0, -4, 4, 1000}) {
        Settings().SetCurrentTip(stored);
        TTipForm tip;
        EXPECT_EQ(tip.Current(), 1) << stored;
    }
}

TEST_F(TipTest, CloseStoresTheShowOnStartupChoice)
{
    Settings().SetShowTip(true);
    auto *tip = new TTipForm;
    EXPECT_TRUE(tip->ShowOnStartup());
    // The checkbox is looked up by its object name, so renaming ShowCheck in the form breaks this
    // test.
    tip->findChild<QCheckBox *>(QStringLiteral("ShowCheck"))->setChecked(false);
    tip->CloseTip();
    EXPECT_FALSE(Settings().ShowTip());
}

// --- help viewer ------------------------------------------------------------

class HelpTest : public SmallWindowsTest {
protected:
    void SetUp() override
    {
        SmallWindowsTest::SetUp();
        // Writes contents.htm plus pages a to d under help/. Each body reads "page <name>", so
        // shownText tells which page is loaded.
        for (const char *page : {"contents", "a", "b", "c", "d"})
            root->writeProgramFile(QStringLiteral("help/%1.htm").arg(QLatin1String(page)),
                                   QByteArray("<html><body><p>page ") + page + "</p></body></html>");
        // Built only after the pages exist on disk.
        help = std::make_unique<TViewHelp>();
        // Outside links are recorded in opened instead of being handed to the desktop, so the
        // tests can count them.
        help->SetLinkOpener([this](const QUrl &link) { opened << link; });
    }
    // Plain text of the pane, trimmed so the HTML layout's surrounding whitespace doesn't matter.
    QString shownText() const { return help->Pane()->toPlainText().trimmed(); }
    std::unique_ptr<TViewHelp> help;
    QList<QUrl> opened;
};

TEST_F(HelpTest, PagesOutsideTheHelpFolderOrMissingShowTheContents)
{
    // A missing file, a parent-folder path, an absolute path, a subfolder path and an empty name.
    // Every one must fall back to the contents page.
    const QStringList pages = {QStringLiteral("missing.htm"), QStringLiteral("../tips.dat"),
                               QStringLiteral("/etc/passwd"), QStringLiteral("sub/a.htm"), QString()};
    for (const QString &page : pages) {
        // Loading a.htm first makes the fallback a real change of page rather than a leftover from
        // the previous case.
        help->LoadPage(QStringLiteral("a.htm"));
        help->LoadPage(page);
        EXPECT_EQ(shownText(), QStringLiteral("page contents")) << page.toStdString();
        EXPECT_EQ(help->CurrentPage(), QStringLiteral("contents.htm"));
    }
}

TEST_F(HelpTest, OpeningAPageAfterGoingBackDropsThePagesAhead)
{
    for (const char *page : {"a.htm", "b.htm", "c.htm"})
        help->LoadPage(QLatin1String(page));
    // Loading the page already shown leaves the history at three entries.
    help->LoadPage(QStringLiteral("c.htm")); // the same page again adds nothing
    EXPECT_EQ(help->History(), test::Strings({"a.htm", "b.htm", "c.htm"}));
    EXPECT_FALSE(help->CanGoForward());
    help->Back();
    help->Back();
    // Two steps back from c land on a, the start of the history.
    EXPECT_EQ(shownText(), QStringLiteral("page a"));
    EXPECT_FALSE(help->CanGoBack());
    EXPECT_TRUE(help->CanGoForward());
    help->Forward();
    EXPECT_EQ(shownText(), QStringLiteral("page b"));
    help->Back();
    // Loading a page at position 0 discards b and c ahead of it. This leaves a then d, with d at
    // position 1.
    help->LoadPage(QStringLiteral("d.htm"));
    EXPECT_EQ(help->History(), test::Strings({"a.htm", "d.htm"}));
    EXPECT_EQ(help->HistoryPosition(), 1);
    EXPECT_FALSE(help->CanGoForward());
}

TEST_F(HelpTest, LinksGoToTheDesktopStayInsideOrAreRefused)
{
    struct Case {
        const char *link;
        bool toDesktop;
        const char *shownAfter; // the page shown after the click
    };
    // Only http, https and mailto links go to the desktop and leave page a shown. Relative page
    // names, with or without a fragment, load inside the viewer. Every other scheme is refused and
    // page a stays.
    const Case cases[] = {
        {"http://example.org/faq", true, "page a"},
        {"https://example.org/faq", true, "page a"},
        {"mailto:help@example.org", true, "page a"},
        {"b.htm", false, "page b"},
        {"b.htm#top", false, "page b"},
        {"file:///etc/passwd", false, "page a"},
        {"javascript:alert(1)", false, "page a"},
        {"ftp://example.org/x", false, "page a"},
        {"vantor://addserver", false, "page a"},
    };
    for (const Case &c : cases) {
        opened.clear();
        help->LoadPage(QStringLiteral("a.htm"));
        help->FollowLink(QUrl(QString::fromLatin1(c.link)));
        // Refused and inside links must not reach the opener at all.
        EXPECT_EQ(opened.size(), c.toDesktop ? 1 : 0) << c.link;
        EXPECT_EQ(shownText(), QString::fromLatin1(c.shownAfter)) << c.link;
    }
}

TEST_F(HelpTest, RebuildLinkClosesTheWindowAndAsksForTheRebuild)
{
    QSignalSpy reindex(help.get(), &TViewHelp::ReindexRequested);
    // Shown first, so the later isVisible check proves the window closed itself.
    help->show();
    help->LoadPage(QStringLiteral("a.htm"));
    // The custom-scheme rebuild link emits ReindexRequested once and hides the viewer.
    help->FollowLink(QUrl(QStringLiteral("vantor://reindexnow")));
    EXPECT_EQ(reindex.count(), 1);
    EXPECT_FALSE(help->isVisible());
}

TEST_F(HelpTest, ShippedPagesLinkOnlyToEachOther)
{
    // The pages beside the program: every page link names a shipped page,
    // and the index page carries the rebuild link.
    const QString source = test::SourcePath(QStringLiteral("resources/help/"));
    // Counts the pages in the source tree. Adding or removing a shipped help page means changing
    // the 10 below.
    const QStringList shipped = QDir(source).entryList({QStringLiteral("*.htm")}, QDir::Files);
    EXPECT_EQ(shipped.size(), 10);
    // Captures only double-quoted href values. A target with a fragment would be compared whole
    // against the file names.
    static const QRegularExpression href(QStringLiteral("href=\"([^\"]+)\""));
    for (const QString &page : shipped) {
        QFile file(source + page);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(file.readAll());
        for (auto it = href.globalMatch(text); it.hasNext();) {
            const QString target = it.next().captured(1);
            // Custom-scheme links are commands rather than files, so they are not checked against
            // the shipped list.
            if (target.startsWith(QStringLiteral("vantor://")))
                continue;
            EXPECT_TRUE(shipped.contains(target)) << page.toStdString() << " -> " << target.toStdString();
        }
        if (page == u"reindexmessages.htm") {
            EXPECT_TRUE(text.contains(QStringLiteral("href=\"vantor://reindexnow\"")));
        }
    }
}

// --- toolbar setup ----------------------------------------------------------

class SetupToolbarTest : public SmallWindowsTest {
protected:
    void SetUp() override
    {
        SmallWindowsTest::SetUp();
        // The actions are created with the plain window as their parent.
        actions = std::make_unique<TMainActions>(&window);
        // Keeps the actions with a positive tag and an icon, in All() order, as the candidates for
        // toolbar buttons.
        for (QAction *action : actions->All()) {
            if (ActionTag(action) > 0 && !action->icon().isNull())
                buttons << action;
        }
        // The later test uses buttons[0] to buttons[2], so at least three are required.
        ASSERT_GE(buttons.size(), 3);
    }
    // Strips the '&' mnemonic markers so captions compare as the lists show them.
    static QString caption(const QAction *action) { return action->text().remove(u'&'); }
    QWidget window;
    std::unique_ptr<TMainActions> actions;
    QList<QAction *> buttons;
};

TEST_F(SetupToolbarTest, ShowsTheToolbarListAndWhatIsLeft)
{
    const QString first = QString::number(ActionTag(buttons[0]));
    // A valid tag, a separator, an unknown tag and a non-number. Only the first two survive into
    // the selected list.
    TSetupToolbar setup(actions->All(), {first, QStringLiteral("-1"), QStringLiteral("99999"), QStringLiteral("x")});
    EXPECT_EQ(setup.SelectedCaptions(), (QStringList{caption(buttons[0]), QStringLiteral("Separator")}));
    const QStringList available = setup.AvailableCaptions();
    // The available list holds every button but the first, plus one separator, so its size equals
    // the buttons count.
    EXPECT_EQ(available.size(), buttons.size()); // all but the first, and one separator
    EXPECT_FALSE(available.contains(caption(buttons[0])));
    EXPECT_EQ(available.first(), caption(buttons[1]));
    EXPECT_EQ(available.last(), QStringLiteral("Separator"));
    // Entries drops the unknown tag and the non-number.
    EXPECT_EQ(setup.Entries(), (QStringList{first, QStringLiteral("-1")}));
}

TEST_F(SetupToolbarTest, SeparatorStaysAvailableAndActionsGoBackInOrder)
{
    TSetupToolbar setup(actions->All(), {});
    QListWidget *available = setup.AvailableList();
    // The last row is the separator. It stays available after being added, so picking it twice
    // adds two separators.
    for (int i = 0; i < 2; ++i) {
        available->setCurrentRow(available->count() - 1);
        setup.AddSelected();
    }
    // Row 1 is buttons[1] while all buttons are available. Once it is taken, row 0 is still
    // buttons[0].
    available->setCurrentRow(1);
    setup.AddSelected();
    available->setCurrentRow(0);
    setup.AddSelected();
    const QStringList expected = test::Strings({"-1", "-1"}) + QStringList{QString::number(ActionTag(buttons[1])),
                                                                   QString::number(ActionTag(buttons[0]))};
    EXPECT_EQ(setup.Entries(), expected);
    EXPECT_EQ(setup.AvailableCaptions().count(QStringLiteral("Separator")), 1);

    setup.SelectedList()->setCurrentRow(2); // buttons[1] goes back between buttons[0]'s old place and [2]
    setup.RemoveSelected();
    // After the earlier removal the list reads separator, separator, buttons[0], so buttons[0] is
    // now row 2.
    setup.SelectedList()->setCurrentRow(3 - 1); // buttons[0]
    setup.RemoveSelected();
    setup.SelectedList()->setCurrentRow(0); // a separator is dropped
    setup.RemoveSelected();
    EXPECT_EQ(setup.Entries(), test::Strings({"-1"}));
    const QStringList back = setup.AvailableCaptions();
    // Removed actions return to the available list in their original order, ahead of the remaining
    // ones.
    EXPECT_EQ(back.mid(0, 3), (QStringList{caption(buttons[0]), caption(buttons[1]), caption(buttons[2])}));
    EXPECT_EQ(back.count(QStringLiteral("Separator")), 1);
    // A non-empty custom list means the default toolbar is no longer chosen.
    EXPECT_FALSE(setup.UseDefault());
}

// --- blocked senders and about ---------------------------------------------

TEST_F(SmallWindowsTest, RemovingABlockedSenderTakesEffectAtOnce)
{
    TDM dm;
    TBlockedSenders senders;
    senders.Block(QStringLiteral("Spammer <s@x>"));
    senders.Block(QStringLiteral("Troll <t@x>"));
    {
        // The window edits the senders object it is given, not a copy of its own.
        TBlockedSender window(senders);
        EXPECT_EQ(window.List()->count(), 2);
        // Remove stays disabled until a row is selected and again after the removal.
        EXPECT_FALSE(window.RemoveButton()->isEnabled());
        window.List()->setCurrentRow(window.List()->row(
            window.List()->findItems(QStringLiteral("Troll <t@x>"), Qt::MatchExactly).first()));
        EXPECT_TRUE(window.RemoveButton()->isEnabled());
        window.RemoveSelected();
        EXPECT_EQ(window.List()->count(), 1);
        EXPECT_FALSE(window.RemoveButton()->isEnabled());
    }
    // The removal shows in the same object as soon as the window is gone.
    EXPECT_FALSE(senders.IsBlocked(QStringLiteral("Troll <t@x>")));
    TBlockedSenders reloaded;
    // A fresh object loaded from storage sees only the remaining sender, so the removal was also
    // saved.
    reloaded.Load();
    EXPECT_EQ(reloaded.List(), QStringList{QStringLiteral("Spammer <s@x>")});
}

TEST_F(SmallWindowsTest, AboutBoxShowsTheBuild)
{
    TAbout about;
    EXPECT_EQ(TAbout::BuildLine(), QStringLiteral("Build: " VANTOR_VERSION));
    bool shown = false;
    // Searches every label of the box, so the test doesn't depend on which label carries the line.
    for (const QLabel *label : about.findChildren<QLabel *>())
        shown = shown || label->text() == TAbout::BuildLine();
    EXPECT_TRUE(shown);
}

} // namespace
