/*
 * Runs message compaction on a worker thread and shows its progress: a status line, a bar whose
 * range is the table count, and a list with one line per table. Start toggles between two jobs. It
 * either starts the worker through StartCompacting, wiring the worker's signals to the widgets, or
 * asks a running worker to stop. The worker's finished signal returns the dialog to idle, reads
 * the error text and releases the worker. While m_thread is set, the Close button, Esc and the
 * window's close box are all refused.
 */
#include "ui/dialogs/maintenance/compact_messages.h"

#include "app/commands_maintenance.h"
#include "base/log.h"
#include "maintenance/compact_thread.h"
#include "ui/app/translate_form.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace vantor {

TCompactMessages::TCompactMessages(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("CompactMessages"));
    setWindowTitle(QStringLiteral("Compact Messages"));
    m_label = new QLabel(QStringLiteral("Press the start button to begin compacting."), this);
    m_label->setObjectName(QStringLiteral("StatusLabel"));
    m_label->setAlignment(Qt::AlignCenter);
    m_bar = new QProgressBar(this);
    m_bar->setObjectName(QStringLiteral("ProgressBar"));
    // If counting the tables throws, the error is logged and the bar keeps the range 0 to 0, which
    // Qt shows as a busy indicator.
    int tables = 0;
    try {
        tables = CompactTableCount();
    } catch (const std::exception &e) {
        LogException(QStringLiteral("Compacting: "), e);
    }
    m_bar->setRange(0, tables);
    m_bar->setValue(0);
    m_list = new QTreeWidget(this);
    m_list->setObjectName(QStringLiteral("ActionList"));
    m_list->setRootIsDecorated(false);
    m_list->setHeaderLabels({QStringLiteral("Action"), QStringLiteral("Progress")});
    m_list->header()->resizeSection(0, 427);
    m_list->header()->resizeSection(1, 120);
    m_start = new QPushButton(QStringLiteral("Start"), this);
    m_start->setObjectName(QStringLiteral("StartButton"));
    m_close = new QPushButton(QStringLiteral("Close"), this);
    m_close->setObjectName(QStringLiteral("CloseButton"));
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(m_start);
    buttons->addWidget(m_close);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_label);
    layout->addWidget(m_bar);
    layout->addWidget(m_list, 1);
    layout->addLayout(buttons);
    resize(580, 380);
    connect(m_start, &QPushButton::clicked, this, &TCompactMessages::startOrStop);
    connect(m_close, &QPushButton::clicked, this, &TCompactMessages::reject);
    TranslateForm(this);
}

TCompactMessages::~TCompactMessages()
{
    // Its destructor stops it after the table in hand and waits.
    m_thread.reset();
}

void TCompactMessages::startOrStop()
{
    // Pressing Start again while running only asks the worker to stop. The dialog stays busy until
    // the worker's finished signal arrives.
    if (m_thread) {
        WriteLog(QStringLiteral("Cancelling compacting"));
        m_label->setText(QStringLiteral("Cancelling - please wait, this may take a moment"));
        m_thread->RequestStop();
        return;
    }
    WriteLog(QStringLiteral("Starting compacting"));
    m_label->setText(QStringLiteral("Compacting messages - please wait..."));
    m_start->setText(QStringLiteral("Stop"));
    // Close is disabled for the run, and reject and closeEvent also refuse while a worker is held.
    m_close->setEnabled(false);
    m_bar->setValue(0);
    // StartCompacting hands the worker to this callback so its signals can be connected. Each
    // connection has this dialog or one of its widgets as context.
    m_thread = StartCompacting([this](TCompactThread &thread) {
        connect(&thread, &TCompactThread::ListCleared, this, [this] { m_list->clear(); });
        connect(&thread, &TCompactThread::TableStarted, this, [this](const QString &action) {
            // Each new table line goes to the top, so the newest is listed first.
            auto *line = new QTreeWidgetItem({action, QStringLiteral("Processing...")});
            m_list->insertTopLevelItem(0, line);
        });
        connect(&thread, &TCompactThread::TableCompleted, this, [this](const QString &action) {
            // The line is found by its exact action text in column 0. If two lines share a text,
            // the first match, which is the newer one, is marked.
            const QList<QTreeWidgetItem *> lines = m_list->findItems(action, Qt::MatchExactly, 0);
            if (!lines.isEmpty())
                lines.first()->setText(1, QStringLiteral("Complete"));
        });
        connect(&thread, &TCompactThread::Stepped, m_bar, &QProgressBar::setValue);
        connect(&thread, &TCompactThread::StatusText, m_label, &QLabel::setText);
        connect(&thread, &QThread::finished, this, &TCompactMessages::finished);
    });
}

void TCompactMessages::finished()
{
    // With no worker held this returns at once, so a late or repeated finished signal changes
    // nothing.
    if (!m_thread)
        return;
    // The error text is read before reset destroys the worker. With no error, the label keeps the
    // last status text the worker sent.
    const QString error = m_thread->ErrorText();
    m_thread.reset();
    if (!error.isEmpty())
        m_label->setText(error);
    m_start->setText(QStringLiteral("Start"));
    m_close->setEnabled(true);
    m_bar->setValue(0);
    Q_EMIT Idle();
}

void TCompactMessages::closeEvent(QCloseEvent *event)
{
    if (m_thread) {
        // Ignoring the event keeps the window open while the worker runs.
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

void TCompactMessages::reject()
{
    // Without a worker, Close and Esc close as usual; with one, they do nothing.
    if (!m_thread)
        QDialog::reject();
}

} // namespace vantor
