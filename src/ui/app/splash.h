#pragma once

#include <QPixmap>
#include <QSplashScreen>

namespace vantor {

// The picture shown while the program starts: a borderless window centred
// on the screen, painted at once. Drawn here, so it needs no file.
class TSplash : public QSplashScreen {
    Q_OBJECT
public:
    TSplash();
    // Shows it and paints it before the start-up goes on.
    void ShowNow();
    static QPixmap Picture();
};

} // namespace vantor
