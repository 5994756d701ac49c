#pragma once

#include <QDialog>
#include <QStringList>

class QCheckBox;
class QLabel;
class QTextBrowser;

namespace vantor {

// The tip of the day. The tips are the lines of tips.dat beside the program,
// each an HTML fragment. The window remembers where the user got to: the
// next time it opens it shows the tip after the last one shown.
class TTipForm : public QDialog {
    Q_OBJECT
public:
    explicit TTipForm(QWidget *parent = nullptr);
    ~TTipForm() override;

    int Current() const { return m_current; }
    int Count() const { return int(m_tips.size()); }
    QString CounterText() const;
    QString TipHtml() const;
    bool ShowOnStartup() const;

    void NextTip();
    // The Close button: moves on one tip and stores where the user got to.
    void CloseTip();

private:
    void showTip();
    void storeCurrent() const;

    QStringList m_tips;
    int m_current = 1;
    QTextBrowser *m_pane;
    QLabel *m_counter;
    QCheckBox *m_showOnStartup;
};

} // namespace vantor
