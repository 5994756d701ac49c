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

    // Filters and views keep these fields under the same names.
    template <typename Record> void FillFrom(const Record &r)
    {
        Values v;
        v.queryString = r.QueryString;
        v.regex[0] = r.FromRegex;
        v.regex[1] = r.SubjectRegex;
        v.regex[2] = r.MessageRegex;
        v.dateRange = r.DateRange;
        v.fromDate = r.FromDate;
        v.toDate = r.ToDate;
        Fill(v);
    }
    template <typename Record> void ReadInto(Record &r) const
    {
        const Values v = Read();
        r.QueryString = v.queryString;
        r.FromRegex = v.regex[0];
        r.SubjectRegex = v.regex[1];
        r.MessageRegex = v.regex[2];
        r.DateRange = v.dateRange;
        r.FromDate = v.fromDate;
        r.ToDate = v.toDate;
    }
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
