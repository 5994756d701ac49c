#pragma once

#include "store/data_module.h"
#include "store/database.h"
#include "test_support.h"

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <memory>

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

// Every row of a table as text, in ID order: what a restore must give back.
QStringList TableRows(const QString &table);

// A private data root with the store open and the table check done.
class StoreFixture {
public:
    StoreFixture();
    ~StoreFixture();
    TempRoot &root() { return m_root; }
    const TempRoot &root() const { return m_root; }
    QString home() const { return m_home; }
    void closeStore() { m_dm.reset(); }
    void openStore() { m_dm = std::make_unique<TDM>(); }
    bool storeOpen() const { return m_dm != nullptr; }

    // Inserts count rows into newsmessages of group 1, each with a body of
    // bodySize bytes; returns their IDs.
    QList<qint64> addMessages(int count, int bodySize, const QString &tag);
    qint64 addServer(const QString &host);

private:
    TempRoot m_root;
    QString m_home;
    std::unique_ptr<TDM> m_dm;
};

} // namespace vantor::test
