#include "nntp_peer.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace vantor::test {
namespace {

// vantor-cli's online commands against the test news server, as a cron job
// would run them: each command a process of its own.
class NntpCliTest : public ::testing::Test {
protected:
    struct Result {
        int code = -1;
        QString out;
        QString err;
    };

    Result cli(const QStringList &args)
    {
        QProcess p;
        p.setProgram(QCoreApplication::applicationDirPath() + QStringLiteral("/vantor-cli"));
        p.setArguments(QStringList{QStringLiteral("--data"), data.path()} + args);
        p.start();
        p.closeWriteChannel();
        if (!p.waitForFinished(120000)) {
            p.kill();
            p.waitForFinished();
        }
        return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, QString::fromUtf8(p.readAllStandardOutput()),
                QString::fromUtf8(p.readAllStandardError())};
    }

    QTemporaryDir data;
};

TEST_F(NntpCliTest, FetchListHeadersMarkAndDownload)
{
    const NntpPeer peer = NntpPeer::Load();
    VANTOR_REQUIRE_NNTP_PEER(peer);
    if (!QFileInfo::exists(QCoreApplication::applicationDirPath() + QStringLiteral("/vantor-cli")))
        GTEST_SKIP() << "vantor-cli is not built";
    const QString host = peer.host;
    const QString name = QStringLiteral("vantor.test.groups");
    PostArticle(peer, name, "Cli test one", {"first body"});
    PostArticle(peer, name, "Cli test two", {"second body", ".dotted"});

    Result r = cli({QStringLiteral("account"), QStringLiteral("add"), host, QStringLiteral("--port"), QString::number(peer.port)});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();

    r = cli({QStringLiteral("groups"), QStringLiteral("fetch"), host});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_GE(r.out.trimmed().toInt(), 6);

    r = cli({QStringLiteral("groups"), QStringLiteral("list"), host, QStringLiteral("VANTOR.TEST.G*")});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_EQ(r.out, name + u'\n');

    ASSERT_EQ(cli({QStringLiteral("group"), QStringLiteral("subscribe"), host, name}).code, 0);
    ASSERT_EQ(cli({QStringLiteral("settings"), QStringLiteral("set"), QStringLiteral("DownloadHeaderCount"), QStringLiteral("2")}).code, 0);
    r = cli({QStringLiteral("headers"), host, name});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_EQ(r.out, name + QStringLiteral("\t2\n"));

    r = cli({QStringLiteral("threads"), host, name});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    QStringList ids;
    for (const QString &line : r.out.split(u'\n', Qt::SkipEmptyParts))
        ids << line.trimmed().section(u'\t', 0, 0);
    ASSERT_EQ(ids.size(), 2) << r.out.toStdString();

    ASSERT_EQ(cli({QStringLiteral("mark"), host, name, ids[0], ids[1]}).code, 0);
    ASSERT_EQ(cli({QStringLiteral("unmark"), host, name, ids[1]}).code, 0);
    r = cli({QStringLiteral("download"), host, name});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_EQ(r.out, QStringLiteral("1\t0\n"));
    r = cli({QStringLiteral("threads"), host, name});
    EXPECT_TRUE(r.out.contains(ids[0] + QStringLiteral("\tD"))) << r.out.toStdString();

    // Nothing left to do: both commands succeed with nothing new.
    r = cli({QStringLiteral("download"), QStringLiteral("--all")});
    EXPECT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_EQ(r.out, QStringLiteral("0\t0\n"));
    r = cli({QStringLiteral("headers"), QStringLiteral("--all")});
    EXPECT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_EQ(r.out, name + QStringLiteral("\t0\n"));

    // A group the server does not carry: the error text and exit status 1.
    ASSERT_EQ(cli({QStringLiteral("group"), QStringLiteral("subscribe"), host, QStringLiteral("vantor.test.absent")}).code, 0);
    r = cli({QStringLiteral("headers"), host, QStringLiteral("vantor.test.absent")});
    EXPECT_EQ(r.code, 1);
    EXPECT_TRUE(r.err.contains(QStringLiteral("The requested newsgroup does not exist on this server (vantor.test.absent)")))
        << r.err.toStdString();
}

} // namespace
} // namespace vantor::test
