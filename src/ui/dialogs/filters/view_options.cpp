/*
 * Edits one view of a newsgroup, or a new one, in a three-page TPagedEditor. The constructor
 * copies the view's record, or makes a default one, into m_record and fills the controls from it.
 * Values lays the controls over that copy. save checks the result, hands it to TCommands::SaveView
 * and adopts the view that comes back.
 */
#include "ui/dialogs/filters/view_options.h"

#include "app/commands.h"
#include "base/datetime.h"
#include "base/lang.h"
#include "ui/dialogs/filters/pattern_page.h"

#include <QCheckBox>
#include <QDateTime>
#include <QFormLayout>
#include <QLineEdit>
#include <QVBoxLayout>

namespace vantor {

namespace {

QString text(const char *key, const char *english)
{
    // Looks the key up in the ViewOptions section and falls back to the English text given.
    return LangString(QStringLiteral("ViewOptions"), QString::fromLatin1(key), QString::fromLatin1(english));
}

} // namespace

TViewOptions::TViewOptions(TCommands &commands, TNewsgroup &group, TView *view, QWidget *parent)
    : TPagedEditor(QStringLiteral("views.htm"), parent), m_commands(commands), m_group(group), m_view(view)
{
    setObjectName(QStringLiteral("ViewOptions"));
    setWindowTitle(QStringLiteral("View Properties"));
    if (m_view) {
        m_record = m_view->Record();
    } else {
        // A new view starts named "New View", with from and to set to the same moment, now.
        m_record.Name = QStringLiteral("New View");
        m_record.FromDate = m_record.ToDate = ToDateTimeValue(QDateTime::currentDateTime());
    }

    auto *general = new QWidget(this);
    m_name = new QLineEdit(m_record.Name, general);
    m_name->setObjectName(QStringLiteral("NameEdit"));
    (new QFormLayout(general))->addRow(QStringLiteral("View Name:"), m_name);

    m_patterns = new TPatternPage(this);
    m_patterns->FillFrom(m_record);

    auto *advanced = new QWidget(this);
    auto *layout = new QVBoxLayout(advanced);
    m_fullThread = new QCheckBox(QStringLiteral("Show the entire thread"), advanced);
    m_fullThread->setObjectName(QStringLiteral("FullThreadCheck"));
    m_fullThread->setChecked(m_record.FullThread);
    layout->addWidget(m_fullThread);
    const char *names[4] = {"UnreadCheck", "WatchedCheck", "BinaryCheck", "DownloadedCheck"};
    const char *captions[4] = {"Show unread messages only", "Show watched messages only",
                               "Show binary messages only", "Downloaded messages only"};
    const bool states[4] = {m_record.UnreadOnly, m_record.WatchedOnly, m_record.BinaryOnly, m_record.DownloadedOnly};
    // The four arrays share indices; Values reads m_states back in the same order: unread,
    // watched, binary, downloaded.
    for (int i = 0; i < 4; ++i) {
        m_states[i] = new QCheckBox(QString::fromLatin1(captions[i]), advanced);
        m_states[i]->setObjectName(QString::fromLatin1(names[i]));
        m_states[i]->setChecked(states[i]);
        layout->addWidget(m_states[i]);
    }
    layout->addStretch(1);

    // Pages number in this order for ShowPage and CurrentPage: 0 General, 1 Basic, 2 Advanced.
    addPage(text("GeneralHeader", "General"), general);
    addPage(text("BasicHeader", "Basic"), m_patterns);
    addPage(text("AdvancedHeader", "Advanced"), advanced);
    watchChanges();
}

TViewRecord TViewOptions::Values() const
{
    // Starts from m_record, so record fields that no control shows keep their stored values.
    TViewRecord r = m_record;
    r.Name = m_name->text();
    m_patterns->ReadInto(r);
    r.FullThread = m_fullThread->isChecked();
    r.UnreadOnly = m_states[0]->isChecked();
    r.WatchedOnly = m_states[1]->isChecked();
    r.BinaryOnly = m_states[2]->isChecked();
    r.DownloadedOnly = m_states[3]->isChecked();
    return r;
}

bool TViewOptions::save()
{
    const TViewRecord values = Values();
    // Checked before anything is saved; each problem shows its message and returns false, which
    // keeps Apply on and the dialog open.
    switch (TCommands::CheckView(values)) {
    case TCommands::EditProblem::NoName:
        inform(text("ViewNameError", "The view must have a name"));
        return false;
    case TCommands::EditProblem::DatesReversed:
        inform(text("ViewDateError", "The 'to' date cannot be less than the 'from' date"));
        return false;
    case TCommands::EditProblem::None:
        break;
    }
    try {
        // The returned view replaces m_view, so a later Apply on a new view passes that view
        // instead of null.
        m_view = m_commands.SaveView(m_group, m_view, values);
    } catch (const std::exception &e) {
        // A failure while saving reports the exception text and counts as a failed save.
        inform(QString::fromUtf8(e.what()));
        return false;
    }
    // m_record is refreshed from the saved view, so later calls to Values start from what was
    // stored.
    if (m_view)
        m_record = m_view->Record();
    return true;
}

} // namespace vantor
