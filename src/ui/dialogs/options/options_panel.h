#pragma once

#include <QBoxLayout>
#include <QWidget>

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QRadioButton;
class QSpinBox;

namespace vantor {

// One page of the options dialog: a bold title over its controls, from the
// top down. Every control gets the object name lang.ini knows it by.
class TOptionsPanel {
public:
    TOptionsPanel(const char *name, const char *title, QWidget *parent);
    QWidget *Widget() const { return m_widget; }

    QCheckBox *Check(const char *name, const char *caption);
    QRadioButton *Radio(const char *name, const char *caption);
    QLabel *Label(const char *name, const char *text);
    QLineEdit *Edit(const char *name);
    QSpinBox *Spin(const char *name, int minimum, int maximum);
    // A titled frame for a set of radio buttons; the panel's next controls
    // go into it until EndGroup.
    QGroupBox *Group(const char *name, const char *title);
    void EndGroup();
    // The next controls go side by side until EndRow.
    void Row();
    void EndRow();
    void Add(QWidget *widget, int stretch = 0);
    // Pushes the controls to the top.
    void End();

private:
    QWidget *parentNow() const;
    QBoxLayout *layoutNow() const;

    QWidget *m_widget;
    QVBoxLayout *m_layout;
    QGroupBox *m_group = nullptr;
    QVBoxLayout *m_groupLayout = nullptr;
    QHBoxLayout *m_row = nullptr;
};

} // namespace vantor
