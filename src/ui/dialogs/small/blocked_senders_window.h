#pragma once

#include <QDialog>

class QListWidget;
class QPushButton;

namespace vantor {

class TBlockedSenders;

// The blocked senders, one per line; Remove unblocks the selected one at
// once. Senders are blocked from the message list's commands, not here.
class TBlockedSender : public QDialog {
    Q_OBJECT
public:
    explicit TBlockedSender(TBlockedSenders &senders, QWidget *parent = nullptr);

    QListWidget *List() const { return m_list; }
    QPushButton *RemoveButton() const { return m_remove; }
    void RemoveSelected();

private:
    TBlockedSenders &m_senders;
    QListWidget *m_list;
    QPushButton *m_remove;
};

} // namespace vantor
