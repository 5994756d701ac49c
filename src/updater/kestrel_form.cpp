/*
 * The updater's window shows one status line and runs the install script once after a start delay.
 * It then closes itself after a second delay and starts the newsreader again. m_mayClose joins
 * these steps: close requests are refused until the work has finished.
 */
#include "updater/kestrel_form.h"

#include "updater/install_script.h"

#include <QCloseEvent>
#include <QFont>
#include <QGuiApplication>
#include <QLabel>
#include <QProcess>
#include <QScreen>
#include <QVBoxLayout>

namespace vantor::kestrel {

TKestrelForm::TKestrelForm(QString programDir, int waitMs, int finishMs)
    : QWidget(nullptr, Qt::Tool | Qt::WindowTitleHint | Qt::CustomizeWindowHint | Qt::WindowCloseButtonHint),
      m_programDir(std::move(programDir)), m_finishMs(finishMs), m_status(new QLabel(this))
{
    setWindowTitle(QStringLiteral("Updating Vantor..."));
    setFont(QFont(QStringLiteral("Tahoma"), 8));
    m_status->setObjectName(QStringLiteral("Status"));
    m_status->setAlignment(Qt::AlignCenter);
    m_status->setText(PreparingText());
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_status);
    setFixedSize(348, 27);
    // Centred on the primary screen's usable area; without a screen the window keeps its default
    // position.
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());

    m_timer.setSingleShot(true);
    m_timer.setInterval(waitMs);
    connect(&m_timer, &QTimer::timeout, this, [this] { work(); });
    // Even with waitMs 0 the work runs from the event loop, after show has been called in main.
    m_timer.start();
}

void TKestrelForm::work()
{
    m_timer.stop();
    RunInstallScript(m_programDir, [this](const QString &text) {
        m_status->setText(text);
        // Painted at once because RunInstallScript blocks the event loop, and a queued update
        // would not appear before it returns.
        m_status->repaint();
    });
    repaint();
    // Set only after the script has run, so any close attempt during the work is ignored.
    m_mayClose = true;
    QTimer::singleShot(m_finishMs, this, [this] { close(); });
}

void TKestrelForm::closeEvent(QCloseEvent *event)
{
    if (!m_mayClose) {
        event->ignore();
        return;
    }
    // The newsreader comes back in every case, also after a failed update.
    QProcess::startDetached(m_programDir + QStringLiteral("vantor2"), {}, m_programDir);
    event->accept();
    Q_EMIT Closed();
}

} // namespace vantor::kestrel
