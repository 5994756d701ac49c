/*
 * Draws the start-up picture in code and shows it as a splash window. Picture paints a fixed
 * 440×260 pixmap, and the constructor hands it to QSplashScreen. ShowNow centres the window on the
 * primary screen and paints it at once, so it appears before the rest of start-up takes the
 * thread.
 */
#include "ui/app/splash.h"

#include "ui/main/tray.h"

#include <QApplication>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>

namespace vantor {

QPixmap TSplash::Picture()
{
    const QSize size(440, 260);
    QPixmap picture(size);
    picture.fill(Qt::transparent);
    QPainter p(&picture);
    p.setRenderHint(QPainter::Antialiasing);

    QLinearGradient sky(0, 0, 0, size.height());
    sky.setColorAt(0, QColor(0x1d, 0x4e, 0x89));
    sky.setColorAt(1, QColor(0x0b, 0x23, 0x45));
    p.fillRect(picture.rect(), sky);

    // A thread of messages fanning out to the right: the program's subject.
    p.setPen(QPen(QColor(255, 255, 255, 60), 2));
    const QPointF root(250, 200);
    // Six branches share one root. Their leaves sit 34 pixels apart, at y 40, 74 and so on up to
    // 40 + 5×34 = 210.
    for (int i = 0; i < 6; ++i) {
        const QPointF leaf(410, 40 + i * 34);
        QPainterPath branch(root);
        branch.cubicTo(QPointF(330, 200), QPointF(330, leaf.y()), leaf);
        p.drawPath(branch);
        p.setBrush(QColor(255, 255, 255, 90));
        p.drawEllipse(leaf, 5, 5);
        // The brush is cleared again because drawPath fills with the current brush, and the next
        // curve must stay an outline.
        p.setBrush(Qt::NoBrush);
    }

    p.drawPixmap(QRect(36, 52, 96, 96), ProgramIcon().pixmap(96, 96));

    QFont title = QApplication::font();
    title.setPointSize(30);
    title.setBold(true);
    p.setFont(title);
    p.setPen(Qt::white);
    p.drawText(QRect(150, 60, 260, 50), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Vantor 2"));
    QFont sub = QApplication::font();
    sub.setPointSize(11);
    p.setFont(sub);
    p.setPen(QColor(0xcf, 0xdf, 0xf2));
    p.drawText(QRect(152, 108, 260, 24), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Usenet newsreader"));

    p.setPen(QColor(255, 255, 255, 160));
    // The text band starts at y = 260 − 36 = 224, so it sits 16 pixels above the bottom edge.
    p.drawText(QRect(20, size.height() - 36, 300, 20), Qt::AlignLeft | Qt::AlignVCenter,
               QStringLiteral("Starting - please wait..."));
    p.setPen(QPen(QColor(255, 255, 255, 90), 1));
    // The half-pixel inset keeps the 1-pixel border inside the pixmap rather than straddling its
    // edge.
    p.drawRect(QRectF(picture.rect()).adjusted(0.5, 0.5, -0.5, -0.5));
    return picture;
}

TSplash::TSplash() : QSplashScreen(Picture())
{
    setObjectName(QStringLiteral("Splash"));
}

void TSplash::ShowNow()
{
    // Subtracting the window's own centre gives the top-left corner that centres it. With no
    // primary screen, the window keeps its default place.
    if (QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
    show();
    // repaint paints now rather than queueing the paint, and processEvents lets the window system
    // show it before start-up goes on.
    repaint();
    QApplication::processEvents();
}

} // namespace vantor
