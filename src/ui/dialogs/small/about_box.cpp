/*
 * Shows the program icon, its name, the build line and the libraries it uses, stacked in a column.
 * Every label lets mouse events through, so a click anywhere lands on the dialog itself, and
 * mousePressEvent then accepts and closes it.
 */
#include "ui/dialogs/small/about_box.h"

#include "ui/main/tray.h"

#include <QLabel>
#include <QVBoxLayout>

namespace vantor {

TAbout::TAbout(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("About"));
    setWindowTitle(QStringLiteral("About"));
    auto *picture = new QLabel(this);
    picture->setPixmap(ProgramIcon().pixmap(64, 64));
    picture->setAlignment(Qt::AlignCenter);
    auto *name = new QLabel(QStringLiteral("<b>Vantor 2</b><br>A newsreader for Usenet"), this);
    name->setAlignment(Qt::AlignCenter);
    auto *build = new QLabel(BuildLine(), this);
    build->setObjectName(QStringLiteral("BuildLabel"));
    build->setAlignment(Qt::AlignCenter);
    // qVersion reports the Qt library the program is running against at run time, which need not
    // be the version it was built with.
    auto *credits = new QLabel(QStringLiteral("Made with Qt %1, SQLite, ICU, libzip, libcurl, libsodium, "
                                              "Hunspell and GMime.")
                                   .arg(QString::fromLatin1(qVersion())),
                               this);
    credits->setWordWrap(true);
    credits->setAlignment(Qt::AlignCenter);
    auto *layout = new QVBoxLayout(this);
    for (QLabel *label : {picture, name, build, credits}) {
        // Clicks on the texts reach the box, which closes.
        label->setAttribute(Qt::WA_TransparentForMouseEvents);
        layout->addWidget(label);
    }
    setMinimumWidth(320);
}

QString TAbout::BuildLine()
{
    // The version is the VANTOR_VERSION macro, fixed at build time, so the label reads "Build:"
    // followed by a space and that text.
    return QStringLiteral("Build:") + u' ' + QStringLiteral(VANTOR_VERSION);
}

void TAbout::mousePressEvent(QMouseEvent *event)
{
    QDialog::mousePressEvent(event);
    accept();
}

} // namespace vantor
