/*
 * Tests the updater's install step, its window and the built program against throwaway program
 * folders. ProgramFolder holds a temporary folder with an executable vantor2 script that appends
 * to vantor2-started, so a test can see the newsreader launch. script() writes kestrel.ini with %D
 * replaced by the folder path. prepareUpdate lays out the server and local version files, the
 * staged files under update/, and the old files a script acts on. RunInstallScript runs PreDelete,
 * Copy, Rename and PostDelete, and the tests check that versions are recorded on success and left
 * alone on failure.
 */
#include "base/ini_file.h"
#include "test_support.h"
#include "updater/install_script.h"
#include "updater/kestrel_form.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

namespace vantor::kestrel {
namespace {

using test::ReadFile;
using test::WriteFile;

// A temporary program folder with a stand-in newsreader that notes its start.
class ProgramFolder {
public:
    ProgramFolder()
    {
        // The marker path is single-quoted so a folder path with spaces still works in sh.
        write(QStringLiteral("vantor2"), "#!/bin/sh\necho started >> '" + QFile::encodeName(path(QStringLiteral("vantor2-started"))) + "'\n");
        makeExecutable(QStringLiteral("vantor2"));
    }
    // Ends with a slash, so script lines read %Dname and path() just appends the name.
    QString dir() const { return m_dir.path() + u'/'; }
    QString path(const QString &name) const { return dir() + name; }
    void write(const QString &name, const QByteArray &data) const
    {
        // Parent folders are made first, so nested names such as update/newprog can be written.
        QDir().mkpath(QFileInfo(path(name)).absolutePath());
        WriteFile(path(name), data);
    }
    QByteArray read(const QString &name) const { return ReadFile(path(name)); }
    bool exists(const QString &name) const { return QFileInfo::exists(path(name)); }
    void makeExecutable(const QString &name) const
    {
        QFile::setPermissions(path(name), QFile::permissions(path(name)) | QFile::ExeOwner | QFile::ExeUser);
    }
    // Waits for the stand-in newsreader, which runs detached.
    bool newsreaderStarted() const
    {
        // Polls every 25 ms for up to 10 s because the launch is detached and the process cannot
        // be waited on.
        return test::WaitUntil([this] { return exists(QStringLiteral("vantor2-started")); }, 10000, 25);
    }
    // The script with "%D" standing for the folder.
    void script(QByteArray text) const
    {
        // Every %D is replaced, including the second path of a Copy or Rename line.
        text.replace("%D", QFile::encodeName(dir()));
        write(QStringLiteral("kestrel.ini"), text);
    }

private:
    QTemporaryDir m_dir;
};

// The server's list has no DB entry, and the local file has an extra [Other] section. After
// success, Main, SSL, Help and Misc take the server's numbers, DB stays 1 and [Other] survives.
const QByteArray kServerVersions = "[Version]\nMain=4\nSSL=3\nHelp=2\nMisc=9\n";
const QByteArray kLocalVersions = "[Version]\nMain=1\nDB=1\nSSL=2\nHelp=1\nMisc=1\n[Other]\nKeep=yes\n";

// Every file the scripts touch exists beforehand, except never-there.dll and missing.txt, which
// show that absent targets are not errors.
void prepareUpdate(const ProgramFolder &f)
{
    f.write(QStringLiteral("vantor.ini"), kServerVersions);
    f.write(QStringLiteral("vantor2.ini"), kLocalVersions);
    f.write(QStringLiteral("update/newprog"), "#!/bin/sh\necho new\n");
    f.makeExecutable(QStringLiteral("update/newprog"));
    f.write(QStringLiteral("update/lang.ini"), "[Update]\nNew=1\n");
    f.write(QStringLiteral("program"), "old program");
    f.write(QStringLiteral("lang.ini"), "old lang");
    f.write(QStringLiteral("obsolete.dll"), "x");
    f.write(QStringLiteral("old-name.txt"), "renamed content");
    f.write(QStringLiteral("update/leftover.tmp"), "y");
}

TEST(InstallScript, CarriesOutEverySectionAndRecordsTheVersions)
{
    ProgramFolder f;
    prepareUpdate(f);
    // PreDelete and Rename of files that do not exist do not fail the run.
    f.script("[PreDelete]\n1=%Dobsolete.dll\n2=%Dnever-there.dll\n"
             "[Copy]\n1=%Dupdate/newprog,%Dprogram\n2=%Dupdate/lang.ini,%Dlang.ini\n"
             "[Rename]\n1=%Dold-name.txt,%Dnew-name.txt\n2=%Dmissing.txt,%Dstill-missing.txt\n"
             "[PostDelete]\n1=%Dupdate/leftover.tmp\n");
    QStringList shown;
    EXPECT_EQ(RunInstallScript(f.dir(), [&](const QString &t) { shown << t; }), InstallOutcome::Updated);
    EXPECT_EQ(shown, QStringList{QStringLiteral("Updating main program files...")});

    EXPECT_FALSE(f.exists(QStringLiteral("obsolete.dll")));
    EXPECT_EQ(f.read(QStringLiteral("program")), "#!/bin/sh\necho new\n");
    // The copy keeps the source's executable bit and leaves no program.kestrel-new file behind.
    EXPECT_TRUE(QFileInfo(f.path(QStringLiteral("program"))).isExecutable());
    EXPECT_EQ(f.read(QStringLiteral("lang.ini")), "[Update]\nNew=1\n");
    EXPECT_FALSE(f.exists(QStringLiteral("old-name.txt")));
    EXPECT_EQ(f.read(QStringLiteral("new-name.txt")), "renamed content");
    EXPECT_FALSE(f.exists(QStringLiteral("still-missing.txt")));
    EXPECT_FALSE(f.exists(QStringLiteral("update/leftover.tmp")));
    EXPECT_FALSE(f.exists(QStringLiteral("program.kestrel-new")));

    const IniDocument local = IniDocument::parse(f.read(QStringLiteral("vantor2.ini")));
    const struct {
        const char *component;
        const char *version;
    } expected[] = {{"Main", "4"}, {"DB", "1"}, {"SSL", "3"}, {"Help", "2"}, {"Misc", "9"}};
    for (const auto &e : expected)
        EXPECT_EQ(local.value(QStringLiteral("Version"), QLatin1String(e.component)), QLatin1String(e.version)) << e.component;
    EXPECT_EQ(local.value(QStringLiteral("Other"), QStringLiteral("Keep")), QStringLiteral("yes"));
    // The script and the server's file stay; the newsreader removes them.
    EXPECT_TRUE(f.exists(QStringLiteral("kestrel.ini")));
    EXPECT_TRUE(f.exists(QStringLiteral("vantor.ini")));
}

// A failed Copy entry does not stop the remaining Copy entries. The later sections are skipped,
// and the version file stays byte for byte as it was.
TEST(InstallScript, CopyWithMissingSourceFailsButTriesEveryEntry)
{
    ProgramFolder f;
    prepareUpdate(f);
    f.script("[PreDelete]\n1=%Dobsolete.dll\n"
             "[Copy]\n1=%Dupdate/not-downloaded,%Dprogram\n2=%Dupdate/lang.ini,%Dlang.ini\n"
             "[Rename]\n1=%Dold-name.txt,%Dnew-name.txt\n"
             "[PostDelete]\n1=%Dupdate/leftover.tmp\n");
    QStringList shown;
    EXPECT_EQ(RunInstallScript(f.dir(), [&](const QString &t) { shown << t; }), InstallOutcome::Failed);
    EXPECT_EQ(shown, (QStringList{QStringLiteral("Updating main program files..."), QStringLiteral("Update failed!")}));
    EXPECT_FALSE(f.exists(QStringLiteral("obsolete.dll")));            // PreDelete ran
    EXPECT_EQ(f.read(QStringLiteral("program")), "old program");       // failed entry left it alone
    EXPECT_EQ(f.read(QStringLiteral("lang.ini")), "[Update]\nNew=1\n"); // the next entry still copied
    EXPECT_TRUE(f.exists(QStringLiteral("old-name.txt")));             // no Rename
    EXPECT_TRUE(f.exists(QStringLiteral("update/leftover.tmp")));      // no PostDelete
    EXPECT_EQ(f.read(QStringLiteral("vantor2.ini")), kLocalVersions);  // versions kept
}

// Without kestrel.ini the updater reports nothing to do and creates no local version file, even
// though the server's file is present.
TEST(InstallScript, NoScriptMeansNothingToDo)
{
    ProgramFolder f;
    f.write(QStringLiteral("vantor.ini"), kServerVersions);
    QStringList shown;
    EXPECT_EQ(RunInstallScript(f.dir(), [&](const QString &t) { shown << t; }), InstallOutcome::NoScript);
    EXPECT_EQ(shown, QStringList{QStringLiteral("No updates to perform.")});
    EXPECT_FALSE(f.exists(QStringLiteral("vantor2.ini")));
}

// Only the first comma separates source from destination, so the destination may contain commas. A
// line without a comma has no destination and fails.
TEST(InstallScript, CopyLinesSplitAtTheFirstComma)
{
    ProgramFolder f;
    f.write(QStringLiteral("update/a"), "A");
    f.script("[Copy]\n1=%Dupdate/a,%Dname, with comma\n");
    EXPECT_EQ(RunInstallScript(f.dir()), InstallOutcome::Updated);
    EXPECT_EQ(f.read(QStringLiteral("name, with comma")), "A");
    // Without a destination there is nothing to copy to.
    f.script("[Copy]\n1=%Dupdate/a\n");
    EXPECT_EQ(RunInstallScript(f.dir()), InstallOutcome::Failed);
}

TEST(KestrelForm, RefusesToCloseUntilTheWorkIsDone)
{
    ProgramFolder f;
    // With 60000 rather than 0 as its second argument, the form is still working for the whole
    // test, so close() is refused and the newsreader is not launched.
    TKestrelForm form(f.dir(), 60000, 0);
    form.show();
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Updating Vantor..."));
    EXPECT_EQ(form.size(), QSize(348, 27));
    auto *status = form.findChild<QLabel *>(QStringLiteral("Status"));
    ASSERT_NE(status, nullptr);
    EXPECT_EQ(status->text(), QStringLiteral("Preparing to update Vantor 2..."));
    EXPECT_FALSE(form.close());
    EXPECT_TRUE(form.isVisible());
    EXPECT_FALSE(f.exists(QStringLiteral("vantor2-started")));
}

TEST(KestrelForm, WorksThenClosesAndStartsTheNewsreader)
{
    ProgramFolder f;
    // Events are pumped for up to 20 s until the form hides itself. Then MayClose is true and
    // Closed has fired exactly once. The folder has no script, so the label shows the no-update
    // text and the newsreader starts.
    TKestrelForm form(f.dir(), 0, 0);
    QSignalSpy closed(&form, &TKestrelForm::Closed);
    form.show();
    QElapsedTimer clock;
    clock.start();
    while (form.isVisible() && clock.elapsed() < 20000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    EXPECT_FALSE(form.isVisible());
    EXPECT_TRUE(form.MayClose());
    EXPECT_EQ(closed.count(), 1);
    EXPECT_EQ(form.findChild<QLabel *>(QStringLiteral("Status"))->text(), QStringLiteral("No updates to perform."));
    EXPECT_TRUE(f.newsreaderStarted());
}

// The built program, copied into a program folder of its own: it takes its
// folder from where it lies.
TEST(KestrelProgram, UpdatesItsFolderAndStartsTheNewsreader)
{
    // Both cases exit with code 0 and start the newsreader; only the files and the recorded
    // versions differ.
    const struct {
        const char *name;
        QByteArray script;
        bool updated;
    } cases[] = {
        {"success", "[Copy]\n1=%Dupdate/lang.ini,%Dlang.ini\n[PostDelete]\n1=%Dupdate/leftover.tmp\n", true},
        {"failed copy", "[Copy]\n1=%Dupdate/absent,%Dlang.ini\n[PostDelete]\n1=%Dupdate/leftover.tmp\n", false},
    };
    // The built updater lies next to the test binary. It is copied into each folder because it
    // takes its folder from its own location.
    const QString built = QCoreApplication::applicationDirPath() + QStringLiteral("/kestrel");
    ASSERT_TRUE(QFileInfo(built).isExecutable()) << built.toStdString();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ProgramFolder f;
        prepareUpdate(f);
        f.script(c.script);
        ASSERT_TRUE(QFile::copy(built, f.path(QStringLiteral("kestrel"))));
        QProcess kestrel;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // The offscreen platform lets the window open without a display.
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("KESTREL_NO_WAIT"), QStringLiteral("1"));
        kestrel.setProcessEnvironment(env);
        kestrel.setWorkingDirectory(QDir::tempPath()); // not the program folder
        kestrel.start(f.path(QStringLiteral("kestrel")), {});
        ASSERT_TRUE(kestrel.waitForFinished(60000));
        EXPECT_EQ(kestrel.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(kestrel.exitCode(), 0);
        EXPECT_TRUE(f.newsreaderStarted());
        EXPECT_EQ(f.read(QStringLiteral("lang.ini")), c.updated ? QByteArray("[Update]\nNew=1\n") : QByteArray("old lang"));
        EXPECT_EQ(f.exists(QStringLiteral("update/leftover.tmp")), !c.updated);
        const IniDocument local = IniDocument::parse(f.read(QStringLiteral("vantor2.ini")));
        EXPECT_EQ(local.value(QStringLiteral("Version"), QStringLiteral("Main")),
                  c.updated ? QStringLiteral("4") : QStringLiteral("1"));
    }
}

} // namespace
} // namespace vantor::kestrel
