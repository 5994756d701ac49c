/*
 * Turns key presses into stored shortcut codes and back. ShortcutCode looks up a Qt key in tables
 * built once by running ShortcutKeySequence over the codes 1 to 255, then adds the modifier
 * values. ShortcutText goes the other way through the same function. THotKeyEdit takes every key
 * before window shortcuts or line editing see it, stores the resulting code in m_code and emits
 * ShortcutChanged. TSelectShortcut wraps one such field in an OK/Cancel dialog seeded with the
 * current code.
 */
#include "ui/dialogs/options/select_shortcut.h"

#include "model/shortcuts.h"
#include "ui/app/translate_form.h"
#include "ui/main/main_actions.h"

#include <QDialogButtonBox>
#include <QHash>
#include <QKeyEvent>
#include <QLabel>
#include <QVBoxLayout>

namespace vantor {

namespace {

constexpr int kVkEscape = 0x1B;
constexpr int kVkDelete = 0x2E;
constexpr int kVkF1 = 0x70;
constexpr int kVkF24 = 0x87;

bool numberPadCode(int vk)
{
    // Codes from 0x60 to 0x6F count as the number pad's; all others go to the main keyboard's map.
    return vk >= 0x60 && vk <= 0x6F;
}

// Qt key → virtual-key code, taken from the forward table so the two never
// disagree. Where two codes give one key (a digit or an operator on both
// keyboards) each map keeps the one of its own keyboard.
struct KeyCodes {
    QHash<int, int> main;
    QHash<int, int> keypad;
    KeyCodes()
    {
        for (int vk = 1; vk <= 0xFF; ++vk) {
            const QKeySequence sequence = ShortcutKeySequence(vk);
            if (sequence.isEmpty())
                continue;
            QHash<int, int> &own = numberPadCode(vk) ? keypad : main;
            // Inserting own.value(key, vk) keeps any earlier entry, so when two codes of one
            // keyboard give the same key, the lower code wins.
            own.insert(int(sequence[0].key()), own.value(int(sequence[0].key()), vk));
        }
        // A key only one keyboard has is found from the other too.
        for (auto it = keypad.cbegin(); it != keypad.cend(); ++it)
            main.insert(it.key(), main.value(it.key(), it.value()));
        // Runs after keypad has already taken main's gaps, so both maps end up with every key,
        // each preferring its own keyboard's code.
        for (auto it = main.cbegin(); it != main.cend(); ++it)
            keypad.insert(it.key(), keypad.value(it.key(), it.value()));
    }
};

bool standsAlone(int vk)
{
    return vk == kVkEscape || vk == kVkDelete || (vk >= kVkF1 && vk <= kVkF24);
}

} // namespace

int ShortcutCode(QKeyCombination combination, bool keypad)
{
    // Built on the first call only, as a function-local static.
    static const KeyCodes codes;
    const int key = int(combination.key());
    // The keypad flag picks the map. A key in neither map comes back as 0 and produces no code.
    const int vk = (keypad ? codes.keypad : codes.main).value(key, 0);
    if (vk == 0)
        return 0;
    // Modifiers are added to the key code. Ctrl+Shift on a key with code 65 gives 65 + Shift +
    // Ctrl, and code & 0xFF recovers 65.
    int code = vk;
    const Qt::KeyboardModifiers mods = combination.keyboardModifiers();
    if (mods & Qt::ShiftModifier)
        code += ShortcutModifier::Shift;
    if (mods & Qt::ControlModifier)
        code += ShortcutModifier::Ctrl;
    if (mods & Qt::AltModifier)
        code += ShortcutModifier::Alt;
    return code;
}

QString ShortcutText(int code)
{
    // A sequence with no keys, such as the one for 0, yields an empty string.
    return ShortcutKeySequence(code).toString(QKeySequence::NativeText);
}

THotKeyEdit::THotKeyEdit(QWidget *parent) : QLineEdit(parent)
{
    setObjectName(QStringLiteral("HotKey"));
    // Read-only with no context menu, so text changes only through SetShortcut, never by typing or
    // pasting.
    setReadOnly(true);
    setContextMenuPolicy(Qt::NoContextMenu);
}

void THotKeyEdit::SetShortcut(int code)
{
    m_code = code;
    setText(ShortcutText(code));
    deselect(); // a selection would read as "about to be replaced"
    Q_EMIT ShortcutChanged(code);
}

bool THotKeyEdit::event(QEvent *event)
{
    // Every key is for the field, not for a shortcut of some window.
    if (event->type() == QEvent::ShortcutOverride) {
        // Accepting the override makes Qt deliver the key as a KeyPress to this field instead of
        // firing a matching action elsewhere.
        event->accept();
        return true;
    }
    if (event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        // Plain Tab and Backtab go on to QLineEdit::event so focus can still leave the field;
        // Ctrl+Tab or Alt+Tab are captured as shortcuts.
        const bool plainTab = (key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab)
                              && !(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier));
        if (!plainTab) {
            // Called directly so QLineEdit's own key handling never runs.
            keyPressEvent(key);
            return true;
        }
    }
    return QLineEdit::event(event);
}

void THotKeyEdit::keyPressEvent(QKeyEvent *event)
{
    event->accept();
    const Qt::KeyboardModifiers mods =
        event->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier);
    // Only Backspace with no modifier clears; Shift+Backspace is recorded like any other key.
    if (event->key() == Qt::Key_Backspace && mods == Qt::NoModifier) {
        SetShortcut(0);
        return;
    }
    int code = ShortcutCode(QKeyCombination(mods, Qt::Key(event->key())),
                            event->modifiers().testFlag(Qt::KeypadModifier));
    if (code == 0)
        return; // a modifier alone, or a key without a code
    const bool modified = mods & (Qt::ControlModifier | Qt::AltModifier);
    // code & 0xFF strips the modifier values back to the key code before the stand-alone test.
    if (!modified && !standsAlone(code & 0xFF))
        code += ShortcutModifier::Alt;
    SetShortcut(code);
}

TSelectShortcut::TSelectShortcut(int current, QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("SelectShortcut"));
    setWindowTitle(QStringLiteral("Select Shortcut"));
    auto *label = new QLabel(QStringLiteral("Press the keys to assign to the shortcut..."), this);
    label->setObjectName(QStringLiteral("PromptLabel"));
    m_edit = new THotKeyEdit(this);
    // Emits ShortcutChanged before anything is connected to it.
    m_edit->SetShortcut(current);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(label);
    layout->addWidget(m_edit);
    layout->addWidget(buttons);
    // Runs after every child is created and named, so all of them are in place.
    TranslateForm(this);
    // Focus starts in the field so the first key pressed is recorded.
    m_edit->setFocus();
}

} // namespace vantor
