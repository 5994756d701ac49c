#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

namespace vantor::test {

// Writes a zip whose entries carry exactly the given names (folder parts,
// "../" and all), as a foreign tool might.
void WriteZip(const QString &path, const QList<QPair<QString, QByteArray>> &entries);
// One entry of a hand-made zip, with what a hostile archive plays with.
struct ZipItem {
    QByteArray name;         // stored as is, a NUL byte included
    QByteArray data;
    quint32 unixMode = 0;    // stored Unix mode (S_IFLNK | 0777 ...); 0 leaves the zip layer's
    qint32 method = -1;      // compression method (ZIP_CM_BZIP2 ...); -1 the zip layer's default
};
void WriteZipItems(const QString &path, const QList<ZipItem> &items);
// Every entry of a zip with its data, in archive order.
QList<ZipItem> ReadZip(const QString &path);
// Entry names of a zip, in archive order.
QStringList ZipEntryNames(const QString &path);

} // namespace vantor::test
