/*
 * Puts a Qt font chooser and a colour button in one modal window, so a SettingFont's face and
 * colour are picked together. The chooser starts from the setting's font. The colour is kept as
 * the setting's own colour value and shown as a swatch on the button. Font joins the chooser's
 * current font with that colour, and Choose runs the window and gives no value when it is not
 * accepted.
 */
#include "ui/dialogs/options/font_colour_dialog.h"

#include "ui/widgets/setting_look.h"

#include <QColorDialog>
#include <QDialogButtonBox>
#include <QFontDialog>
#include <QPixmap>
#include <QPushButton>
#include <QVBoxLayout>

namespace vantor {

TFontColourDialog::TFontColourDialog(const SettingFont &font, QWidget *parent)
    : QDialog(parent), m_fonts(new QFontDialog(FontOfSetting(font), this)), m_colour(font.colour)
{
    setObjectName(QStringLiteral("FontColourDialog"));
    setWindowTitle(QStringLiteral("Font"));
    // The chooser lives inside this window; its own buttons would close only itself.
    m_fonts->setWindowFlags(Qt::Widget);
    // NoButtons leaves only this dialog's OK and Cancel, and the non-native form is what can sit
    // inside this layout.
    m_fonts->setOptions(QFontDialog::NoButtons | QFontDialog::DontUseNativeDialog);
    m_colourButton = new QPushButton(QStringLiteral("Colour..."), this);
    m_colourButton->setObjectName(QStringLiteral("ColourButton"));
    connect(m_colourButton, &QPushButton::clicked, this, [this] {
        const QColor chosen = QColorDialog::getColor(FromColourValue(m_colour), this);
        // An invalid colour means the colour dialog was cancelled, so the old colour stays.
        if (chosen.isValid()) {
            m_colour = ToColourValue(chosen);
            showColour();
        }
    });
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_fonts, 1);
    layout->addWidget(m_colourButton, 0, Qt::AlignLeft);
    layout->addWidget(buttons);
    showColour();
}

void TFontColourDialog::showColour()
{
    // The 16 by 16 swatch filled with the current colour becomes the button's icon, and is redrawn
    // after each change.
    QPixmap swatch(16, 16);
    swatch.fill(FromColourValue(m_colour));
    m_colourButton->setIcon(QIcon(swatch));
}

SettingFont TFontColourDialog::Font() const
{
    return SettingOfFont(m_fonts->currentFont(), m_colour);
}

std::optional<SettingFont> TFontColourDialog::Choose(const SettingFont &font, QWidget *parent)
{
    TFontColourDialog dialog(font, parent);
    // Anything but OK gives no value; otherwise the chosen font and colour are returned.
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return dialog.Font();
}

} // namespace vantor
