#pragma once

#include "filters/views.h"
#include "ui/dialogs/filters/paged_editor.h"

class QCheckBox;
class QLineEdit;

namespace vantor {

class TCommands;
class TNewsgroup;
class TPatternPage;

// The view editor: General (name), Basic (patterns and dates) and Advanced
// (whole threads and the state conditions). Saving reloads the group's
// views, so the view edited is a new object afterwards (View()).
class TViewOptions : public TPagedEditor {
    Q_OBJECT
public:
    // view: the one to edit, or null for a new view of the group.
    TViewOptions(TCommands &commands, TNewsgroup &group, TView *view, QWidget *parent = nullptr);

    TViewRecord Values() const;
    TView *View() const { return m_view; }

protected:
    bool save() override;

private:
    TCommands &m_commands;
    TNewsgroup &m_group;
    TView *m_view;
    TViewRecord m_record;
    QLineEdit *m_name;
    TPatternPage *m_patterns;
    QCheckBox *m_fullThread;
    QCheckBox *m_states[4];
};

} // namespace vantor
