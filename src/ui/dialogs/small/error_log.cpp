/*
 * A floating, always-on-top tool window that collects error texts. A one-second timer calls Tick,
 * which takes at most one pending error per call from TakePendingError. It appends that error and
 * scrolls to it, shows the window unless the settings suppress it, and emits ErrorListed. Closing
 * only hides the window, so the list keeps growing for the whole run.
 */
#include "ui/dialogs/small/error_log.h"

#include "base/log.h"
#include "store/settings.h"
#include "ui/app/translate_form.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QListWidget>
#include <QScreen>
#include <QVBoxLayout>

namespace vantor {

TErrorLog::TErrorLog(QWidget *parent) : QWidget(parent, Qt::Tool | Qt::WindowStaysOnTopHint)
{
    setObjectName(QStringLiteral("ErrorLog"));
    setWindowTitle(QStringLiteral("Error Log"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_list = new QListWidget(this);
    m_list->setObjectName(QStringLiteral("ErrorList"));
    layout->addWidget(m_list);
    resize(500, 200);
    TranslateForm(this);
    m_timer.setInterval(1000);
    connect(&m_timer, &QTimer::timeout, this, &TErrorLog::Tick);
    m_timer.start();
}

TErrorLog::~TErrorLog()
{
    m_timer.stop();
}

void TErrorLog::Tick()
{
    // The timer is paused while the tick works and restarted only if it was already running. A
    // direct Tick call therefore leaves a stopped timer stopped, and a running one starts its full
    // interval again after the work.
    const bool running = m_timer.isActive();
    m_timer.stop();
    if (const auto text = TakePendingError()) {
        m_list->addItem(*text);
        m_list->scrollToBottom();
        bool suppress = false;
        // If the setting cannot be read, the failure is logged and the window shows as if nothing
        // were suppressed.
        try {
            suppress = Settings().SuppressErrorLog();
        } catch (const std::exception &e) {
            LogException(QStringLiteral("Error log"), e);
        }
        if (!suppress)
            show();
        Q_EMIT ErrorListed(*text);
    }
    if (running)
        m_timer.start();
}

QStringList TErrorLog::Texts() const
{
    QStringList texts;
    for (int i = 0; i < m_list->count(); ++i)
        texts << m_list->item(i)->text();
    return texts;
}

void TErrorLog::closeEvent(QCloseEvent *event)
{
    event->ignore();
    hide();
}

void TErrorLog::showEvent(QShowEvent *event)
{
    // The window is centred on the primary screen only on its first show; later shows keep it
    // wherever the user moved it.
    if (!m_placed) {
        m_placed = true;
        if (const QScreen *screen = QGuiApplication::primaryScreen())
            move(screen->availableGeometry().center() - rect().center());
    }
    QWidget::showEvent(event);
}

} // namespace vantor
