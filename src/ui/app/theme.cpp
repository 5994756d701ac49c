#include "ui/app/theme.h"

#include "base/log.h"
#include "store/settings.h"

#include <QApplication>
#include <QColor>
#include <QMenuBar>
#include <QPalette>
#include <QStyle>
#include <QStyleFactory>
#include <QToolBar>
#include <QWidget>

namespace vantor {

namespace {

// The looks of the old toolbar kit mapped onto Qt: every theme uses the
// Fusion style (the same on every desktop), and differs in its palette and
// the colour of the toolbar areas.
//   0 Default   Fusion's own palette; docks in the button colour
//   1 Stripes   cool blue-grey window colour; docks in the button colour
//   2 OfficeXP  warm light grey with the XP selection blue; docks in the button colour
//   3 Office 11 pale blue window; docks in the Office 2003 band blue (the
//               theme's own dock colour)
//   4 Sentimo   neutral light grey; docks 14737632 (#E0E0E0)
int normalised(int theme)
{
    return theme >= 0 && theme < ThemeCount ? theme : 0;
}

QPalette themePalette(int theme, const QPalette &standard)
{
    QPalette p = standard;
    auto window = [&p](const QColor &window, const QColor &button) {
        p.setColor(QPalette::Window, window);
        p.setColor(QPalette::Button, button);
    };
    switch (normalised(theme)) {
    case 1:
        window(QColor(0xE3, 0xE8, 0xEF), QColor(0xDA, 0xE0, 0xE8));
        break;
    case 2:
        window(QColor(0xF1, 0xEF, 0xE2), QColor(0xEC, 0xE9, 0xD8));
        p.setColor(QPalette::Highlight, QColor(0x31, 0x6A, 0xC5));
        break;
    case 3:
        window(QColor(0xEA, 0xF1, 0xFB), QColor(0xDD, 0xE8, 0xF7));
        p.setColor(QPalette::Highlight, QColor(0x3D, 0x7B, 0xD0));
        break;
    case 4:
        window(QColor(0xF2, 0xF2, 0xF2), QColor(0xE8, 0xE8, 0xE8));
        p.setColor(QPalette::Highlight, QColor(0x5A, 0x5A, 0x5A));
        break;
    default:
        break;
    }
    return p;
}

} // namespace

QColor ThemeDockColour(int theme)
{
    switch (normalised(theme)) {
    case 3:
        return QColor(0xC3, 0xDA, 0xF9);
    case 4:
        return QColor(0xE0, 0xE0, 0xE0); // 14737632
    default:
        return themePalette(theme, QApplication::style()->standardPalette()).color(QPalette::Button);
    }
}

void ApplyTheme(QWidget *window, int theme)
{
    if (QApplication::style()->name().compare(QStringLiteral("fusion"), Qt::CaseInsensitive) != 0) {
        if (QStyle *fusion = QStyleFactory::create(QStringLiteral("Fusion")))
            QApplication::setStyle(fusion);
    }
    QApplication::setPalette(themePalette(theme, QApplication::style()->standardPalette()));
    if (!window)
        return;
    const QColor dock = ThemeDockColour(theme);
    QList<QWidget *> docks;
    for (QMenuBar *bar : window->findChildren<QMenuBar *>())
        docks << bar;
    for (QToolBar *bar : window->findChildren<QToolBar *>())
        docks << bar;
    for (QWidget *w : docks) {
        QPalette p = w->palette();
        p.setColor(QPalette::Window, dock);
        p.setColor(QPalette::Button, dock);
        w->setPalette(p);
        w->setAutoFillBackground(true);
    }
    window->update();
}

void ApplyTheme(QWidget *window)
{
    int theme = 3;
    try {
        theme = Settings().Theme();
    } catch (const std::exception &e) {
        LogException(QStringLiteral("Theme"), e);
    }
    ApplyTheme(window, theme);
}

} // namespace vantor
