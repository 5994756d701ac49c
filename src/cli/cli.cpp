/*
 * Parses a command's remaining arguments and holds the data module that commands share. Commands
 * pull their options and flags out of Args first, wherever those stand, then take positional
 * arguments in order, and finish() rejects anything left over. EnsureStore makes the module when
 * none is held or when DM() returns null, and ReleaseStore drops it.
 */
#include "cli/cli.h"

#include "store/data_module.h"

#include <QMap>
#include <memory>

namespace vantor::cli {

std::optional<QString> Args::option(const QString &name)
{
    const QString flagName = QStringLiteral("--") + name;
    // Only the first occurrence is taken; a repeated option stays in the list, and finish() later
    // rejects it as unexpected.
    for (qsizetype i = 0; i < m_args.size(); ++i) {
        if (m_args[i] == flagName) {
            if (i + 1 >= m_args.size())
                throw UsageError(flagName + QStringLiteral(" needs a value"));
            const QString value = m_args[i + 1];
            // The flag and its value are removed together, so the value cannot be read later as a
            // positional argument.
            m_args.remove(i, 2);
            return value;
        }
        if (m_args[i].startsWith(flagName + u'=')) {
            const QString value = m_args[i].mid(flagName.size() + 1);
            m_args.removeAt(i);
            return value;
        }
    }
    return std::nullopt;
}

bool Args::flag(const QString &name)
{
    return m_args.removeOne(QStringLiteral("--") + name);
}

QString Args::take(const QString &what)
{
    if (auto v = takeOptional())
        return *v;
    throw UsageError(QStringLiteral("missing ") + what);
}

std::optional<QString> Args::takeOptional()
{
    for (qsizetype i = 0; i < m_args.size(); ++i) {
        // Any "--word" is skipped as an option not yet consumed, while a lone "--" counts as
        // positional.
        if (m_args[i].startsWith(QStringLiteral("--")) && m_args[i].size() > 2)
            continue;
        return m_args.takeAt(i);
    }
    return std::nullopt;
}

QStringList Args::rest()
{
    QStringList out;
    while (auto v = takeOptional())
        out << *v;
    return out;
}

void Args::finish() const
{
    if (!m_args.isEmpty())
        throw UsageError(QStringLiteral("unexpected argument: ") + m_args.first());
}

qint64 ToInt(const QString &text, const QString &what)
{
    bool ok = false;
    const qint64 v = text.toLongLong(&ok);
    if (!ok)
        throw UsageError(what + QStringLiteral(" must be a number: ") + text);
    return v;
}

namespace {
std::unique_ptr<TDM> g_dm;
}

void EnsureStore()
{
    // A fresh module is also made when g_dm is held but DM() returns null.
    if (!g_dm || !DM())
        g_dm = std::make_unique<TDM>();
}

void ReleaseStore()
{
    g_dm.reset();
}

} // namespace vantor::cli
