#pragma once

#include "base/setting_font.h"

#include <QDialog>
#include <optional>

class QFontDialog;
class QPushButton;

namespace vantor {

// A font with its colour, as the settings keep them: the platform's font
// chooser with a colour button below it.
class TFontColourDialog : public QDialog {
    Q_OBJECT
public:
    explicit TFontColourDialog(const SettingFont &font, QWidget *parent = nullptr);
    SettingFont Font() const;

    // Asks; nothing when cancelled.
    static std::optional<SettingFont> Choose(const SettingFont &font, QWidget *parent);

private:
    void showColour();

    QFontDialog *m_fonts;
    QPushButton *m_colourButton;
    int m_colour;
};

} // namespace vantor
