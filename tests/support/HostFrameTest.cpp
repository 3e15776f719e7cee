/*
 * Gives each test its own MainFrame and settings folder, while one appserver serves the whole
 * suite. SetUp() points the environment and the command line at that folder and server before it
 * builds the frame, and TearDown() undoes this once the frame is gone. To imitate a restart, the
 * program runs itself again and hands the settings folder on in an environment variable.
 */
#include "tests/support/HostFrameTest.h"

#include "tests/support/Eventually.h"

#include "host/HostSettings.h"
#include "platform/widgets/TApplication.h"

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QMdiArea>
#include <QProcess>

void HostFrameTest::SetUpTestSuite() {
    s_suiteSetUp = SuiteSetUp{};
    s_suiteSetUp.run([] {
        s_server = new AppServerProcess;
        s_server->start();
    });
}

void HostFrameTest::TearDownTestSuite() {
    delete s_server;
    s_server = nullptr;
}

namespace {

// Set in a process started by restartWith(): the settings folder it shares with the test that started it.
const char* const restartedWith = "HOST_FRAME_TEST_SETTINGS";

}  // namespace

QString HostFrameTest::settingsPath() const {
    return isRestarted() ? qEnvironmentVariable(restartedWith) : settingsFolder.path();
}

bool HostFrameTest::isRestarted() { return qEnvironmentVariableIsSet(restartedWith); }

::testing::AssertionResult HostFrameTest::passesAfterRestart(const char* testFilter) {
    // The frame goes as when the user closes it.
    frame->close();
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // In the child this makes isRestarted() true and settingsPath() return this test's folder
    // instead of the child's own.
    environment.insert(QString::fromLatin1(restartedWith), settingsPath());
    process.setProcessEnvironment(environment);
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(QCoreApplication::applicationFilePath(),
                  {QStringLiteral("--gtest_also_run_disabled_tests"),
                   QStringLiteral("--gtest_filter=%1").arg(QString::fromLatin1(testFilter))});
    const bool finished = process.waitForFinished(120000);
    const QString output = QString::fromUtf8(process.readAll());
    // Exit code 0 is not enough: GoogleTest also returns it when the filter matches no test, so
    // the output must show one passed test.
    if (!finished || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0 ||
        !output.contains(QLatin1String("[  PASSED  ] 1 test.")))
        return ::testing::AssertionFailure() << "the restarted host did not pass " << testFilter << ":\n"
                                             << output.toStdString();
    return ::testing::AssertionSuccess();
}

void HostFrameTest::SetUp() {
    // The server's port is needed below, so the suite's own setup is checked first.
    ASSERT_SUITE_SET_UP(s_suiteSetUp);
    ASSERT_TRUE(settingsFolder.isValid());
    m_previousSettingsFolder = qgetenv("HOSTAPP_CONFIG_DIR");
    qputenv("HOSTAPP_CONFIG_DIR", settingsPath().toUtf8());
    HostSettings::setCommandLine({QStringLiteral("--server"), QStringLiteral("127.0.0.1:%1").arg(s_server->port())});
    frame = std::make_unique<MainFrame>(modules);
    Application->setMainForm(frame.get());
    frame->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(frame.get())) << "the window manager must show the frame";
}

void HostFrameTest::TearDown() {
    if (ModuleLibrary* module = modules.find(QStringLiteral("KPU51200")))
        module->unload();
    // Destroyed while the test's settings folder and command line still apply, so that nothing the
    // frame does on its way out meets the restored ones.
    frame.reset();
    HostSettings::clearCommandLine();
    qputenv("HOSTAPP_CONFIG_DIR", m_previousSettingsFolder);
}

QWidget* HostFrameTest::openManagementScreen() {
    auto* open = frame->findChild<QAction*>(QStringLiteral("actGerenciaProcessoUnidade"));
    EXPECT_NE(open, nullptr) << "the frame's menu opens the management screen";
    if (!open)
        return nullptr;
    open->trigger();
    // Looked up without waiting: the screen must exist by the time trigger() returns. Only its
    // rows, below, get time to arrive.
    QWidget* screen = named(frame.get(), "frmGerenciaProcessoUnidade");
    EXPECT_NE(screen, nullptr) << "the management screen opens inside the frame";
    auto* activities = named<QAbstractItemView>(screen, "dbgAtividades");
    EXPECT_TRUE(activities && EVENTUALLY_HOLDS_(activities->model()->rowCount() > 0))
        << "the first branch's activities of the demo data are shown";
    EXPECT_TRUE(errors.texts.isEmpty()) << qPrintable(errors.texts.join('\n'));
    return screen;
}

QMdiSubWindow* HostFrameTest::subWindowOf(QWidget* form) const {
    for (QMdiSubWindow* window : frame->mdiArea()->subWindowList())
        if (window->widget() == form)
            return window;
    return nullptr;
}

void HostFrameTest::focus(QWidget* widget) {
    // hasFocus() is true only in the active window, so the activation comes first; it may take
    // effect through later events, hence the wait.
    QApplication::setActiveWindow(frame.get());
    widget->setFocus(Qt::OtherFocusReason);
    EXPECT_EVENTUALLY(widget->hasFocus()) << qPrintable(widget->objectName()) << " takes the focus";
}

QRect HostFrameTest::rectIn(const QWidget* widget, const QWidget* ancestor) {
    // ancestor must be a parent of widget at some level. A 40x8 widget at (10,5) in a panel at
    // (20,30) of the ancestor gives (30,35) with size 40x8.
    return QRect(widget->mapTo(ancestor, QPoint(0, 0)), widget->size());
}
