// Keys as the X11 platform binds them, which differ from the offscreen
// platform's: the window's close keys the help names.

#include "tests/support/Eventually.h"
#include "tests/support/HostFrameTest.h"

#include <QAbstractItemView>
#include <QGuiApplication>
#include <QMdiSubWindow>
#include <QPointer>
#include <QTest>

namespace {

using DesktopKeys = HostFrameTest;

TEST_F(DesktopKeys, CtrlF4AndCtrlWCloseTheManagementScreen) {
    ASSERT_EQ(QGuiApplication::platformName(), "xcb") << "the keys are bound per platform: this runs on X11";
    struct Case {
        const char* keys;
        Qt::Key key;
    };
    for (const Case& c : {Case{"Ctrl+F4", Qt::Key_F4}, Case{"Ctrl+W", Qt::Key_W}}) {
        SCOPED_TRACE(c.keys);
        QWidget* screen = openManagementScreen();
        ASSERT_NE(screen, nullptr);
        QPointer<QMdiSubWindow> window = subWindowOf(screen);
        auto* branches = named<QAbstractItemView>(screen, "dbgPadrao");
        ASSERT_NE(branches, nullptr);
        focus(branches);
        QTest::keyClick(branches, c.key, Qt::ControlModifier);
        ASSERT_EVENTUALLY(window.isNull() || !window->isVisible()) << c.keys << " closes the screen";
    }
}

}  // namespace
