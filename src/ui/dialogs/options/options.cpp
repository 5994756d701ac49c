/*
 * Builds the options dialog and moves every setting between its controls and the stored settings.
 * Each page registers a Binding, a pair of load and save functions. Load runs every load with
 * m_loading set, so edited, if reached meanwhile, does not turn Apply on. save runs every save and
 * then writes the shortcut table. The store helpers write a setting only when its value differs,
 * and eventFilter turns double-clicks on the message display samples into font or colour choices.
 */
#include "ui/dialogs/options/options.h"

#include "base/lang.h"
#include "base/log.h"
#include "model/shortcuts.h"
#include "ui/app/translate_form.h"
#include "ui/dialogs/options/font_colour_dialog.h"
#include "ui/widgets/setting_look.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QEvent>
#include <QFileDialog>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTreeWidget>

namespace vantor {

// Looks the text up under key in the Options section and passes the English text along with it;
// key is read as Latin-1, the English text as UTF-8.
QString OptionsText(const char *key, const char *english)
{
    return LangString(QStringLiteral("Options"), QString::fromLatin1(key), QString::fromUtf8(english));
}

TOptions::TOptions(TShortcuts &shortcuts, const QList<TShortcutScreen> &screens, QWidget *parent)
    : TPagedEditor(QStringLiteral("options.htm"), parent), m_shortcuts(shortcuts)
{
    setObjectName(QStringLiteral("Options"));
    setWindowTitle(QStringLiteral("Options"));
    PageTree()->setObjectName(QStringLiteral("OptionsTree"));
    PageTree()->setMaximumWidth(200);
    PageTree()->setMinimumWidth(170);
    // A cancelled input dialog leaves ok false and gives nullopt, so a confirmed empty line is
    // still told apart from a cancel.
    m_input = [this](const QString &caption, const QString &prompt) -> std::optional<QString> {
        bool ok = false;
        const QString text = QInputDialog::getText(this, caption, prompt, QLineEdit::Normal, {}, &ok);
        return ok ? std::optional<QString>(text) : std::nullopt;
    };
    m_chooseFont = [this](const SettingFont &font) { return TFontColourDialog::Choose(font, this); };
    m_chooseColour = [this](int colour) -> std::optional<int> {
        // QColorDialog returns an invalid colour when cancelled, which becomes nullopt; a valid
        // one is turned back into the stored integer form.
        const QColor chosen = QColorDialog::getColor(FromColourValue(colour), this);
        return chosen.isValid() ? std::optional<int>(ToColourValue(chosen)) : std::nullopt;
    };
    m_chooseFolder = [this](const QString &title, const QString &folder) {
        return QFileDialog::getExistingDirectory(this, title, folder);
    };

    // The pages are added in tree order, and each add call registers its bindings in that same
    // order. addAttachmentPages connects toggles of m_smtpLogin, so it must run after
    // addSendingPages has created it.
    addGeneralPages();
    addEditingPages();
    addMyThreadsPages();
    addDisplayPages();
    addDownloadingPages();
    addSendingPages();
    addAttachmentPages();
    addKeyboardPage(screens);
    PageTree()->expandAll();
    resize(720, 480);
    TranslateForm(this);
    // Load needs every binding registered, m_shortcutTree made and the controls read by
    // updateEnabling created, so it comes after all the add calls.
    Load();
    watchChanges();
    ShowPage(0);
}

QStringList TOptions::EncodingNames()
{
    return {QStringLiteral("Automatic Selection"), QStringLiteral("ISO 8859 1"), QStringLiteral("ISO 8859 2"),
            QStringLiteral("ISO 8859 3"),          QStringLiteral("ISO 8859 4"), QStringLiteral("ISO 8859 5"),
            QStringLiteral("ISO 8859 6"),          QStringLiteral("ISO 8859 7"), QStringLiteral("ISO 8859 8"),
            QStringLiteral("ISO 8859 9"),          QStringLiteral("ISO 8859 10"), QStringLiteral("ISO 8859 13"),
            QStringLiteral("ISO 8859 14"),         QStringLiteral("ISO 8859 15"), QStringLiteral("CP1250"),
            QStringLiteral("CP1251"),              QStringLiteral("CP1252"),     QStringLiteral("CP1253"),
            QStringLiteral("CP1254"),              QStringLiteral("CP1255"),     QStringLiteral("CP1256"),
            QStringLiteral("CP1257"),              QStringLiteral("CP1258"),     QStringLiteral("KOI8 R"),
            QStringLiteral("CP895"),               QStringLiteral("CP852"),      QStringLiteral("UCS 2"),
            QStringLiteral("UCS 4"),               QStringLiteral("UTF 8"),      QStringLiteral("UTF 7")};
}

// Each setter rewrites the file, so a value that is already stored is not
// written again.
void TOptions::storeLogical(SettingId id, bool value)
{
    if (Settings().Logical(id) != value)
        Settings().SetLogical(id, value);
}

void TOptions::storeInteger(SettingId id, int value)
{
    if (Settings().Integer(id) != value)
        Settings().SetInteger(id, value);
}

void TOptions::storeFont(const QString &group, const SettingFont &font)
{
    if (Settings().Font(group) != font)
        Settings().SetFont(group, font);
}

void TOptions::edited()
{
    // Control changes made while Load fills the controls also arrive here; m_loading keeps them
    // from counting as edits.
    if (!m_loading)
        changed();
}

void TOptions::bind(std::function<void()> load, std::function<void()> save)
{
    // Bindings run in the order they were added, both in Load and in save.
    m_bindings.append({std::move(load), std::move(save)});
}

void TOptions::bindCheck(QCheckBox *box, SettingId id)
{
    bind([box, id] { box->setChecked(Settings().Logical(id)); },
         [box, id] { storeLogical(id, box->isChecked()); });
}

void TOptions::bindChoice(const QList<QRadioButton *> &buttons, SettingId id, const QList<int> &values)
{
    // A logical setting is read and written as 0 or 1. For TopPost with values {1, 0}, a stored
    // true finds 1 at index 0 and selects the first button, and a stored false finds 0 at index 1
    // and selects the second.
    const bool logical = SettingKeyOf(id).kind == SettingKind::Logical;
    bind(
        [=] {
            const int value = logical ? int(Settings().Logical(id)) : Settings().Integer(id);
            // A value no button stands for selects the first.
            const qsizetype at = values.indexOf(value);
            buttons.at(at < 0 ? 0 : at)->setChecked(true);
        },
        [=] {
            // Each button is looked at in turn, and only a checked one stores its value; with none
            // checked nothing is written.
            for (qsizetype i = 0; i < buttons.size(); ++i) {
                if (!buttons.at(i)->isChecked())
                    continue;
                if (logical)
                    storeLogical(id, values.at(i) != 0);
                else
                    storeInteger(id, values.at(i));
            }
        });
}

void TOptions::bindSpin(QSpinBox *spin, SettingId id)
{
    bind([spin, id] { spin->setValue(Settings().Integer(id)); },
         [spin, id] { storeInteger(id, spin->value()); });
}

void TOptions::bindText(QLineEdit *edit, SettingId id)
{
    bind([edit, id] { edit->setText(Settings().Text(id)); },
         [edit, id] {
             // Like the store helpers, the text is written only when it differs from what is
             // stored.
             if (Settings().Text(id) != edit->text())
                 Settings().SetText(id, edit->text());
         });
}

void TOptions::Load()
{
    m_loading = true;
    // An exception ends the loop, so bindings after the failing one and the shortcut tree keep
    // their earlier contents. The password binding catches its own error, so it does not end the
    // loop.
    try {
        for (const Binding &binding : std::as_const(m_bindings))
            binding.load();
        m_shortcutTree->Load(m_shortcuts);
    } catch (const std::exception &e) {
        // An unreadable key file leaves the password field empty; the rest loads.
        LogException(QStringLiteral("Options"), e);
    }
    // Cleared whether the loop finished or not; the enabled states are then worked out from the
    // loaded values.
    m_loading = false;
    updateEnabling();
    // What is shown is what is stored: nothing to apply.
    ApplyButton()->setEnabled(false);
}

bool TOptions::save()
{
    // Saving stops at the first exception. Bindings before it have already written their values,
    // the shortcuts are not saved, inform is given the message, and false is returned.
    try {
        for (const Binding &binding : std::as_const(m_bindings))
            binding.save();
        m_shortcutTree->SaveInto(m_shortcuts);
        m_shortcuts.Save();
    } catch (const std::exception &e) {
        LogException(QStringLiteral("Options"), e);
        inform(QString::fromUtf8(e.what()));
        return false;
    }
    return true;
}

void TOptions::reject()
{
    // The edits are dropped: the controls show the stored values again.
    Load();
    TPagedEditor::reject();
}

bool TOptions::eventFilter(QObject *watched, QEvent *event)
{
    // Only double-clicks are handled here; every other event and every other watched object goes
    // to the base class.
    if (event->type() == QEvent::MouseButtonDblClick) {
        if (watched == m_sampleBackground) {
            // A cancelled colour choice changes nothing but still consumes the double-click.
            if (const std::optional<int> colour = m_chooseColour(m_background)) {
                m_background = *colour;
                showViewFonts();
                edited();
            }
            return true;
        }
        // Sample i shows font group i, so its index picks the font to change.
        for (int group = 0; group < int(m_samples.size()); ++group) {
            if (watched == m_samples[size_t(group)]) {
                chooseViewFont(group);
                return true;
            }
        }
    }
    return TPagedEditor::eventFilter(watched, event);
}

} // namespace vantor
