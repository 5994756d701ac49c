#pragma once

class QWidget;
class QColor;

namespace vantor {

// The five looks of the Theme setting: 0 Default, 1 Stripes, 2 OfficeXP,
// 3 Office 11, 4 Sentimo; any other value looks like Default.
constexpr int ThemeCount = 5;

// Applies the look the Theme setting names to the application and colours
// the window's toolbar areas (menu bar and toolbars) in the theme's dock
// colour. Viewer and editor windows call it too when they are made.
void ApplyTheme(QWidget *window);
void ApplyTheme(QWidget *window, int theme);

// The dock colour of a theme.
QColor ThemeDockColour(int theme);

} // namespace vantor
