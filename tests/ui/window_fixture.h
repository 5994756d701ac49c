#pragma once

#include "base/lang.h"
#include "store/data_module.h"
#include "test_support.h"
#include "ui/main/main_actions.h"
#include "ui/main/main_window.h"

#include <QAction>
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

    std::unique_ptr<TempRoot> root;
    std::unique_ptr<TDM> dm;
    std::unique_ptr<TMain> window;
    QStringList questions;
    bool answer = true;
};

} // namespace vantor::test
