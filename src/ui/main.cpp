#include "app/entry.h"
#include "app/session.h"
#include "nntp/online_queue.h"
#include "base/log.h"
#include "base/paths.h"
#include "store/registry.h"
#include "store/settings.h"
#include "ui/translate_form.h"

#include <QApplication>
#include <QLabel>
#include <QMainWindow>
#include <QMessageBox>
#include <QTimer>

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
    entry.Listen();
    // The windows paint from the settings' memory: keep it in step with the
    // file (a command run beside the newsreader, an edit by hand).
    Settings().WatchFile();

    QString error;
    std::unique_ptr<TSession> session;
    if (entry.OpenDataModule(&error))
        session = std::make_unique<TSession>();
    else
        QMessageBox::critical(nullptr, QStringLiteral("Vantor 2"), error);

    QMainWindow window;
    window.setObjectName(QStringLiteral("Main"));
    window.setWindowTitle(QStringLiteral("Vantor 2"));
    auto *label = new QLabel(&window);
    label->setObjectName(QStringLiteral("WelcomeLabel"));
    label->setAlignment(Qt::AlignCenter);
    window.setCentralWidget(label);
    TranslateForm(&window);

    // A later launch left its URL in PassedURL and rang: come to the front and take it.
    QObject::connect(&entry.Instance(), &SingleInstance::UrlNotice, &window, [&window, label] {
        window.showNormal();
        window.raise();
        window.activateWindow();
        if (const auto url = TakePassedURL()) {
            TraceOut(QStringLiteral("Passed URL: ") + *url);
            label->setText(*url);
        }
    });
    WriteLog(QStringLiteral("Vantor started"));
    window.resize(800, 600);
    window.show();
    entry.Instance().NotifySelf(); // a URL from our own command line
    // Once more when the loop runs: a URL written while we were starting.
    QTimer::singleShot(500, &entry.Instance(), &SingleInstance::NotifySelf);
    if (session)
        session->Queue().StartTimer();
    const int rc = app.exec();
    session.reset(); // the finish-up of the core, before the data module goes
    entry.End();
    return rc;
}
