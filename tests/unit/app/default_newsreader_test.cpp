// The default-newsreader check against the real xdg-mime, with the desktop's
// configuration and data folders in a temporary folder.
#include "app/default_newsreader.h"
#include "store/registry.h"
#include "store/settings.h"
#include "test_support.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <gtest/gtest.h>
#include <map>
#include <optional>

using namespace vantor;

namespace {

// Sets environment variables for one test and puts the old values back.
class ScopedEnv {
public:
    // Records the variable's value from before the test first, then changes it, so the destructor
    // can put that value back.
    void set(const char *name, const QByteArray &value)
    {
        remember(name);
        qputenv(name, value);
    }
    // Records the old value like set, then removes the variable for the rest of the test.
    void unset(const char *name)
    {
        remember(name);
        qunsetenv(name);
    }
    // Restores every variable that set or unset touched: one that had a value gets it back, and
    // one that was absent is removed again rather than left empty.
    ~ScopedEnv()
    {
        for (const auto &[name, value] : m_old) {
            if (value)
                qputenv(name.c_str(), *value);
            else
                qunsetenv(name.c_str());
        }
    }

private:
    // Only the first call per name stores anything, so a variable that is set, unset and set again
    // still goes back to its value from before the test.
    void remember(const char *name)
    {
        if (!m_old.count(name))
            m_old[name] = qEnvironmentVariableIsSet(name) ? std::optional(qgetenv(name)) : std::nullopt;
    }
    // Keyed by variable name; nullopt means the variable was not set at all, which differs from
    // being set to an empty value.
    std::map<std::string, std::optional<QByteArray>> m_old;
};

// Each test gets a temporary root holding the desktop's configuration and data folders, XDG
// variables aimed at them, no desktop-specific variables, and a small executable script that
// stands for the program.
class DefaultNewsreaderCheck : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A failed ASSERT in SetUp stops the test before any environment variable is changed.
        ASSERT_FALSE(QStandardPaths::findExecutable(QStringLiteral("xdg-mime")).isEmpty())
            << "xdg-mime (xdg-utils) is needed";
        root = std::make_unique<test::TempRoot>();
        const QString base = root->root();
        config = base + QStringLiteral("config");
        data = base + QStringLiteral("share");
        QDir().mkpath(config);
        QDir().mkpath(data + QStringLiteral("/applications"));
        // All four XDG variables point inside the temporary root, so both the user-level and the
        // system-level lookups of xdg-mime see only what a test writes there. The etc and system
        // folders are not created here; tests that need system data make them.
        env.set("XDG_CONFIG_HOME", config.toUtf8());
        env.set("XDG_CONFIG_DIRS", (base + QStringLiteral("etc")).toUtf8());
        env.set("XDG_DATA_HOME", data.toUtf8());
        env.set("XDG_DATA_DIRS", (base + QStringLiteral("system")).toUtf8());
        // The generic way of xdg-mime: mimeapps.list, whatever desktop runs the tests.
        for (const char *name : {"XDG_CURRENT_DESKTOP", "KDE_FULL_SESSION", "GNOME_DESKTOP_SESSION_ID",
                                 "MATE_DESKTOP_SESSION_ID", "DESKTOP_SESSION", "LXQT_SESSION_CONFIG", "DE"})
            env.unset(name);
        // Settings are reloaded here and again in TearDown, so each test starts and ends with a
        // fresh reload.
        Settings().Reload();
        // xdg-mime passes over a handler whose program it cannot find.
        program = root->programDir() + QStringLiteral("vantor2");
        test::WriteFile(program, "#!/bin/sh\n");
        // Owner read, write and execute only: the script must be executable for xdg-mime to accept
        // it as a handler's program.
        QFile::setPermissions(program, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    void TearDown() override
    {
        // The temporary folder goes first; env, declared before root, is destroyed after it and
        // restores the variables last.
        root.reset();
        Settings().Reload();
    }

    // Another program's desktop file, made the news handler.
    void otherHandler()
    {
        // This desktop file declares news and nntp but not snews, and mimeapps.list makes it the
        // default for those two.
        test::WriteFile(data + QStringLiteral("/applications/othernews.desktop"),
                        "[Desktop Entry]\nType=Application\nName=Other\nExec=othernews %u\n"
                        "MimeType=x-scheme-handler/news;x-scheme-handler/nntp;\n");
        test::WriteFile(config + QStringLiteral("/mimeapps.list"),
                        "[Default Applications]\nx-scheme-handler/news=othernews.desktop\n"
                        "x-scheme-handler/nntp=othernews.desktop\n");
        // The system's cache names it too: a default of ours that xdg-mime
        // passes over (its program not found) falls back to this one.
        const QString system = root->root() + QStringLiteral("system/applications/");
        QDir().mkpath(system);
        // Unlike mimeapps.list, the cache also maps snews, so every scheme has a handler to fall
        // back on.
        test::WriteFile(system + QStringLiteral("mimeinfo.cache"),
                        "[MIME Cache]\nx-scheme-handler/news=othernews.desktop;\n"
                        "x-scheme-handler/nntp=othernews.desktop;\nx-scheme-handler/snews=othernews.desktop;\n");
        // Confirms the setup took effect before the test relies on it.
        ASSERT_EQ(DefaultNewsreader::Handler(QStringLiteral("news")), u"othernews.desktop");
    }

    // Runs the check with a question callback that records every question text and always gives
    // the same answer, and with the fake script as the program path written into any desktop file.
    DefaultCheck check(bool answer)
    {
        return CheckDefaultNewsreader(
            [this, answer](const QString &q) {
                questions << q;
                return answer;
            },
            program);
    }

    // Declared first so it outlives root and restores the environment after the temporary folder
    // is gone.
    ScopedEnv env;
    std::unique_ptr<test::TempRoot> root;
    QString config, data, program;
    QStringList questions;
};

} // namespace

// Trace: another handler is the default, so the check asks once; the yes answer writes a desktop
// file and makes it the default for every scheme in Schemes(), including snews, which had no
// mimeapps.list entry before.
TEST_F(DefaultNewsreaderCheck, AnotherHandlerAsksAndYesRegistersEveryScheme)
{
    otherHandler();
    EXPECT_EQ(check(true), DefaultCheck::Registered);
    ASSERT_EQ(questions.size(), 1);
    EXPECT_EQ(questions[0], u"Vantor is not currently the default newsreader.  Shall I make it the default ?");
    for (const QString &scheme : DefaultNewsreader::Schemes())
        EXPECT_EQ(DefaultNewsreader::Handler(scheme), u"com.brackwell.Vantor2.desktop") << scheme.toStdString();
    // The answer is in the desktop's own record...
    const QByteArray list = test::ReadFile(config + QStringLiteral("/mimeapps.list"));
    EXPECT_TRUE(list.contains("x-scheme-handler/news=com.brackwell.Vantor2.desktop")) << list.constData();
    EXPECT_TRUE(list.contains("x-scheme-handler/snews=com.brackwell.Vantor2.desktop")) << list.constData();
    // ...and, not being installed, the program got a desktop file that starts it.
    const QString desktop = DefaultNewsreader::InstalledDesktopFile();
    EXPECT_EQ(desktop, data + QStringLiteral("/applications/com.brackwell.Vantor2.desktop"));
    const QByteArray entry = test::ReadFile(desktop);
    // The Exec line matches between newlines: the unquoted path of a path without blanks, followed
    // by the %u argument.
    EXPECT_TRUE(entry.contains("\nExec=" + program.toUtf8() + " %u\n")) << entry.constData();
    EXPECT_TRUE(entry.contains("x-scheme-handler/nntp")) << entry.constData();

    // Registered: the next start asks nothing.
    questions.clear();
    // A second check with the same answer now finds the default already set and returns without
    // calling the question callback.
    EXPECT_EQ(check(true), DefaultCheck::AlreadyDefault);
    EXPECT_TRUE(questions.isEmpty());
}

// A no answer leaves mimeapps.list byte for byte as it was and writes no desktop file. It is not
// remembered either: the second check asks again, giving two questions.
TEST_F(DefaultNewsreaderCheck, NoWritesNothingAndAsksAgain)
{
    otherHandler();
    const QByteArray before = test::ReadFile(config + QStringLiteral("/mimeapps.list"));
    EXPECT_EQ(check(false), DefaultCheck::Declined);
    EXPECT_EQ(test::ReadFile(config + QStringLiteral("/mimeapps.list")), before);
    EXPECT_TRUE(DefaultNewsreader::InstalledDesktopFile().isEmpty());
    EXPECT_EQ(check(false), DefaultCheck::Declined);
    EXPECT_EQ(questions.size(), 2);
}

// With no mimeapps.list and no cache, nothing handles news links, so the check returns NoHandler
// without asking and creates no mimeapps.list.
TEST_F(DefaultNewsreaderCheck, NothingHandlesNewsLinks)
{
    EXPECT_EQ(check(true), DefaultCheck::NoHandler);
    EXPECT_TRUE(questions.isEmpty());
    EXPECT_FALSE(QFile::exists(config + QStringLiteral("/mimeapps.list")));
}

// With the setting off the result is Disabled even though the one-time mark is set. With it on,
// the mark gives SkippedOnce without a question and is used up, so the next check asks and is
// declined: one question in all.
TEST_F(DefaultNewsreaderCheck, SettingAndOneTimeSkip)
{
    otherHandler();
    Settings().SetCheckDefault(false);
    ASSERT_TRUE(WriteIgnoreDefaultCheck(true));
    EXPECT_EQ(check(true), DefaultCheck::Disabled);
    // Off: not even the one-time mark was read.
    const QString mark = QStringLiteral("IgnoreDefaultCheck");
    // The mark is still there after the disabled check, so that check did not use it up.
    EXPECT_TRUE(RegistryStore::Machine().ReadBool(VantorRegistryKey(), mark).has_value());

    Settings().SetCheckDefault(true);
    EXPECT_EQ(check(true), DefaultCheck::SkippedOnce);
    EXPECT_EQ(check(false), DefaultCheck::Declined); // skipped once only
    EXPECT_EQ(questions.size(), 1);
}

// Each path is refused with a non-empty error: a relative path, and characters that have meaning
// in a desktop file's Exec line (quote, dollar, backtick, percent, backslash) or a newline that
// would start a new key.
TEST_F(DefaultNewsreaderCheck, ProgramPathsADesktopFileCannotCarry)
{
    const char *paths[] = {"relative/vantor2", "/opt/a\"b/vantor2", "/opt/$HOME/vantor2", "/opt/a`id`/vantor2",
                           "/opt/100%/vantor2", "/opt/a\\b/vantor2", "/opt/a\nExec=evil/vantor2"};
    for (const char *path : paths) {
        SCOPED_TRACE(path);
        QString error;
        EXPECT_FALSE(DefaultNewsreader::WriteUserDesktopFile(QString::fromUtf8(path), &error));
        EXPECT_FALSE(error.isEmpty());
    }
    // After every path is refused, no desktop file has been written.
    EXPECT_TRUE(DefaultNewsreader::InstalledDesktopFile().isEmpty());
    // Blanks are fine: the path is quoted.
    EXPECT_TRUE(DefaultNewsreader::WriteUserDesktopFile(QStringLiteral("/opt/My Programs/vantor2")));
    const QByteArray entry = test::ReadFile(DefaultNewsreader::InstalledDesktopFile());
    // A path with blanks is written in double quotes before %u.
    EXPECT_TRUE(entry.contains("\nExec=\"/opt/My Programs/vantor2\" %u\n")) << entry.constData();
}

// A desktop file with the expected name already in the system applications folder is registered as
// the default as it stands, and InstalledDesktopFile reports that system copy.
TEST_F(DefaultNewsreaderCheck, InstalledProgramIsRegisteredAsItIs)
{
    otherHandler();
    const QString system = root->root() + QStringLiteral("system/applications/");
    QDir().mkpath(system);
    test::WriteFile(system + DefaultNewsreader::DesktopFileName(),
                    "[Desktop Entry]\nType=Application\nName=Vantor 2\nExec=" + program.toUtf8() + " %u\n");
    EXPECT_EQ(check(true), DefaultCheck::Registered);
    EXPECT_EQ(DefaultNewsreader::Handler(QStringLiteral("nntp")), DefaultNewsreader::DesktopFileName());
    // The installed launcher serves; no second one in the user's folder.
    EXPECT_EQ(DefaultNewsreader::InstalledDesktopFile(), system + DefaultNewsreader::DesktopFileName());
    EXPECT_FALSE(QFile::exists(data + QStringLiteral("/applications/") + DefaultNewsreader::DesktopFileName()));
}
