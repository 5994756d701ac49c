// The view commands of vantor-cli, run as separate processes over a private
// data root: the views a subscription brings, adding, listing and showing.
#include "test_support.h"

#include <gtest/gtest.h>

using namespace vantor;

namespace {

// No SetUp steps beyond the data path, so each test creates its own account and subscription and
// can check what subscribing brings.
class CliViews : public ::testing::Test {
protected:
    void SetUp() override { m_data = m_root.root() + QStringLiteral("cli"); }

    test::CliRun cli(const QStringList &args) { return test::RunCli(m_data, args); }
    // An ASSERT failure here returns only from this helper. The test goes on, and the failed
    // command is reported with its arguments and stderr.
    void ok(const QStringList &args)
    {
        const test::CliRun r = cli(args);
        ASSERT_EQ(r.code, 0) << args.join(u' ').toStdString() << ": " << r.err.toStdString();
    }
    // The name and full-thread columns of `view list`.
    QStringList views()
    {
        // Only the second and third tab-separated fields of each row are kept, with the tab
        // between them. The expected strings therefore read name, tab, flag.
        const test::CliRun r = cli({QStringLiteral("view"), QStringLiteral("list"), QStringLiteral("news.test"),
                                    QStringLiteral("alt.test")});
        EXPECT_EQ(r.code, 0) << r.err.toStdString();
        QStringList out;
        for (const QString &line : r.out.split(u'\n', Qt::SkipEmptyParts))
            out << line.section(u'\t', 1, 2);
        return out;
    }

    test::TempRoot m_root;
    QString m_data;
};

TEST_F(CliViews, SubscriptionBringsTheDefaultViewsAndUnsubscribingTakesThem)
{
    ok({QStringLiteral("account"), QStringLiteral("add"), QStringLiteral("news.test")});
    ok({QStringLiteral("group"), QStringLiteral("subscribe"), QStringLiteral("news.test"), QStringLiteral("alt.test")});
    // A new subscription lists exactly the two default views, each with a 1 in the column the
    // fixture calls full-thread.
    EXPECT_EQ(views(), (QStringList{QStringLiteral("Unread Messages\t1"), QStringLiteral("Watched Messages\t1")}));

    const test::CliRun added = cli({QStringLiteral("view"), QStringLiteral("add"), QStringLiteral("news.test"),
                                    QStringLiteral("alt.test"), QStringLiteral("Apples"), QStringLiteral("--plain"),
                                    QStringLiteral("--subject"), QStringLiteral("apple")});
    ASSERT_EQ(added.code, 0) << added.err.toStdString();
    // view add prints only the new view's number, so the whole trimmed output must parse as an
    // integer.
    bool isNumber = false;
    added.out.trimmed().toLongLong(&isNumber);
    EXPECT_TRUE(isNumber) << added.out.toStdString();
    // The plain view shows 0 in that column. It is listed ahead of the two defaults.
    EXPECT_EQ(views(), (QStringList{QStringLiteral("Apples\t0"), QStringLiteral("Unread Messages\t1"),
                                    QStringLiteral("Watched Messages\t1")}));

    // An empty group shows an empty view; an unknown view is an error.
    const test::CliRun shown = cli({QStringLiteral("view"), QStringLiteral("show"), QStringLiteral("news.test"),
                                    QStringLiteral("alt.test"), QStringLiteral("Unread Messages")});
    // The group holds no articles, so showing an existing view succeeds and prints nothing.
    EXPECT_EQ(shown.code, 0) << shown.err.toStdString();
    EXPECT_TRUE(shown.out.isEmpty()) << shown.out.toStdString();
    const test::CliRun unknown = cli({QStringLiteral("view"), QStringLiteral("show"), QStringLiteral("news.test"),
                                      QStringLiteral("alt.test"), QStringLiteral("Pears")});
    // An unknown view is a failure with exit code 1, not a usage error. The message names both the
    // view and the group.
    EXPECT_EQ(unknown.code, 1);
    EXPECT_TRUE(unknown.err.contains(u"no view named Pears in alt.test")) << unknown.err.toStdString();

    // Subscribing again adds nothing; a new subscription starts afresh.
    ok({QStringLiteral("group"), QStringLiteral("subscribe"), QStringLiteral("news.test"), QStringLiteral("alt.test")});
    // Three views means the repeated subscribe neither duplicated the defaults nor dropped Apples.
    EXPECT_EQ(views().size(), 3);
    ok({QStringLiteral("group"), QStringLiteral("unsubscribe"), QStringLiteral("news.test"), QStringLiteral("alt.test")});
    ok({QStringLiteral("group"), QStringLiteral("subscribe"), QStringLiteral("news.test"), QStringLiteral("alt.test")});
    // After unsubscribing and subscribing again, Apples is gone and only the two defaults are
    // listed.
    EXPECT_EQ(views(), (QStringList{QStringLiteral("Unread Messages\t1"), QStringLiteral("Watched Messages\t1")}));
}

} // namespace
