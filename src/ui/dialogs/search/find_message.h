#pragma once

#include <QDialog>
#include <functional>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QRadioButton;

namespace vantor {

class TCommands;
class TServers;

// "Find Messages": scans the messages of the chosen groups for a wildcard
// pattern or a regular expression in their subjects or bodies and adds the
// matches to Found Messages. Ends with Accepted once it has searched.
class TFindMessage : public QDialog {
    Q_OBJECT
public:
    TFindMessage(TCommands &commands, TServers &servers, QWidget *parent = nullptr);

    // Information boxes go through here (tests answer here).
    void SetInform(std::function<void(const QString &)> inform) { m_inform = std::move(inform); }

    QLineEdit *SearchEdit() const { return m_search; }
    QCheckBox *SubjectCheck() const { return m_subjects; }
    QCheckBox *BodyCheck() const { return m_bodies; }
    QCheckBox *RegexCheck() const { return m_regex; }
    // 0 all accounts and groups, 1 one account, 2 one group.
    QRadioButton *ScopeButton(int scope) const { return m_scope[scope]; }
    QComboBox *AccountList() const { return m_accounts; }
    QComboBox *GroupList() const { return m_groups; }
    QProgressBar *Bar() const { return m_bar; }
    // The most the bar reached during the last search, and its maximum.
    int BarPeak() const { return m_peak; }
    int BarMaximum() const { return m_maximum; }

    // What "Find" does.
    void Find();

private:
    void scopeChanged();
    void accountChanged();

    TCommands &m_commands;
    TServers &m_servers;
    std::function<void(const QString &)> m_inform;
    QLineEdit *m_search;
    QCheckBox *m_subjects;
    QCheckBox *m_bodies;
    QCheckBox *m_regex;
    QRadioButton *m_scope[3];
    QComboBox *m_accounts;
    QComboBox *m_groups;
    QProgressBar *m_bar;
    int m_peak = 0;
    int m_maximum = 0;
};

} // namespace vantor
