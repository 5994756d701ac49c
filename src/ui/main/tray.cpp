/*
 * Draws the program icon in code and runs the system tray icon with its menu and a busy animation.
 * ProgramIcon paints one picture at five sizes: frame 0 has no arc, and frames 1 to 8 add an
 * orange arc turned a further step each. TTray builds all nine icons once, shows frame 0 when
 * idle, and while animating steps through frames 1 to 8 every 150 ms; stopping returns to frame 0.
 * SetMinimised shows only one of the restore and minimise menu actions.
 */
#include "ui/main/tray.h"

#include <QAction>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QSystemTrayIcon>

namespace vantor {

namespace {

constexpr int kFrames = 8;

QPixmap drawIcon(int size, int frame)
{
    QPixmap pm(size, size);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal s = size;
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x2A, 0x5D, 0xB0));
    // The blue rounded square fills the whole pixmap as background.
    p.drawRoundedRect(QRectF(0, 0, s, s), s * 0.18, s * 0.18);
    // The speech bubble: an article being read.
    QPainterPath bubble;
    bubble.addRoundedRect(QRectF(s * 0.18, s * 0.2, s * 0.64, s * 0.44), s * 0.1, s * 0.1);
    QPolygonF tail;
    tail << QPointF(s * 0.3, s * 0.6) << QPointF(s * 0.26, s * 0.8) << QPointF(s * 0.46, s * 0.62);
    bubble.addPolygon(tail);
    p.setBrush(Qt::white);
    // simplified merges the tail with the bubble so they fill as one white shape.
    p.drawPath(bubble.simplified());
    p.setBrush(QColor(0x2A, 0x5D, 0xB0));
    for (int line = 0; line < 2; ++line)
        p.drawRect(QRectF(s * 0.28, s * (0.32 + line * 0.14), s * (line ? 0.3 : 0.44), s * 0.06));
    if (frame > 0) {
        QPen pen(QColor(0xFF, 0xB0, 0x20), s * 0.1);
        pen.setCapStyle(Qt::RoundCap);
        p.setPen(pen);
        p.setBrush(Qt::NoBrush);
        // Qt angles are in sixteenths of a degree: 360 / 8 is 45, so frame 3 starts at 2 × 45 × 16
        // = 1440, 90 degrees, negated to turn clockwise, with a quarter-circle span.
        const int start = (frame - 1) * (360 / kFrames) * 16;
        p.drawArc(QRectF(s * 0.08, s * 0.08, s * 0.84, s * 0.84), -start, 90 * 16);
    }
    return pm;
}

} // namespace

QIcon ProgramIcon(int frame)
{
    QIcon icon;
    // Several sizes let QIcon pick the closest pixmap for each place it is drawn.
    for (int size : {16, 22, 32, 48, 64})
        icon.addPixmap(drawIcon(size, frame));
    return icon;
}

TTray::TTray(QAction *restore, QAction *minimize, QAction *exit, QObject *parent)
    : QObject(parent), m_icon(new QSystemTrayIcon(this)), m_menu(new QMenu), m_restore(restore), m_minimize(minimize)
{
    // kFrames + 1 icons, so m_frame can index 0 through 8.
    for (int f = 0; f <= kFrames; ++f)
        m_frames << ProgramIcon(f);
    m_icon->setIcon(m_frames.first());
    m_icon->setToolTip(QStringLiteral("Vantor 2"));
    m_menu->setObjectName(QStringLiteral("TrayMenu"));
    m_menu->addAction(restore);
    m_menu->addAction(minimize);
    m_menu->addSeparator();
    m_menu->addAction(exit);
    m_icon->setContextMenu(m_menu);
    // Starts with restore hidden and minimise shown.
    SetMinimised(false);
    connect(m_icon, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        // Only a double click is passed on; other activations are ignored here.
        if (reason == QSystemTrayIcon::DoubleClick)
            Q_EMIT DoubleClicked();
    });
    m_animation.setInterval(150);
    connect(&m_animation, &QTimer::timeout, this, &TTray::nextFrame);
}

TTray::~TTray()
{
    delete m_menu; // a context menu has no parent to take it
}

void TTray::SetVisible(bool visible)
{
    // Stays hidden where no system tray is available, whatever is asked.
    m_icon->setVisible(visible && QSystemTrayIcon::isSystemTrayAvailable());
}

bool TTray::IsVisible() const
{
    return m_icon->isVisible();
}

void TTray::SetMinimised(bool minimised)
{
    m_restore->setVisible(minimised);
    m_minimize->setVisible(!minimised);
}

void TTray::SetAnimating(bool animating)
{
    // Same state again does nothing, so a running animation is not restarted.
    if (animating == m_animation.isActive())
        return;
    if (animating) {
        m_animation.start();
    } else {
        m_animation.stop();
        m_frame = 0;
        m_icon->setIcon(m_frames.first());
    }
}

void TTray::nextFrame()
{
    // Cycles 1 to 8 and never reaches 0: 0 gives 1, 7 gives 8, 8 gives 1.
    m_frame = m_frame % kFrames + 1;
    m_icon->setIcon(m_frames.at(m_frame));
}

} // namespace vantor
