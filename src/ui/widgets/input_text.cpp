/*
 * Small dialog helpers: a modal one-line text prompt limited to the width of the stored column,
 * and a folder picker whose answer is normalised to forward slashes with a trailing slash.
 */
#include "ui/widgets/input_text.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

namespace vantor {

namespace {
// The width of the column the answers are stored in.
constexpr int kMaxInputLength = 255;
} // namespace

std::optional<QString> InputText(QWidget *parent, const QString &title, const QString &prompt,
                                 const QString &initial)
{
    QDialog dialog(parent);
    dialog.setObjectName(QStringLiteral("InputText"));
    dialog.setWindowTitle(title);
    auto *layout = new QVBoxLayout(&dialog);
    auto *label = new QLabel(prompt, &dialog);
    auto *edit = new QLineEdit(&dialog);
    edit->setObjectName(QStringLiteral("InputEdit"));
    edit->setMaxLength(kMaxInputLength);
    // The initial text is cut to the same limit as the field and then selected, so typing replaces
    // it.
    edit->setText(initial.left(kMaxInputLength));
    edit->selectAll();
    // The buddy lets a mnemonic in the prompt move focus into the field.
    label->setBuddy(edit);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    layout->addWidget(label);
    layout->addWidget(edit);
    layout->addWidget(buttons);
    // The dialog is 360 wide and as tall as its layout asks.
    dialog.resize(360, dialog.sizeHint().height());
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return edit->text();
}

QString BrowseForFolder(QWidget *owner, const QString &title)
{
    // Cancelling gives an empty path, which WithTrailingSeparator returns unchanged.
    return WithTrailingSeparator(QFileDialog::getExistingDirectory(owner, title));
}

QString WithTrailingSeparator(const QString &folder)
{
    if (folder.isEmpty())
        return folder;
    // Example on Windows: C:\Temp becomes C:/Temp/, while C:/Temp/ stays as it is.
    const QString path = QDir::fromNativeSeparators(folder);
    return path.endsWith(u'/') ? path : path + u'/';
}

} // namespace vantor
