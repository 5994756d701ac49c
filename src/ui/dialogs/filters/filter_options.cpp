/*
 * Edits filters and lists them. TFilterOptions builds four pages into a TPagedEditor, fills them
 * from the filter's record (or, for a new filter, a record dated now) and only then watches for
 * changes. Values lays the controls back over a copy of the stored record, and save checks the
 * result with TCommands::CheckFilter before storing it through SaveFilter. TFilterSetup lists
 * filters by name, maps a row to a filter through the same ByName order, and after each add, edit
 * or remove that goes ahead it reloads the filters and rebuilds the list.
 */
#include "ui/dialogs/filters/filter_options.h"

#include "app/commands.h"
#include "base/datetime.h"
#include "base/lang.h"
#include "base/log.h"
#include "model/newsgroups.h"
#include "model/servers.h"
#include "ui/dialogs/small/help_viewer.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>

namespace vantor {

namespace {

// Language section for the messages text() looks up.
const QString Section = QStringLiteral("FilterOptions");

QString text(const char *key, const char *english)
{
    return LangString(Section, QString::fromLatin1(key), QString::fromLatin1(english));
}

// Stored colours are 0x00BBGGRR.
QColor toColor(int value)
{
    // Red is the low byte: 0x00123456 gives red 0x56, green 0x34, blue 0x12.
    return QColor(value & 0xFF, (value >> 8) & 0xFF, (value >> 16) & 0xFF);
}

int fromColor(const QColor &c)
{
    // The inverse of toColor; alpha is dropped, so the top byte of the result is always zero.
    return c.red() | (c.green() << 8) | (c.blue() << 16);
}

} // namespace

TFilterOptions::TFilterOptions(TCommands &commands, TServers &servers, TFilter *filter, QWidget *parent)
    : TPagedEditor(QStringLiteral("filters.htm"), parent), m_commands(commands), m_servers(servers), m_filter(filter)
{
    setObjectName(QStringLiteral("FilterOptions"));
    setWindowTitle(QStringLiteral("Filter Properties"));
    // The pattern page is a widget of its own and must exist before it is added as the Basic page
    // and before fill hands it the record.
    m_patterns = new TPatternPage(this);
    addPage(text("GeneralHeader", "General"), generalPage());
    addPage(text("BasicHeader", "Basic"), m_patterns);
    addPage(text("ActionHeader", "Action"), actionPage());
    addPage(text("AdvancedHeader", "Advanced"), advancedPage());

    // A new filter starts with both dates set to now, so its range begins equal rather than
    // reversed.
    TFilterRecord values;
    if (m_filter)
        values = m_filter->Record();
    else
        values.FromDate = values.ToDate = ToDateTimeValue(QDateTime::currentDateTime());
    fill(values);
    // Comes after fill, so loading the controls happens before changes are watched.
    watchChanges();
}

QWidget *TFilterOptions::generalPage()
{
    auto *page = new QWidget(this);
    m_name = new QLineEdit(page);
    m_name->setObjectName(QStringLiteral("NameEdit"));
    m_priority = new QSpinBox(page);
    m_priority->setObjectName(QStringLiteral("PriorityEdit"));
    // fill's setValue clamps a stored priority outside 1 to 9999 into range, e.g. 0 becomes 1.
    m_priority->setRange(1, 9999);
    auto *priority = new QHBoxLayout;
    priority->addWidget(m_priority);
    priority->addWidget(new QLabel(QStringLiteral("(1 to 9999 range)"), page));
    priority->addStretch(1);
    auto *form = new QFormLayout(page);
    form->addRow(QStringLiteral("Filter Name:"), m_name);
    form->addRow(QStringLiteral("Priority:"), priority);
    return page;
}

QWidget *TFilterOptions::actionPage()
{
    auto *page = new QWidget(this);
    auto *layout = new QVBoxLayout(page);
    // These names, the captions and the order of flags in fill and Values run in parallel: index i
    // must mean the same action in all four.
    const char *names[7] = {"DeleteCheck", "IgnoreCheck", "MarkReadCheck", "DownloadCheck",
                            "MarkDownloadCheck", "WatchCheck", "HighlightCheck"};
    const char *captions[7] = {"Delete the message immediately",
                               "Ignore the message and the thread it is contained in",
                               "Mark the message as read",
                               "Download the message body immediately",
                               "Mark the message for downloading",
                               "Watch the message and the thread it is contained in",
                               "Highlight the message and the thread it is contained in"};
    for (int i = 0; i < 7; ++i) {
        m_actions[i] = new QCheckBox(QString::fromLatin1(captions[i]), page);
        m_actions[i]->setObjectName(QString::fromLatin1(names[i]));
        layout->addWidget(m_actions[i]);
    }
    m_colour = new QPushButton(page);
    m_colour->setObjectName(QStringLiteral("ColourButton"));
    m_colour->setFixedSize(48, 22);
    // A cancelled colour dialog returns an invalid colour and changes nothing; otherwise the value
    // is stored and changed() is reported, since picking a colour alters no input control.
    connect(m_colour, &QPushButton::clicked, this, [this] {
        const QColor chosen = QColorDialog::getColor(toColor(m_colourValue), this);
        if (chosen.isValid()) {
            setColour(fromColor(chosen));
            changed();
        }
    });
    auto *colour = new QHBoxLayout;
    colour->addWidget(new QLabel(QStringLiteral("Highlight colour:"), page));
    colour->addWidget(m_colour);
    colour->addWidget(new QLabel(QStringLiteral("(Click to change)"), page));
    colour->addStretch(1);
    layout->addLayout(colour);
    layout->addStretch(1);
    return page;
}

QWidget *TFilterOptions::advancedPage()
{
    auto *page = new QWidget(this);
    auto *layout = new QVBoxLayout(page);
    const char *names[3] = {"AllRadio", "AccountRadio", "GroupRadio"};
    const char *captions[3] = {"Apply filter to all accounts and newsgroups",
                               "Apply filter to a specific account and its newsgroups",
                               "Apply filter to a specific newsgroup"};
    // Button ids 0, 1 and 2 follow m_scopes, which fill indexes by the stored Scope and Values
    // maps to All, Account and Group.
    auto *group = new QButtonGroup(page);
    for (int i = 0; i < 3; ++i) {
        m_scopes[i] = new QRadioButton(QString::fromLatin1(captions[i]), page);
        m_scopes[i]->setObjectName(QString::fromLatin1(names[i]));
        group->addButton(m_scopes[i], i);
        layout->addWidget(m_scopes[i]);
    }
    m_account = new QComboBox(page);
    m_account->setObjectName(QStringLiteral("AccountList"));
    m_group = new QComboBox(page);
    m_group->setObjectName(QStringLiteral("GroupList"));
    // Each entry carries its server ID; there is no blank entry, so no account chosen means index
    // -1.
    for (int s = 0; s < m_servers.Count(); ++s)
        m_account->addItem(m_servers.Items(s)->DisplayName(), m_servers.Items(s)->ID());
    auto *form = new QFormLayout;
    form->addRow(QStringLiteral("Account:"), m_account);
    form->addRow(QStringLiteral("Newsgroup:"), m_group);
    layout->addLayout(form);
    layout->addStretch(1);
    // Any scope toggle updates which lists are enabled; changing the account refills the groups
    // with none selected.
    connect(group, &QButtonGroup::idToggled, this, [this] { updateScopeLists(); });
    connect(m_account, &QComboBox::currentIndexChanged, this, [this] { fillGroups(-1); });
    return page;
}

void TFilterOptions::fill(const TFilterRecord &values)
{
    m_name->setText(values.Name);
    m_priority->setValue(values.Priority);
    m_patterns->FillFrom(values);
    const bool actions[7] = {values.ActionDelete,       values.ActionIgnore, values.ActionMarkRead, values.ActionDownload,
                             values.ActionMarkDownload, values.ActionWatch,  values.ActionHighlight};
    for (int i = 0; i < 7; ++i)
        m_actions[i]->setChecked(actions[i]);
    setColour(values.HighlightColour);
    // A stored scope outside 0 to 2 is shown as scope 0, e.g. 5 checks the all-accounts button.
    const int scope = values.Scope >= 0 && values.Scope <= 2 ? values.Scope : 0;
    m_scopes[scope]->setChecked(true);
    // Setting the account index fires currentIndexChanged, which refills the groups with nothing
    // chosen; the explicit fillGroups after it then selects the stored group. An unknown ServerID
    // gives index -1.
    m_account->setCurrentIndex(scope == 0 ? -1 : m_account->findData(values.ServerID));
    fillGroups(scope == 2 ? values.GroupID : -1);
    updateScopeLists();
}

void TFilterOptions::fillGroups(qint64 selectGroup)
{
    m_group->clear();
    // The group list only ever holds the chosen account's groups; when no server is found or it
    // has no newsgroups, the list stays empty.
    const TServer *server = m_servers.FindByID(m_account->currentData().toLongLong());
    const TNewsgroups *groups = server ? server->Newsgroups() : nullptr;
    for (int g = 0; groups && g < groups->Count(); ++g)
        m_group->addItem(groups->Items(g)->DisplayName(), groups->Items(g)->ID());
    // findData returns -1 for -1 or an unknown ID, which leaves no group selected.
    m_group->setCurrentIndex(m_group->findData(selectGroup));
}

void TFilterOptions::updateScopeLists()
{
    // The account list is choosable for the account and group scopes, the group list only for the
    // group scope.
    m_account->setEnabled(!m_scopes[0]->isChecked());
    m_group->setEnabled(m_scopes[2]->isChecked());
}

void TFilterOptions::setColour(int colour)
{
    m_colourValue = colour;
    // The button has no text; its background shows the colour as #RRGGBB.
    m_colour->setStyleSheet(QStringLiteral("background-color: %1; border: 1px solid gray;").arg(toColor(colour).name()));
}

TFilterRecord TFilterOptions::Values() const
{
    // Starting from the stored record keeps fields with no control here; the pattern page then
    // writes its own fields into it.
    TFilterRecord r = m_filter ? m_filter->Record() : TFilterRecord();
    r.Name = m_name->text();
    r.Priority = m_priority->value();
    m_patterns->ReadInto(r);
    bool *actions[7] = {&r.ActionDelete,       &r.ActionIgnore, &r.ActionMarkRead, &r.ActionDownload,
                        &r.ActionMarkDownload, &r.ActionWatch,  &r.ActionHighlight};
    for (int i = 0; i < 7; ++i)
        *actions[i] = m_actions[i]->isChecked();
    r.HighlightColour = m_colourValue;
    // Group is tested first, then Account; anything else is All.
    r.Scope = m_scopes[2]->isChecked() ? FilterScope::Group
              : m_scopes[1]->isChecked() ? FilterScope::Account
                                         : FilterScope::All;
    // Both IDs come from the combos whatever the scope; -1 means nothing chosen. After picking an
    // account and switching back to All, that account's ID is still returned.
    r.ServerID = m_account->currentIndex() >= 0 ? m_account->currentData().toLongLong() : -1;
    r.GroupID = m_group->currentIndex() >= 0 ? m_group->currentData().toLongLong() : -1;
    return r;
}

bool TFilterOptions::save()
{
    const TFilterRecord values = Values();
    // Each problem shows its message and returns false before anything is saved.
    switch (TCommands::CheckFilter(values)) {
    case TCommands::EditProblem::NoName:
        inform(text("FilterNameError", "The filter must have a name"));
        return false;
    case TCommands::EditProblem::DatesReversed:
        inform(text("DateRangeError", "The 'to' date cannot be less than the 'from' date"));
        return false;
    case TCommands::EditProblem::None:
        break;
    }
    try {
        // Keeping the returned filter means a later save passes it instead of null.
        m_filter = m_commands.SaveFilter(m_filter, values);
    } catch (const std::exception &e) {
        // A failed save shows the exception text and returns false.
        inform(QString::fromUtf8(e.what()));
        return false;
    }
    return true;
}

// --- the filter list ----------------------------------------------------

TFilterSetup::TFilterSetup(TCommands &commands, TFilters &filters, TServers &servers, QWidget *parent)
    : QDialog(parent), m_commands(commands), m_filters(filters), m_servers(servers)
{
    setObjectName(QStringLiteral("FilterSetup"));
    setWindowTitle(QStringLiteral("Filters"));
    m_ask = [this](const QString &question) {
        return QMessageBox::question(this, windowTitle(), question) == QMessageBox::Yes;
    };
    // By default the editor runs modally, and the caller rebuilds once the runner returns.
    m_run = [](TFilterOptions &editor) { editor.exec(); };
    m_list = new QListWidget(this);
    m_list->setObjectName(QStringLiteral("FilterList"));
    auto make = [this](const char *name, const char *caption) {
        auto *button = new QPushButton(QString::fromLatin1(caption), this);
        button->setObjectName(QString::fromLatin1(name));
        return button;
    };
    QPushButton *add = make("AddButton", "Add");
    m_remove = make("RemoveButton", "Remove");
    m_properties = make("PropertiesButton", "Properties");
    QPushButton *help = make("HelpButton", "Help");
    QPushButton *close = make("CloseButton", "Close");
    connect(add, &QPushButton::clicked, this, &TFilterSetup::AddFilter);
    connect(m_remove, &QPushButton::clicked, this, &TFilterSetup::RemoveSelected);
    connect(m_properties, &QPushButton::clicked, this, &TFilterSetup::EditSelected);
    connect(m_list, &QListWidget::itemDoubleClicked, this, &TFilterSetup::EditSelected);
    connect(help, &QPushButton::clicked, this, [this] { TViewHelp::ShowModal(this, QStringLiteral("filters.htm")); });
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
    // Remove and Properties follow whether a row is current.
    connect(m_list, &QListWidget::currentRowChanged, this, &TFilterSetup::updateButtons);

    auto *side = new QVBoxLayout;
    for (QPushButton *button : {add, m_remove, m_properties})
        side->addWidget(button);
    side->addStretch(1);
    side->addWidget(help);
    side->addWidget(close);
    auto *layout = new QHBoxLayout(this);
    layout->addWidget(m_list, 1);
    layout->addLayout(side);
    resize(420, 320);
    rebuild();
}

QStringList TFilterSetup::Names() const
{
    QStringList names;
    for (int i = 0; i < m_list->count(); ++i)
        names << m_list->item(i)->text();
    return names;
}

void TFilterSetup::Select(int row)
{
    m_list->setCurrentRow(row);
}

TFilter *TFilterSetup::selected() const
{
    const int row = m_list->currentRow();
    // The row is taken as an index into ByName order, which rebuild also uses to fill the list, so
    // rows and filters match until the next Reload; a row outside the count gives null.
    return row >= 0 && row < m_filters.Count() ? m_filters.ByName(row) : nullptr;
}

void TFilterSetup::rebuild()
{
    // Reloading before listing shows what the last save or removal left stored.
    m_filters.Reload();
    m_list->clear();
    for (int i = 0; i < m_filters.Count(); ++i)
        m_list->addItem(m_filters.ByName(i)->Name());
    // Called directly so the buttons reflect the current row once the list is rebuilt.
    updateButtons();
}

void TFilterSetup::updateButtons()
{
    const bool any = m_list->currentRow() >= 0;
    m_remove->setEnabled(any);
    m_properties->setEnabled(any);
}

void TFilterSetup::AddFilter()
{
    // A null filter makes the editor create a new one; the list is rebuilt whether it was saved or
    // cancelled.
    TFilterOptions editor(m_commands, m_servers, nullptr, this);
    m_run(editor);
    rebuild();
}

void TFilterSetup::EditSelected()
{
    TFilter *filter = selected();
    if (!filter)
        return;
    TFilterOptions editor(m_commands, m_servers, filter, this);
    m_run(editor);
    rebuild();
}

void TFilterSetup::RemoveSelected()
{
    TFilter *filter = selected();
    if (!filter)
        return;
    // The question names the filter; anything but Yes leaves it in place.
    if (!m_ask(QStringLiteral("Remove the filter \"%1\"?").arg(filter->Name())))
        return;
    try {
        // A failure is only written to the log; the rebuilt list shows what is actually stored.
        m_filters.Remove(filter);
    } catch (const std::exception &e) {
        WriteLog(QStringLiteral("Removing a filter: ") + QString::fromUtf8(e.what()));
    }
    rebuild();
}

} // namespace vantor
