/*
 * Drives the filter editor (TFilterOptions), the filter list (TFilterSetup) and the view editor
 * (TViewOptions) through their named child widgets, and checks what reaches the store. Each test
 * gets a fresh temporary root, one account and two subscribed groups, all made through TCommands.
 * The dialogs' message and question boxes are replaced by callbacks that record the text in
 * informed or questions and return a chosen answer, so nothing blocks. Saved records are read back
 * after Reload or from the returned object. A second editor opened on the saved item checks that
 * each control is filled again from the record.
 */
#include "app/commands.h"
#include "base/datetime.h"
#include "filters/filters.h"
#include "model/newsgroups.h"
#include "model/servers.h"
#include "store/data_module.h"
#include "test_support.h"
#include "filters/views.h"
#include "ui/dialogs/filters/filter_options.h"
#include "ui/dialogs/filters/view_options.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <gtest/gtest.h>
#include <memory>

using namespace vantor;

namespace {

// The filter list and editor over a fresh store with one account and two
// subscribed groups.
class FilterDialogsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The temporary root comes first and is ended last in TearDown, so every object below is
        // made and destroyed while it exists.
        root = std::make_unique<test::TempRoot>();
        dm = std::make_unique<TDM>();
        servers = std::make_unique<TServers>();
        filters = std::make_unique<TFilters>();
        // TCommands is given pointers to servers and filters, so those two must outlive it;
        // TearDown resets commands before them for that reason.
        commands = std::make_unique<TCommands>(TCoreRefs{.servers = servers.get(), .filters = filters.get()});
        // The ASSERT stops the test here rather than letting Subscribe dereference a null server.
        server = commands->SaveAccount(TAccountChanges{.host = QStringLiteral("news.test")}).value;
        ASSERT_NE(server, nullptr);
        // Subscribed in this order, so groups[0] is alt.one and groups[1] is alt.two; the editor
        // test picks GroupList index 1 and expects alt.two back.
        for (const char *name : {"alt.one", "alt.two"})
            groups << commands->Subscribe(*server, QString::fromLatin1(name)).value;
    }
    void TearDown() override
    {
        // Reverse of SetUp: commands goes before the servers and filters it points to, and the
        // root goes last.
        commands.reset();
        filters.reset();
        servers.reset();
        dm.reset();
        root.reset();
    }
    // A miss is reported with the widget's name as a non-fatal failure, but the caller still gets
    // the null pointer back.
    template <typename T> static T *child(QObject *parent, const char *name)
    {
        T *found = parent->findChild<T *>(QString::fromLatin1(name));
        EXPECT_NE(found, nullptr) << name;
        return found;
    }
    // A null filter opens the editor on a new filter; every text the editor would show the user is
    // appended to informed instead.
    std::unique_ptr<TFilterOptions> editor(TFilter *filter)
    {
        auto e = std::make_unique<TFilterOptions>(*commands, *servers, filter);
        e->SetInform([this](const QString &text) { informed << text; });
        return e;
    }

    std::unique_ptr<test::TempRoot> root;
    std::unique_ptr<TDM> dm;
    std::unique_ptr<TServers> servers;
    std::unique_ptr<TFilters> filters;
    std::unique_ptr<TCommands> commands;
    TServer *server = nullptr;
    QList<TNewsgroup *> groups;
    QStringList informed;
};

TEST_F(FilterDialogsTest, ChecksRefuseToSaveWithTheirTexts)
{
    auto e = editor(nullptr);
    // A fresh editor has nothing to save, so Apply starts disabled.
    EXPECT_FALSE(e->ApplyButton()->isEnabled());
    // A name of only spaces counts as empty, so the first failed Apply informs the name text.
    child<QLineEdit>(e.get(), "NameEdit")->setText(QStringLiteral("   "));
    EXPECT_FALSE(e->Apply());
    child<QLineEdit>(e.get(), "NameEdit")->setText(QStringLiteral("dates"));
    // From 4 March to 3 March puts the to date one day before the from date; the order is checked
    // even though DateRangeCheck is left off.
    child<QDateEdit>(e.get(), "FromDateEdit")->setDate(QDate(2026, 3, 4));
    child<QDateEdit>(e.get(), "ToDateEdit")->setDate(QDate(2026, 3, 3));
    EXPECT_FALSE(e->Apply());
    // Each failed Apply informs once, in the order the checks failed.
    EXPECT_EQ(informed, (QStringList{QStringLiteral("The filter must have a name"),
                                     QStringLiteral("The 'to' date cannot be less than the 'from' date")}));
    // Reloading from the store shows that neither failed Apply wrote a row.
    filters->Reload();
    EXPECT_EQ(filters->Count(), 0);
}

TEST_F(FilterDialogsTest, SavesEveryControlAndOpensWithThemAgain)
{
    auto e = editor(nullptr);
    child<QLineEdit>(e.get(), "NameEdit")->setText(QStringLiteral("Spam"));
    child<QSpinBox>(e.get(), "PriorityEdit")->setValue(12);
    child<QLineEdit>(e.get(), "FromEdit")->setText(QStringLiteral("*@spam.example"));
    child<QLineEdit>(e.get(), "MessageEdit")->setText(QStringLiteral("^BUY"));
    child<QCheckBox>(e.get(), "MessageRegexCheck")->setChecked(true);
    child<QCheckBox>(e.get(), "DateRangeCheck")->setChecked(true);
    child<QDateEdit>(e.get(), "FromDateEdit")->setDate(QDate(2026, 3, 1));
    child<QDateEdit>(e.get(), "ToDateEdit")->setDate(QDate(2026, 3, 3));
    child<QCheckBox>(e.get(), "WatchCheck")->setChecked(true);
    child<QCheckBox>(e.get(), "HighlightCheck")->setChecked(true);
    // GroupRadio sets the scope to Group, which is what makes the account and group lists below
    // matter.
    child<QRadioButton>(e.get(), "GroupRadio")->setChecked(true);
    child<QComboBox>(e.get(), "AccountList")->setCurrentIndex(0);
    // The group list holds the account's two subscriptions; index 1 is alt.two.
    QComboBox *groupList = child<QComboBox>(e.get(), "GroupList");
    ASSERT_EQ(groupList->count(), 2);
    groupList->setCurrentIndex(1);
    // Edits enable Apply; a successful Apply disables it again and informs nothing.
    EXPECT_TRUE(e->ApplyButton()->isEnabled());
    ASSERT_TRUE(e->Apply());
    EXPECT_FALSE(e->ApplyButton()->isEnabled());
    EXPECT_TRUE(informed.isEmpty());

    filters->Reload();
    ASSERT_EQ(filters->Count(), 1);
    const TFilterRecord r = filters->ByName(0)->Record();
    EXPECT_EQ(r.Name, QStringLiteral("Spam"));
    EXPECT_EQ(r.Priority, 12);
    // The two filled fields are joined with CRLF and one empty entry between them: From text
    // first, Message text after.
    EXPECT_EQ(r.QueryString, QStringLiteral("*@spam.example\r\n\r\n^BUY"));
    // Only the message field's regex box was checked, so FromRegex stays false.
    EXPECT_FALSE(r.FromRegex);
    EXPECT_TRUE(r.MessageRegex);
    EXPECT_TRUE(r.DateRange);
    // Dates are stored as date-time values; only the date part is compared.
    EXPECT_EQ(FromDateTimeValue(r.FromDate).date(), QDate(2026, 3, 1));
    EXPECT_EQ(FromDateTimeValue(r.ToDate).date(), QDate(2026, 3, 3));
    EXPECT_TRUE(r.ActionWatch);
    EXPECT_TRUE(r.ActionHighlight);
    EXPECT_FALSE(r.ActionDelete);
    EXPECT_EQ(r.Scope, FilterScope::Group);
    // A Group scope stores both IDs: the account chosen at AccountList index 0 and groups[1]
    // chosen in GroupList.
    EXPECT_EQ(r.ServerID, server->ID());
    EXPECT_EQ(r.GroupID, groups[1]->ID());

    // A second editor on the saved filter must show the same controls, GroupList enabled because
    // the scope is Group, and nothing to apply until something changes.
    auto again = editor(filters->ByName(0));
    EXPECT_EQ(child<QLineEdit>(again.get(), "MessageEdit")->text(), QStringLiteral("^BUY"));
    EXPECT_TRUE(child<QRadioButton>(again.get(), "GroupRadio")->isChecked());
    EXPECT_EQ(child<QComboBox>(again.get(), "GroupList")->currentText(), QStringLiteral("alt.two"));
    EXPECT_TRUE(child<QComboBox>(again.get(), "GroupList")->isEnabled());
    EXPECT_FALSE(again->ApplyButton()->isEnabled());
}

TEST_F(FilterDialogsTest, ListAsksBeforeRemovingAndFollowsTheSelection)
{
    // Saved as beta then Alpha; the list shows them sorted, Alpha before beta, whatever the save
    // order.
    for (const char *name : {"beta", "Alpha"}) {
        TFilterRecord r;
        r.Name = QString::fromLatin1(name);
        commands->SaveFilter(nullptr, r);
    }
    TFilterSetup setup(*commands, *filters, *servers);
    QStringList questions;
    bool answer = false;
    // Records each question and returns answer, so the test chooses yes or no without a dialog.
    setup.SetAsk([&](const QString &q) {
        questions << q;
        return answer;
    });
    EXPECT_EQ(setup.Names(), (QStringList{QStringLiteral("Alpha"), QStringLiteral("beta")}));
    // With no selection, Remove and Properties are both disabled.
    EXPECT_FALSE(setup.RemoveButton()->isEnabled());
    EXPECT_FALSE(setup.PropertiesButton()->isEnabled());
    // Row 1 is beta after sorting; selecting it enables Remove.
    setup.Select(1);
    EXPECT_TRUE(setup.RemoveButton()->isEnabled());
    // answer is false: the question is asked once and the filter stays.
    setup.RemoveSelected();
    EXPECT_EQ(questions.size(), 1);
    EXPECT_EQ(setup.Names().size(), 2); // "No" keeps it
    answer = true;
    // Selected again before the second remove; with yes, beta is deleted and only Alpha remains.
    setup.Select(1);
    setup.RemoveSelected();
    EXPECT_EQ(setup.Names(), QStringList{QStringLiteral("Alpha")});

    // Add runs the editor on a new filter; the list shows it afterwards.
    setup.SetEditorRunner([](TFilterOptions &e) {
        // The runner takes the place of running the editor modally: it types a name and applies,
        // which saves a new filter.
        e.findChild<QLineEdit *>(QStringLiteral("NameEdit"))->setText(QStringLiteral("Gamma"));
        e.Apply();
    });
    // AddFilter hands a new editor to the runner and then refreshes the names, so Gamma appears
    // sorted after Alpha.
    setup.AddFilter();
    EXPECT_EQ(setup.Names(), (QStringList{QStringLiteral("Alpha"), QStringLiteral("Gamma")}));
}

TEST_F(FilterDialogsTest, ViewEditorChecksSavesAndReopens)
{
    TNewsgroup &group = *groups[0];
    const int before = GroupViews(group).Count(); // the two views every subscription gets
    // A null view makes the editor create a new one, named New View with FullThreadCheck on.
    TViewOptions e(*commands, group, nullptr);
    e.SetInform([this](const QString &text) { informed << text; });
    EXPECT_EQ(e.findChild<QLineEdit *>(QStringLiteral("NameEdit"))->text(), QStringLiteral("New View"));
    EXPECT_TRUE(e.findChild<QCheckBox *>(QStringLiteral("FullThreadCheck"))->isChecked());

    // An empty name fails the first check; next, a to date one day before the from date fails the
    // second.
    e.findChild<QLineEdit *>(QStringLiteral("NameEdit"))->setText(QString());
    EXPECT_FALSE(e.Apply());
    e.findChild<QLineEdit *>(QStringLiteral("NameEdit"))->setText(QStringLiteral("From Ann"));
    e.findChild<QDateEdit *>(QStringLiteral("FromDateEdit"))->setDate(QDate(2026, 5, 2));
    e.findChild<QDateEdit *>(QStringLiteral("ToDateEdit"))->setDate(QDate(2026, 5, 1));
    EXPECT_FALSE(e.Apply());
    EXPECT_EQ(informed, (QStringList{QStringLiteral("The view must have a name"),
                                     QStringLiteral("The 'to' date cannot be less than the 'from' date")}));
    // Neither failed Apply added a view.
    EXPECT_EQ(GroupViews(group).Count(), before);

    // 9 May is after the 2 May from date, so the date check now passes.
    e.findChild<QDateEdit *>(QStringLiteral("ToDateEdit"))->setDate(QDate(2026, 5, 9));
    e.findChild<QLineEdit *>(QStringLiteral("FromEdit"))->setText(QStringLiteral("ann@example.org"));
    e.findChild<QCheckBox *>(QStringLiteral("FullThreadCheck"))->setChecked(false);
    e.findChild<QCheckBox *>(QStringLiteral("UnreadCheck"))->setChecked(true);
    e.findChild<QCheckBox *>(QStringLiteral("BinaryCheck"))->setChecked(true);
    ASSERT_TRUE(e.Apply());
    ASSERT_NE(e.View(), nullptr);
    EXPECT_EQ(GroupViews(group).Count(), before + 1);
    const TViewRecord r = e.View()->Record();
    EXPECT_EQ(r.Name, QStringLiteral("From Ann"));
    // Only From was filled, so the query is the From text followed by two CRLF-separated empty
    // entries.
    EXPECT_EQ(r.QueryString, QStringLiteral("ann@example.org\r\n\r\n"));
    EXPECT_FALSE(r.FullThread);
    EXPECT_TRUE(r.UnreadOnly);
    EXPECT_TRUE(r.BinaryOnly);
    EXPECT_FALSE(r.WatchedOnly);
    EXPECT_EQ(FromDateTimeValue(r.ToDate).date(), QDate(2026, 5, 9));

    // Edited again: the same row, saved over (the object is new after the reload).
    TViewOptions again(*commands, group, e.View());
    // Reopened on the saved view, the editor shows its From text and the cleared FullThread box.
    EXPECT_EQ(again.findChild<QLineEdit *>(QStringLiteral("FromEdit"))->text(), QStringLiteral("ann@example.org"));
    EXPECT_FALSE(again.findChild<QCheckBox *>(QStringLiteral("FullThreadCheck"))->isChecked());
    again.findChild<QLineEdit *>(QStringLiteral("NameEdit"))->setText(QStringLiteral("Ann"));
    ASSERT_TRUE(again.Apply());
    // Apply on an existing view keeps its row ID and the view count, so the rename saves over the
    // row instead of adding one.
    EXPECT_EQ(again.View()->ID(), r.ID);
    EXPECT_EQ(GroupViews(group).Count(), before + 1);
    EXPECT_NE(GroupViews(group).FindByName(QStringLiteral("Ann")), nullptr);
}

} // namespace
