#pragma once

#include "model/newsgroups.h"
#include "model/servers.h"
#include "store/data_module.h"
#include "store/database.h"
#include "test_support.h"

#include <QDateTime>
#include <QString>
#include <gtest/gtest.h>
#include <memory>

namespace vantor::test {

// A home folder with every table, one account with two groups (purging off,
// so old test dates stay), and helpers to store headers.
class FiltersTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    struct Header {
        QString messageId;
        QString subject; // empty: made from the message ID (equal subjects share a thread)
        QString references;
        QString from = QStringLiteral("Someone <someone@example.com>");
        QString date; // empty: now
        qint64 articleNumber = 1;
        int watch = 0;
        bool read = false;
        bool downloaded = false;
        QByteArray raw; // the stored article when downloaded
    };
    qint64 addHeader(TNewsgroup *group, const Header &h);
    // A root and replies: "<t1>" <- "<t2>" <- "<t3>" ... (each replying to the one before).
    QList<qint64> addChain(TNewsgroup *group, const QString &tag, const QStringList &subjects);
    static QString dateText(const QDateTime &local);
    static qint64 countRows(const QString &table, const QString &where = QString());
    static QVariant columnOf(const QString &table, const QString &column, qint64 id);

    std::unique_ptr<TempRoot> root;
    std::unique_ptr<TDM> dm;
    std::unique_ptr<TServers> servers;
    TServer *server = nullptr;
    TNewsgroup *group = nullptr;
    TNewsgroup *other = nullptr;
    qint64 nextNumber = 1;
};

} // namespace vantor::test
