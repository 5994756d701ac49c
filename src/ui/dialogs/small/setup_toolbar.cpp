/*
 * A dialog for choosing the toolbar's buttons and their order. Entries are action tags written as
 * strings, with -1 for a separator. The Selected list is built from them in their order. The
 * Available list holds each action with a positive tag and an icon that is not already selected,
 * followed by one separator item. Every item carries its tag under TagRole, and Entries reads the
 * tags back from the Selected list. EditList loads a settings list, runs the dialog, and saves
 * either the edited entries or, after Default, the reset list.
 */
#include "ui/dialogs/small/setup_toolbar.h"

#include "store/settings.h"
#include "ui/main/main_actions.h"

#include <QAction>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>
#include <memory>

namespace vantor {

namespace {

constexpr int TagRole = Qt::UserRole;
constexpr int SeparatorTag = -1;

bool canBeButton(const QAction *action)
{
    // Only actions with a positive tag and an icon are offered in the Available list.
    return ActionTag(action) > 0 && !action->icon().isNull();
}

QStringList captions(const QListWidget *list)
{
    QStringList result;
    for (int i = 0; i < list->count(); ++i)
        result << list->item(i)->text();
    return result;
}

} // namespace

TSetupToolbar::TSetupToolbar(const QList<QAction *> &actions, const QStringList &entries, QWidget *parent)
    : QDialog(parent), m_actions(actions)
{
    setObjectName(QStringLiteral("SetupToolbar"));
    setWindowTitle(QStringLiteral("Setup Toolbar"));
    m_selected = new QListWidget(this);
    m_selected->setObjectName(QStringLiteral("SelectedList"));
    m_available = new QListWidget(this);
    m_available->setObjectName(QStringLiteral("AvailableList"));
    m_add = new QPushButton(QStringLiteral(">"), this);
    m_add->setObjectName(QStringLiteral("AddButton"));
    m_remove = new QPushButton(QStringLiteral("<"), this);
    m_remove->setObjectName(QStringLiteral("RemoveButton"));

    for (const QString &entry : entries) {
        bool number = false;
        // Entries that are not numbers are skipped, and so are tags that match no action. For
        // example, {"3", " -1 ", "x"} gives action 3 followed by a separator.
        const int tag = entry.trimmed().toInt(&number);
        if (!number)
            continue;
        if (tag == SeparatorTag) {
            m_selected->addItem(makeSeparator());
            continue;
        }
        // The first action with the tag is used; a selected entry does not have to pass
        // canBeButton.
        for (const QAction *action : m_actions) {
            if (ActionTag(action) == tag) {
                m_selected->addItem(makeItem(action));
                break;
            }
        }
    }
    fillAvailable();

    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    QPushButton *defaults = buttons->addButton(QStringLiteral("Default"), QDialogButtonBox::ResetRole);
    defaults->setObjectName(QStringLiteral("DefaultButton"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(defaults, &QPushButton::clicked, this, [this] {
        m_useDefault = true;
        accept();
    });
    connect(m_add, &QPushButton::clicked, this, &TSetupToolbar::AddSelected);
    connect(m_remove, &QPushButton::clicked, this, &TSetupToolbar::RemoveSelected);
    connect(m_available, &QListWidget::itemDoubleClicked, this, &TSetupToolbar::AddSelected);
    connect(m_selected, &QListWidget::itemDoubleClicked, this, &TSetupToolbar::RemoveSelected);
    connect(m_available, &QListWidget::currentRowChanged, this, &TSetupToolbar::updateButtons);
    connect(m_selected, &QListWidget::currentRowChanged, this, &TSetupToolbar::updateButtons);

    auto *middle = new QVBoxLayout;
    middle->addStretch(1);
    middle->addWidget(m_add);
    middle->addWidget(m_remove);
    middle->addStretch(1);
    auto *grid = new QGridLayout(this);
    grid->addWidget(new QLabel(QStringLiteral("Available Buttons"), this), 0, 0);
    grid->addWidget(new QLabel(QStringLiteral("Selected Buttons"), this), 0, 2);
    grid->addWidget(m_available, 1, 0);
    grid->addLayout(middle, 1, 1);
    grid->addWidget(m_selected, 1, 2);
    grid->addWidget(buttons, 2, 0, 1, 3);
    updateButtons();
}

QListWidgetItem *TSetupToolbar::makeItem(const QAction *action) const
{
    // Captions drop their '&' mnemonic marks, so "&Print..." is listed as "Print...".
    auto *item = new QListWidgetItem(action->icon(), action->text().remove(u'&'));
    item->setData(TagRole, ActionTag(action));
    return item;
}

QListWidgetItem *TSetupToolbar::makeSeparator() const
{
    auto *item = new QListWidgetItem(QStringLiteral("Separator"));
    item->setData(TagRole, SeparatorTag);
    return item;
}

void TSetupToolbar::fillAvailable()
{
    // Tags that are already selected are left out, so an action sits in at most one of the two
    // lists. The separator is always added as the last available item.
    QList<int> shown;
    for (int i = 0; i < m_selected->count(); ++i)
        shown << m_selected->item(i)->data(TagRole).toInt();
    for (const QAction *action : m_actions) {
        if (canBeButton(action) && !shown.contains(ActionTag(action)))
            m_available->addItem(makeItem(action));
    }
    m_available->addItem(makeSeparator());
}

void TSetupToolbar::AddSelected()
{
    QListWidgetItem *item = m_available->currentItem();
    if (!item)
        return;
    // The separator stays in Available and a fresh copy is added, so any number of separators can
    // be selected; every other item moves across.
    if (item->data(TagRole).toInt() == SeparatorTag)
        m_selected->addItem(makeSeparator());
    else
        m_selected->addItem(m_available->takeItem(m_available->row(item)));
    // The added item becomes current in Selected, so "<" can undo it at once.
    m_selected->setCurrentRow(m_selected->count() - 1);
    updateButtons();
}

void TSetupToolbar::RemoveSelected()
{
    QListWidgetItem *item = m_selected->currentItem();
    if (!item)
        return;
    // A removed separator is deleted when the unique_ptr goes out of scope; an action item is
    // released into the Available list instead.
    std::unique_ptr<QListWidgetItem> taken(m_selected->takeItem(m_selected->row(item)));
    if (taken->data(TagRole).toInt() != SeparatorTag) {
        // Back into the available list at its place in the command order.
        const int order = orderOf(taken->data(TagRole).toInt());
        int row = 0;
        // The search stops before the last row, which is the separator, so returned actions stay
        // above it. For example, with orders [2,5,separator], returning an action of order 4
        // inserts it at row 1.
        while (row < m_available->count() - 1 && orderOf(m_available->item(row)->data(TagRole).toInt()) < order)
            ++row;
        m_available->insertItem(row, taken.release());
    }
    updateButtons();
}

int TSetupToolbar::orderOf(int tag) const
{
    for (int i = 0; i < m_actions.size(); ++i) {
        if (ActionTag(m_actions.at(i)) == tag)
            return i;
    }
    // Tags that match no action sort after all actions.
    return int(m_actions.size());
}

void TSetupToolbar::updateButtons()
{
    m_add->setEnabled(m_available->currentItem() != nullptr);
    m_remove->setEnabled(m_selected->currentItem() != nullptr);
}

QStringList TSetupToolbar::Entries() const
{
    QStringList entries;
    // Tags are written as decimal strings, the form the constructor parses back.
    for (int i = 0; i < m_selected->count(); ++i)
        entries << QString::number(m_selected->item(i)->data(TagRole).toInt());
    return entries;
}

QStringList TSetupToolbar::SelectedCaptions() const
{
    return captions(m_selected);
}

QStringList TSetupToolbar::AvailableCaptions() const
{
    return captions(m_available);
}

bool TSetupToolbar::EditList(SettingsList &list, const QList<QAction *> &actions, QWidget *parent)
{
    list.Load();
    TSetupToolbar setup(actions, list.Items(), parent);
    // Cancel leaves the settings list untouched and returns false; both OK and Default save the
    // list.
    if (setup.exec() != QDialog::Accepted)
        return false;
    // UseDefault is true only after the Default button, which also accepts the dialog.
    if (setup.UseDefault())
        list.Reset();
    else
        list.SetItems(setup.Entries());
    list.Save();
    return true;
}

} // namespace vantor
