// The main of the test programs that drive widgets: a QApplication, the
// platform's application object, a throw-away settings folder for every test
// (so that no test reads the user's own settings, nor the layout or presets
// an earlier test of the same process saved), then GoogleTest.

#include "platform/widgets/TApplication.h"

#include <QApplication>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace {

// Points HOSTAPP_CONFIG_DIR at a new empty folder as each test starts and
// removes the folder once the test has ended.
class FreshSettingsFolder : public ::testing::EmptyTestEventListener {
public:
    void OnTestStart(const ::testing::TestInfo&) override {
        m_folder = std::make_unique<QTemporaryDir>();
        qputenv("HOSTAPP_CONFIG_DIR", m_folder->path().toUtf8());
    }
    void OnTestEnd(const ::testing::TestInfo&) override { m_folder.reset(); }

private:
    std::unique_ptr<QTemporaryDir> m_folder;
};

}  // namespace

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    // Also when test discovery runs the binary outside CTest's environment.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    TApplication application;
    // A folder given from outside (a desktop script's) is kept for the whole run.
    QTemporaryDir suiteFolder;
    if (qEnvironmentVariableIsEmpty("HOSTAPP_CONFIG_DIR")) {
        qputenv("HOSTAPP_CONFIG_DIR", suiteFolder.path().toUtf8());  // for the suites' own set-up
        ::testing::UnitTest::GetInstance()->listeners().Append(new FreshSettingsFolder);
    }
    return RUN_ALL_TESTS();
}
