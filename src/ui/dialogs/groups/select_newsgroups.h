#pragma once

#include <QDialog>
#include <QStringList>

class QLabel;
class QListWidget;
class QPushButton;

namespace vantor {

class TServer;

// "Select Newsgroups": the editor's choice of groups to post to, among the
// subscribed groups of one account. Moving lines changes only the two
// lists; "Close" hands the chosen names back, any other way out nothing.
class TAltSetupNewsgroups : public QDialog {
    Q_OBJECT
public:
    // account: the account chosen in the editor (null: both lists empty).
    explicit TAltSetupNewsgroups(const TServer *account, QWidget *parent = nullptr);

    QListWidget *SubscribedList() const { return m_subscribed; }
    QListWidget *SelectedList() const { return m_selected; }
    // The chosen names, in list order.
    QStringList SelectedNames() const;
    // The names joined as the Newsgroups header takes them: "," and no blanks.
    QString SelectedText() const { return SelectedNames().join(u','); }
    // Left with "Close" (the only way that hands the names back).
    bool ClosedWithClose() const { return m_closedWithClose; }
    QString StatusText(int panel) const;

    // ">", "<", ">>", "<<".
    void AddSelected();
    void RemoveSelected();
    void AddAll();
    void RemoveAll();
    void CloseWithNames();

private:
    static void move(QListWidget *from, QListWidget *to, bool all);

    QListWidget *m_subscribed;
    QListWidget *m_selected;
    QLabel *m_panels[3] = {};
    bool m_closedWithClose = false;
};

} // namespace vantor
