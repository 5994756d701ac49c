#pragma once

#include <QWidget>

namespace vantor {

// A progress bar with two values on a scale of 100: the light one (header
// downloads) and the dark one (article downloads). Shown in halves (light
// above, dark below) while both kinds of work are queued, else each over the
// full height with the dark one in front.
class TDualProgressBar : public QWidget {
    Q_OBJECT
public:
    explicit TDualProgressBar(QWidget *parent = nullptr);

    int Light() const { return m_light; }
    int Dark() const { return m_dark; }
    bool Halves() const { return m_halves; }
    void SetLight(int value);
    void SetDark(int value);
    void SetHalves(bool halves);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void changed();

    int m_light = 0;
    int m_dark = 0;
    bool m_halves = false;
};

} // namespace vantor
