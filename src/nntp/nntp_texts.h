#pragma once

#include <QString>

namespace vantor {

// "text (name)": how online error texts name what failed.
inline QString WithName(const QString &text, const QString &name)
{
    return text + QStringLiteral(" (") + name + u')';
}

} // namespace vantor
