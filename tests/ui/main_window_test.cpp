/*
 * Tests the main window through test::WindowTest. Its open() builds a TMain and its action() finds
 * an action by object name. The tests cover language keys and translations, shortcut tables,
 * toolbar lists, themes, docks, the preview splitter, the Windows menu, progress, tray, popup,
 * exit confirmation, the start-up and finish-up log, and Esc handling. Most tests set Settings()
 * before open() so the window reads them while it is built. Others change a setting afterwards and
 * then rebuild or trigger an action. Queue timers are stopped wherever items are added by hand,
 * and a few plain TESTs check ShortcutKeySequence, TPopup and TTray on their own.
 */
#include "app/session.h"
#include "base/lang.h"
#include "base/log.h"
#include "base/paths.h"
#include "model/shortcuts.h"
#include "nntp/online_queue.h"
#include "store/data_module.h"
#include "store/registry.h"
#include "store/settings.h"
#include "test_support.h"
#include "window_fixture.h"
#include "ui/app/theme.h"
#include "ui/dialogs/small/popup.h"
#include "ui/main/main_actions.h"
#include "ui/main/main_texts.h"
#include "ui/main/main_window.h"
#include "ui/main/tray.h"
#include "ui/widgets/dual_progress_bar.h"

#include <QAbstractItemView>
#include <QAction>
#include <QDockWidget>
#include <QIcon>
#include <QFile>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSpinBox>
#include <QStatusBar>
#include <QTest>
#include <QMenu>
#include <QMenuBar>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QSplitter>
#include <QToolBar>
#include <QTreeView>
#include <gtest/gtest.h>
#include <memory>

using namespace vantor;

namespace {

class MainWindowTest : public test::WindowTest {
protected:
    // Lists the toolbar in order, with separators as "-" and other entries by object name.
    QStringList toolbarNames() const
    {
        QStringList names;
        for (QAction *a : window->MainToolbar()->actions())
            names << (a->isSeparator() ? QStringLiteral("-") : a->objectName());
        return names;
    }
};

// Every key of the shipped sample's Main section is a message text of the
// window or names one of its objects (with the caption, hint or column forms).
TEST_F(MainWindowTest, EveryLangMainKeyNamesAnObjectOrAText)
{
    // Message keys and object names are both compared in lower case, so the key case in the sample
    // doesn't matter.
    TMain &main = open();
    QSet<QString> messages;
    for (const TLangDefault &t : MainMessageDefaults())
        messages.insert(QString::fromLatin1(t.key).toLower());
    // Only named objects are indexed. When two share a name, the later one found replaces the
    // earlier.
    QHash<QString, QObject *> objects;
    for (QObject *o : main.findChildren<QObject *>())
        if (!o->objectName().isEmpty())
            objects.insert(o->objectName().toLower(), o);

    const IniDocument sample = IniDocument::parse(test::ReadFile(test::SourcePath(QStringLiteral("resources/lang.ini.sample"))));
    const QStringList keys = sample.sectionKeys(QStringLiteral("Main"));
    ASSERT_GT(keys.size(), 100); // the sample lists the window's captions too
    // Column keys are a view name plus an underscore and a number, e.g. MessageTree_1 is column 1
    // of the view MessageTree.
    static const QRegularExpression column(QStringLiteral("^(.+)_(\\d+)$"));
    for (const QString &key : keys) {
        const QString k = key.toLower();
        // FormCaption, a message text or an object name is accepted directly.
        if (k == u"formcaption" || messages.contains(k) || objects.contains(k))
            continue;
        // Chopping the five characters of "_hint" must leave an object's name, e.g.
        // exitaction_hint gives exitaction.
        if (k.endsWith(u"_hint")) {
            EXPECT_TRUE(objects.contains(k.chopped(5))) << key.toStdString();
            continue;
        }
        // Anything else must be a column key whose view exists and whose index is below the
        // model's column count.
        const auto m = column.match(k);
        ASSERT_TRUE(m.hasMatch()) << "no object for " << key.toStdString();
        auto *view = qobject_cast<QAbstractItemView *>(objects.value(m.captured(1)));
        ASSERT_NE(view, nullptr) << "no list for " << key.toStdString();
        EXPECT_LT(m.captured(2).toInt(), view->model()->columnCount()) << key.toStdString();
    }
}

// Translations reach the captions of actions, docks and model-based lists.
TEST_F(MainWindowTest, TranslatesActionsDocksAndModelColumns)
{
    // Written before ResetLanguageFile so the window built next reads these strings.
    root->writeProgramFile(QStringLiteral("lang.ini"), "[Main]\nExitAction=Beenden\nExitAction_Hint=Programm beenden\n"
                                                        "FolderDock=Ordner\nMessageTree_1=Von\nLocalMessageTree_2=Datum\n"
                                                        "ServersHeader=Konten\n");
    ResetLanguageFile();
    TMain &main = open();
    EXPECT_EQ(action("ExitAction")->text(), u"Beenden");
    EXPECT_EQ(action("ExitAction")->toolTip(), u"Programm beenden");
    EXPECT_EQ(main.findChild<QDockWidget *>(QStringLiteral("FolderDock"))->windowTitle(), u"Ordner");
    auto header = [&main](const char *view, int c) {
        return main.findChild<QTreeView *>(QString::fromLatin1(view))->model()->headerData(c, Qt::Horizontal).toString();
    };
    EXPECT_EQ(header("MessageTree", 1), u"Von");
    // An untranslated column keeps its default caption.
    EXPECT_EQ(header("MessageTree", 0), u"Subject");
    EXPECT_EQ(header("LocalMessageTree", 2), u"Datum");
    auto *folders = main.findChild<QTreeView *>(QStringLiteral("FolderTree"));
    // Row 1 of the folder tree is the server heading, which also takes its text from the file.
    EXPECT_EQ(folders->model()->index(1, 0).data().toString(), u"Konten");
}

// The shipped shortcut table: every entry of the main window reaches the
// action with its tag, and the table overrides the designed keys.
TEST_F(MainWindowTest, EveryMainWindowShortcutReachesAnAction)
{
    open();
    const TShortcuts &table = window->Session()->Shortcuts();
    int mainEntries = 0;
    for (int i = 0; i < table.Count(); ++i) {
        const TShortcut &s = table.Items(i);
        // Only entries for the main window are checked; entries for other forms belong to other
        // windows.
        if (s.FormID != ShortcutForm::MainWindow)
            continue;
        ++mainEntries;
        QAction *a = window->Actions().ByTag(s.ActionID);
        ASSERT_NE(a, nullptr) << "tag " << s.ActionID;
        // Every shipped main-window entry must give its action a non-empty key matching the stored
        // code.
        EXPECT_FALSE(a->shortcut().isEmpty()) << a->objectName().toStdString();
        EXPECT_EQ(a->shortcut(), ShortcutKeySequence(s.Shortcut)) << a->objectName().toStdString();
    }
    EXPECT_GT(mainEntries, 0);
    // These keys come from the table, not from the action definitions.
    EXPECT_EQ(action("ExitAction")->shortcut(), QKeySequence(QStringLiteral("Alt+F4")));
    EXPECT_EQ(action("StopOnline")->shortcut(), QKeySequence(Qt::Key_Escape));
    EXPECT_EQ(action("PreviousThread")->shortcut(), QKeySequence(QStringLiteral("Ctrl+Shift+T")));
    EXPECT_EQ(action("ServerHeaders")->shortcut(), QKeySequence(QStringLiteral("Shift+F5")));
    EXPECT_EQ(action("NextMessage")->shortcut(), QKeySequence(QStringLiteral("Ctrl+Right")));

    // A stored 0 clears Copy's key; commands without a tag keep their own.
    TShortcuts changed;
    // Emptied first, so only the two entries below are applied.
    changed.Clear();
    // Tag 26 with code 0 clears the key of the action with that tag, CopyText.
    changed.Add(ShortcutForm::MainWindow, 26, 0);
    changed.Add(ShortcutForm::Viewer, 1, ShortcutModifier::Ctrl + 'Q');
    window->Actions().ApplyShortcuts(changed);
    EXPECT_TRUE(action("CopyText")->shortcut().isEmpty());
    // Applying the table cleared the tagged ExitAction too: the only entry for tag 1 is for the
    // viewer.
    EXPECT_TRUE(action("ExitAction")->shortcut().isEmpty()); // only a viewer entry for tag 1
    // HelpContents has no tag, so the table can't touch its F1 key.
    EXPECT_EQ(action("HelpContents")->shortcut(), QKeySequence(Qt::Key_F1));
}

TEST(ShortcutKeys, StoredCodesBecomeKeySequences)
{
    struct Case {
        int code;
        const char *keys;
    };
    // Codes add modifier values to a key value, as the expected strings show. 0 and a code with no
    // key of its own give an empty sequence.
    const Case cases[] = {
        {0, ""},
        {'A', "A"},
        {16384 + 'C', "Ctrl+C"},
        {68 + 16384 + 8192, "Ctrl+Shift+D"},
        {32768 + 0x73, "Alt+F4"},
        {0x70 + 11, "F12"},
        {0x2E, "Del"},
        {0x21, "PgUp"},
        {0x60 + 5, "5"},
        {16384 + 0xBC, "Ctrl+,"},
        {0xFF, ""}, // no key of its own
    };
    for (const Case &c : cases)
        EXPECT_EQ(ShortcutKeySequence(c.code).toString(), QString::fromLatin1(c.keys)) << c.code;
}

// Separators, buttons by tag in list order, unknown tags and non-numbers skipped.
TEST_F(MainWindowTest, ToolbarFollowsTheMainToolbarList)
{
    open();
    // With no list stored the toolbar starts empty.
    EXPECT_TRUE(toolbarNames().isEmpty()); // no list stored: an empty toolbar

    // The list holds a separator, an unknown tag 99, the non-number x and 0. These three are
    // skipped, and 13, 25 and 3 become buttons in list order.
    Settings().MainToolbar().SetItems({QStringLiteral("13"), QStringLiteral("-1"), QStringLiteral("99"),
                                       QStringLiteral("x"), QStringLiteral("0"), QStringLiteral("25"),
                                       QStringLiteral("-1"), QStringLiteral("3")});
    Settings().MainToolbar().Save();
    window->RebuildToolbar();
    EXPECT_EQ(toolbarNames(), (QStringList{QStringLiteral("CreateNewMessage"), QStringLiteral("-"),
                                           QStringLiteral("StopOnline"), QStringLiteral("-"),
                                           QStringLiteral("GroupHeaders")}));

    // Reset stores the default layout, checked in full below.
    Settings().MainToolbar().Reset();
    Settings().MainToolbar().Save();
    window->RebuildToolbar();
    EXPECT_EQ(toolbarNames(),
              (QStringList{QStringLiteral("CreateNewMessage"), QStringLiteral("CreateReply"),
                           QStringLiteral("SendQueued"), QStringLiteral("-"), QStringLiteral("PreviousMessage"),
                           QStringLiteral("NextUnread"), QStringLiteral("NextMessage"), QStringLiteral("-"),
                           QStringLiteral("ThreadMarkDownload"), QStringLiteral("DownloadMarked"),
                           QStringLiteral("GroupHeaders"), QStringLiteral("-"), QStringLiteral("StopOnline")}));
}

// Every customisable command has a picture (the toolbar setup lists only those).
TEST_F(MainWindowTest, TaggedCommandsAreUniqueAndHavePictures)
{
    QSet<int> tags;
    QSet<QString> names;
    for (const TActionDef &def : MainActionDefs()) {
        EXPECT_FALSE(names.contains(QString::fromLatin1(def.name))) << def.name;
        names.insert(QString::fromLatin1(def.name));
        // Untagged commands are checked only for unique names.
        if (def.tag == 0)
            continue;
        EXPECT_FALSE(tags.contains(def.tag)) << def.tag;
        tags.insert(def.tag);
        // A tagged command needs a picture, since the toolbar setup offers only commands with an
        // icon.
        EXPECT_STRNE(def.icon, "") << def.name;
    }
    // Tags 1 to 27 must all be in use, with no gap.
    for (int tag = 1; tag <= 27; ++tag)
        EXPECT_TRUE(tags.contains(tag)) << tag;
    // Every named picture is found in the fallback theme the scripts install.
    for (const TActionDef &def : MainActionDefs()) {
        // An empty icon name skips the theme lookup.
        if (*def.icon) {
            EXPECT_FALSE(QIcon::fromTheme(QString::fromLatin1(def.icon)).isNull()) << def.icon;
        }
    }
}

TEST_F(MainWindowTest, ThemeRadioGroupStoresTheTheme)
{
    // Stored before open so the window checks the matching radio action on start-up.
    Settings().SetTheme(2);
    TMain &main = open();
    const QList<QAction *> &themes = main.Actions().ThemeActions();
    ASSERT_EQ(themes.size(), ThemeCount);
    EXPECT_TRUE(themes[2]->isChecked());
    // Visits every theme except the starting 2, out of order, so each trigger must uncheck
    // whichever was checked before.
    for (int theme : {4, 0, 3, 1}) {
        ASSERT_TRUE(themes[theme]->isEnabled());
        themes[theme]->trigger();
        EXPECT_EQ(Settings().Theme(), theme);
        for (int other = 0; other < ThemeCount; ++other)
            EXPECT_EQ(themes[other]->isChecked(), other == theme) << theme << " " << other;
        // The toolbar palette follows the chosen theme's dock colour.
        EXPECT_EQ(main.MainToolbar()->palette().color(QPalette::Window), ThemeDockColour(theme));
    }
    themes[4]->trigger();
    EXPECT_EQ(main.menuBar()->palette().color(QPalette::Window), QColor(0xE0, 0xE0, 0xE0));
}

TEST_F(MainWindowTest, UnknownStoredThemeChecksNone)
{
    // 9 is outside the themes, so no radio action is checked.
    Settings().SetTheme(9);
    open();
    for (QAction *a : window->Actions().ThemeActions())
        EXPECT_FALSE(a->isChecked()) << a->objectName().toStdString();
}

// Commands without a body stay disabled, even after the menus re-run the
// enable rules; the window's own operations work now.
TEST_F(MainWindowTest, CommandsNeedingAnAccountOrASelectionStayDisabledWithout)
{
    TMain &main = open();
    // Re-running the enable rules must not switch on commands that need an account or a selection.
    main.Actions().UpdateEnabled();
    for (const char *name : {"GroupHeaders", "DownloadMarked", "ViewNewsMessage"})
        EXPECT_FALSE(action(name)->isEnabled()) << name;
    for (const char *name : {"ExitAction", "ShowFolderList", "ShowQueue", "PreviewRight", "SentimoTheme", "CopyText"})
        EXPECT_TRUE(action(name)->isEnabled()) << name;
}

TEST_F(MainWindowTest, DocksFollowTheirCommands)
{
    TMain &main = open();
    // Shown so isHidden reflects the docks' real state.
    main.show();
    auto *queue = main.findChild<QDockWidget *>(QStringLiteral("QueueDock"));
    auto *folders = main.findChild<QDockWidget *>(QStringLiteral("FolderDock"));
    EXPECT_TRUE(queue->isHidden()); // hidden at first
    EXPECT_FALSE(action("ShowQueue")->isChecked());
    EXPECT_TRUE(action("ShowFolderList")->isChecked());
    action("ShowQueue")->trigger();
    EXPECT_FALSE(queue->isHidden());
    EXPECT_TRUE(action("ShowQueue")->isChecked());
    // Closing the dock by its own button must uncheck its command as well.
    folders->close(); // the dock's own close button
    EXPECT_FALSE(action("ShowFolderList")->isChecked());
    action("ShowFolderList")->trigger();
    EXPECT_FALSE(folders->isHidden());
}

TEST_F(MainWindowTest, PreviewPositionIsStoredAndChecked)
{
    TMain &main = open();
    auto *splitter = main.findChild<QSplitter *>(QStringLiteral("PreviewSplitter"));
    // The default bottom position lays the splitter out vertically.
    EXPECT_EQ(splitter->orientation(), Qt::Vertical);
    EXPECT_TRUE(action("PreviewBottom")->isChecked());
    action("PreviewRight")->trigger();
    EXPECT_EQ(splitter->orientation(), Qt::Horizontal);
    // Right is stored as 1, bottom as 0.
    EXPECT_EQ(Settings().PreviewPosition(), 1);
    EXPECT_FALSE(action("PreviewBottom")->isChecked());
    action("PreviewBottom")->trigger();
    EXPECT_EQ(Settings().PreviewPosition(), 0);
}

TEST_F(MainWindowTest, WindowsMenuListsOpenWindowsWhileTheyLive)
{
    TMain &main = open();
    QMenu *menu = main.Actions().WindowsMenu();
    // The menu is disabled while it has no entries.
    EXPECT_FALSE(menu->isEnabled());
    auto *viewer = new QWidget;
    viewer->setWindowTitle(QStringLiteral("Re: a subject"));
    main.AddWindowToMenu(viewer);
    ASSERT_EQ(menu->actions().size(), 1);
    EXPECT_EQ(menu->actions().first()->text(), u"Re: a subject");
    EXPECT_TRUE(menu->isEnabled());
    // Deleting the window removes its entry at once and disables the empty menu again.
    delete viewer;
    EXPECT_TRUE(menu->actions().isEmpty());
    EXPECT_FALSE(menu->isEnabled());
}

// The two-value bar: article progress is the dark value, header progress
// the light one; halves while both kinds are queued; hidden with an empty queue.
TEST_F(MainWindowTest, ProgressReachesTheStatusBar)
{
    TMain &main = open();
    // Stops the timer so the items added below stay queued and are never started.
    main.Session()->Queue().StopTimer(); // nothing may start the items added by hand
    TDualProgressBar *bar = main.ProgressBar();
    // Progress kind 0 sets the light value and kind 1 the dark one. The two strings go to status
    // panels 0 and 2.
    main.ShowProgress({0, 40, QStringLiteral("Getting headers"), QStringLiteral("40%")});
    EXPECT_EQ(bar->Light(), 40);
    EXPECT_EQ(main.StatusText(0), u"Getting headers");
    EXPECT_EQ(main.StatusText(2), u"40%");
    // The value is kept, but the bar stays hidden while the queue is empty.
    EXPECT_TRUE(bar->isHidden()); // nothing queued

    TOnlineQueue &queue = main.Session()->Queue();
    queue.Add(QStringLiteral("Get Headers for alt.test"), QString(), QueueItemKind::Headers, nullptr);
    main.ShowProgress({1, 70, QStringLiteral("Downloading"), QString()});
    EXPECT_EQ(bar->Dark(), 70);
    EXPECT_EQ(bar->Light(), 40);
    EXPECT_FALSE(bar->isHidden());
    // Only headers are queued, so the bar doesn't split into halves.
    EXPECT_FALSE(bar->Halves());
    queue.Add(QStringLiteral("Download messages for alt.test"), QString(), QueueItemKind::Marked, nullptr);
    // Adding an article item beside the header item splits the bar.
    EXPECT_TRUE(bar->Halves());
    auto *list = main.findChild<QTreeView *>(QStringLiteral("QueueTree"));
    EXPECT_EQ(list->model()->rowCount(), 2);
    // Clearing the queue hides the bar and empties the queue list.
    queue.Clear();
    EXPECT_TRUE(bar->isHidden());
    EXPECT_EQ(list->model()->rowCount(), 0);
}

// The tray turns while queued work runs and stops when the queue empties.
TEST_F(MainWindowTest, TrayAnimatesWhileWorkRuns)
{
    TMain &main = open();
    TOnlineQueue &queue = main.Session()->Queue();
    queue.StopTimer();
    TQueueItem *item = queue.Add(QStringLiteral("Get Headers for alt.test"), QString(), QueueItemKind::Headers, nullptr);
    main.ShowProgress({0, 10, QString(), QString()});
    // A waiting item doesn't start the animation.
    EXPECT_FALSE(main.Tray().IsAnimating()); // waiting, not running
    // Marked running by hand; the next ShowProgress call picks it up.
    item->Running = true;
    main.ShowProgress({0, 20, QString(), QString()});
    EXPECT_TRUE(main.Tray().IsAnimating());
    // Clearing the queue stops the animation without another progress call.
    queue.Clear();
    EXPECT_FALSE(main.Tray().IsAnimating());
}

// Minimising is remembered: the tray offers Restore, a popup that waits for
// a minimised window shows, and Restore brings the window back.
TEST_F(MainWindowTest, MinimisingIsRememberedUntilRestored)
{
    TMain &main = open();
    TPopup popup;
    main.SetPopup(&popup);
    main.show();
    EXPECT_FALSE(main.IsMinimised());
    main.showMinimized();
    EXPECT_TRUE(main.IsMinimised());
    // While minimised the tray offers Restore instead of Minimize.
    EXPECT_TRUE(action("RestoreAction")->isVisible());
    EXPECT_FALSE(action("MinimizeAction")->isVisible());
    Settings().SetPopupWhenMinimized(true);
    // The notice shows because the popup is allowed when minimised and the window is minimised.
    main.ShowNewHeadersNotice(QStringLiteral("3 new headers for alt.test"));
    EXPECT_TRUE(popup.IsShown());
    action("RestoreAction")->trigger();
    EXPECT_FALSE(main.IsMinimised());
    EXPECT_FALSE(main.isMinimized());
    EXPECT_TRUE(action("MinimizeAction")->isVisible());
}

// The first online-timer tick looks for a passed URL again and ends the
// first run.
TEST_F(MainWindowTest, FirstTickEndsTheFirstRun)
{
    TMain &main = open();
    // Stopped so only the explicit Tick calls below run the timer's work.
    main.Session()->Queue().StopTimer();
    ASSERT_TRUE(Settings().FirstRun());
    QSignalSpy urlChecks(&main, &TMain::PassedUrlCheck);
    ASSERT_EQ(main.Session()->Queue().Ticks(), 0); // no event has run the timer yet
    main.Session()->Queue().Tick();
    EXPECT_EQ(urlChecks.size(), 1);
    EXPECT_FALSE(Settings().FirstRun());
    main.Session()->Queue().Tick();
    // A second tick neither repeats the URL check nor needs FirstRun again.
    EXPECT_EQ(urlChecks.size(), 1); // only the first tick
}

TEST_F(MainWindowTest, NewHeadersNoticeFollowsThePopupSettings)
{
    TMain &main = open();
    TPopup popup;
    main.SetPopup(&popup);
    Settings().SetPopupWhenMinimized(true);
    // The popup is set to show only when minimised, and the window isn't, so nothing appears.
    main.ShowNewHeadersNotice(QStringLiteral("5 new headers for alt.test"));
    EXPECT_FALSE(popup.IsShown()); // the window is not minimised
    Settings().SetPopupWhenMinimized(false);
    // With the setting off the notice is shown whatever the window state.
    main.ShowNewHeadersNotice(QStringLiteral("5 new headers for alt.test"));
    EXPECT_TRUE(popup.IsShown());
    EXPECT_EQ(popup.Text(), u"5 new headers for alt.test");
}

TEST_F(MainWindowTest, AnsweringNoKeepsTheProgramRunning)
{
    TMain &main = open();
    main.show();
    QSignalSpy finished(&main, &TMain::Finished);
    // Answer No: close is refused, the question is asked once, and the session and its timer keep
    // running.
    answer = false;
    EXPECT_FALSE(main.close());
    ASSERT_EQ(questions, QStringList{QStringLiteral("Exit Vantor - Are you sure ?")});
    EXPECT_TRUE(finished.isEmpty());
    ASSERT_NE(main.Session(), nullptr);
    EXPECT_TRUE(main.Session()->Queue().TimerActive());

    answer = true;
    // Answer Yes: Finished is emitted once and the session is released.
    EXPECT_TRUE(main.close());
    EXPECT_EQ(finished.size(), 1);
    EXPECT_EQ(main.Session(), nullptr);

    // With ConfirmExit off nobody is asked.
    window.reset();
    questions.clear();
    Settings().SetConfirmExit(false);
    TMain &again = open();
    again.show();
    EXPECT_TRUE(again.close());
    EXPECT_TRUE(questions.isEmpty());
}

// The window's part of the two sequences, read back from the debug log, and
// the layout written back to the settings.
TEST_F(MainWindowTest, StartUpAndFinishUpWriteTheirLogLines)
{
    // The DEBUG parameter is set before the log is opened so the debug lines are written.
    SetCommandLineParameters({QStringLiteral("DEBUG")});
    OpenLogFile();
    // Stored before open to check that FinishUp writes these values back unchanged.
    Settings().SetMessageTreeSortDirection(1);
    Settings().SetMessageTreeFromWidth(222);
    {
        TMain &main = open();
        main.show();
        main.resize(900, 640);
        // FinishUp is called directly, inside the scope, while the window is still shown at 900 by
        // 640.
        main.FinishUp();
    }
    CloseLogFile();
    // Cleared so later tests don't keep the debug parameter.
    SetCommandLineParameters({});
    const QString log = QString::fromUtf8(test::ReadFile(CreateHomeDir() + QStringLiteral("vantor.log")));
    const QStringList expected = {
        QStringLiteral("Vantor 2 is initializing..."),
        QStringLiteral("Loading language strings..."),
        QStringLiteral("Finished loading language strings"),
        QStringLiteral("Vantor start-up sequence starting"),
        QStringLiteral("Vantor start-up sequence ending"),
        QStringLiteral("Displaying folders list"),
        QStringLiteral("Finished folders list"),
        QStringLiteral("Startup time taken: "),
        QStringLiteral("Finished initialization"),
        QStringLiteral("Saved toolbar positions"),
        QStringLiteral("Clearing trees"),
        QStringLiteral("Vantor finish-up sequence starting"),
        QStringLiteral("Stopping online operations"),
        QStringLiteral("Destroying messages, folders and servers"),
        QStringLiteral("Vantor finish-up sequence ending"),
        QStringLiteral("Saving positioning information"),
        QStringLiteral("Removing fonts"),
    };
    qsizetype at = 0;
    for (const QString &line : expected) {
        // Each line is searched from the previous match, so the lines must appear in this order,
        // each after " - ".
        const qsizetype found = log.indexOf(QStringLiteral(" - ") + line, at);
        ASSERT_GE(found, 0) << "missing or out of order: " << line.toStdString() << "\n" << log.toStdString();
        at = found;
    }
    // The start-up time is written as hours:minutes:seconds.milliseconds, ending the line.
    static const QRegularExpression elapsed(QStringLiteral("Startup time taken: \\d\\d:\\d\\d:\\d\\d\\.\\d\\d\\d\n"));
    EXPECT_TRUE(elapsed.match(log).hasMatch());

    EXPECT_EQ(Settings().MainFormWidth(), 900);
    EXPECT_EQ(Settings().MainFormHeight(), 640);
    EXPECT_EQ(Settings().MessageTreeFromWidth(), 222);
    EXPECT_EQ(Settings().MessageTreeSortColumn(), 2); // -1 was stored: the date column
    EXPECT_EQ(Settings().MessageTreeSortDirection(), 1);
    EXPECT_EQ(Settings().LocalMessageTreeSortDirection(), 0);
    // The dock layout is saved under a Dock subkey of the user registry store.
    EXPECT_TRUE(RegistryStore::User().Read(VantorRegistryKey() + QStringLiteral("\\Dock"), QStringLiteral("State")));
}

// Esc stops the online work, except while a text field has the focus: the
// field keeps its key.
TEST_F(MainWindowTest, StopKeyIsLeftToTextFields)
{
    TMain &main = open();
    int stops = 0;
    // StopOnline's handler is replaced by a counter, so no real online work is stopped.
    main.Actions().SetCommand(QStringLiteral("StopOnline"), [&stops] { ++stops; });
    auto *field = new QLineEdit(main.statusBar());
    main.statusBar()->addWidget(field);
    main.show();
    main.activateWindow();
    // Waits for activation so the key clicks reach the focused widget.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&main));

    auto *folders = main.findChild<QTreeView *>(QStringLiteral("FolderTree"));
    QTest::keyClick(folders, Qt::Key_Escape);
    EXPECT_EQ(stops, 1);
    // An editable text field keeps Esc, so the stop count stays at 1.
    QTest::keyClick(field, Qt::Key_Escape);
    EXPECT_EQ(stops, 1);
    // A read-only field no longer counts as a text field, so Esc stops again.
    field->setReadOnly(true);
    QTest::keyClick(field, Qt::Key_Escape);
    EXPECT_EQ(stops, 2);

    struct Case {
        QWidget *widget;
        bool text;
    };
    QPlainTextEdit plain;
    QPlainTextEdit readOnly;
    readOnly.setReadOnly(true);
    QSpinBox spin;
    // Editable plain-text and spin boxes count as text fields; read-only ones and non-text widgets
    // don't.
    const Case cases[] = {{&plain, true}, {&readOnly, false}, {&spin, true}, {folders, false}, {field, false}};
    for (const Case &c : cases)
        EXPECT_EQ(TMain::KeyBelongsToTextField(c.widget), c.text) << c.widget->metaObject()->className();
}

TEST(Popup, GoesToTheCornerBesideThePanel)
{
    const QRect screen(0, 0, 1280, 800);
    const QSize size(303, 90);
    struct Case {
        QRect available;
        QPoint at;
    };
    // For a 303 by 90 popup on a 1280 by 800 screen: with a bottom panel x = 1280 - 303 = 977 and
    // y = 770 - 90 = 680. A left panel gives x = 60 and y = 800 - 90 = 710. A right panel gives x
    // = 1220 - 303 = 917.
    const Case cases[] = {
        {QRect(0, 0, 1280, 770), QPoint(977, 680)},  // panel at the bottom
        {QRect(0, 30, 1280, 770), QPoint(977, 30)},  // at the top
        {QRect(60, 0, 1220, 800), QPoint(60, 710)},  // on the left
        {QRect(0, 0, 1220, 800), QPoint(917, 710)},  // on the right
        {screen, QPoint(977, 710)},                  // no panel
    };
    for (const Case &c : cases)
        EXPECT_EQ(TPopup::Placement(screen, c.available, size), c.at) << c.available.x() << "," << c.available.y();
}

TEST(Popup, NoticesPileUpAndHideTogether)
{
    TPopup popup;
    // A 100 ms delay lets the test wait for the hide without taking long.
    popup.SetHideDelay(100);
    popup.ShowText(QStringLiteral("one"));
    popup.ShowText(QStringLiteral("two"));
    popup.ShowText(QStringLiteral("three"));
    EXPECT_TRUE(popup.IsShown());
    // Notices shown before the hide are joined with newlines.
    EXPECT_EQ(popup.Text(), u"one\ntwo\nthree");
    ASSERT_TRUE(test::WaitUntil([&popup] { return !popup.IsShown(); }, 5000));
    EXPECT_TRUE(popup.isHidden());
    // Hiding also empties the text, so the next notice starts a new pile.
    EXPECT_TRUE(popup.Text().isEmpty());
}

TEST(Tray, AnimatesOnlyWhileAskedAndOffersRestoreWhenMinimised)
{
    QAction restore, minimize, exit;
    TTray tray(&restore, &minimize, &exit);
    // Not minimised at first, so only Minimize is offered.
    EXPECT_FALSE(restore.isVisible());
    EXPECT_TRUE(minimize.isVisible());
    tray.SetMinimised(true);
    EXPECT_TRUE(restore.isVisible());
    EXPECT_FALSE(minimize.isVisible());

    tray.SetAnimating(true);
    // While animating, the frame advances; waiting for frame 2 proves it moved more than once.
    ASSERT_TRUE(test::WaitUntil([&tray] { return tray.Frame() >= 2; }, 5000));
    tray.SetAnimating(false);
    EXPECT_FALSE(tray.IsAnimating());
    // Stopping resets the icon to frame 0.
    EXPECT_EQ(tray.Frame(), 0);
}

} // namespace
