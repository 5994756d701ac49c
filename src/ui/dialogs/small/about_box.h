#pragma once

#include <QDialog>

namespace vantor {

// The about box: the program's picture, its build and the libraries it is
// made with. A click anywhere closes it.
class TAbout : public QDialog {
    Q_OBJECT
public:
    explicit TAbout(QWidget *parent = nullptr);

    static QString BuildLine();

protected:
    void mousePressEvent(QMouseEvent *event) override;
};

} // namespace vantor
