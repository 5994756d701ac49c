/*
 * Builds the page shared by filters and views as one form: for sender, subject and message, a text
 * row followed by its regex check, then the date-range check and the two dates. Fill spreads a
 * Values onto the controls and Read collects them back. The header's templates map filter and view
 * records onto Values.
 */
#include "ui/dialogs/filters/pattern_page.h"

#include "base/datetime.h"
#include "filters/filters.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QFormLayout>
#include <QLineEdit>

namespace vantor {

TPatternPage::TPatternPage(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("BasicPage"));
    m_form = new QFormLayout(this);
    const char *labels[3] = {"From:", "Subject:", "Message:"};
    const char *names[3] = {"FromEdit", "SubjectEdit", "MessageEdit"};
    const char *regexNames[3] = {"FromRegexCheck", "SubjectRegexCheck", "MessageRegexCheck"};
    const char *regexCaptions[3] = {"Match sender using a regular expression.",
                                    "Match subject using a regular expression.",
                                    "Match message using a regular expression."};
    // Index i runs through the parallel arrays, so slot 0 is sender, 1 subject and 2 message in
    // every array here.
    for (int i = 0; i < 3; ++i) {
        m_patterns[i] = new QLineEdit(this);
        m_patterns[i]->setObjectName(QString::fromLatin1(names[i]));
        m_regex[i] = new QCheckBox(QString::fromLatin1(regexCaptions[i]), this);
        m_regex[i]->setObjectName(QString::fromLatin1(regexNames[i]));
        m_form->addRow(QString::fromLatin1(labels[i]), m_patterns[i]);
        // The empty label puts the check under its pattern, in the field column.
        m_form->addRow(QString(), m_regex[i]);
    }
    m_dateRange = new QCheckBox(QStringLiteral("Enable date range checking."), this);
    m_dateRange->setObjectName(QStringLiteral("DateRangeCheck"));
    m_from = new QDateEdit(this);
    m_from->setObjectName(QStringLiteral("FromDateEdit"));
    m_to = new QDateEdit(this);
    m_to->setObjectName(QStringLiteral("ToDateEdit"));
    for (QDateEdit *date : {m_from, m_to})
        date->setCalendarPopup(true);
    m_form->addRow(m_dateRange);
    m_form->addRow(QStringLiteral("From:"), m_from);
    m_form->addRow(QStringLiteral("To:"), m_to);
}

void TPatternPage::Fill(const Values &values)
{
    // Splits the stored query string into the three patterns, in the same order that Read joins
    // them.
    const auto patterns = SplitQueryString(values.queryString);
    for (int i = 0; i < 3; ++i) {
        m_patterns[i]->setText(patterns[size_t(i)]);
        m_regex[i]->setChecked(values.regex[i]);
    }
    m_dateRange->setChecked(values.dateRange);
    // Stored dates are double values; only the day is shown, and any time of day is dropped.
    m_from->setDate(FromDateTimeValue(values.fromDate).date());
    m_to->setDate(FromDateTimeValue(values.toDate).date());
}

TPatternPage::Values TPatternPage::Read() const
{
    Values v;
    // Example: sender "bob", subject empty, message "x" gives "bob\r\n\r\nx"; an empty pattern
    // still keeps its line, so the positions hold.
    v.queryString = m_patterns[0]->text() + QStringLiteral("\r\n") + m_patterns[1]->text() + QStringLiteral("\r\n") +
                    m_patterns[2]->text();
    for (int i = 0; i < 3; ++i)
        v.regex[i] = m_regex[i]->isChecked();
    v.dateRange = m_dateRange->isChecked();
    // Both dates are saved as the start of their day, so a stored value that had a time of day
    // comes back as that day's midnight.
    v.fromDate = ToDateTimeValue(m_from->date().startOfDay());
    v.toDate = ToDateTimeValue(m_to->date().startOfDay());
    return v;
}

} // namespace vantor
