#include "app/entry.h"
#include "app/single_instance.h"
#include "base/assertion.h"
#include "base/log.h"
#include "base/paths.h"
#include "store/data_module.h"
#include "store/registry.h"
#include "test_support.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QThread>
#include <gtest/gtest.h>

using namespace vantor;

namespace {

QString program(const char *name)
{
    return QCoreApplication::applicationDirPath() + u'/' + QString::fromLatin1(name);
}

} // namespace

TEST(SingleInstance, LaterLaunchHandsOverItsUrlAndStops)
{
    test::TempRoot root;
    TEntry first({});
    ASSERT_TRUE(first.Begin());
    first.Listen();
    QSignalSpy notices(&first.Instance(), &SingleInstance::UrlNotice);

    TEntry second({QStringLiteral("news://news.example.com/alt.test")});
    EXPECT_FALSE(second.Begin());
    ASSERT_TRUE(notices.wait(5000));
    EXPECT_EQ(TakePassedURL().value_or(QString()), u"news://news.example.com/alt.test");
    EXPECT_FALSE(TakePassedURL().has_value()); // taken once

    // A later launch without a parameter changes nothing and rings nobody.
    TEntry third({});
    EXPECT_FALSE(third.Begin());
    EXPECT_FALSE(notices.wait(300));
    EXPECT_FALSE(ReadPassedURL().has_value());
}

TEST(SingleInstance, FirstLaunchKeepsItsOwnParameterForLater)
{
    test::TempRoot root;
    TEntry first({QStringLiteral("NNTP://host/group")});
    ASSERT_TRUE(first.Begin());
    EXPECT_EQ(ReadPassedURL().value_or(QString()), u"NNTP://host/group");
}

TEST(SingleInstance, OtherDataRootsDoNotMeet)
{
    test::TempRoot root;
    TEntry first({});
    ASSERT_TRUE(first.Begin());
    SetDataRoot(root.root() + QStringLiteral("elsewhere"));
    TEntry other({});
    EXPECT_TRUE(other.Begin());
}

TEST(Entry, DebugStartWritesTheLogAndOpensTheTables)
{
    test::TempRoot root;
    {
        TEntry entry({QStringLiteral("debug")});
        ASSERT_TRUE(entry.Begin());
        ASSERT_TRUE(entry.OpenDataModule());
        EXPECT_NE(DM(), nullptr);
        EXPECT_TRUE(Store::TableExists(QStringLiteral("work")));
        entry.End();
        EXPECT_EQ(DM(), nullptr);
    }
    const QString log = QString::fromUtf8(test::ReadFile(CreateHomeDir() + QStringLiteral("vantor.log")));
    EXPECT_TRUE(log.contains(u"Checking for tables"));
    EXPECT_TRUE(log.contains(u"Vantor terminated"));
    SetCommandLineParameters({});
}

TEST(Entry, BrokenTableFileIsReportedByName)
{
    test::TempRoot root;
    const QString path = CreateHomeDir() + QStringLiteral("servers.adt");
    test::WriteFile(path, QByteArray(2048, 'x'));
    TEntry entry({});
    ASSERT_TRUE(entry.Begin());
    QString error;
    EXPECT_FALSE(entry.OpenDataModule(&error));
    EXPECT_TRUE(error.contains(path)) << error.toStdString();
    EXPECT_EQ(test::ReadFile(path), QByteArray(2048, 'x'));
}

TEST(Entry, NoHomeFolderIsTheAssertionAndNoInstance)
{
    test::TempRoot root;
    test::WriteFile(root.root() + QStringLiteral("file"), "x");
    SetDataRoot(root.root() + QStringLiteral("file"));
    TEntry entry({});
    try {
        entry.Begin();
        FAIL() << "expected the assertion";
    } catch (const AssertionFailure &e) {
        EXPECT_EQ(e.text(), u"CreateHomeDir failed to create the directory");
    }
}

// The programs themselves: a second vantor2 exits at once and its URL reaches the first.
TEST(Programs, SecondNewsreaderHandsOverAndExits)
{
    test::TempRoot root;
    QProcess first;
    first.setProcessChannelMode(QProcess::SeparateChannels);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    // The desktop's news-link handlers of whoever runs the tests stay out:
    // no default-newsreader question at start.
    for (const char *name : {"XDG_CONFIG_HOME", "XDG_CONFIG_DIRS", "XDG_DATA_HOME", "XDG_DATA_DIRS"})
        env.insert(QString::fromLatin1(name), root.root() + QStringLiteral("desktop/") + QString::fromLatin1(name));
    first.setProcessEnvironment(env);
    const QString data = root.root() + QStringLiteral("data");
    // A data root with an identity: a first start without one opens the
    // first-run wizard before the window.
    QProcess init;
    init.start(program("vantor-cli"), {QStringLiteral("--data"), data, QStringLiteral("identity"), QStringLiteral("add"),
                                       QStringLiteral("Default"), QStringLiteral("--email"),
                                       QStringLiteral("me@example.com"), QStringLiteral("--default")});
    ASSERT_TRUE(init.waitForFinished(30000));
    ASSERT_EQ(init.exitCode(), 0) << init.readAllStandardError().constData();
    first.start(program("vantor2"), {QStringLiteral("--data"), data});
    ASSERT_TRUE(first.waitForStarted(5000));
    // Wait until it holds the instance lock.
    ASSERT_TRUE(test::WaitUntil(
        [&] {
            SingleInstance probe;
            SetDataRoot(data);
            return probe.OtherInstanceRuns() && QFile::exists(data + QStringLiteral("/vantor2.lock"));
        },
        30000, 50));

    QProcess second;
    second.setProcessEnvironment(env);
    second.start(program("vantor2"), {QStringLiteral("--data"), data, QStringLiteral("news://h/alt.x")});
    ASSERT_TRUE(second.waitForFinished(30000));
    EXPECT_EQ(second.exitCode(), 0);

    // The running newsreader takes the link and asks before adding anything
    // (the question stays open: nobody answers it here).
    QByteArray seen;
    for (int i = 0; i < 300 && !seen.contains("News link asks"); ++i) {
        first.waitForReadyRead(100);
        seen += first.readAllStandardError();
    }
    EXPECT_TRUE(seen.contains("URL passed : news://h/alt.x")) << seen.constData();
    EXPECT_TRUE(seen.contains("News link asks : The news link adds the account h and subscribes to alt.x."))
        << seen.constData();
    first.terminate();
    first.waitForFinished(5000);
}

TEST(Programs, CommandLineInitAndSettings)
{
    test::TempRoot root;
    const QString data = root.root() + QStringLiteral("cli");
    QProcess p;
    p.start(program("vantor-cli"), {QStringLiteral("--data"), data, QStringLiteral("init")});
    ASSERT_TRUE(p.waitForFinished(30000));
    ASSERT_EQ(p.exitCode(), 0) << p.readAllStandardError().constData();
    const QStringList lines = QString::fromUtf8(p.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 15);
    EXPECT_EQ(lines.first(), u"servers\tcreated");
    EXPECT_EQ(lines.last(), u"work\tcreated");

    p.start(program("vantor-cli"), {QStringLiteral("--data"), data, QStringLiteral("settings"), QStringLiteral("get"),
                                    QStringLiteral("DownloadHeaderCount")});
    ASSERT_TRUE(p.waitForFinished(30000));
    EXPECT_EQ(p.exitCode(), 0);
    EXPECT_EQ(p.readAllStandardOutput(), QByteArray("2500\n"));

    p.start(program("vantor-cli"), {QStringLiteral("--data"), data, QStringLiteral("settings"), QStringLiteral("set"),
                                    QStringLiteral("DownloadHeaderCount"), QStringLiteral("-1")});
    ASSERT_TRUE(p.waitForFinished(30000));
    EXPECT_EQ(p.exitCode(), 0);
    p.start(program("vantor-cli"), {QStringLiteral("--data"), data, QStringLiteral("settings"), QStringLiteral("get"),
                                    QStringLiteral("downloadheadercount")});
    ASSERT_TRUE(p.waitForFinished(30000));
    EXPECT_EQ(p.readAllStandardOutput(), QByteArray("-1\n"));

    p.start(program("vantor-cli"), {QStringLiteral("--data"), data, QStringLiteral("settings"), QStringLiteral("get")});
    ASSERT_TRUE(p.waitForFinished(30000));
    EXPECT_EQ(p.exitCode(), 2);
    p.start(program("vantor-cli"), {QStringLiteral("--data"), data, QStringLiteral("settings"), QStringLiteral("get"),
                                    QStringLiteral("NoSuchKey")});
    ASSERT_TRUE(p.waitForFinished(30000));
    EXPECT_EQ(p.exitCode(), 1);
}
