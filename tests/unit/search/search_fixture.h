#pragma once

#include "model/found_messages.h"
#include "model/newsgroups.h"
#include "model/servers.h"
#include "store/data_module.h"
#include "store/database.h"
#include "test_support.h"

#include <QString>
#include <gtest/gtest.h>
#include <memory>

namespace vantor::test {

// A home folder with every table, two accounts with groups, and the process's
// Found Messages list.
class SearchTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Stores a header (downloaded with a body when body is not empty).
    qint64 addMessage(TNewsgroup *group, const QString &subject, const QString &body = QString());
    static qint64 countRows(const QString &table, const QString &where = QString());
    // Found Messages as loaded, sorted by ID.
    QList<qint64> foundIds() const;
    // Restarts the store the way a new program run does.
    void restartStore();

    std::unique_ptr<TempRoot> root;
    std::unique_ptr<TDM> dm;
    std::unique_ptr<TServers> servers;
    std::unique_ptr<TFoundMessages> found;
    TServer *first = nullptr;
    TServer *second = nullptr;
    TNewsgroup *groupA = nullptr;
    TNewsgroup *groupB = nullptr;
    TNewsgroup *groupC = nullptr; // on the second account
    int number = 1;
};

} // namespace vantor::test
