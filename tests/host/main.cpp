/*
 * Runs the host tests with the Qt and TApplication objects alive around them.
 */
#include "platform/widgets/TApplication.h"

#include <QApplication>

#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    // QApplication picks its platform while it is constructed, so the default must be set before;
    // a value from the caller wins.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");  // also when ctest lists the tests
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("host_tests"));
    TApplication application;
    return RUN_ALL_TESTS();
}
