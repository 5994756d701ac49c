#pragma once

#include <QString>
#include <QWidget>

class QCheckBox;
class QDateEdit;
class QFormLayout;
class QLineEdit;

namespace vantor {

// The page filters and views share: the sender, subject and message
// patterns, each plain or a regular expression, and the date range.
class TPatternPage : public QWidget {
    Q_OBJECT
public:
    explicit TPatternPage(QWidget *parent = nullptr);

    struct Values {
        QString queryString; // the three patterns as lines joined with CR LF
        bool regex[3] = {false, false, false};
        bool dateRange = false;
        double fromDate = 0.0;
        double toDate = 0.0;
    };
    void Fill(const Values &values);
    Values Read() const;
    // Where an editor adds rows of its own.
    QFormLayout *Form() const { return m_form; }

private:
    QFormLayout *m_form;
    QLineEdit *m_patterns[3];
    QCheckBox *m_regex[3];
    QCheckBox *m_dateRange;
    QDateEdit *m_from;
    QDateEdit *m_to;
};

} // namespace vantor
