#pragma once

#include <QWidget>

class QAction;
class QToolButton;

namespace vantor {

class TSpellTextEdit;

// The quick-reply panel under the preview: a text with live spelling and a
// button bound to the main window's quick-send command. The text is the
// main window's to clear: only once the reply is safely stored.
class TQuickReplyPanel : public QWidget {
    Q_OBJECT
public:
    TQuickReplyPanel(QAction *send, QWidget *parent = nullptr);

    TSpellTextEdit *Memo() const { return m_memo; }
    QString Text() const;
    void SetText(const QString &text);
    void Clear();

    // A few lines high: the preview keeps the room.
    QSize sizeHint() const override;

protected:
    // Live spelling follows the setting each time the panel comes up.
    void showEvent(QShowEvent *event) override;

private:
    TSpellTextEdit *m_memo;
    QToolButton *m_send;
};

} // namespace vantor
