#pragma once

#include <QDialog>
#include <memory>

class QLabel;
class QProgressBar;
class QPushButton;
class QTimer;
class QTreeWidget;
class QTreeWidgetItem;

namespace vantor {

class TIndexThread;

// "Index Messages": rebuilds the whole search index on a worker while the
// list shows each group as it is done. The background indexer must be held
// still while this window is open (its caller does so). The window cannot be
// closed while the rebuild runs; "Start" turns into "Stop" meanwhile.
class TIndexMessages : public QDialog {
    Q_OBJECT
public:
    // autoStart: the rebuild starts by itself half a second after the window
    // is shown (asked for from a help page).
    explicit TIndexMessages(bool autoStart, QWidget *parent = nullptr);
    ~TIndexMessages() override;

    bool Running() const;
    QPushButton *StartButton() const { return m_start; }
    QLabel *Label() const { return m_label; }
    QProgressBar *Bar() const { return m_bar; }
    QTreeWidget *List() const { return m_list; }

    // "Start" when idle, "Stop" while running (what the button does).
    void StartOrStop();

Q_SIGNALS:
    // The rebuild has ended (complete, cancelled or failed).
    void RebuildEnded(bool cancelled);

public Q_SLOTS:
    void reject() override;

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void start();
    void finished();
    QTreeWidgetItem *addLine(const QString &action, bool atTop);

    QLabel *m_label;
    QProgressBar *m_bar;
    QTreeWidget *m_list;
    QPushButton *m_start;
    QTimer *m_autoTimer;
    bool m_autoStart;
    std::unique_ptr<TIndexThread> m_thread;
    QTreeWidgetItem *m_lastLine = nullptr;
};

} // namespace vantor
