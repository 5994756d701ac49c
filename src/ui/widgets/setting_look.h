#pragma once

#include "base/setting_font.h"

#include <QColor>
#include <QFont>

namespace vantor {

// Colour values keep red in the low byte, then green, then blue.
QColor FromColourValue(int value);
int ToColourValue(const QColor &colour);

// The font a settings font group describes. A family the system lacks gives
// way to the system's own, so the name is kept apart in the group.
QFont FontOfSetting(const SettingFont &font);
// The group for a chosen font and colour.
SettingFont SettingOfFont(const QFont &font, int colour);

} // namespace vantor
