#pragma once

#include "app/session.h"
#include "filters/views.h"
#include "model/newsgroups.h"
#include "model/servers.h"
#include "nntp/header_store.h"
#include "nntp/overview.h"
#include "test_support.h"
#include "ui/models/folder_tree_model.h"
#include "ui/preview/html_view.h"
#include "window_fixture.h"

#include <QDir>
#include <QStackedWidget>
#include <QTreeView>

namespace vantor::test {

inline constexpr const char *kInfoPages[] = {"noservers.htm", "welcome.htm",   "serverinfo.htm",
                                             "nogroups.htm",  "groupinfo.htm", "viewinfo.htm"};

// A main window over a fresh data root with the shipped info pages; servers,
// groups and articles are made through the command layer.
class FolderTreeTest : public test::WindowTest {
protected:
    void SetUp() override
    {
        WindowTest::SetUp();
        for (const char *page : kInfoPages) {
            const QString name = QStringLiteral("html/") + QString::fromLatin1(page);
            root->writeProgramFile(name, test::ReadFile(test::SourcePath(name)));
        }
    }
    TMain &open()
    {
        WindowTest::open();
        tree = window->findChild<QTreeView *>(QStringLiteral("FolderTree"));
        model = qobject_cast<TFolderTreeModel *>(tree->model());
        return *window;
    }
    TCommands &commands() const { return window->Session()->Commands(); }
    TServer *addServer(const QString &host)
    {
        return commands().SaveAccount(TAccountChanges{.host = host}).value;
    }
    TNewsgroup *subscribe(TServer *server, const QString &name)
    {
        const TResult<TNewsgroup *> r = commands().Subscribe(*server, name);
        EXPECT_TRUE(r.ok()) << r.error.toStdString();
        return r.value;
    }
    // A thread of `count` articles (each a reply to the one before), stored
    // as downloaded unread articles; returns their IDs in order.
    QList<qint64> importThread(TNewsgroup *group, const QString &tag, int count)
    {
        const QString work = root->root() + QStringLiteral("articles/");
        QDir().mkpath(work);
        QStringList files;
        QByteArray refs;
        for (int i = 0; i < count; ++i) {
            const QByteArray id = "<" + tag.toLatin1() + QByteArray::number(i) + "@test>";
            const QString file = work + tag + QString::number(i) + QStringLiteral(".txt");
            test::WriteFile(file, "From: poster@example.com\r\nMessage-ID: " + id + "\r\nSubject: " +
                                      (i ? "Re: " : "") + tag.toLatin1() + "\r\n" +
                                      (refs.isEmpty() ? QByteArray() : "References: " + refs.trimmed() + "\r\n") +
                                      "\r\nbody\r\n");
            refs += id + ' ';
            files << file;
        }
        const TResult<QList<qint64>> imported = commands().ImportArticles(*group, files);
        EXPECT_TRUE(imported.ok()) << imported.error.toStdString();
        group->ResetCounts(); // an import tells no one; a download's filter pass would
        return imported.value;
    }
    // A header whose article has not been downloaded; returns its ID.
    static qint64 addHeader(TNewsgroup *group, const QByteArray &messageId)
    {
        qint64 id = -1;
        THeaderStore store(group->ID(), 1);
        store.OnStored = [&id](qint64 stored, const TOverviewRow &) { id = stored; };
        TOverviewRow row;
        row.articleNumber = 1;
        row.subject = "not downloaded";
        row.from = "poster@example.com";
        row.messageId = messageId;
        store.Insert(row);
        store.Commit();
        return id;
    }
    // The entry found by its caption's text (without the count), making
    // children on the way.
    QModelIndex entry(const QString &name, const QModelIndex &parent = {}) const
    {
        if (model->canFetchMore(parent))
            model->fetchMore(parent);
        for (int r = 0; r < model->rowCount(parent); ++r) {
            const QModelIndex i = model->index(r, 0, parent);
            const QString caption = i.data().toString();
            if (caption == name || caption.startsWith(name + QStringLiteral(" (")))
                return i;
            if (const QModelIndex found = entry(name, i); found.isValid())
                return found;
        }
        return {};
    }
    void select(const QModelIndex &index) const { tree->setCurrentIndex(index); }
    QString page() const { return window->findChild<THTMLView *>(QStringLiteral("HTMLView"))->toPlainText(); }
    QString frontList() const
    {
        return window->findChild<QStackedWidget *>(QStringLiteral("MessageLists"))->currentWidget()->objectName();
    }

    QTreeView *tree = nullptr;
    TFolderTreeModel *model = nullptr;
};

} // namespace vantor::test
