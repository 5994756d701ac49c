#pragma once

#include <QWidget>

class QProgressBar;

namespace vantor {

// The small window that shows how far a decode has got, 0 to 100. It stays
// on top of the main window and cannot be closed by the user: the decode
// ends it.
class TDecodingProgress : public QWidget {
    Q_OBJECT
public:
    explicit TDecodingProgress(QWidget *parent = nullptr);

    void SetPercent(int percent);
    int Percent() const;
    QProgressBar *Bar() const { return m_bar; }

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    QProgressBar *m_bar;
};

} // namespace vantor
