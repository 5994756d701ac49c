#pragma once

#include "store/data_module.h"
#include "store/database.h"
#include "test_support.h"
#include "zip_support.h"

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <memory>

namespace vantor::test {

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
