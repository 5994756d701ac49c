#pragma once

#include "base/lang.h"

#include <QString>

namespace vantor {

// "text (name)": how online error texts name what failed.
inline QString WithName(const QString &text, const QString &name)
{
    return text + QStringLiteral(" (") + name + u')';
}

// A header download that ended part way for a reason without a text of its
// own (the connection, an unreadable or refused reply): "text: reason (group)".
inline QString HeaderDownloadErrorText(const QString &reason, const QString &groupName)
{
    return WithName(LangString(QStringLiteral("GroupsClass"), QStringLiteral("GroupHeadersError"),
                               QStringLiteral("The new headers could not be downloaded")) +
                        QStringLiteral(": ") + reason,
                    groupName);
}

} // namespace vantor
