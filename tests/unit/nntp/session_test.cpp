/*
 * Tests the NNTP session's free helpers against a ScriptedSocket, whose Script plays the server's
 * lines and checks the client's. The helpers read reply codes and lines with time-outs, run the
 * AUTHINFO USER/PASS and AUTHINFO SIMPLE login dialogues, split GROUP replies and undo
 * dot-stuffing. Each test builds a script, connects the socket and calls one helper, often with a
 * LogCapture to check which failures are logged and that login details never are.
 */
#include "nntp/nntp_session.h"
#include "scripted_socket.h"

#include <QMutex>
#include <gtest/gtest.h>

namespace vantor::test {
namespace {

// Collects the session's log lines for one test.
class LogCapture {
public:
    LogCapture()
    {
        // Installs a sink that appends every log line; the mutex guards the list between the sink
        // and lines().
        SetNntpLogSink([this](const QString &line) {
            QMutexLocker lock(&m_lock);
            m_lines << line;
        });
    }
    // Clears the sink so later tests do not write into a destroyed capture.
    ~LogCapture() { SetNntpLogSink({}); }
    QStringList lines() const
    {
        QMutexLocker lock(&m_lock);
        return m_lines;
    }

private:
    // mutable so the const lines() can still lock.
    mutable QMutex m_lock;
    QStringList m_lines;
};

// Used both to drive the login scripts and to check that neither reaches the log.
const QString kUser = QStringLiteral("reader7");
const QString kPassword = QStringLiteral("s3cr3t-pw");

TEST(ServerCode, FirstThreeCharactersAsNumber)
{
    struct Case {
        QByteArray line;
        // Any case with -1 must throw EConvertError.
        int code; // -1: not convertible
    } cases[] = {
        {"200 welcome", 200}, {"211 3 1 3 a.b", 211}, {"480", 480}, {"2001 extra", 200},
        {"20", -1},           {"", -1},               {"OK 200", -1}, {"2x0 bad", -1},
        {" 20 x", -1},
    };
    for (const Case &c : cases) {
        if (c.code < 0) {
            EXPECT_THROW(ServerCode(c.line), EConvertError) << c.line.constData();
        } else {
            EXPECT_EQ(ServerCode(c.line), c.code) << c.line.constData();
        }
    }
}

// Short, non-numeric, dropped and silent replies all give 0, and none of them writes a log line.
TEST(Session, ReadServerCodeGivesZeroOnAnyFailureWithoutLogging)
{
    LogCapture log;
    struct Case {
        const char *name;
        std::function<void(Script &)> build;
        int code;
    } cases[] = {
        {"short", [](Script &s) { s.serverSays("20"); }, 0},
        {"text", [](Script &s) { s.serverSays("hello"); }, 0},
        {"dropped", [](Script &s) { s.dropConnection(); }, 0},
        {"quiet", [](Script &s) { s.stayQuiet(); }, 0},
        {"good", [](Script &s) { s.serverSays("381 more"); }, 381},
    };
    for (const Case &c : cases) {
        auto script = std::make_shared<Script>();
        c.build(*script);
        ScriptedSocket socket(script);
        socket.Connect(QStringLiteral("h"), QStringLiteral("119"));
        QByteArray line;
        // A 50 ms time-out keeps the silent case short.
        EXPECT_EQ(ReadServerCode(socket, 50, line), c.code) << c.name;
    }
    EXPECT_TRUE(log.lines().isEmpty());
}

TEST(Session, ReadServerLineSetsTimeoutsAndFailsOnLostLines)
{
    auto script = std::make_shared<Script>();
    script->serverSays("100 first").dropConnection();
    ScriptedSocket socket(script);
    socket.Connect(QStringLiteral("h"), QStringLiteral("119"));
    // The first line comes back without its line end; the dropped connection only shows on the
    // next read.
    EXPECT_EQ(ReadServerLine(socket, 0), QByteArray("100 first"));
    // A time-out of 0 reaches the socket as it is.
    EXPECT_EQ(script->lastTimeout(), 0);
    // A lost connection is thrown as ESocketError, not returned as an empty line.
    EXPECT_THROW(ReadServerLine(socket, 0), ESocketError);
}

TEST(Session, GetServerReturnLogsUnreadableReplies)
{
    struct Case {
        const char *name;
        QByteArray reply;
    } cases[] = {{"short", "2"}, {"not numeric", "abc def"}};
    for (const Case &c : cases) {
        LogCapture log;
        auto script = std::make_shared<Script>();
        script->serverSays(c.reply);
        ScriptedSocket socket(script);
        socket.Connect(QStringLiteral("h"), QStringLiteral("119"));
        // An unreadable reply gives 0 and exactly one log line naming the exception class.
        EXPECT_EQ(GetServerReturn(socket, 1000, QByteArray(), kUser, kPassword), 0) << c.name;
        ASSERT_EQ(log.lines().size(), 1) << c.name;
        EXPECT_TRUE(log.lines().first().startsWith(QStringLiteral("GetServerReturn errored with exception EConvertError : ")))
            << log.lines().first().toStdString();
    }
    // A lost connection: the same log line with the socket error's class.
    LogCapture log;
    auto script = std::make_shared<Script>();
    script->dropConnection();
    ScriptedSocket socket(script);
    socket.Connect(QStringLiteral("h"), QStringLiteral("119"));
    EXPECT_EQ(GetServerReturn(socket, 1000, QByteArray(), kUser, kPassword), 0);
    ASSERT_EQ(log.lines().size(), 1);
    // A dropped connection logs the same text with ESocketError as the class.
    EXPECT_TRUE(log.lines().first().startsWith(QStringLiteral("GetServerReturn errored with exception ESocketError : ")));
}

// Login dialogues: what the client sends, what the server answers, and the
// code GetServerReturnLine ends with.
struct LoginCase {
    const char *name;
    QByteArray command;
    QString user;
    std::function<void(Script &)> server;
    int code;
    // Only compared when not empty.
    QByteArray line; // status line handed back (empty: not checked)
};

class LoginTest : public ::testing::TestWithParam<LoginCase> {};

TEST_P(LoginTest, Dialogue)
{
    const LoginCase &c = GetParam();
    LogCapture log;
    auto script = std::make_shared<Script>();
    c.server(*script);
    ScriptedSocket socket(script);
    socket.Connect(QStringLiteral("h"), QStringLiteral("119"));
    QByteArray line;
    // The time-out comes before the password and the user name, and the command goes last.
    EXPECT_EQ(GetServerReturnLine(socket, line, 1000, kPassword, c.user, c.command), c.code);
    if (!c.line.isEmpty()) {
        EXPECT_EQ(line, c.line);
    }
    // No line the client sent differed from the script, and every scripted step was used.
    EXPECT_TRUE(script->failures().isEmpty()) << script->failures().join(u'\n').toStdString();
    EXPECT_EQ(script->remaining(), 0);
    // Neither the login lines nor the name or password reach the log.
    for (const QString &l : log.lines()) {
        EXPECT_FALSE(l.contains(kPassword)) << l.toStdString();
        EXPECT_FALSE(l.contains(kUser)) << l.toStdString();
        // The check ignores case, so no AUTHINFO line reaches the log in any spelling.
        EXPECT_FALSE(l.contains(QStringLiteral("authinfo"), Qt::CaseInsensitive)) << l.toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(
    Session, LoginTest,
    ::testing::Values(
        LoginCase{"user_pass_then_command_again", "MODE READER", QStringLiteral("reader7"),
                  [](Script &s) {
                      // A 480 leads to user and password, then the original command is sent again
                      // and its reply returned.
                      s.serverSays("480 login first")
                          .expectClient("authinfo user reader7")
                          .serverSays("381 password")
                          .expectClient("authinfo pass s3cr3t-pw")
                          .serverSays("281 ok")
                          .expectClient("MODE READER")
                          .serverSays("200 reader");
                  },
                  200, "200 reader"},
        LoginCase{"welcome_480_has_no_command_to_repeat", "", QStringLiteral("reader7"),
                  [](Script &s) {
                      // With no command to repeat, a successful login still gives 0.
                      s.serverSays("480 login first")
                          .expectClient("authinfo user reader7")
                          .serverSays("381 password")
                          .expectClient("authinfo pass s3cr3t-pw")
                          .serverSays("281 ok");
                  },
                  0, ""},
        LoginCase{"281_to_user_fails", "group a.b", QStringLiteral("reader7"),
                  [](Script &s) {
                      // The login needs a 381 after the user line; a 281 there gives 0.
                      s.serverSays("480 login first").expectClient("authinfo user reader7").serverSays("281 no password needed");
                  },
                  0, ""},
        LoginCase{"wrong_password", "group a.b", QStringLiteral("reader7"),
                  [](Script &s) {
                      s.serverSays("480 login first")
                          .expectClient("authinfo user reader7")
                          .serverSays("381 password")
                          .expectClient("authinfo pass s3cr3t-pw")
                          .serverSays("481 no");
                  },
                  0, ""},
        LoginCase{"simple_login", "group a.b", QStringLiteral("reader7"),
                  [](Script &s) {
                      // A 450 starts AUTHINFO SIMPLE: after 350 the name and password go on one
                      // line, then the command is repeated.
                      s.serverSays("450 authorization required")
                          .expectClient("authinfo simple")
                          .serverSays("350 continue")
                          .expectClient("reader7 s3cr3t-pw")
                          .serverSays("250 ok")
                          .expectClient("group a.b")
                          .serverSays("211 3 1 3 a.b");
                  },
                  211, "211 3 1 3 a.b"},
        LoginCase{"simple_login_refused", "group a.b", QStringLiteral("reader7"),
                  [](Script &s) {
                      s.serverSays("450 authorization required")
                          .expectClient("authinfo simple")
                          .serverSays("350 continue")
                          .expectClient("reader7 s3cr3t-pw")
                          .serverSays("452 denied");
                  },
                  0, ""},
        LoginCase{"simple_without_350", "group a.b", QStringLiteral("reader7"),
                  [](Script &s) {
                      // Anything but 350 after authinfo simple ends the dialogue with 0.
                      s.serverSays("450 authorization required").expectClient("authinfo simple").serverSays("500 what");
                  },
                  0, ""},
        LoginCase{"no_account_login_sends_empty_name", "group a.b", QString(),
                  [](Script &s) {
                      // An empty user name is still sent, leaving a blank after "authinfo user".
                      s.serverSays("480 login first").expectClient("authinfo user ").serverSays("482 no such user");
                  },
                  0, ""},
        LoginCase{"second_request_not_answered", "group a.b", QStringLiteral("reader7"),
                  [](Script &s) {
                      s.serverSays("480 login first")
                          .expectClient("authinfo user reader7")
                          .serverSays("381 password")
                          .expectClient("authinfo pass s3cr3t-pw")
                          .serverSays("281 ok")
                          .expectClient("group a.b")
                          .serverSays("480 again");
                  },
                  480, "480 again"},
        LoginCase{"plain_reply", "group a.b", QStringLiteral("reader7"),
                  [](Script &s) { s.serverSays("411 no such group"); }, 411, "411 no such group"}),
    [](const ::testing::TestParamInfo<LoginCase> &info) { return std::string(info.param.name); });

TEST(Session, ForceServerLoginRunsUserPass)
{
    auto script = std::make_shared<Script>();
    script->expectClient("authinfo user reader7")
        .serverSays("381 password")
        .expectClient("authinfo pass s3cr3t-pw")
        .serverSays("281 ok");
    ScriptedSocket socket(script);
    socket.Connect(QStringLiteral("h"), QStringLiteral("119"));
    // Runs user and password at once, without first waiting for a 480.
    ForceServerLogin(socket, kUser, kPassword, 1000);
    EXPECT_TRUE(script->failures().isEmpty()) << script->failures().join(u'\n').toStdString();
    EXPECT_EQ(script->remaining(), 0);
}

TEST(Session, SplitGroupReply)
{
    const TGroupReply r = SplitGroupReply("211 8000 1000 9000 comp.lang.misc");
    EXPECT_EQ(r.count, 8000);
    EXPECT_EQ(r.first, 1000);
    EXPECT_EQ(r.last, 9000);
    // First and last are 64-bit; both numbers here lie above the 32-bit range.
    const TGroupReply big = SplitGroupReply("211 5 9000000000 9000000004 alt.big");
    EXPECT_EQ(big.first, Q_INT64_C(9000000000));
    EXPECT_EQ(big.last, Q_INT64_C(9000000004));
    // Without the group name the last number has no blank after it.
    for (const QByteArray &bad : {QByteArray("211 3 1 3"), QByteArray("211 x 1 3 a.b"), QByteArray("211"),
                                  QByteArray("211 3 1 a.b")})
        EXPECT_THROW(SplitGroupReply(bad), EConvertError) << bad.constData();
}

TEST(Session, UnstuffLine)
{
    struct Case {
        QByteArray in, out;
    } cases[] = {{"..", "."}, {"...", ".."}, {"..x", ".x"}, {".x", ".x"}, {".", "."}, {"x..", "x.."}, {"", ""}};
    // Only a leading ".." loses one dot; a lone dot, single leading dots and dots later in the
    // line stay.
    for (const Case &c : cases) {
        QByteArray line = c.in;
        UnstuffLine(line);
        EXPECT_EQ(line, c.out) << c.in.constData();
    }
}

} // namespace
} // namespace vantor::test
