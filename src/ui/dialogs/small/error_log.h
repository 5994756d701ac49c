#pragma once

#include <QTimer>
#include <QWidget>

class QListWidget;

namespace vantor {

// The error log window: errors of the online work collect in the process's
// pending queue (AddError, any thread); this window takes one a second, so
// a burst of failures reads as a sequence, and shows itself for it unless
// the user turned that off (SuppressErrorLog). Closing only hides it; the
// texts stay for the rest of the run.
class TErrorLog : public QWidget {
    Q_OBJECT
public:
    explicit TErrorLog(QWidget *parent = nullptr);
    ~TErrorLog() override;

    // One timer turn: moves the oldest pending error into the list.
    void Tick();
    QStringList Texts() const;
    // The pace (1000 ms as shipped).
    void SetInterval(int ms) { m_timer.setInterval(ms); }

Q_SIGNALS:
    // An error moved into the list.
    void ErrorListed(const QString &text);

protected:
    void closeEvent(QCloseEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    QListWidget *m_list;
    QTimer m_timer;
    bool m_placed = false;
};

} // namespace vantor
