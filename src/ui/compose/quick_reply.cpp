/*
 * Builds the quick-reply strip: a spell-checking text field that stretches to fill the width,
 * beside a tool button that runs the action it is given. Text, SetText and Clear only pass through
 * to the field, and each time the panel is shown the field's live spelling is set again from the
 * stored setting.
 */
#include "ui/compose/quick_reply.h"

#include "store/settings.h"
#include "ui/compose/spell_edit.h"

#include <QAction>
#include <QHBoxLayout>
#include <QToolButton>

namespace vantor {

TQuickReplyPanel::TQuickReplyPanel(QAction *send, QWidget *parent)
    : QWidget(parent), m_memo(new TSpellTextEdit(this)), m_send(new QToolButton(this))
{
    setObjectName(QStringLiteral("QuickReplyPanel"));
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_memo->setObjectName(QStringLiteral("QuickReplyMemo"));
    m_memo->setAccessibleName(QStringLiteral("Quick reply"));
    m_memo->setTabChangesFocus(true);
    m_send->setObjectName(QStringLiteral("QuickReplyButton"));
    // The button shows the given action's text, icon and enabled state, and clicking it triggers
    // that action; the panel keeps no send logic of its own.
    m_send->setDefaultAction(send);
    m_send->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    layout->addWidget(m_memo, 1);
    layout->addWidget(m_send, 0, Qt::AlignTop);
}

QString TQuickReplyPanel::Text() const
{
    return m_memo->toPlainText();
}

void TQuickReplyPanel::SetText(const QString &text)
{
    m_memo->setPlainText(text);
}

void TQuickReplyPanel::Clear()
{
    m_memo->clear();
}

QSize TQuickReplyPanel::sizeHint() const
{
    // The height is five text lines plus the frame at the top and bottom. For example, a line
    // spacing of 16 and a frame of 1 give 82; the width is the plain widget hint.
    return {QWidget::sizeHint().width(), m_memo->fontMetrics().lineSpacing() * 5 + 2 * m_memo->frameWidth()};
}

void TQuickReplyPanel::showEvent(QShowEvent *event)
{
    // The setting is read again each time the panel is shown, so a change made in an editor window
    // takes effect the next time the panel appears.
    m_memo->SetLiveSpell(Settings().LiveSpell());
    QWidget::showEvent(event);
}

} // namespace vantor
