#include "ui/app/icons.h"

#include <QDir>
#include <QIcon>
#include <QStandardPaths>

namespace vantor {

void UseFallbackIconTheme()
{
    // A platform without a desktop theme (offscreen, a bare X server) gives
    // Qt no place to look for themes: add the system's icon folders.
    QStringList paths = QIcon::themeSearchPaths();
    for (const QString &data : QStandardPaths::standardLocations(QStandardPaths::GenericDataLocation)) {
        const QString icons = QDir(data).filePath(QStringLiteral("icons"));
        if (!paths.contains(icons) && QDir(icons).exists())
            paths << icons;
    }
    QIcon::setThemeSearchPaths(paths);

    const QString fallback = QStringLiteral("breeze");
    const QString current = QIcon::themeName();
    if (current.isEmpty() || current == u"hicolor")
        QIcon::setThemeName(fallback);
    else
        QIcon::setFallbackThemeName(fallback);
}

} // namespace vantor
