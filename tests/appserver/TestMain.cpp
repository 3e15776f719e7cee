#include <QCoreApplication>

#include <gtest/gtest.h>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);  // Qt SQL plugins and QProcess want one
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
