#pragma once

#include <QTimer>
#include <QWidget>

class QPlainTextEdit;

namespace vantor {

// The new-headers notification: a small window in the screen corner beside
// the desktop's panel. Texts that arrive while it is shown pile up as lines;
// it hides ten seconds after the last one and forgets them.
class TPopup : public QWidget {
    Q_OBJECT
public:
    explicit TPopup(QWidget *parent = nullptr);

    void ShowText(const QString &text);
    bool IsShown() const { return m_shown; }
    // Moves to the corner again (the screen's panels may have moved) and
    // hides unless it is showing a notice.
    void Replace();
    QString Text() const;
    void SetHideDelay(int ms) { m_timer.setInterval(ms); }

    // Where the window goes: the corner of the screen next to the panel
    // that takes screen space (on the left: bottom left; at the top: top
    // right; otherwise bottom right of the free area).
    static QPoint Placement(const QRect &screen, const QRect &available, const QSize &size);

private:
    void timeUp();

    QPlainTextEdit *m_text;
    QTimer m_timer;
    bool m_shown = false;
};

} // namespace vantor
