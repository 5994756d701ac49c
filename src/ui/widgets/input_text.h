#pragma once

#include <QString>
#include <optional>

class QWidget;

namespace vantor {

// A modal one-line question with OK and Cancel: the text typed (at most
// 255 characters), or none when cancelled.
std::optional<QString> InputText(QWidget *parent, const QString &title, const QString &prompt,
                                 const QString &initial = QString());

// The platform's folder picker: the folder chosen, ending in "/", or an
// empty text when the user cancelled.
QString BrowseForFolder(QWidget *owner, const QString &title);

// A folder path as the decoders take it: ending in "/" (empty stays empty).
QString WithTrailingSeparator(const QString &folder);

} // namespace vantor
