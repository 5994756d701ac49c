#pragma once

#include <QString>

namespace vantor {

// The seven values of one font of the user's look (a settings font group:
// prefix + FontName ... FontStrikeout). A plain value, so the settings that
// store it and the page builder that uses it need not know each other.
struct SettingFont {
    QString name;
    int size = 8;
    int colour = 0; // low bytes blue, green, red from high to low
    bool bold = false;
    bool italic = false;
    bool underline = false;
    bool strikeout = false;

    bool operator==(const SettingFont &) const = default;
};

} // namespace vantor
