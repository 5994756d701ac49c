#include "ui/dialogs/filters/paged_editor.h"

#include "ui/dialogs/small/help_viewer.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace vantor {

TPagedEditor::TPagedEditor(const QString &helpPage, QWidget *parent) : QDialog(parent)
{
    m_inform = [this](const QString &message) { QMessageBox::information(this, windowTitle(), message); };
    m_pages = new QTreeWidget(this);
    m_pages->setObjectName(QStringLiteral("PagesTree"));
    m_pages->setHeaderHidden(true);
    m_pages->setRootIsDecorated(false);
    m_pages->setMaximumWidth(140);
    m_stack = new QStackedWidget(this);
    connect(m_pages, &QTreeWidget::currentItemChanged, this,
            [this] { m_stack->setCurrentIndex(m_pages->indexOfTopLevelItem(m_pages->currentItem())); });

    auto *buttons = new QDialogButtonBox(
        QDialogButtonBox::Ok | QDialogButtonBox::Cancel | QDialogButtonBox::Apply | QDialogButtonBox::Help, this);
    m_apply = buttons->button(QDialogButtonBox::Apply);
    m_apply->setEnabled(false);
    connect(buttons, &QDialogButtonBox::accepted, this, &TPagedEditor::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(m_apply, &QPushButton::clicked, this, [this] { Apply(); });
    connect(buttons, &QDialogButtonBox::helpRequested, this,
            [this, helpPage] { TViewHelp::ShowModal(this, helpPage); });

    auto *body = new QHBoxLayout;
    body->addWidget(m_pages);
    body->addWidget(m_stack, 1);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(body, 1);
    layout->addWidget(buttons);
}

void TPagedEditor::addPage(const QString &title, QWidget *page)
{
    new QTreeWidgetItem(m_pages, {title});
    m_stack->addWidget(page);
    if (m_pages->topLevelItemCount() == 1)
        ShowPage(0);
}

void TPagedEditor::ShowPage(int page)
{
    m_pages->setCurrentItem(m_pages->topLevelItem(page));
}

void TPagedEditor::changed()
{
    m_apply->setEnabled(true);
}

void TPagedEditor::watchChanges()
{
    for (QLineEdit *edit : m_stack->findChildren<QLineEdit *>())
        connect(edit, &QLineEdit::textChanged, this, &TPagedEditor::changed);
    for (QAbstractButton *box : m_stack->findChildren<QAbstractButton *>()) {
        if (qobject_cast<QCheckBox *>(box) || qobject_cast<QRadioButton *>(box))
            connect(box, &QAbstractButton::toggled, this, &TPagedEditor::changed);
    }
    for (QSpinBox *spin : m_stack->findChildren<QSpinBox *>())
        connect(spin, &QSpinBox::valueChanged, this, &TPagedEditor::changed);
    for (QDateEdit *date : m_stack->findChildren<QDateEdit *>())
        connect(date, &QDateEdit::dateChanged, this, &TPagedEditor::changed);
    for (QComboBox *list : m_stack->findChildren<QComboBox *>())
        connect(list, &QComboBox::currentIndexChanged, this, &TPagedEditor::changed);
}

bool TPagedEditor::Apply()
{
    if (!save())
        return false;
    m_apply->setEnabled(false);
    return true;
}

void TPagedEditor::accept()
{
    if (Apply())
        QDialog::accept();
}

} // namespace vantor
