// init and settings: the table check and the settings file.
#include "cli/cli.h"
#include "store/data_module.h"
#include "store/settings.h"

namespace vantor::cli {
namespace {

// Prints one line per entry of the module's last table check: the table name, then "created" when
// the check made it or "present" when it was already there.
int init(Context &ctx, Args &args)
{
    args.finish();
    EnsureStore();
    for (const auto &entry : DM()->LastCheck)
        ctx.out << entry.first << '\t' << (entry.second ? "created" : "present") << '\n';
    return kOk;
}

int settingsGet(Context &ctx, Args &args)
{
    const QString key = args.take(QStringLiteral("KEY"));
    args.finish();
    EnsureStore();
    // A nullopt value means the key is unknown, which is reported as a CommandError rather than
    // printed as empty.
    const auto value = Settings().ValueText(key);
    if (!value)
        throw CommandError(QStringLiteral("unknown setting: ") + key);
    ctx.out << *value << '\n';
    return kOk;
}

int settingsSet(Context &, Args &args)
{
    const QString key = args.take(QStringLiteral("KEY"));
    const QString value = args.take(QStringLiteral("VALUE"));
    args.finish();
    EnsureStore();
    // The key is checked first, so an unknown key and a rejected value produce different messages.
    if (!Settings().ValueText(key))
        throw CommandError(QStringLiteral("unknown setting: ") + key);
    if (!Settings().SetValueText(key, value))
        throw CommandError(QStringLiteral("not a valid value for %1: %2").arg(key, value));
    return kOk;
}

int settingsList(Context &ctx, Args &args)
{
    args.finish();
    EnsureStore();
    // Every key from KeyNames is printed with its value; a key whose ValueText is nullopt prints
    // an empty second field.
    for (const QString &key : Settings().KeyNames())
        ctx.out << key << '\t' << Settings().ValueText(key).value_or(QString()) << '\n';
    return kOk;
}

// The && chain runs the registrations in turn at static initialisation, and a false result skips
// every one after it.
const bool registered = RegisterCommand({QStringLiteral("init")}, QString(), init)
    && RegisterCommand({QStringLiteral("settings"), QStringLiteral("get")}, QStringLiteral("KEY"), settingsGet)
    && RegisterCommand({QStringLiteral("settings"), QStringLiteral("set")}, QStringLiteral("KEY VALUE"), settingsSet)
    && RegisterCommand({QStringLiteral("settings"), QStringLiteral("list")}, QString(), settingsList);

} // namespace
} // namespace vantor::cli
