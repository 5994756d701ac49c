#pragma once

#include <QDialog>
#include <memory>

class QLabel;
class QProgressBar;
class QPushButton;
class QTreeWidget;

namespace vantor {

class TCompactThread;

// "Compact Messages": packs every table file on a worker thread, one line
// per table (newest at the top). Nothing else may use the store while it is
// open; it cannot be closed while the work runs.
class TCompactMessages : public QDialog {
    Q_OBJECT
public:
    explicit TCompactMessages(QWidget *parent = nullptr);
    ~TCompactMessages() override;

    QLabel *StatusLabel() const { return m_label; }
    QProgressBar *ProgressBar() const { return m_bar; }
    QTreeWidget *ActionList() const { return m_list; }
    QPushButton *StartButton() const { return m_start; }
    bool Running() const { return m_thread != nullptr; }
    // Close and Esc: refused while the worker runs.
    void reject() override;

Q_SIGNALS:
    // The worker has ended and the dialog is idle again.
    void Idle();

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void startOrStop();
    void finished();

    QLabel *m_label = nullptr;
    QProgressBar *m_bar = nullptr;
    QTreeWidget *m_list = nullptr;
    QPushButton *m_start = nullptr;
    QPushButton *m_close = nullptr;
    std::unique_ptr<TCompactThread> m_thread;
};

} // namespace vantor
