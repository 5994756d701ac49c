/*
 * Shows one tip at a time from tips.dat in the program folder: each non-blank line is one tip,
 * numbered from 1. The constructor reads the tips, restores the stored position and the startup
 * choice from the settings, and moves any position outside 1..Count() back to 1. showTip then
 * renders TipHtml and CounterText. Next Tip wraps from the last tip to the first, and Close moves
 * on once more before saving. The destructor saves the position again, and every settings failure
 * is only logged.
 */
#include "ui/dialogs/small/tip_form.h"

#include "base/log.h"
#include "base/paths.h"
#include "store/settings.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTextBrowser>
#include <QVBoxLayout>

namespace vantor {

namespace {

// An unreadable file gives an empty list, so Count() is 0 and the form shows an empty body with
// the counter "Tip 1/0".
QStringList readTips()
{
    QFile file(QDir(ProgramDir()).filePath(QStringLiteral("tips.dat")));
    QStringList tips;
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        WriteLog(QStringLiteral("No tips: ") + file.fileName() + QStringLiteral(" cannot be read"));
        return tips;
    }
    const QString text = QString::fromUtf8(file.readAll());
    // The text is split on newlines only. Trimming also strips a trailing carriage return, and
    // blank lines are skipped so they never count as tips.
    for (const QString &line : text.split(u'\n')) {
        const QString tip = line.trimmed();
        if (!tip.isEmpty())
            tips << tip;
    }
    return tips;
}

} // namespace

TTipForm::TTipForm(QWidget *parent) : QDialog(parent), m_tips(readTips())
{
    setObjectName(QStringLiteral("TipForm"));
    setWindowTitle(QStringLiteral("Tip of the Day"));
    setWindowFlags(windowFlags() | Qt::WindowStaysOnTopHint);
    // The dialog deletes itself once closed, which runs the destructor and stores the position a
    // second time.
    setAttribute(Qt::WA_DeleteOnClose);

    auto *heading = new QLabel(QStringLiteral("Did You Know..."), this);
    heading->setObjectName(QStringLiteral("HeadingLabel"));
    QFont big = heading->font();
    big.setPointSizeF(big.pointSizeF() * 1.4);
    big.setBold(true);
    heading->setFont(big);
    auto *picture = new QLabel(this);
    picture->setPixmap(QIcon::fromTheme(QStringLiteral("dialog-information")).pixmap(32, 32));

    m_pane = new QTextBrowser(this);
    m_pane->setObjectName(QStringLiteral("TipView"));
    m_pane->setOpenLinks(false);
    m_pane->setMinimumSize(360, 110);
    m_counter = new QLabel(this);
    m_counter->setObjectName(QStringLiteral("CounterLabel"));
    m_showOnStartup = new QCheckBox(QStringLiteral("Show on startup"), this);
    m_showOnStartup->setObjectName(QStringLiteral("ShowCheck"));
    auto *next = new QPushButton(QStringLiteral("Next Tip"), this);
    next->setObjectName(QStringLiteral("NextButton"));
    auto *close = new QPushButton(QStringLiteral("Close"), this);
    close->setObjectName(QStringLiteral("CloseButton"));
    close->setDefault(true);

    auto *top = new QHBoxLayout;
    top->addWidget(picture);
    top->addWidget(heading, 1);
    auto *bottom = new QHBoxLayout;
    bottom->addWidget(m_showOnStartup);
    bottom->addStretch(1);
    bottom->addWidget(m_counter);
    bottom->addWidget(next);
    bottom->addWidget(close);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(m_pane, 1);
    layout->addLayout(bottom);

    connect(next, &QPushButton::clicked, this, &TTipForm::NextTip);
    connect(close, &QPushButton::clicked, this, &TTipForm::CloseTip);

    // A failure is logged and leaves any value not yet read at its default; the range check below
    // still runs.
    try {
        m_current = Settings().CurrentTip();
        m_showOnStartup->setChecked(Settings().ShowTip());
    } catch (const std::exception &e) {
        WriteLog(QStringLiteral("Tip of the day: ") + QString::fromUtf8(e.what()));
    }
    // A stored position outside the list starts again at 1, e.g. 12 after the file shrank to 10
    // tips.
    if (m_current < 1 || m_current > Count())
        m_current = 1;
    showTip();
}

TTipForm::~TTipForm()
{
    storeCurrent();
}

QString TTipForm::CounterText() const
{
    return QStringLiteral("Tip %1/%2").arg(m_current).arg(Count());
}

QString TTipForm::TipHtml() const
{
    // Checking the index keeps an empty or short list from being read out of range; the tip line
    // is inserted into the HTML as it stands.
    const QString tip = m_current >= 1 && m_current <= Count() ? m_tips.at(m_current - 1) : QString();
    return QStringLiteral("<HTML><HEAD></HEAD><BODY>") + tip + QStringLiteral("</BODY>");
}

bool TTipForm::ShowOnStartup() const
{
    return m_showOnStartup->isChecked();
}

void TTipForm::showTip()
{
    m_pane->setHtml(TipHtml());
    m_counter->setText(CounterText());
}

void TTipForm::NextTip()
{
    // With 5 tips, tip 5 wraps to 1. With no tips Count() is 0, so the position stays at 1.
    m_current = m_current >= Count() ? 1 : m_current + 1;
    showTip();
}

void TTipForm::CloseTip()
{
    // Moving on before storing makes the next opening show the tip after the one on screen, e.g.
    // closing on 3 of 5 stores 4.
    NextTip();
    storeCurrent();
    try {
        Settings().SetShowTip(m_showOnStartup->isChecked());
    } catch (const std::exception &e) {
        WriteLog(QStringLiteral("Tip of the day: ") + QString::fromUtf8(e.what()));
    }
    close();
}

void TTipForm::storeCurrent() const
{
    try {
        Settings().SetCurrentTip(m_current);
    } catch (const std::exception &e) {
        WriteLog(QStringLiteral("Tip of the day: ") + QString::fromUtf8(e.what()));
    }
}

} // namespace vantor
