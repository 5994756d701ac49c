/*
 * Shows the identities by name in the collection's index order, each row keeping the identity's ID
 * as user-role data, beside Add, Remove, Properties, Close and Help. selected maps the first
 * selected row's ID back to an identity through FindByID. selectionChanged enables Properties for
 * any selection, and Remove only when the selection is not the default identity. Add, Properties
 * and Remove go through replaceable ask, inform and edit functions. Each then rebuilds the whole
 * list with fill, which leaves nothing selected and so disables both buttons.
 */
#include "ui/dialogs/identities/user_identities.h"

#include "app/commands.h"
#include "base/lang.h"
#include "model/identities.h"
#include "ui/app/translate_form.h"
#include "ui/dialogs/identities/edit_identity.h"
#include "ui/dialogs/small/help_viewer.h"

#include <QHBoxLayout>
#include <QMessageBox>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace vantor {

namespace {

// Creates a push button with a caption and an object name, so it can be found by name.
QPushButton *button(const char *name, const char *caption, QWidget *parent)
{
    auto *b = new QPushButton(QString::fromLatin1(caption), parent);
    b->setObjectName(QString::fromLatin1(name));
    return b;
}

} // namespace

TUserIdentities::TUserIdentities(TCommands &commands, TIdentities &identities, QWidget *parent)
    : QDialog(parent), m_commands(commands), m_identities(identities)
{
    setObjectName(QStringLiteral("UserIdentities"));
    setWindowTitle(QStringLiteral("Identities"));
    // These are the defaults; SetAsk, SetInform and SetEdit replace them.
    m_ask = [this](const QString &question) {
        return QMessageBox::question(this, windowTitle(), question) == QMessageBox::Yes;
    };
    m_inform = [this](const QString &message) { QMessageBox::information(this, windowTitle(), message); };
    // The default editor runs a modal TEditIdentity and reports whether it was accepted. Its
    // callers refill the list whatever the result.
    m_edit = [this](TIdentity *identity) {
        TEditIdentity dialog(m_commands, identity, this);
        return dialog.exec() == QDialog::Accepted;
    };

    m_list = new QTreeWidget(this);
    m_list->setObjectName(QStringLiteral("IdentitiesList"));
    m_list->setHeaderLabels({QStringLiteral("Identities")});
    m_list->setRootIsDecorated(false);
    auto *add = button("AddButton", "Add", this);
    m_remove = button("RemoveButton", "Remove", this);
    m_properties = button("PropertiesButton", "Properties", this);
    auto *close = button("CloseButton", "Close", this);
    auto *help = button("HelpButton", "Help", this);
    connect(m_list, &QTreeWidget::itemSelectionChanged, this, &TUserIdentities::selectionChanged);
    connect(m_list, &QTreeWidget::itemDoubleClicked, this, &TUserIdentities::ShowProperties);
    connect(add, &QPushButton::clicked, this, &TUserIdentities::AddIdentity);
    connect(m_remove, &QPushButton::clicked, this, &TUserIdentities::RemoveSelected);
    connect(m_properties, &QPushButton::clicked, this, &TUserIdentities::ShowProperties);
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
    connect(help, &QPushButton::clicked, this,
            [this] { TViewHelp::ShowModal(this, QStringLiteral("identities.htm")); });

    auto *buttons = new QVBoxLayout;
    for (QPushButton *b : {add, m_remove, m_properties})
        buttons->addWidget(b);
    buttons->addStretch(1);
    buttons->addWidget(close);
    buttons->addWidget(help);
    auto *layout = new QHBoxLayout(this);
    layout->addWidget(m_list, 1);
    layout->addLayout(buttons);
    TranslateForm(this);
    fill();
    resize(420, 300);
}

TIdentity *TUserIdentities::selected() const
{
    const QList<QTreeWidgetItem *> items = m_list->selectedItems();
    if (items.isEmpty())
        return nullptr;
    // Only the first selected row counts. Its ID, stored by fill, is turned back into an identity
    // by FindByID.
    return m_identities.FindByID(items.first()->data(0, Qt::UserRole).toLongLong());
}

void TUserIdentities::fill()
{
    m_list->clear();
    for (int i = 0; i < m_identities.Count(); ++i) {
        const TIdentity *identity = m_identities.Items(i);
        auto *item = new QTreeWidgetItem(m_list, {identity->Name()});
        item->setData(0, Qt::UserRole, identity->ID());
    }
    // No row is selected after a refill, so this disables Properties and Remove.
    selectionChanged();
}

void TUserIdentities::selectionChanged()
{
    const TIdentity *identity = selected();
    m_properties->setEnabled(identity != nullptr);
    // The default identity can be opened with Properties but cannot be removed.
    m_remove->setEnabled(identity && identity != m_identities.DefaultIdentity());
}

void TUserIdentities::AddIdentity()
{
    // The editor's result is ignored, so the list is rebuilt whether it saved or was cancelled.
    m_edit(nullptr);
    fill();
}

void TUserIdentities::RemoveSelected()
{
    TIdentity *identity = selected();
    // Checked again because RemoveSelected is public and can be called while the Remove button is
    // disabled.
    if (!identity || identity == m_identities.DefaultIdentity())
        return;
    // Puts the identity's name in place of %%NAME%% in the translated question.
    const QString question =
        ReplacePlaceholder(LangString(objectName(), QStringLiteral("RemoveMessage"),
                                      QStringLiteral("Remove the identity %%NAME%% - are you sure ?")),
                           QStringLiteral("%%NAME%%"), identity->Name());
    if (!m_ask(question))
        return;
    // An empty string means the removal went through; any other text is shown. The list is
    // refilled in both cases.
    const QString error = m_commands.RemoveIdentity(identity);
    if (!error.isEmpty())
        m_inform(error);
    fill();
}

void TUserIdentities::ShowProperties()
{
    if (TIdentity *identity = selected()) {
        m_edit(identity);
        fill();
    }
}

} // namespace vantor
