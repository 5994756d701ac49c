#include "app/data_lock.h"
#include "base/log.h"
#include "base/paths.h"
#include "cli/registry.h"
#include "store/data_module.h"

#include <QCoreApplication>
#include <algorithm>
#include <cstdio>
#include <unistd.h>

using namespace vantor;
using namespace vantor::cli;

namespace {

void printUsage(QTextStream &err)
{
    err << "usage: vantor-cli [--data DIR] COMMAND [ARGS...]\n\ncommands:\n";
    QList<Command> sorted = Commands();
    std::sort(sorted.begin(), sorted.end(), [](const Command &a, const Command &b) { return a.words < b.words; });
    for (const Command &c : sorted)
        err << "  " << c.words.join(u' ') << ' ' << c.usage << '\n';
}

const Command *findCommand(const QStringList &args, int *used)
{
    const Command *best = nullptr;
    for (const Command &c : Commands()) {
        if (c.words.size() > args.size())
            continue;
        if (args.mid(0, c.words.size()) != c.words)
            continue;
        if (!best || c.words.size() > best->words.size())
            best = &c;
    }
    if (best)
        *used = int(best->words.size());
    return best;
}

// Commands that only read the data run beside the newsreader; every other
// command holds the data root's lock while it runs, so that one process at a
// time writes the tables and the settings.
std::unique_ptr<QLockFile> lockDataIfWriting(const Command &command)
{
    static const QList<QStringList> readOnly = {
        {QStringLiteral("settings"), QStringLiteral("get")}, {QStringLiteral("settings"), QStringLiteral("list")},
        {QStringLiteral("account"), QStringLiteral("list")}, {QStringLiteral("group"), QStringLiteral("list")},
        {QStringLiteral("groups"), QStringLiteral("list")},  {QStringLiteral("filter"), QStringLiteral("list")},
        {QStringLiteral("view"), QStringLiteral("list")},    {QStringLiteral("mythreads"), QStringLiteral("list")},
        {QStringLiteral("identity"), QStringLiteral("list")}, {QStringLiteral("outbox"), QStringLiteral("list")},
        {QStringLiteral("blocked")},                          {QStringLiteral("show")},
        {QStringLiteral("yenc"), QStringLiteral("encode")},  {QStringLiteral("yenc"), QStringLiteral("decode")},
        {QStringLiteral("backup")},                           {QStringLiteral("update"), QStringLiteral("check")},
    };
    if (readOnly.contains(command.words))
        return nullptr;
    QString busy;
    std::unique_ptr<QLockFile> lock = LockDataRoot(DataLockWaitMs(), &busy);
    if (!lock)
        throw CommandError(busy);
    return lock;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // The data root's lock records this name: a command, not a newsreader.
    QCoreApplication::setApplicationName(QString::fromLatin1(kCommandLineName));
    QTextStream out(stdout);
    QTextStream err(stderr);
    SetTraceEnabled(qEnvironmentVariableIsSet("VANTOR_TRACE"));

    QStringList args = app.arguments().mid(1);
    if (!args.isEmpty() && args.first() == u"--data") {
        if (args.size() < 2) {
            err << "--data needs a folder\n";
            return kUsage;
        }
        SetDataRoot(args.at(1));
        args = args.mid(2);
    }
    if (!args.isEmpty() && args.first() == u"--version") {
        // The resource folder too: it shows whether an installed copy finds its files.
        out << "vantor-cli " << VANTOR_VERSION << "\nresources: " << ProgramDir() << '\n';
        return kOk;
    }
    if (args.isEmpty() || args.first() == u"--help" || args.first() == u"help") {
        printUsage(err);
        return args.isEmpty() ? kUsage : kOk;
    }
    int used = 0;
    const Command *command = findCommand(args, &used);
    if (!command) {
        err << "unknown command: " << args.join(u' ') << '\n';
        printUsage(err);
        return kUsage;
    }
    Context ctx{out, err, isatty(fileno(stderr)) != 0};
    Args rest(args.mid(used));
    int rc = kFailed;
    // Held until the store is closed, after the command's last write.
    std::unique_ptr<QLockFile> dataLock;
    try {
        dataLock = lockDataIfWriting(*command);
        rc = command->handler(ctx, rest);
    } catch (const UsageError &e) {
        err << e.what() << "\nusage: vantor-cli " << command->words.join(u' ') << ' ' << command->usage << '\n';
        rc = kUsage;
    } catch (const std::exception &e) {
        out.flush();
        err << QString::fromUtf8(e.what()) << '\n';
        rc = kFailed;
    }
    out.flush();
    err.flush();
    // The store's own statics must still be alive when the data module closes it.
    ReleaseStore();
    return rc;
}
