/*
 * Checks two small windows. The error log takes queued errors one per timer turn and shows itself
 * unless a setting suppresses it. The HTML view loads only local resources. AddError,
 * PendingErrorCount and TakePendingError are free functions, so their queue outlives any one log
 * or test; the fixture empties it before and after each test. Tests either call Tick by hand, for
 * exact order, or let the timer run at a short interval to check the pacing.
 */
#include "base/log.h"
#include "store/settings.h"
#include "test_support.h"
#include "ui/dialogs/small/error_log.h"
#include "ui/preview/html_view.h"

#include <QSignalSpy>
#include <QTextDocument>
#include <QUrl>
#include <gtest/gtest.h>
#include <memory>

using namespace vantor;

namespace {

class ErrorLogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        root = std::make_unique<test::TempRoot>();
        // Empty the queue left behind by earlier tests: TakePendingError is called until it
        // returns false, so the counts below start from zero.
        while (TakePendingError()) {
        }
    }
    void TearDown() override
    {
        // Empty it again so a failed test cannot leave errors for the next one.
        while (TakePendingError()) {
        }
    }
    std::unique_ptr<test::TempRoot> root;
};

// The timer's turns are driven by hand: one error per turn, in order.
TEST_F(ErrorLogTest, MovesOneErrorPerTurnInOrder)
{
    TErrorLog log;
    for (int i = 1; i <= 5; ++i)
        AddError(QStringLiteral("error %1").arg(i));
    EXPECT_TRUE(log.isHidden());
    // One turn moves only the oldest error and shows the window: 5 queued, 1 listed, 4 still
    // pending.
    log.Tick();
    EXPECT_EQ(log.Texts(), QStringList{QStringLiteral("error 1")});
    EXPECT_EQ(PendingErrorCount(), 4);
    EXPECT_FALSE(log.isHidden());
    // Turn n brings the list to n entries, with "error n" last, so order and pace are both
    // checked.
    for (int turn = 2; turn <= 5; ++turn) {
        log.Tick();
        EXPECT_EQ(log.Texts().size(), turn);
        EXPECT_EQ(log.Texts().last(), QStringLiteral("error %1").arg(turn));
    }
    log.Tick(); // nothing pending: nothing changes
    EXPECT_EQ(log.Texts().size(), 5);
}

// With the running timer: the errors arrive one per turn, never two at once.
TEST_F(ErrorLogTest, TheTimerPacesTheErrors)
{
    TErrorLog log;
    // A 30 ms interval lets the three errors arrive well inside the 10 s wait.
    log.SetInterval(30);
    QSignalSpy listed(&log, &TErrorLog::ErrorListed);
    QList<int> pendingAtEach;
    // Records the pending count at each ErrorListed. One error per turn gives 2, 1, 0; two moved
    // in one turn would skip a value.
    QObject::connect(&log, &TErrorLog::ErrorListed, [&pendingAtEach] { pendingAtEach << PendingErrorCount(); });
    for (int i = 1; i <= 3; ++i)
        AddError(QStringLiteral("e%1").arg(i));
    ASSERT_TRUE(test::WaitUntil([&listed] { return listed.size() == 3; }, 10000));
    EXPECT_EQ(pendingAtEach, (QList<int>{2, 1, 0}));
    EXPECT_EQ(log.Texts(), (QStringList{QStringLiteral("e1"), QStringLiteral("e2"), QStringLiteral("e3")}));
}

TEST_F(ErrorLogTest, SuppressedLogCollectsWithoutShowingAndClosingHides)
{
    // The suppression is set before the turn, so the error is still collected but the window stays
    // hidden.
    Settings().SetSuppressErrorLog(true);
    TErrorLog log;
    AddError(QStringLiteral("quiet"));
    log.Tick();
    EXPECT_EQ(log.Texts(), QStringList{QStringLiteral("quiet")});
    EXPECT_TRUE(log.isHidden());

    // Clearing the setting takes effect at the next turn, not when the window was made.
    Settings().SetSuppressErrorLog(false);
    AddError(QStringLiteral("loud"));
    log.Tick();
    EXPECT_FALSE(log.isHidden());
    // close() may return false and still leave the window hidden, so either outcome is accepted
    // here. Hidden is then required.
    EXPECT_TRUE(log.close() || log.isHidden());
    EXPECT_TRUE(log.isHidden());
    EXPECT_EQ(log.Texts().size(), 2); // the texts stay for the rest of the run
}

TEST(HTMLView, FetchesNothingFromTheNetwork)
{
    struct Case {
        const char *url;
        bool local;
    };
    // Only host-less file URLs, relative paths, qrc and data count as local. Any network scheme, a
    // scheme-relative URL, a file URL naming a host (a network share) and cid are rejected.
    const Case cases[] = {
        {"http://tracker.example/pixel.gif", false},
        {"https://tracker.example/pixel.gif", false},
        {"ftp://host/file.png", false},
        {"//tracker.example/pixel.gif", false}, // scheme-relative: the page's scheme would apply
        {"file://server/share/pic.png", false},
        {"cid:part1@example", false},
        {"file:///tmp/pic.png", true},
        {"pic.png", true},
        {"qrc:/icons/app.png", true},
        {"data:image/png;base64,AAAA", true},
    };
    for (const Case &c : cases)
        EXPECT_EQ(THTMLView::IsLocalResource(QUrl(QString::fromLatin1(c.url))), c.local) << c.url;

    test::TempRoot root;
    const QString picture = root.root() + QStringLiteral("pic.txt");
    // A local file read as a stylesheet must come back byte for byte, while the http image returns
    // an invalid QVariant.
    test::WriteFile(picture, "local text");
    THTMLView view;
    EXPECT_FALSE(view.loadResource(QTextDocument::ImageResource, QUrl(QStringLiteral("http://tracker.example/p.gif"))).isValid());
    EXPECT_EQ(view.loadResource(QTextDocument::StyleSheetResource, QUrl::fromLocalFile(picture)).toByteArray(),
              QByteArray("local text"));
    // Links must not be followed on click.
    EXPECT_FALSE(view.openLinks());
}

} // namespace
