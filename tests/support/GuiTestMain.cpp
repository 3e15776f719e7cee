// The main of the test programs that drive widgets: a QApplication, the
// platform's application object, a throw-away settings folder (so that no
// test reads or writes the user's own), then GoogleTest.

#include "platform/widgets/TApplication.h"

#include <QApplication>
#include <QTemporaryDir>

#include <gtest/gtest.h>

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    // Also when test discovery runs the binary outside CTest's environment.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    TApplication application;
    QTemporaryDir settingsFolder;
    if (qEnvironmentVariableIsEmpty("HOSTAPP_CONFIG_DIR"))
        qputenv("HOSTAPP_CONFIG_DIR", settingsFolder.path().toUtf8());
    return RUN_ALL_TESTS();
}
