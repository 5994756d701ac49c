#pragma once

#include <QDialog>
#include <QKeyCombination>
#include <QLineEdit>

namespace vantor {

// The stored code of a key combination (virtual-key code plus 8192 Shift,
// 16384 Ctrl, 32768 Alt); 0 for a key that has no code. keypad tells the
// number pad's keys from the main keyboard's.
int ShortcutCode(QKeyCombination combination, bool keypad = false);
// The text a stored code shows; empty for none.
QString ShortcutText(int code);

// A field that takes one key combination as it is pressed. A key without a
// modifier, or with Shift alone, gets Alt added, so plain typing keys never
// become shortcuts; function keys, Esc and Delete stand alone, as the
// shipped defaults use them. Backspace alone empties the field.
class THotKeyEdit : public QLineEdit {
    Q_OBJECT
public:
    explicit THotKeyEdit(QWidget *parent = nullptr);
    int Shortcut() const { return m_code; }
    void SetShortcut(int code);

Q_SIGNALS:
    void ShortcutChanged(int code);

protected:
    bool event(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    int m_code = 0;
};

// "Select Shortcut": asks for one key combination; Shortcut() is what the
// field holds when OK was pressed (0: none).
class TSelectShortcut : public QDialog {
    Q_OBJECT
public:
    explicit TSelectShortcut(int current, QWidget *parent = nullptr);
    int Shortcut() const { return m_edit->Shortcut(); }
    THotKeyEdit *Edit() const { return m_edit; }

private:
    THotKeyEdit *m_edit;
};

} // namespace vantor
