/*
 * Shared fixture for folder tree tests, built on WindowTest. SetUp copies the info pages from the
 * source tree into the temporary root before any window opens; open() then keeps the FolderTree
 * view and its TFolderTreeModel for lookups. entry() searches captions depth-first, fetching
 * lazily filled children, while page() and frontList() read what the window shows for the current
 * selection.
 */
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

// Each page is read from the same relative path under html/ in the sources and written under html/
// in the temporary root.
inline constexpr const char *kInfoPages[] = {"noservers.htm", "welcome.htm",   "serverinfo.htm",
                                             "nogroups.htm",  "groupinfo.htm", "viewinfo.htm"};

// A main window over a fresh data root with the shipped info pages; servers,
// groups and articles are made through the command layer.
class FolderTreeTest : public test::WindowTest {
protected:
    void SetUp() override
    {
        WindowTest::SetUp();
        // Written in SetUp, before open(), so the pages exist when the window first shows one.
        for (const char *page : kInfoPages) {
            const QString name = QStringLiteral("html/") + QString::fromLatin1(page);
            root->writeProgramFile(name, test::ReadFile(test::SourcePath(name)));
        }
    }
    TMain &open()
    {
        WindowTest::open();
        // Found by object name; qobject_cast gives null if the view's model is not a
        // TFolderTreeModel.
        tree = window->findChild<QTreeView *>(QStringLiteral("FolderTree"));
        model = qobject_cast<TFolderTreeModel *>(tree->model());
        return *window;
    }
    // A header whose article has not been downloaded; returns its ID.
    static qint64 addHeader(TNewsgroup *group, const QByteArray &messageId)
    {
        // Stays -1 unless OnStored reports a stored row.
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
        // Fetching first matters for lazily filled entries, whose children are not there until
        // fetched.
        if (model->canFetchMore(parent))
            model->fetchMore(parent);
        for (int r = 0; r < model->rowCount(parent); ++r) {
            const QModelIndex i = model->index(r, 0, parent);
            const QString caption = i.data().toString();
            // A caption may carry an unread count, as in alt.busy (3), so name followed by " ("
            // also matches; the search is depth-first, so the first match in row order wins.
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
