/*
 * Builds one options page from the top down. The constructor puts a bold title in a vertical
 * layout on a new widget. Each control method then creates a named widget and places it at the
 * panel's current insertion point. That point is state shared across calls: Group sends controls
 * into a group box until EndGroup, Row sends them into a horizontal layout until EndRow, and an
 * open row wins over an open group. End is called last to push everything up.
 */
#include "ui/dialogs/options/options_panel.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QSpinBox>

namespace vantor {

namespace {
// Each byte becomes one character (Latin-1), so names and captions passed in should be plain ASCII
// or Latin-1 text.
QString latin(const char *text)
{
    return QString::fromLatin1(text);
}
} // namespace

TOptionsPanel::TOptionsPanel(const char *name, const char *title, QWidget *parent)
    : m_widget(new QWidget(parent)), m_layout(new QVBoxLayout(m_widget))
{
    m_widget->setObjectName(latin(name));
    // No margins of its own, so the page's controls line up with whatever holds the widget.
    m_layout->setContentsMargins(0, 0, 0, 0);
    auto *heading = new QLabel(latin(title), m_widget);
    // A panel named "General", for example, gets a title named "GeneralTitle", so the title has
    // its own object name apart from the page.
    heading->setObjectName(latin(name) + QStringLiteral("Title"));
    QFont bold = heading->font();
    bold.setBold(true);
    heading->setFont(bold);
    m_layout->addWidget(heading);
}

QWidget *TOptionsPanel::parentNow() const
{
    // While a group is open, new controls become children of the group box, so they show inside
    // its frame.
    return m_group ? static_cast<QWidget *>(m_group) : m_widget;
}

QBoxLayout *TOptionsPanel::layoutNow() const
{
    // A row opened inside a group was itself added to the group layout, so its controls still land
    // in the frame.
    if (m_row)
        return m_row;
    return m_group ? m_groupLayout : m_layout;
}

void TOptionsPanel::Add(QWidget *widget, int stretch)
{
    layoutNow()->addWidget(widget, stretch);
}

QCheckBox *TOptionsPanel::Check(const char *name, const char *caption)
{
    auto *box = new QCheckBox(latin(caption), parentNow());
    box->setObjectName(latin(name));
    Add(box);
    return box;
}

QRadioButton *TOptionsPanel::Radio(const char *name, const char *caption)
{
    auto *button = new QRadioButton(latin(caption), parentNow());
    button->setObjectName(latin(name));
    Add(button);
    return button;
}

QLabel *TOptionsPanel::Label(const char *name, const char *text)
{
    auto *label = new QLabel(latin(text), parentNow());
    label->setObjectName(latin(name));
    Add(label);
    return label;
}

QLineEdit *TOptionsPanel::Edit(const char *name)
{
    auto *edit = new QLineEdit(parentNow());
    edit->setObjectName(latin(name));
    // Stretch 1 lets the edit widen within a row instead of keeping its minimum width.
    Add(edit, 1);
    return edit;
}

QSpinBox *TOptionsPanel::Spin(const char *name, int minimum, int maximum)
{
    auto *spin = new QSpinBox(parentNow());
    spin->setObjectName(latin(name));
    spin->setRange(minimum, maximum);
    Add(spin);
    return spin;
}

QGroupBox *TOptionsPanel::Group(const char *name, const char *title)
{
    m_group = new QGroupBox(latin(title), m_widget);
    m_group->setObjectName(latin(name));
    m_group->setProperty("radioGroup", true);
    m_groupLayout = new QVBoxLayout(m_group);
    // A group always goes into the page's main layout, even while a row is open.
    m_layout->addWidget(m_group);
    return m_group;
}

void TOptionsPanel::EndGroup()
{
    // Only forgets the pointers; the box and its layout stay children of the page widget.
    m_group = nullptr;
    m_groupLayout = nullptr;
}

void TOptionsPanel::Row()
{
    auto *row = new QHBoxLayout;
    (m_group ? m_groupLayout : m_layout)->addLayout(row);
    m_row = row;
}

void TOptionsPanel::EndRow()
{
    // Must follow Row. The trailing stretch keeps the row's controls packed to the left.
    m_row->addStretch(1);
    m_row = nullptr;
}

void TOptionsPanel::End()
{
    m_layout->addStretch(1);
}

} // namespace vantor
