/*
 * Draws two percentages inside a framed box, each in the palette's highlight colour, lightened for
 * one and darkened for the other. Every setter clamps its value to 0..100 and then calls changed,
 * which refreshes the accessible description and schedules a repaint.
 */
#include "ui/widgets/dual_progress_bar.h"

#include <QPainter>
#include <QPalette>

namespace vantor {

TDualProgressBar::TDualProgressBar(QWidget *parent) : QWidget(parent)
{
    setAccessibleName(QStringLiteral("Progress"));
    setMinimumHeight(12);
}

void TDualProgressBar::SetLight(int value)
{
    m_light = qBound(0, value, 100);
    changed();
}

void TDualProgressBar::SetDark(int value)
{
    m_dark = qBound(0, value, 100);
    changed();
}

void TDualProgressBar::SetHalves(bool halves)
{
    m_halves = halves;
    changed();
}

void TDualProgressBar::changed()
{
    // Screen readers read the description; the picture alone says nothing.
    setAccessibleDescription(QStringLiteral("Headers %1%, articles %2%").arg(m_light).arg(m_dark));
    update();
}

QSize TDualProgressBar::sizeHint() const
{
    return {100, 16};
}

void TDualProgressBar::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    // The frame is one pixel smaller than the widget, so drawRect's outline stays inside; inner
    // begins one pixel in from the top-left corner.
    const QRect frame = rect().adjusted(0, 0, -1, -1);
    p.fillRect(frame, palette().color(QPalette::Base));
    const QColor highlight = palette().color(QPalette::Highlight);
    const QColor light = highlight.lighter(160);
    const QColor dark = highlight.darker(120);
    const QRect inner = frame.adjusted(1, 1, 0, 0);
    auto bar = [&](int value, int top, int height, const QColor &colour) {
        // Example: an inner width of 98 and a value of 50 give a 49-pixel bar; a value of 0, or a
        // zero height, draws nothing.
        const int width = inner.width() * value / 100;
        if (width > 0 && height > 0)
            p.fillRect(QRect(inner.left(), top, width, height), colour);
    };
    if (m_halves) {
        // With an odd height the lower bar gets the extra pixel: a height of 13 gives 6 above and
        // 7 below.
        const int half = inner.height() / 2;
        bar(m_light, inner.top(), half, light);
        bar(m_dark, inner.top() + half, inner.height() - half, dark);
    } else {
        bar(m_light, inner.top(), inner.height(), light);
        // Dark is painted after light, so it covers the light bar wherever both reach.
        bar(m_dark, inner.top(), inner.height(), dark);
    }
    p.setPen(palette().color(QPalette::Mid));
    p.drawRect(frame);
}

} // namespace vantor
