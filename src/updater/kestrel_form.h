#pragma once

#include <QString>
#include <QTimer>
#include <QWidget>

class QLabel;

namespace vantor::kestrel {

// The updater's only window: a small tool window with one status line. It
// waits for the newsreader to end, carries out the install script, shows the
// outcome briefly, and on closing starts the newsreader again. It cannot be
// closed before the work is done.
class TKestrelForm : public QWidget {
    Q_OBJECT

public:
    // waitMs: the pause before the work; finishMs: how long the last status
    // stays readable before the window closes.
    TKestrelForm(QString programDir, int waitMs, int finishMs);

    bool MayClose() const { return m_mayClose; }

Q_SIGNALS:
    // The window closed for good and the newsreader was started. A tool
    // window does not end the application by closing, so the program listens
    // for this.
    void Closed();

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void work();

    QString m_programDir;
    int m_finishMs;
    QLabel *m_status;
    QTimer m_timer;
    bool m_mayClose = false;
};

} // namespace vantor::kestrel
