#pragma once

#include "filters/filters.h"
#include "ui/dialogs/filters/paged_editor.h"
#include "ui/dialogs/filters/pattern_page.h"

#include <QDialog>
#include <functional>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QListWidget;
class QPushButton;
class QRadioButton;
class QSpinBox;

namespace vantor {

class TCommands;
class TServers;

// The filter editor: four pages (General, Basic, Action, Advanced) over one
// filter. OK and Apply check the values, then save them through the command
// layer; Apply stays off until something changes.
class TFilterOptions : public TPagedEditor {
    Q_OBJECT
public:
    // filter: the one to edit, or null for a new one.
    TFilterOptions(TCommands &commands, TServers &servers, TFilter *filter, QWidget *parent = nullptr);

    // The values the controls hold now.
    TFilterRecord Values() const;
    TFilter *Filter() const { return m_filter; }

protected:
    bool save() override;

private:
    QWidget *generalPage();
    QWidget *actionPage();
    QWidget *advancedPage();
    void fill(const TFilterRecord &values);
    void fillGroups(qint64 selectGroup);
    void updateScopeLists();
    void setColour(int colour);

    TCommands &m_commands;
    TServers &m_servers;
    TFilter *m_filter;

    QLineEdit *m_name;
    QSpinBox *m_priority;
    TPatternPage *m_patterns;
    QCheckBox *m_actions[7];
    QPushButton *m_colour;
    int m_colourValue = 65280;
    QRadioButton *m_scopes[3];
    QComboBox *m_account;
    QComboBox *m_group;
};

// The filter list: names, Add, Remove (asks first), Properties, Help.
class TFilterSetup : public QDialog {
    Q_OBJECT
public:
    TFilterSetup(TCommands &commands, TFilters &filters, TServers &servers, QWidget *parent = nullptr);

    // Yes/No questions go through here (tests answer them).
    void SetAsk(std::function<bool(const QString &)> ask) { m_ask = std::move(ask); }
    // How the editor is run (tests drive it without a modal loop).
    void SetEditorRunner(std::function<void(TFilterOptions &)> run) { m_run = std::move(run); }

    QStringList Names() const;
    void Select(int row);
    void AddFilter();
    void EditSelected();
    void RemoveSelected();
    QPushButton *RemoveButton() const { return m_remove; }
    QPushButton *PropertiesButton() const { return m_properties; }

private:
    void rebuild();
    void updateButtons();
    TFilter *selected() const;

    TCommands &m_commands;
    TFilters &m_filters;
    TServers &m_servers;
    std::function<bool(const QString &)> m_ask;
    std::function<void(TFilterOptions &)> m_run;
    QListWidget *m_list;
    QPushButton *m_remove;
    QPushButton *m_properties;
};

} // namespace vantor
