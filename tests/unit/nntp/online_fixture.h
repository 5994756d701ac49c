#pragma once

#include "model/news_messages.h"
#include "model/newsgroups.h"
#include "model/online_hooks.h"
#include "model/servers.h"
#include "nntp/online_operations.h"
#include "nntp/online_worker.h"
#include "scripted_socket.h"
#include "store/data_module.h"
#include "test_support.h"

#include <QMutex>
#include <QObject>
#include <gtest/gtest.h>
#include <memory>

namespace vantor::test {

// A home folder with every table, the online operations installed in the
// account's hooks, one account ("news.example") and a scripted server
// beneath every session.
class OnlineTest : public ::testing::Test {
public:
    // The usual opening: welcome, MODE READER, group reply.
    static void opening(Script &s, const QByteArray &groupName, const QByteArray &groupReply);

protected:
    void SetUp() override;
    void TearDown() override;

    // Collects what workers reporting to events post (the fixture's own
    // events are listened to from the start).
    void listenTo(TOnlineEvents &events);
    TNewsgroup *addGroup(const QString &name);
    // Starts the group's header download and waits for its end (events flow).
    void runHeaderDownload(TNewsgroup *group);
    static qint64 countRows(const QString &table, const QString &where = QString());
    static QVariant columnOf(const QString &table, const QString &column, qint64 id);
    static QList<qint64> rowIds(qint64 groupId);
    QStringList pendingErrors();

    struct Completed {
        QueueItemKind kind;
        int newUnread;
        QString group;
    };

    std::unique_ptr<TempRoot> root;
    std::unique_ptr<TDM> dm;
    TOnlineHooks hooks;
    std::unique_ptr<TOnlineEvents> events;
    std::unique_ptr<TOnlineOperations> operations;
    // What the workers offer to the search index goes here when set (before
    // the worker starts).
    SearchIndexQueueFn indexOffer;
    std::unique_ptr<TServer> server;
    std::shared_ptr<Script> script;
    std::unique_ptr<QObject> receiver;
    QList<Completed> completed;
    QStringList shownErrors;
    QList<qint64> headerCounts;
    QList<TWMProgressMessage> progress;
    QList<TWMPanelMessage> panels;
    QStringList panel2;
    QStringList logLines;
    QMutex logLock;
};

} // namespace vantor::test
