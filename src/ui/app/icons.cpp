#include "ui/app/icons.h"

#include <QIcon>

namespace vantor {

void UseFallbackIconTheme()
{
    const QString fallback = QStringLiteral("Adwaita");
    const QString current = QIcon::themeName();
    if (current.isEmpty() || current == u"hicolor")
        QIcon::setThemeName(fallback);
    else
        QIcon::setFallbackThemeName(fallback);
}

} // namespace vantor
