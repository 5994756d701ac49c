#pragma once

#include <QString>

namespace vantor {

// Inserts 1, 2, 3 ... before the extension until the name is free. With
// next, the numbers below *next are known to be taken (0: not even the plain
// name was tried) and *next moves past the one returned, so that many files
// of one name cost one look each, not one per file before them.
QString UniqueFileName(const QString &path, int *next = nullptr);
qint64 FileSizeOf(const QString &path);
bool IsImageFile(const QString &path);
// current / (total / 100), truncated; 100 when total / 100 is 0.
int PercentOf(qint64 total, qint64 current);
// Colour value (blue, green, red bytes high to low) as six hex digits RRGGBB.
QString ColourToHex(int colour);

} // namespace vantor
