#pragma once

#include <initializer_list>

#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <functional>

namespace vantor::test {

// A private data root and program folder for one test: the home folder and
// the resources a test needs live in a temporary folder that is removed after.
class TempRoot {
public:
    TempRoot();
    ~TempRoot();
    QString root() const { return m_dir.path() + u'/'; }
    QString programDir() const { return root() + QStringLiteral("program/"); }
    QString home() const; // creates it
    // Copies a resource from the source tree's resources/ into the program folder.
    void installResource(const QString &name) const;
    void writeProgramFile(const QString &name, const QByteArray &data) const;

private:
    QTemporaryDir m_dir;
};

// One run of vantor-cli (beside the test binary) on a data root, as a script
// would run it: the arguments after "--data DIR", the input on its standard
// input, extra environment variables. code is -1 when it did not finish.
struct CliRun {
    int code = -1;
    QString out;
    QString err;
};
CliRun RunCli(const QString &dataRoot, const QStringList &args, const QByteArray &input = QByteArray(),
              const QStringList &environment = {});
QString CliProgram();

QString TestDataPath(const QString &name); // tests/data/<name>
QString SourcePath(const QString &relative); // path inside the source tree
// A list of texts written as C strings (UTF-8).
QStringList Strings(std::initializer_list<const char *> items);
QByteArray ReadFile(const QString &path);
// The permission bits of a file or folder (0700 ...); -1 when it is not there.
int FileMode(const QString &path);
void WriteFile(const QString &path, const QByteArray &data);

// A setting of the test peers (scripts/test-peers.sh): the environment
// variable of that name, else its line in peers.env ($VANTOR_PEERS_DIR,
// default /var/lib/vantor-test); empty when neither has it.
QString PeerSetting(const char *name);

// Handles this thread's events until condition holds (true) or timeoutMs has
// passed (false). Waits for events, never sleeps: what the test waits for
// arrives as an event or a worker's end. The condition is checked at least
// every intervalMs; a condition that asks another process (a test peer)
// takes a longer interval so as not to flood it.
bool WaitUntil(const std::function<bool()> &condition, int timeoutMs = 10000, int intervalMs = 10);

} // namespace vantor::test
