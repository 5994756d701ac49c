/*
 * Shows decode progress in a small tool window: a fixed label over a 0 to 100 bar that SetPercent
 * drives and Percent reads back. Its window flags ask for a title bar without the usual buttons,
 * and closeEvent refuses every close request, so the window goes away only when code hides or
 * deletes it.
 */
#include "ui/dialogs/decode/decoding_progress.h"

#include "ui/app/translate_form.h"

#include <QCloseEvent>
#include <QLabel>
#include <QProgressBar>
#include <QVBoxLayout>

namespace vantor {

TDecodingProgress::TDecodingProgress(QWidget *parent)
    : QWidget(parent, Qt::Tool | Qt::WindowTitleHint | Qt::CustomizeWindowHint)
{
    setObjectName(QStringLiteral("DecodingProgress"));
    setWindowTitle(QStringLiteral("Decoding"));
    auto *layout = new QVBoxLayout(this);
    auto *label = new QLabel(QStringLiteral("Decoding attachments - please wait..."), this);
    label->setObjectName(QStringLiteral("DecodingLabel"));
    m_bar = new QProgressBar(this);
    m_bar->setObjectName(QStringLiteral("DecodingBar"));
    m_bar->setRange(0, 100);
    m_bar->setValue(0);
    layout->addWidget(label);
    layout->addWidget(m_bar);
    resize(320, sizeHint().height());
    TranslateForm(this);
}

void TDecodingProgress::SetPercent(int percent)
{
    // Out-of-range values are clamped: 130 shows 100 and -5 shows 0.
    m_bar->setValue(qBound(0, percent, 100));
}

int TDecodingProgress::Percent() const
{
    return m_bar->value();
}

void TDecodingProgress::closeEvent(QCloseEvent *event)
{
    event->ignore();
}

} // namespace vantor
