/*
 * Drives one rebuild of the search index on a worker thread and mirrors its progress in a label, a
 * bar and a list. StartOrStop either begins a rebuild through StartIndexRebuild, whose callback
 * hands over the worker so its signals can be connected to this window, or asks a running worker
 * to stop. LineAdded, LineCompleted and GroupDone add rows, mark the newest row complete and step
 * the bar. The worker's finished signal reaches finished(), which joins the thread, shows the
 * outcome, drops the worker and emits RebuildEnded. A non-null m_thread is what "running" means,
 * and while it is set the window refuses to close.
 */
#include "ui/dialogs/search/index_messages.h"

#include "base/log.h"
#include "app/commands_maintenance.h"
#include "search/index_threads.h"
#include "ui/app/translate_form.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace vantor {

namespace {
// Text of the Progress column while an action is under way; LineCompleted replaces it with
// kComplete, but only on the most recent row.
const QString kProcessing = QStringLiteral("Processing...");
const QString kComplete = QStringLiteral("Complete");
} // namespace

TIndexMessages::TIndexMessages(bool autoStart, QWidget *parent)
    : QDialog(parent), m_autoTimer(new QTimer(this)), m_autoStart(autoStart)
{
    setObjectName(QStringLiteral("IndexMessages"));
    setWindowTitle(QStringLiteral("Index Messages"));
    auto *layout = new QVBoxLayout(this);
    m_label = new QLabel(QStringLiteral("Press the start button to begin indexing."), this);
    m_label->setObjectName(QStringLiteral("IndexLabel"));
    m_bar = new QProgressBar(this);
    m_bar->setObjectName(QStringLiteral("IndexProgress"));
    m_bar->setValue(0);
    m_list = new QTreeWidget(this);
    m_list->setObjectName(QStringLiteral("IndexList"));
    m_list->setRootIsDecorated(false);
    m_list->setHeaderLabels({QStringLiteral("Action"), QStringLiteral("Progress")});
    m_list->header()->resizeSection(0, 427);
    m_list->header()->resizeSection(1, 120);
    m_start = new QPushButton(QStringLiteral("Start"), this);
    m_start->setObjectName(QStringLiteral("StartButton"));
    m_start->setDefault(true);
    connect(m_start, &QPushButton::clicked, this, &TIndexMessages::StartOrStop);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_start);
    layout->addWidget(m_label);
    layout->addWidget(m_bar);
    layout->addWidget(m_list);
    layout->addLayout(buttons);
    resize(600, 380);
    TranslateForm(this);

    // The timer fires once, 500 ms after showEvent starts it. The lambda checks Running again so
    // that a rebuild the user already started by hand is not toggled off by StartOrStop.
    m_autoTimer->setSingleShot(true);
    m_autoTimer->setInterval(500);
    connect(m_autoTimer, &QTimer::timeout, this, [this] {
        if (m_autoStart && !Running())
            StartOrStop();
    });
}

TIndexMessages::~TIndexMessages()
{
    // Only reached with a rebuild running when the program itself goes.
    if (m_thread) {
        // The worker is asked to stop and then waited for, so the thread object is not destroyed
        // while its thread still runs.
        m_thread->RequestStop();
        JoinIndexRebuild(*m_thread);
    }
}

bool TIndexMessages::Running() const
{
    return m_thread != nullptr;
}

void TIndexMessages::showEvent(QShowEvent *event)
{
    // One bar step per GroupDone; the floor of 1 keeps a group count of 0 from making a 0..0
    // range, which QProgressBar draws as a busy indicator.
    m_bar->setMaximum(qMax(TIndexThread::GroupCount(), 1));
    QDialog::showEvent(event);
    // Only a show requested by the program arms auto-start; a spontaneous show from the window
    // system, such as restoring the window, does not.
    if (!event->spontaneous())
        m_autoTimer->start();
}

void TIndexMessages::StartOrStop()
{
    if (!Running()) {
        start();
        return;
    }
    WriteLog(QStringLiteral("Cancelling indexing"));
    m_label->setText(QStringLiteral("Cancelling - please wait, this may take a moment"));
    // Stop is only requested here; the dialog stays running, and the button keeps saying "Stop",
    // until the thread's finished signal reaches finished().
    m_thread->RequestStop();
}

void TIndexMessages::start()
{
    WriteLog(QStringLiteral("Starting indexing"));
    m_label->setText(QStringLiteral("Indexing messages - please wait..."));
    m_start->setText(QStringLiteral("Stop"));
    m_bar->setValue(0);
    m_list->clear();
    // m_lastLine pointed into the rows just cleared, so it must be forgotten before the new run
    // reports anything.
    m_lastLine = nullptr;
    // The worker's signals arrive queued, on this window's thread.
    m_thread = StartIndexRebuild([this](TIndexThread &thread) {
        // Each reported action becomes a row, first in the list when atTop is set, and is
        // remembered so that the next LineCompleted marks that row.
        connect(&thread, &TIndexThread::LineAdded, this,
                [this](const QString &action, bool atTop) { m_lastLine = addLine(action, atTop); });
        // A LineCompleted that arrives before any LineAdded finds m_lastLine null and changes
        // nothing.
        connect(&thread, &TIndexThread::LineCompleted, this, [this] {
            if (m_lastLine)
                m_lastLine->setText(1, kComplete);
        });
        connect(&thread, &TIndexThread::GroupDone, this, [this] { m_bar->setValue(m_bar->value() + 1); });
        connect(&thread, &QThread::finished, this, &TIndexMessages::finished);
    });
}

QTreeWidgetItem *TIndexMessages::addLine(const QString &action, bool atTop)
{
    // The list takes ownership of the row once it is inserted.
    auto *item = new QTreeWidgetItem({action, kProcessing});
    if (atTop)
        m_list->insertTopLevelItem(0, item);
    else
        m_list->addTopLevelItem(item);
    return item;
}

void TIndexMessages::finished()
{
    // Ignores a finished call that comes after the worker has already been dropped.
    if (!m_thread)
        return;
    JoinIndexRebuild(*m_thread); // the signal comes just before the thread has quite ended
    // The outcome is read only after the join. An error text takes the label's place over the
    // cancelled or complete message, while RebuildEnded still carries only the cancelled flag.
    const bool cancelled = m_thread->Cancelled();
    if (!m_thread->ErrorText().isEmpty())
        m_label->setText(m_thread->ErrorText());
    else
        m_label->setText(cancelled ? QStringLiteral("Indexing cancelled") : QStringLiteral("Indexing complete"));
    // Dropping the worker makes Running false, which lets reject and closeEvent close the window
    // again.
    m_thread.reset();
    m_start->setText(QStringLiteral("Start"));
    m_bar->setValue(0);
    // Emitted after the reset, so a connected slot already sees the dialog idle.
    Q_EMIT RebuildEnded(cancelled);
}

void TIndexMessages::reject()
{
    // Escape and other rejects are swallowed while a rebuild runs, the same rule closeEvent keeps.
    if (!Running())
        QDialog::reject();
}

void TIndexMessages::closeEvent(QCloseEvent *event)
{
    if (Running())
        event->ignore();
    else
        QDialog::closeEvent(event);
}

} // namespace vantor
