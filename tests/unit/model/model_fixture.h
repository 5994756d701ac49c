#pragma once

#include "store/data_module.h"
#include "store/database.h"
#include "test_support.h"

#include <QString>
#include <gtest/gtest.h>
#include <memory>

namespace vantor::test {

// A fresh home folder with every table, for one test.
class ModelTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // A Date text the given number of days (and fractions) before now.
    static QString daysAgo(double days);

    struct Header {
        QString messageId;
        QString subject;
        QString references;
        QString date = daysAgo(1);
        QString from = QStringLiteral("Someone <someone@example.com>");
        qint64 articleNumber = 1;
        int watch = 0;
        bool read = false;
        bool downloaded = false;
        bool highlight = false;
        int colour = 32768;
        qint64 id = 0; // 0: the table assigns it
    };
    // Inserts a newsmessages row of the group and returns its ID.
    static qint64 insertHeader(qint64 groupId, const Header &h);
    // A thread member: message ID, subject, References, sent `day` days ago.
    static qint64 insertThreadHeader(qint64 groupId, qint64 articleNumber, const QString &id, const QString &subject,
                                     const QString &refs, double day)
    {
        Header h;
        h.messageId = id;
        h.subject = subject;
        h.references = refs;
        h.date = daysAgo(day);
        h.articleNumber = articleNumber;
        return insertHeader(groupId, h);
    }
    static qint64 countRows(const QString &table, const QString &where = QString());
    static QVariant columnOf(const QString &table, const QString &column, qint64 id);

    std::unique_ptr<TempRoot> root;
    std::unique_ptr<TDM> dm;
};

} // namespace vantor::test
