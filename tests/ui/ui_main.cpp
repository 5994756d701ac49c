/*
 * Runs the UI tests offscreen, with the platform set before QApplication exists, tracing off and
 * fallback icons.
 */
#include <QApplication>
#include <gtest/gtest.h>

#include "base/log.h"
#include "ui/app/icons.h"

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    vantor::SetTraceEnabled(false);
    vantor::UseFallbackIconTheme(); // pictures as the program finds them
    return RUN_ALL_TESTS();
}
