// The main of the test programs that drive widgets: a QApplication, the
// platform's application object, a throw-away settings folder for every test
// (so that no test reads the user's own settings, nor the layout or presets
// an earlier test of the same process saved), then GoogleTest.

#include "platform/widgets/TApplication.h"

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

// Every settings folder of the run lives in this one, removed when the
// process exits: after the statics that may still write into the last test's
// folder (the layout store's settings), which would otherwise make it again.
QTemporaryDir* settingsFolders() {
    static QTemporaryDir* folders = [] {
        auto* dir = new QTemporaryDir;
        std::atexit([] { delete settingsFolders(); });
        return dir;
    }();
    return folders;
}

// Points HOSTAPP_CONFIG_DIR at a new empty folder as each test starts.
class FreshSettingsFolder : public ::testing::EmptyTestEventListener {
public:
    void OnTestStart(const ::testing::TestInfo&) override {
        const QString folder = settingsFolders()->filePath(QString::number(++m_tests));
        QDir().mkpath(folder);
        qputenv("HOSTAPP_CONFIG_DIR", folder.toUtf8());
    }

private:
    int m_tests = 0;
};

}  // namespace

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    // Also when test discovery runs the binary outside CTest's environment.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // A folder given from outside (a desktop script's) is kept for the whole run.
    if (qEnvironmentVariableIsEmpty("HOSTAPP_CONFIG_DIR")) {
        qputenv("HOSTAPP_CONFIG_DIR", settingsFolders()->path().toUtf8());  // for the suites' own set-up
        ::testing::UnitTest::GetInstance()->listeners().Append(new FreshSettingsFolder);
    }
    QApplication app(argc, argv);
    TApplication application;
    return RUN_ALL_TESTS();
}
