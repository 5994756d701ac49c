/*
 * Edits one newsgroup's display name and purge mode in a two-page TPagedEditor. General holds the
 * name; Purging holds three exclusive choices plus a day count. Radio index i stands for DoPurge
 * value i, which both the constructor and save rely on. save writes the name straight to the group
 * and passes the purge settings through TCommands.
 */
#include "ui/dialogs/groups/newsgroup_options.h"

#include "app/commands.h"
#include "model/newsgroups.h"
#include "ui/app/translate_form.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>

namespace vantor {

TNewsgroupOptions::TNewsgroupOptions(TCommands &commands, TNewsgroup &group, QWidget *parent)
    : TPagedEditor(QStringLiteral("newsgroupoptions.htm"), parent), m_commands(commands), m_group(group)
{
    setObjectName(QStringLiteral("NewsgroupOptions"));
    setWindowTitle(QStringLiteral("Newsgroup Options"));

    auto *general = new QWidget(this);
    m_name = new QLineEdit(group.DisplayName(), general);
    m_name->setObjectName(QStringLiteral("NameEdit"));
    auto *nameLabel = new QLabel(QStringLiteral("Newsgroup Name:"), general);
    nameLabel->setObjectName(QStringLiteral("NameLabel"));
    auto *generalLayout = new QFormLayout(general);
    generalLayout->addRow(nameLabel, m_name);

    auto *purging = new QWidget(this);
    // Index order is DoPurge order: 0 no purge, 1 purge when gone from the server, 2 purge older
    // than the day count.
    const char *names[] = {"NoPurgeRadio", "GonePurgeRadio", "DaysPurgeRadio"};
    const char *captions[] = {"Do not purge messages.",
                              "Purge messages when they are no longer available on the server.",
                              "Purge messages older than"};
    // All three share the purging parent, so Qt keeps at most one of them checked.
    for (int i = 0; i < 3; ++i) {
        m_purge[i] = new QRadioButton(QString::fromUtf8(captions[i]), purging);
        m_purge[i]->setObjectName(QString::fromLatin1(names[i]));
    }
    m_days = new QSpinBox(purging);
    m_days->setObjectName(QStringLiteral("DaysEdit"));
    m_days->setRange(0, 99999);
    // The day count is shown whatever mode is chosen, and it is saved with the mode either way.
    m_days->setValue(group.PurgeDays());
    auto *daysLabel = new QLabel(QStringLiteral("days."), purging);
    daysLabel->setObjectName(QStringLiteral("DaysLabel"));
    auto *daysRow = new QHBoxLayout;
    daysRow->addWidget(m_purge[2]);
    daysRow->addWidget(m_days);
    daysRow->addWidget(daysLabel);
    daysRow->addStretch();
    auto *purgeLayout = new QVBoxLayout(purging);
    purgeLayout->addWidget(m_purge[0]);
    purgeLayout->addWidget(m_purge[1]);
    purgeLayout->addLayout(daysRow);
    purgeLayout->addStretch();
    const int mode = group.DoPurge();
    // A stored mode outside 0..2 shows as the first choice; e.g. 5 checks "Do not purge".
    m_purge[mode >= 0 && mode < 3 ? mode : 0]->setChecked(true);

    addPage(QStringLiteral("General"), general);
    addPage(QStringLiteral("Purging"), purging);
    TranslateForm(this);
    watchChanges();
}

QRadioButton *TNewsgroupOptions::PurgeChoice(int mode) const
{
    // A mode out of range gives null instead of indexing past the array.
    return mode >= 0 && mode < 3 ? m_purge[mode] : nullptr;
}

bool TNewsgroupOptions::save()
{
    m_group.SetDisplayName(m_name->text());
    // Stays Never when no choice is checked; otherwise the checked index becomes the mode.
    int mode = PurgeMode::Never;
    for (int i = 0; i < 3; ++i) {
        if (m_purge[i]->isChecked())
            mode = i;
    }
    m_commands.SetPurge(m_group, mode, m_days->value());
    // There are no checks here, so a save always succeeds.
    return true;
}

} // namespace vantor
