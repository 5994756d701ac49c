/*
 * Runs the vantor-cli program as a child process against the fixture's data root and checks its
 * standard output, exit codes and the rows it leaves in the database. Each call to cli() starts a
 * new process with --data prepended, feeds optional standard input and waits, so a command sees
 * only what earlier commands stored. Exit code 0 marks success, 1 a command aimed at a host,
 * group, ID or file that does not exist, and 2 a bad or missing argument, as the failure cases
 * show. Thread rows are inserted through the fixture, then the program reads and changes them.
 */
#include "base/paths.h"
#include "model_fixture.h"
#include "store/secret.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QProcess>

using namespace vantor;
using namespace vantor::test;

namespace {

// The model's vantor-cli commands, each run as its own process on the
// fixture's data root, as a script would run them.
class CliModelTest : public ModelTest {
protected:
    // Outcome of one run; code stays -1 when the process did not exit normally, for example after
    // being killed on timeout.
    struct Result {
        int code = -1;
        QString out;
        QString err;
    };

    void SetUp() override
    {
        ModelTest::SetUp();
        // The program is looked for beside the test binary; when it is absent the test is skipped
        // rather than failed.
        program = QCoreApplication::applicationDirPath() + QStringLiteral("/vantor-cli");
        if (!QFileInfo::exists(program))
            GTEST_SKIP() << "vantor-cli is not built";
    }

    Result cli(const QStringList &args, const QByteArray &input = QByteArray())
    {
        QProcess p;
        p.setProgram(program);
        // --data goes first so every command reads and writes this test's data root.
        p.setArguments(QStringList{QStringLiteral("--data"), DataRoot()} + args);
        p.start();
        // Standard input is written and then closed before waiting, so a command reading a
        // password from it sees end of input instead of blocking.
        p.write(input);
        p.closeWriteChannel();
        // A run longer than 60 seconds is killed and reaped; its exit status is then not
        // NormalExit, which the result turns into code -1.
        if (!p.waitForFinished(60000)) {
            p.kill();
            p.waitForFinished();
        }
        return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, QString::fromUtf8(p.readAllStandardOutput()),
                QString::fromUtf8(p.readAllStandardError())};
    }

    QString program;
};

// Builds an argument list from C string literals, decoding each as UTF-8, to keep the command
// tables short.
QStringList S(std::initializer_list<const char *> words)
{
    QStringList list;
    for (const char *w : words)
        list << QString::fromUtf8(w);
    return list;
}

} // namespace

TEST_F(CliModelTest, AccountsAndSubscriptions)
{
    // --password-stdin takes the password from the given input; the stored value checked below
    // shows the trailing newline is dropped.
    Result r = cli(S({"account", "add", "news.example.org", "--name", "Example", "--ssl", "--login", "1", "--user",
                      "bob", "--password-stdin"}),
                   "s3cret\n");
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    // A successful add prints only the account's ID followed by one newline.
    const QString id = r.out.trimmed();
    EXPECT_EQ(r.out, id + u'\n');
    // Changing an account keeps its ID; a second account gets its own.
    EXPECT_EQ(cli(S({"account", "add", "news.example.org", "--port", "1563"})).out, id + u'\n');
    ASSERT_EQ(cli(S({"account", "add", "other.example"})).code, 0);
    r = cli(S({"account", "list"}));
    // Listing columns as expected here: ID, host, name, port, then two flags. The second account
    // gets the next ID, its host as name, and 119, 0, 0.
    EXPECT_EQ(r.out, id + QStringLiteral("\tnews.example.org\tExample\t1563\t1\t1\n") + QString::number(id.toInt() + 1)
                         + QStringLiteral("\tother.example\tother.example\t119\t0\t0\n"));
    // The password column holds a protected form rather than the plain text; unprotecting it gives
    // s3cret back.
    const QString stored = columnOf(QStringLiteral("servers"), QStringLiteral("NNTPPassword"), id.toLongLong()).toString();
    EXPECT_TRUE(IsProtectedSecret(stored));
    EXPECT_EQ(UnprotectSecret(stored), QStringLiteral("s3cret"));

    ASSERT_EQ(cli(S({"group", "subscribe", "news.example.org", "comp.lang.misc"})).code, 0);
    ASSERT_EQ(cli(S({"group", "subscribe", "news.example.org", "alt.binaries.test"})).code, 0);
    ASSERT_EQ(cli(S({"group", "set", "news.example.org", "comp.lang.misc", "--purge", "1", "--days", "9"})).code, 0);
    r = cli(S({"group", "list", "news.example.org"}));
    // Groups come out ordered by name, alt before comp, though comp was subscribed first; only the
    // part after the ID is compared because IDs depend on insertion.
    const QStringList lines = r.out.split(u'\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 2);
    EXPECT_EQ(lines[0].section(u'\t', 1), QStringLiteral("alt.binaries.test\t-1\t0"));
    EXPECT_EQ(lines[1].section(u'\t', 1), QStringLiteral("comp.lang.misc\t-1\t0"));
    // The ID taken from the listing locates comp.lang.misc's row, so the purge values written by
    // group set can be read from the table.
    const qint64 group = lines[1].section(u'\t', 0, 0).toLongLong();
    EXPECT_EQ(columnOf(QStringLiteral("newsgroups"), QStringLiteral("DoPurge"), group).toInt(), 1);
    EXPECT_EQ(columnOf(QStringLiteral("newsgroups"), QStringLiteral("PurgeDays"), group).toInt(), 9);

    // Each failing command with its expected exit code: 1 where the host, group or CA file does
    // not exist, 2 for a bad or missing option value.
    struct Failure {
        QStringList args;
        int code;
    } failures[] = {
        {S({"group", "subscribe", "nohost.example", "x"}), 1},
        {S({"group", "set", "news.example.org", "no.such.group", "--purge", "1"}), 1},
        {S({"group", "set", "news.example.org", "comp.lang.misc", "--purge", "7"}), 2},
        {S({"group", "set", "news.example.org", "comp.lang.misc"}), 2},
        {S({"account", "add", "x.example", "--login", "5"}), 2},
        {S({"account", "add", "x.example", "--ca-file", "/nonexistent.pem"}), 1},
        {S({"account", "remove", "nohost.example"}), 1},
    };
    for (const Failure &f : failures)
        EXPECT_EQ(cli(f.args).code, f.code) << f.args.join(u' ').toStdString();
    EXPECT_EQ(countRows(QStringLiteral("servers")), 2); // no failed add left a row

    ASSERT_EQ(cli(S({"group", "unsubscribe", "news.example.org", "alt.binaries.test"})).code, 0);
    // Removing the account also removes its remaining group, which the empty newsgroups table
    // below confirms.
    ASSERT_EQ(cli(S({"account", "remove", "news.example.org"})).code, 0);
    EXPECT_EQ(cli(S({"account", "list"})).out.count(u'\n'), 1);
    EXPECT_EQ(countRows(QStringLiteral("newsgroups")), 0);
}

TEST_F(CliModelTest, ThreadsAndThreadActions)
{
    ASSERT_EQ(cli(S({"account", "add", "news.example.org"})).code, 0);
    ASSERT_EQ(cli(S({"group", "subscribe", "news.example.org", "comp.lang.misc"})).code, 0);
    // The only group subscribed so far is read from row ID 1 of this data root.
    const qint64 group = columnOf(QStringLiteral("newsgroups"), QStringLiteral("ID"), 1).toLongLong();
    const qint64 a = insertHeader(group, Header{QStringLiteral("<a@x>"), QStringLiteral("Hello"), {}});
    const qint64 b = insertHeader(group, Header{QStringLiteral("<b@x>"), QStringLiteral("Re: Hello"), QStringLiteral("<a@x>")});
    // A subject in RFC 2047 encoded form; the listing must show it decoded.
    const qint64 c = insertHeader(group, Header{QStringLiteral("<c@x>"), QStringLiteral("=?UTF-8?Q?Gr=C3=BC=C3=9Fe?="), {}});
    // A reply to a parent not in the group, with a date that cannot be parsed; the listing still
    // shows it indented under Hello.
    Header bad{QStringLiteral("<d@x>"), QStringLiteral("Re: Hello"), QStringLiteral("<gone@x>")};
    bad.date = QStringLiteral("not a date");
    const qint64 d = insertHeader(group, bad);

    Result r = cli(S({"threads", "news.example.org", "comp.lang.misc"}));
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    const QString from = QStringLiteral("Someone <someone@example.com>");
    // Expected layout: roots unindented, replies indented two spaces, then ID, a state column
    // showing - when no flag is set, the decoded subject and the sender. Order: a, its replies b
    // and d, then c.
    EXPECT_EQ(r.out, QStringLiteral("%1\t-\tHello\t%5\n  %2\t-\tRe: Hello\t%5\n  %4\t-\tRe: Hello\t%5\n%3\t-\tGr\u00fc\u00dfe\t%5\n")
                         .arg(a)
                         .arg(b)
                         .arg(c)
                         .arg(d)
                         .arg(from));

    // Watching b and reading a act on the whole Hello thread, so a, b and d all show RW, while
    // ignoring c shows I.
    ASSERT_EQ(cli({QStringLiteral("watch"), QString::number(b)}).code, 0);
    ASSERT_EQ(cli({QStringLiteral("read"), QString::number(a)}).code, 0);
    ASSERT_EQ(cli({QStringLiteral("ignore"), QString::number(c)}).code, 0);
    r = cli(S({"threads", "news.example.org", "comp.lang.misc"}));
    const QStringList lines = r.out.split(u'\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 4);
    for (int i : {0, 1, 2})
        EXPECT_EQ(lines[i].section(u'\t', 1, 1), QStringLiteral("RW")) << lines[i].toStdString();
    EXPECT_EQ(lines[3].section(u'\t', 1, 1), QStringLiteral("I"));
    // After unwatch and unread, no message row keeps a Watch or Read flag.
    ASSERT_EQ(cli({QStringLiteral("unwatch"), QString::number(a), QString::number(c)}).code, 0);
    ASSERT_EQ(cli({QStringLiteral("unread"), QString::number(d)}).code, 0);
    EXPECT_EQ(countRows(QStringLiteral("newsmessages"), QStringLiteral("Watch <> 0 or Read <> 0")), 0);

    // An unknown numeric ID exits 1; a non-numeric or missing ID is an argument error, 2.
    EXPECT_EQ(cli({QStringLiteral("watch"), QStringLiteral("999999")}).code, 1);
    EXPECT_EQ(cli({QStringLiteral("watch"), QStringLiteral("abc")}).code, 2);
    EXPECT_EQ(cli({QStringLiteral("watch")}).code, 2);

    // Adding b stores its whole thread, three rows, and the listing starts with the root a.
    ASSERT_EQ(cli({QStringLiteral("mythreads"), QStringLiteral("add"), QString::number(b)}).code, 0);
    EXPECT_EQ(countRows(QStringLiteral("MyThreads")), 3);
    r = cli(S({"mythreads", "list"}));
    EXPECT_EQ(r.out.split(u'\n', Qt::SkipEmptyParts).size(), 3);
    EXPECT_TRUE(r.out.startsWith(QString::number(a) + u'\t'));
}

TEST_F(CliModelTest, BlockedSenders)
{
    // Blocking the same sender twice succeeds and keeps one entry; the listing keeps the order
    // senders were first blocked in.
    ASSERT_EQ(cli({QStringLiteral("block"), QStringLiteral("Spam <s@x>")}).code, 0);
    ASSERT_EQ(cli({QStringLiteral("block"), QStringLiteral("Spam <s@x>")}).code, 0);
    ASSERT_EQ(cli({QStringLiteral("block"), QStringLiteral("Other <o@x>")}).code, 0);
    EXPECT_EQ(cli({QStringLiteral("blocked")}).out, QStringLiteral("Spam <s@x>\nOther <o@x>\n"));
    ASSERT_EQ(cli({QStringLiteral("unblock"), QStringLiteral("Spam <s@x>")}).code, 0);
    EXPECT_EQ(cli({QStringLiteral("blocked")}).out, QStringLiteral("Other <o@x>\n"));
}
