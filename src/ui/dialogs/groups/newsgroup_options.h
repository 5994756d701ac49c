#pragma once

#include "ui/dialogs/filters/paged_editor.h"

class QLineEdit;
class QRadioButton;
class QSpinBox;

namespace vantor {

class TCommands;
class TNewsgroup;

// Newsgroup Options: one group's display name and how its messages are purged.
class TNewsgroupOptions : public TPagedEditor {
    Q_OBJECT
public:
    TNewsgroupOptions(TCommands &commands, TNewsgroup &group, QWidget *parent = nullptr);

    QLineEdit *NameEdit() const { return m_name; }
    // The purge choice of each DoPurge value, in value order.
    QRadioButton *PurgeChoice(int mode) const;
    QSpinBox *DaysEdit() const { return m_days; }

protected:
    bool save() override;

private:
    TCommands &m_commands;
    TNewsgroup &m_group;
    QLineEdit *m_name;
    QRadioButton *m_purge[3];
    QSpinBox *m_days;
};

} // namespace vantor
