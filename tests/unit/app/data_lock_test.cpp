// One writer per data root: the newsreader and vantor-cli commands, each its
// own process, against one data root; settings written from two processes;
// the modes of what a fresh data root holds.
#include "app/data_lock.h"
#include "app/entry.h"
#include "base/paths.h"
#include "store/settings.h"
#include "test_support.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QThread>
#include <gtest/gtest.h>

#include <atomic>

using namespace vantor;

namespace {

// Waits, up to a deadline, for a condition another process brings about.
bool waitFor(const std::function<bool()> &condition, int ms = 30000)
{
    return test::WaitUntil(condition, ms, 20);
}

// Sets an environment variable for one test.
class ScopedEnv {
public:
    ScopedEnv(const char *name, const QByteArray &value) : m_name(name) { qputenv(name, value); }
    ~ScopedEnv() { qunsetenv(m_name); }

private:
    const char *m_name;
};

TEST(DataLock, CommandsThatWriteStayOutWhileTheNewsreaderRuns)
{
    test::TempRoot root;
    const QString data = DataRoot();
    {
        TEntry newsreader({});
        ASSERT_TRUE(newsreader.Begin());
        const test::CliRun write = test::RunCli(data, test::Strings({"settings", "set", "ShowTip", "0"}));
        EXPECT_EQ(write.code, 1);
        EXPECT_TRUE(write.err.startsWith(QStringLiteral("The newsreader (process %1) is using the data in %2")
                                             .arg(QCoreApplication::applicationPid())
                                             .arg(data)))
            << write.err.toStdString();
        // Reading goes on beside it.
        const test::CliRun read = test::RunCli(data, test::Strings({"settings", "get", "ShowTip"}));
        EXPECT_EQ(read.code, 0) << read.err.toStdString();
        EXPECT_EQ(read.out, u"1\n");
    }
    const test::CliRun after = test::RunCli(data, test::Strings({"settings", "set", "ShowTip", "0"}));
    EXPECT_EQ(after.code, 0) << after.err.toStdString();
    EXPECT_EQ(test::RunCli(data, test::Strings({"settings", "get", "ShowTip"})).out, u"0\n");
}

TEST(DataLock, CommandsWaitForEachOtherAndTheNewsreaderForACommand)
{
    test::TempRoot root;
    const QString data = DataRoot();
    // A command that holds the lock until it has read its password.
    QProcess holder;
    holder.start(test::CliProgram(), QStringList{QStringLiteral("--data"), data}
                                         + test::Strings({"account", "add", "news.test", "--login", "2", "--user", "u",
                                                  "--password-stdin"}));
    ASSERT_TRUE(holder.waitForStarted(10000));
    ASSERT_TRUE(waitFor([&] {
        const DataLockOwner owner = CurrentDataLockOwner();
        return owner.holder == DataLockHolder::Command && owner.pid == holder.processId();
    }));

    // Told at once who uses the data when the wait is 0.
    const test::CliRun refused =
        test::RunCli(data, test::Strings({"settings", "set", "ShowTip", "0"}), {}, {QStringLiteral("VANTOR_LOCK_WAIT=0")});
    EXPECT_EQ(refused.code, 1);
    EXPECT_TRUE(refused.err.startsWith(
        QStringLiteral("Another vantor-cli command (process %1) is using the data in %2").arg(holder.processId()).arg(data)))
        << refused.err.toStdString();
    {
        // A newsreader starting now is no later launch handing over a URL:
        // it says the data is busy.
        ScopedEnv noWait("VANTOR_LOCK_WAIT", "0");
        TEntry newsreader({});
        try {
            newsreader.Begin();
            ADD_FAILURE() << "expected DataBusyError";
        } catch (const DataBusyError &e) {
            EXPECT_TRUE(QString::fromUtf8(e.what()).startsWith(u"Another vantor-cli command")) << e.what();
        }
    }

    // With the default wait a second command waits for the first to finish.
    QProcess waiter;
    waiter.start(test::CliProgram(), QStringList{QStringLiteral("--data"), data} + test::Strings({"settings", "set", "ShowTip", "0"}));
    ASSERT_TRUE(waiter.waitForStarted(10000));
    EXPECT_FALSE(waiter.waitForFinished(500)); // it cannot have the lock yet
    holder.write("secret\n");
    holder.closeWriteChannel();
    ASSERT_TRUE(holder.waitForFinished(60000));
    EXPECT_EQ(holder.exitCode(), 0) << holder.readAllStandardError().constData();
    ASSERT_TRUE(waiter.waitForFinished(60000));
    EXPECT_EQ(waiter.exitCode(), 0) << waiter.readAllStandardError().constData();
    EXPECT_TRUE(test::RunCli(data, test::Strings({"account", "list"})).out.contains(u"news.test"));
    EXPECT_EQ(test::RunCli(data, test::Strings({"settings", "get", "ShowTip"})).out, u"0\n");
}

TEST(DataLock, LockOfAnEndedProcessIsNoLock)
{
    test::TempRoot root;
    const QString data = DataRoot();
    QProcess holder;
    holder.start(test::CliProgram(), QStringList{QStringLiteral("--data"), data}
                                         + test::Strings({"account", "add", "news.test", "--password-stdin"}));
    ASSERT_TRUE(holder.waitForStarted(10000));
    // Killed once its lock names it (a kill while the file is being written is
    // the next test's case).
    ASSERT_TRUE(waitFor([&] {
        const DataLockOwner owner = CurrentDataLockOwner();
        return owner.holder == DataLockHolder::Command && owner.pid > 0;
    }));
    holder.kill();
    ASSERT_TRUE(holder.waitForFinished(10000));
    ASSERT_TRUE(QFile::exists(DataLockPath()));
    const test::CliRun next =
        test::RunCli(data, test::Strings({"settings", "set", "ShowTip", "0"}), {}, {QStringLiteral("VANTOR_LOCK_WAIT=0")});
    EXPECT_EQ(next.code, 0) << next.err.toStdString();
}

// A process that ended between making the lock file and writing its
// contents leaves an empty file: once it is old enough it is no lock, while a
// fresh empty one still counts as being written.
TEST(DataLock, EmptyLockFileLeftBehindIsNoLockOnceOld)
{
    test::TempRoot root;
    const QString data = DataRoot();
    QFile empty(DataLockPath());
    ASSERT_TRUE(empty.open(QIODevice::WriteOnly));
    empty.close();
    EXPECT_EQ(CurrentDataLockOwner().holder, DataLockHolder::Command);
    const test::CliRun fresh =
        test::RunCli(data, test::Strings({"settings", "set", "ShowTip", "0"}), {}, {QStringLiteral("VANTOR_LOCK_WAIT=0")});
    EXPECT_NE(fresh.code, 0);

    ASSERT_TRUE(empty.open(QIODevice::ReadWrite));
    ASSERT_TRUE(empty.setFileTime(QDateTime::currentDateTime().addSecs(-60), QFileDevice::FileModificationTime));
    empty.close();
    EXPECT_EQ(CurrentDataLockOwner().holder, DataLockHolder::Nobody);
    const test::CliRun next =
        test::RunCli(data, test::Strings({"settings", "set", "ShowTip", "0"}), {}, {QStringLiteral("VANTOR_LOCK_WAIT=0")});
    EXPECT_EQ(next.code, 0) << next.err.toStdString();
    EXPECT_FALSE(QFile::exists(DataLockPath()));
}

// The newsreader (this process) keeps writing one setting while a command
// writes another: neither write may undo the other's.
TEST(DataLock, SettingsWrittenByTwoProcessesLoseNothing)
{
    test::TempRoot root;
    const QString data = DataRoot();
    CreateHomeDir();
    for (int round = 1; round <= 30; ++round) {
        SCOPED_TRACE(round);
        std::atomic<bool> stop{false};
        std::atomic<int> last{0};
        QThread *writer = QThread::create([&] {
            for (int n = round * 100000; !stop; ++n) {
                Settings().SetValueText(QStringLiteral("AutoHeadersDelay"), QString::number(n));
                last = n;
                // Busy, but not a loop that never lets go of the file.
                QThread::msleep(1);
            }
        });
        writer->start();
        const test::CliRun r =
            test::RunCli(data, {QStringLiteral("settings"), QStringLiteral("set"), QStringLiteral("DownloadHeaderCount"),
                                QString::number(round)});
        stop = true;
        writer->wait();
        delete writer;
        ASSERT_EQ(r.code, 0) << r.err.toStdString();
        EXPECT_EQ(Settings().ValueText(QStringLiteral("DownloadHeaderCount")), QString::number(round));
        EXPECT_EQ(Settings().ValueText(QStringLiteral("AutoHeadersDelay")), QString::number(last));
    }
}

TEST(DataLock, FreshDataRootIsPrivateToItsUser)
{
    test::TempRoot root;
    const QString data = root.root() + QStringLiteral("fresh/vantor2");
    ASSERT_EQ(test::RunCli(data, test::Strings({"init"})).code, 0);
    ASSERT_EQ(test::RunCli(data, test::Strings({"settings", "set", "ShowTip", "0"})).code, 0);
    ASSERT_EQ(test::RunCli(data, test::Strings({"account", "add", "news.test", "--login", "2", "--user", "u", "--password-stdin"}),
                           "secret\n")
                  .code,
              0);
    const QString home = data + u'/' + LoginName() + u'/';
    EXPECT_EQ(test::FileMode(data), 0700);
    EXPECT_EQ(test::FileMode(home), 0700);
    EXPECT_EQ(test::FileMode(home + QStringLiteral("settings.ini")), 0600);
    EXPECT_EQ(test::FileMode(data + QStringLiteral("/.vantor-key")), 0600);
    const QStringList tables = QDir(home).entryList({QStringLiteral("*.adt")}, QDir::Files);
    EXPECT_EQ(tables.size(), 15);
    for (const QString &t : tables)
        EXPECT_EQ(test::FileMode(home + t), 0600) << t.toStdString();
    // The folder above the data root is the user's own business.
    EXPECT_EQ(test::FileMode(root.root() + QStringLiteral("fresh")) & 0700, 0700);
}

} // namespace
