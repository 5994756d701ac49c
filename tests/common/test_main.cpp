#include <QCoreApplication>
#include <gtest/gtest.h>

#include "base/log.h"

// Tests run under a core application so worker threads can deliver queued
// events the same way they do in the programs.
int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    vantor::SetTraceEnabled(qEnvironmentVariableIsSet("VANTOR_TRACE"));
    return RUN_ALL_TESTS();
}
