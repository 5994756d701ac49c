/*
 * Lets the user pick groups from one account's subscribed groups by moving lines between two
 * lists, with >, <, >>, << or a double-click. The two lists are the only state. move does every
 * transfer, taking items out of one list and appending them to the other. Only CloseWithNames
 * marks the result; callers then read the names from the right-hand list.
 */
#include "ui/dialogs/groups/select_newsgroups.h"

#include "base/lang.h"
#include "model/newsgroups.h"
#include "model/servers.h"
#include "ui/app/translate_form.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QStatusBar>
#include <QVBoxLayout>

namespace vantor {

namespace {

QString text(const char *key, const char *defaultText)
{
    // Looks the key up in the AltSetupNewsgroups section and falls back to the default text.
    return LangString(QStringLiteral("AltSetupNewsgroups"), QString::fromLatin1(key), QString::fromUtf8(defaultText));
}

QListWidget *groupList(QWidget *parent, const char *name)
{
    auto *list = new QListWidget(parent);
    list->setObjectName(QString::fromLatin1(name));
    // Extended selection lets several lines move at once.
    list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    return list;
}

} // namespace

TAltSetupNewsgroups::TAltSetupNewsgroups(const TServer *account, QWidget *parent)
    : QDialog(parent), m_subscribed(groupList(this, "SubscribedList")), m_selected(groupList(this, "SelectedList"))
{
    setObjectName(QStringLiteral("AltSetupNewsgroups"));
    setWindowTitle(tr("Select Newsgroups"));
    auto *subscribedTitle = new QLabel(tr("Subscribed Newsgroups"), this);
    subscribedTitle->setObjectName(QStringLiteral("SubscribedLabel"));
    auto *selectedTitle = new QLabel(tr("Selected Newsgroups"), this);
    selectedTitle->setObjectName(QStringLiteral("SelectedLabel"));

    auto *moves = new QVBoxLayout;
    // Makes a named button, wires it to a slot and adds it to the column between the two lists.
    const auto button = [this, moves](const char *name, const QString &caption, void (TAltSetupNewsgroups::*slot)()) {
        auto *b = new QPushButton(caption, this);
        b->setObjectName(QString::fromLatin1(name));
        connect(b, &QPushButton::clicked, this, slot);
        moves->addWidget(b);
        return b;
    };
    // With a stretch above and below, the four buttons sit centred vertically.
    moves->addStretch();
    button("AddButton", QStringLiteral(">"), &TAltSetupNewsgroups::AddSelected);
    button("RemoveButton", QStringLiteral("<"), &TAltSetupNewsgroups::RemoveSelected);
    button("AddAllButton", QStringLiteral(">>"), &TAltSetupNewsgroups::AddAll);
    button("RemoveAllButton", QStringLiteral("<<"), &TAltSetupNewsgroups::RemoveAll);
    moves->addStretch();
    connect(m_subscribed, &QListWidget::itemDoubleClicked, this, &TAltSetupNewsgroups::AddSelected);
    connect(m_selected, &QListWidget::itemDoubleClicked, this, &TAltSetupNewsgroups::RemoveSelected);

    auto *close = new QPushButton(tr("Close"), this);
    close->setObjectName(QStringLiteral("CloseButton"));
    close->setDefault(true);
    connect(close, &QPushButton::clicked, this, &TAltSetupNewsgroups::CloseWithNames);

    auto *status = new QStatusBar(this);
    status->setSizeGripEnabled(false);
    // Three panels: 0 shows the load state, 1 the group count, and 2 takes the spare width.
    for (int i = 0; i < 3; ++i) {
        m_panels[i] = new QLabel(status);
        status->addWidget(m_panels[i], i == 2 ? 1 : 0);
    }

    auto *grid = new QGridLayout;
    grid->addWidget(subscribedTitle, 0, 0);
    grid->addWidget(selectedTitle, 0, 2);
    grid->addWidget(m_subscribed, 1, 0);
    grid->addLayout(moves, 1, 1);
    grid->addWidget(m_selected, 1, 2);
    auto *bottom = new QHBoxLayout;
    bottom->addStretch();
    bottom->addWidget(close);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(grid, 1);
    layout->addLayout(bottom);
    layout->addWidget(status);
    TranslateForm(this);

    // Set and then replaced within the constructor, before the dialog is shown.
    m_panels[0]->setText(text("LoadingMessage", "Loading groups..."));
    // A null account leaves the left list empty.
    if (const TNewsgroups *groups = account ? account->Newsgroups() : nullptr) {
        for (int i = 0; i < groups->Count(); ++i)
            m_subscribed->addItem(groups->Items(i)->GroupName());
    }
    m_panels[0]->setText(text("FinishedMessage", "Finished loading"));
    // The placeholder is replaced by the count; e.g. 12 subscribed groups show "12 groups".
    m_panels[1]->setText(text("GroupsMessage", "%%GROUPCOUNT%% groups")
                             .replace(QStringLiteral("%%GROUPCOUNT%%"), QString::number(m_subscribed->count())));
}

QStringList TAltSetupNewsgroups::SelectedNames() const
{
    QStringList names;
    for (int i = 0; i < m_selected->count(); ++i)
        names << m_selected->item(i)->text();
    return names;
}

QString TAltSetupNewsgroups::StatusText(int panel) const
{
    // Panels run 0 to 2; any other index gives an empty string.
    return panel >= 0 && panel < 3 ? m_panels[panel]->text() : QString();
}

void TAltSetupNewsgroups::move(QListWidget *from, QListWidget *to, bool all)
{
    // For >> and <<, every line is selected first so the same loop moves them all.
    if (all)
        from->selectAll();
    // Taken from the last row up, so the rows still to move keep their
    // places, and added in their list order.
    QList<QListWidgetItem *> moved;
    for (int row = from->count() - 1; row >= 0; --row) {
        // Example: rows A, B, C with A and C selected; C is taken first, then A is prepended, so A
        // and C are appended in that order.
        if (from->item(row)->isSelected())
            moved.prepend(from->takeItem(row));
    }
    for (QListWidgetItem *item : std::as_const(moved)) {
        // Moved lines arrive unselected, so a following < or > does not carry them straight back.
        item->setSelected(false);
        to->addItem(item);
    }
}

void TAltSetupNewsgroups::AddSelected()
{
    move(m_subscribed, m_selected, false);
}

void TAltSetupNewsgroups::RemoveSelected()
{
    move(m_selected, m_subscribed, false);
}

void TAltSetupNewsgroups::AddAll()
{
    move(m_subscribed, m_selected, true);
}

void TAltSetupNewsgroups::RemoveAll()
{
    move(m_selected, m_subscribed, true);
}

void TAltSetupNewsgroups::CloseWithNames()
{
    // Set before accept, so the caller sees it once exec returns; Esc leaves it false.
    m_closedWithClose = true;
    accept();
}

} // namespace vantor
