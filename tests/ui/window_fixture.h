#pragma once

#include "app/commands.h"
#include "app/session.h"
#include "base/lang.h"
#include "model/newsgroups.h"
#include "model/servers.h"
#include "store/data_module.h"
#include "test_support.h"
#include "ui/main/main_actions.h"
#include "ui/main/main_window.h"

#include <QAction>
#include <QDir>
#include <QStringList>
#include <gtest/gtest.h>
#include <memory>

namespace vantor::test {

// A main window over a fresh data root with the shipped default shortcuts.
// Its yes/no questions are recorded and answered with `answer`.
class WindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        root = std::make_unique<TempRoot>();
        root->installResource(QStringLiteral("shortcuts.dat"));
        ResetLanguageFile();
        dm = std::make_unique<TDM>();
    }
    void TearDown() override
    {
        window.reset();
        dm.reset();
        ResetLanguageFile();
        root.reset();
    }
    TMain &open()
    {
        window = std::make_unique<TMain>(true);
        window->SetAsk([this](const QString &question) {
            questions << question;
            return answer;
        });
        return *window;
    }
    QAction *action(const char *name) const { return window->Actions().Action(QString::fromLatin1(name)); }

    // Servers, groups and articles are made through the command layer.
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

    std::unique_ptr<TempRoot> root;
    std::unique_ptr<TDM> dm;
    std::unique_ptr<TMain> window;
    QStringList questions;
    bool answer = true;
};

} // namespace vantor::test
