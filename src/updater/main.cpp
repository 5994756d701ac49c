// kestrel: replaces the newsreader's files while it is not running. It takes
// no arguments: the program folder is its own folder, the work is described
// by kestrel.ini there.
//
// Environment, for tests only: KESTREL_NO_WAIT=1 skips the 5-second wait for
// the newsreader to end and the 2-second pause before the window closes.
// Headless runs use QT_QPA_PLATFORM=offscreen.

#include "updater/kestrel_form.h"

#include <QApplication>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("kestrel"));
    QApplication::setApplicationDisplayName(QStringLiteral("Vantor 2 Updater"));
    const bool noWait = qEnvironmentVariableIntValue("KESTREL_NO_WAIT") == 1;
    QString programDir = QCoreApplication::applicationDirPath();
    if (!programDir.endsWith(u'/'))
        programDir += u'/';
    vantor::kestrel::TKestrelForm form(programDir, noWait ? 0 : 5000, noWait ? 0 : 2000);
    QObject::connect(&form, &vantor::kestrel::TKestrelForm::Closed, &app, &QCoreApplication::quit, Qt::QueuedConnection);
    form.show();
    return app.exec();
}
