#include "app/commands.h"
#include "app/commands_setup.h"
#include "app/default_newsreader.h"
#include "app/entry.h"
#include "app/passed_url_gate.h"
#include "app/session.h"
#include "base/log.h"
#include "base/paths.h"
#include "store/registry.h"
#include "store/settings.h"
#include "ui/app/icons.h"
#include "ui/app/splash.h"
#include "ui/dialogs/small/error_log.h"
#include "ui/dialogs/small/popup.h"
#include "ui/dialogs/wizards/first_run_wizard.h"
#include "ui/main/main_actions.h"
#include "ui/main/main_window.h"

#include <QAction>
#include <QApplication>
#include <QMessageBox>

#include <cstdio>
#include <memory>

using namespace vantor;

namespace {

// "--data DIR" picks the data root; every other argument is the program's own.
QStringList takeDataOption(int argc, char **argv)
{
    QStringList params;
    for (int i = 1; i < argc; ++i) {
        const QString arg = QString::fromLocal8Bit(argv[i]);
        if (arg == u"--data" && i + 1 < argc) {
            SetDataRoot(QString::fromLocal8Bit(argv[++i]));
            continue;
        }
        params << arg;
    }
    return params;
}

bool askYesNo(QWidget *parent, const QString &text)
{
    return QMessageBox::question(parent, QStringLiteral("Vantor 2"), text, QMessageBox::Yes | QMessageBox::No,
                                 QMessageBox::No) == QMessageBox::Yes;
}

// Takes the URL a launch left behind: the window asks before the link adds
// an account or a subscription, and shows where it leads.
void takePassedUrl(TMain &window)
{
    window.TakePassedNewsLink();
}

} // namespace

int main(int argc, char **argv)
{
    TEntry entry(takeDataOption(argc, argv));
    try {
        if (!entry.Begin())
            return 0; // a later launch: the running newsreader has the URL
    } catch (const std::exception &e) {
        std::fprintf(stderr, "vantor2: %s\n", e.what());
        return 1;
    }

    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Vantor 2"));
    // The error log, the popup and a hidden (tray) main window must not end
    // the program; the main window's finish-up does.
    QApplication::setQuitOnLastWindowClosed(false);
    UseFallbackIconTheme();
    entry.Listen();
    // The windows paint from the settings' memory: keep it in step with the
    // file (a command run beside the newsreader, an edit by hand).
    Settings().WatchFile();

    TSplash splash;
    splash.ShowNow();
    QString error;
    const bool haveData = entry.OpenDataModule(&error);
    if (!haveData) {
        splash.hide(); // it stays on top: the error would be under it
        QMessageBox::critical(nullptr, QStringLiteral("Vantor 2"), error);
    }
    if (haveData && FirstRunNeeded()) {
        splash.hide();
        try {
            ResetToolbarLayouts();
        } catch (const std::exception &e) {
            LogException(QStringLiteral("First run: "), e);
        }
        TFirstRunWizard wizard;
        if (!wizard.Execute()) {
            entry.End();
            return 0;
        }
    }

    int rc = 0;
    {
        auto window = std::make_unique<TMain>(haveData);
        // Windows of their own: they must show while the main window is
        // minimised or hidden in the tray.
        TErrorLog errorLog;
        TPopup popup;
        window->SetPopup(&popup);
        QObject::connect(window.get(), &TMain::Finished, &app, &QCoreApplication::quit, Qt::QueuedConnection);

        // A later launch left its URL in PassedURL and rang: come to the
        // front, and take it once the first online-timer tick has come.
        TMain *mainWindow = window.get();
        TPassedUrlGate passedUrls([mainWindow] { takePassedUrl(*mainWindow); });
        QObject::connect(&entry.Instance(), &SingleInstance::UrlNotice, mainWindow, [mainWindow, &passedUrls] {
            mainWindow->Actions().Action(QStringLiteral("RestoreAction"))->trigger();
            passedUrls.Notice();
        });
        QObject::connect(mainWindow, &TMain::PassedUrlCheck, mainWindow, [&passedUrls] { passedUrls.Ready(); });
        WriteLog(QStringLiteral("Vantor started"));
        mainWindow->show();
        splash.finish(mainWindow);
        if (haveData)
            CheckDefaultNewsreader([mainWindow](const QString &text) { return askYesNo(mainWindow, text); },
                                   QCoreApplication::applicationFilePath());
        entry.Instance().NotifySelf(); // a URL from our own command line
        rc = app.exec();
        window->FinishUp(); // when the loop ended some other way
    }
    entry.End();
    return rc;
}
