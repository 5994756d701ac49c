/*
 * A tool window that stays on top without taking focus and shows notification text. ShowText
 * appends a line, scrolls to it, and moves the window to the corner only for the first text since
 * it was last hidden. It then restarts the single-shot hide timer, which is 10000 ms unless
 * SetHideDelay changes it. timeUp hides the window, clears the text and resets m_shown, so texts
 * that arrive in between pile up.
 */
#include "ui/dialogs/small/popup.h"

#include "ui/app/translate_form.h"

#include <QGuiApplication>
#include <QPlainTextEdit>
#include <QScreen>
#include <QScrollBar>
#include <QVBoxLayout>

namespace vantor {

TPopup::TPopup(QWidget *parent) : QWidget(parent, Qt::Tool | Qt::WindowStaysOnTopHint)
{
    setObjectName(QStringLiteral("Popup"));
    setWindowTitle(QStringLiteral("Vantor Notification"));
    setAttribute(Qt::WA_ShowWithoutActivating);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_text = new QPlainTextEdit(this);
    m_text->setObjectName(QStringLiteral("NotificationText"));
    m_text->setReadOnly(true);
    layout->addWidget(m_text);
    resize(303, 90);
    m_timer.setSingleShot(true);
    m_timer.setInterval(10000);
    connect(&m_timer, &QTimer::timeout, this, &TPopup::timeUp);
    TranslateForm(this);
}

QPoint TPopup::Placement(const QRect &screen, const QRect &available, const QSize &size)
{
    // Panel on the left: the bottom-left corner. For example, on a 1920x1080 screen with the free
    // area starting at x 48 and a 303x90 window, the result is (48, 990).
    if (available.left() > screen.left())
        return {available.left(), screen.bottom() + 1 - size.height()};
    if (available.top() > screen.top())
        return {screen.right() + 1 - size.width(), available.top()};
    // With no panel at the left or top, the window goes to the bottom-right corner of the free
    // area, so a panel at the bottom or right is left clear.
    return {available.right() + 1 - size.width(), available.bottom() + 1 - size.height()};
}

void TPopup::Replace()
{
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        move(Placement(screen->geometry(), screen->availableGeometry(), frameGeometry().size()));
    if (!m_shown)
        hide();
}

void TPopup::ShowText(const QString &text)
{
    m_text->appendPlainText(text);
    m_text->verticalScrollBar()->setValue(m_text->verticalScrollBar()->maximum());
    // The window is placed only for the first text of a round; while it is shown, later texts
    // leave it wherever it is.
    if (!m_shown)
        Replace();
    show();
    raise();
    m_shown = true;
    m_timer.start();
}

QString TPopup::Text() const
{
    return m_text->toPlainText();
}

void TPopup::timeUp()
{
    m_timer.stop();
    hide();
    m_text->clear();
    m_shown = false;
}

} // namespace vantor
