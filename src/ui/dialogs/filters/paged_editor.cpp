/*
 * Frames editor dialogs as a tree of page titles beside a stack of pages, with OK, Cancel, Apply
 * and Help below. Each tree line stores its page's stack index under kPageRole, or -1 for a group
 * line. Choosing a line switches the stack, and ShowPage finds a line by that index. Subclasses
 * add pages and groups, then call watchChanges so that edits turn Apply on. Apply and OK both run
 * the subclass's save(), and Apply turns itself off only when save() succeeds.
 */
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
#include <QTreeWidgetItemIterator>
#include <QVBoxLayout>

namespace vantor {

namespace {
constexpr int kPageRole = Qt::UserRole; // the page a line shows; -1 for a group line
} // namespace

TPagedEditor::TPagedEditor(const QString &helpPage, QWidget *parent) : QDialog(parent)
{
    // Default for inform(); SetInform replaces it.
    m_inform = [this](const QString &message) { QMessageBox::information(this, windowTitle(), message); };
    m_pages = new QTreeWidget(this);
    m_pages->setObjectName(QStringLiteral("PagesTree"));
    m_pages->setHeaderHidden(true);
    m_pages->setRootIsDecorated(false);
    m_pages->setMaximumWidth(140);
    m_stack = new QStackedWidget(this);
    // Fires on user clicks and on setCurrentItem from ShowPage alike; e.g. a group whose first
    // child is Basic (index 1) shows stack page 1.
    connect(m_pages, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem *item) {
        // A group line shows its first page.
        while (item && item->data(0, kPageRole).toInt() < 0 && item->childCount() > 0)
            item = item->child(0);
        if (item)
            m_stack->setCurrentIndex(item->data(0, kPageRole).toInt());
    });

    auto *buttons = new QDialogButtonBox(
        QDialogButtonBox::Ok | QDialogButtonBox::Cancel | QDialogButtonBox::Apply | QDialogButtonBox::Help, this);
    m_apply = buttons->button(QDialogButtonBox::Apply);
    m_apply->setEnabled(false);
    connect(buttons, &QDialogButtonBox::accepted, this, &TPagedEditor::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(m_apply, &QPushButton::clicked, this, [this] { Apply(); });
    // By default Help opens a modal viewer, and the Help button passes it the page given to the
    // constructor.
    m_help = [this](const QString &page) { TViewHelp::ShowModal(this, page); };
    connect(buttons, &QDialogButtonBox::helpRequested, this, [this, helpPage] { m_help(helpPage); });

    auto *body = new QHBoxLayout;
    body->addWidget(m_pages);
    body->addWidget(m_stack, 1);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(body, 1);
    layout->addWidget(buttons);
}

void TPagedEditor::addPage(const QString &title, QWidget *page, QTreeWidgetItem *group)
{
    auto *item = group ? new QTreeWidgetItem(group, {title}) : new QTreeWidgetItem(m_pages, {title});
    // addWidget returns the new page's stack index, so pages number 0, 1, 2 in the order added,
    // whatever group holds them.
    item->setData(0, kPageRole, m_stack->addWidget(page));
    // The first page added is selected in the tree, so tree and stack agree from the start.
    if (m_stack->count() == 1)
        ShowPage(0);
}

QTreeWidgetItem *TPagedEditor::addGroup(const QString &title)
{
    m_pages->setRootIsDecorated(true);
    auto *item = new QTreeWidgetItem(m_pages, {title});
    item->setData(0, kPageRole, -1);
    return item;
}

void TPagedEditor::ShowPage(int page)
{
    // Walks every line depth first; group lines hold -1 and never match, and a page that no line
    // shows leaves the selection as it was.
    for (QTreeWidgetItemIterator it(m_pages); *it; ++it) {
        if ((*it)->data(0, kPageRole).toInt() == page) {
            m_pages->setCurrentItem(*it);
            return;
        }
    }
}

int TPagedEditor::CurrentPage() const
{
    return m_stack->currentIndex();
}

void TPagedEditor::changed()
{
    m_apply->setEnabled(true);
}

void TPagedEditor::watchChanges()
{
    // Searches only below the stack, so the tree and the dialog buttons are not watched, nor are
    // pages added after this call.
    for (QLineEdit *edit : m_stack->findChildren<QLineEdit *>())
        connect(edit, &QLineEdit::textChanged, this, &TPagedEditor::changed);
    for (QAbstractButton *box : m_stack->findChildren<QAbstractButton *>()) {
        // Push buttons are skipped; only checks and radios hold a state that a toggle changes.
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
    // A failed save() keeps Apply on, so the user can correct the input and try again.
    if (!save())
        return false;
    m_apply->setEnabled(false);
    return true;
}

void TPagedEditor::accept()
{
    // OK saves even when Apply is off; a failed check keeps the dialog open.
    if (Apply())
        QDialog::accept();
}

} // namespace vantor
