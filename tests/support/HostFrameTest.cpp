#include "tests/support/HostFrameTest.h"

#include "tests/support/Eventually.h"

#include "host/HostSettings.h"
#include "platform/widgets/TApplication.h"

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QMdiArea>

void HostFrameTest::SetUpTestSuite() {
    s_server = new AppServerProcess;
    s_server->start();
}

void HostFrameTest::TearDownTestSuite() {
    delete s_server;
    s_server = nullptr;
}

void HostFrameTest::SetUp() {
    ASSERT_TRUE(settingsFolder.isValid());
    qputenv("HOSTAPP_CONFIG_DIR", settingsFolder.path().toUtf8());
    HostSettings::setCommandLine({QStringLiteral("--server"), QStringLiteral("127.0.0.1:%1").arg(s_server->port())});
    frame = std::make_unique<MainFrame>(modules);
    Application->setMainForm(frame.get());
    frame->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(frame.get())) << "the window manager must show the frame";
}

void HostFrameTest::TearDown() {
    if (ModuleLibrary* module = modules.find(QStringLiteral("KPU51200")))
        module->unload();
    frame.reset();
    HostSettings::clearCommandLine();
    qunsetenv("HOSTAPP_CONFIG_DIR");
}

QWidget* HostFrameTest::openManagementScreen() {
    auto* open = frame->findChild<QAction*>(QStringLiteral("actGerenciaProcessoUnidade"));
    EXPECT_NE(open, nullptr) << "the frame's menu opens the management screen";
    if (!open)
        return nullptr;
    open->trigger();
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
    QApplication::setActiveWindow(frame.get());
    widget->setFocus(Qt::OtherFocusReason);
    EXPECT_EVENTUALLY(widget->hasFocus()) << qPrintable(widget->objectName()) << " takes the focus";
}

QRect HostFrameTest::rectIn(const QWidget* widget, const QWidget* ancestor) {
    return QRect(widget->mapTo(ancestor, QPoint(0, 0)), widget->size());
}
