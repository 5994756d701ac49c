/*
 * Converts between stored colour integers and QColor, and between settings font groups and QFont,
 * in both directions.
 */
#include "ui/widgets/setting_look.h"

#include <QFontDatabase>
#include <QGuiApplication>

namespace vantor {

QColor FromColourValue(int value)
{
    // Example: 0x0000FF gives red 255, green 0 and blue 0; bits above the lowest 24 are ignored.
    return QColor(value & 0xFF, (value >> 8) & 0xFF, (value >> 16) & 0xFF);
}

int ToColourValue(const QColor &colour)
{
    return colour.red() | (colour.green() << 8) | (colour.blue() << 16);
}

QFont FontOfSetting(const SettingFont &f)
{
    QFont font = QGuiApplication::font();
    // An unknown family keeps the application font's family.
    if (QFontDatabase::hasFamily(f.name))
        font.setFamily(f.name);
    if (f.size > 0)
        font.setPointSize(f.size);
    font.setBold(f.bold);
    font.setItalic(f.italic);
    font.setUnderline(f.underline);
    font.setStrikeOut(f.strikeout);
    return font;
}

SettingFont SettingOfFont(const QFont &font, int colour)
{
    SettingFont f;
    f.name = font.family();
    // A font sized in pixels reports a pointSize of -1, so 8 is stored instead.
    f.size = font.pointSize() > 0 ? font.pointSize() : 8;
    f.colour = colour;
    f.bold = font.bold();
    f.italic = font.italic();
    f.underline = font.underline();
    f.strikeout = font.strikeOut();
    return f;
}

} // namespace vantor
