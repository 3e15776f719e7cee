// One process for all filter tests: the server, the database and the module
// are set up once, as a user's session would have them.

#include <QApplication>
#include <QMainWindow>
#include <QMdiArea>

#include <gtest/gtest.h>

#include <iostream>

#include "platform/widgets/TApplication.h"
#include "tests/module/FiltroEnvironment.h"

int main(int argc, char** argv) {
    // Also when test discovery runs the binary outside CTest's environment.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    TApplication application;
    QMainWindow frame;
    frame.setCentralWidget(new QMdiArea(&frame));
    frame.resize(1024, 700);
    Application->setMainForm(&frame);
    frame.show();

    ::testing::InitGoogleTest(&argc, argv);
    if (::testing::GTEST_FLAG(list_tests))
        return RUN_ALL_TESTS();
    // The layout cases need no server; the others fail naming the cause.
    try {
        FiltroEnvironment::instance().start();
    } catch (const std::exception& e) {
        FiltroEnvironment::instance().setStartFailure(QString::fromUtf8(e.what()));
        std::cerr << "filter test environment: " << e.what() << '\n';
    }
    const int result = RUN_ALL_TESTS();
    FiltroEnvironment::instance().stop();
    return result;
}
