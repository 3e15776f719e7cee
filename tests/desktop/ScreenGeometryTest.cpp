// The screens' sizes in real, managed windows: the management screen's client
// area holds the designed sizes inside its designed outer size, with its
// menus in the frame's menu bar, and the filter screen keeps its client area
// and shows readable week-day boxes.

#include "tests/support/HostFrameTest.h"

#include "tests/support/Eventually.h"
#include "tests/support/ModalDriver.h"
#include "tests/support/TextContrast.h"

#include <QAbstractItemView>
#include <QAction>
#include <QLineEdit>
#include <QMenuBar>
#include <QScreen>
#include <QSplitter>
#include <QTest>

#include <vector>

namespace {

using DesktopScreens = HostFrameTest;

// One expected rectangle. Positions are relative to the named ancestor and not to the screen, so a
// wrong offset in an outer panel does not fail the rows nested inside it.
struct Placement {
    const char* widget;
    const char* measuredIn;  // the ancestor whose coordinates the rectangle is in
    QRect rect;
};

TEST_F(DesktopScreens, TheManagementScreenHoldsTheDesignedSizes) {
    QWidget* screen = openManagementScreen();
    ASSERT_NE(screen, nullptr);
    QMdiSubWindow* window = subWindowOf(screen);
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->geometry(), QRect(284, 158, 859, 550)) << "the outer window";
    EXPECT_EQ(screen->size(), QSize(843, 511)) << "the client area inside the designed frame";

    const Placement placements[] = {
        {"panMenu", "frmGerenciaProcessoUnidade", QRect(0, 0, 843, 28)},
        {"pgcPadrao", "frmGerenciaProcessoUnidade", QRect(0, 28, 843, 445)},
        {"panNavigator", "frmGerenciaProcessoUnidade", QRect(0, 473, 843, 38)},
        {"tshPadrao", "pgcPadrao", QRect(4, 5, 835, 435)},
        {"panDbgPadrao", "tshPadrao", QRect(0, 0, 835, 137)},
        {"scbFolhaDados", "panDbgPadrao", QRect(3, 3, 829, 131)},
        {"dbgPadrao", "scbFolhaDados", QRect(0, 0, 829, 131)},
        {"panAtividades", "tshPadrao", QRect(0, 138, 835, 297)},
        {"scbAtividades", "panAtividades", QRect(3, 3, 829, 291)},
        {"dbgAtividades", "scbAtividades", QRect(0, 0, 829, 291)},
        {"sbtFiltrar", "panMenu", QRect(176, 4, 20, 21)},
    };
    for (const Placement& p : placements) {
        QWidget* widget = named(screen, p.widget);
        QWidget* ancestor = named(screen, p.measuredIn);
        if (!ancestor && screen->objectName() == QLatin1String(p.measuredIn))
            ancestor = screen;
        ASSERT_TRUE(widget && ancestor) << p.widget << " in " << p.measuredIn;
        EXPECT_EQ(rectIn(widget, ancestor), p.rect) << p.widget << " measured in " << p.measuredIn;
    }

    auto* splitter = named<QSplitter>(screen, "splFilial");
    ASSERT_NE(splitter, nullptr);
    EXPECT_EQ(splitter->sizes(), QList<int>({137, 297}))
        << "the branch panel, then the activities under the 1-pixel bar";
    EXPECT_EQ(splitter->handleWidth(), 1);

    auto* ownMenu = named<QMenuBar>(screen, "mnuMenu");
    ASSERT_NE(ownMenu, nullptr);
    EXPECT_FALSE(ownMenu->isVisible()) << "the screen's menu takes no row inside its window";
    QStringList frameMenus;
    for (QAction* menu : frame->menuBar()->actions())
        frameMenus << menu->text().remove('&');
    EXPECT_EQ(frameMenus, QStringList({"Módulos", "Operação", "Manutenção", "Janela", "Ajuda"}));
}

// The week-day boxes as the X server shows them, read back from the screen.
TEST_F(DesktopScreens, TheFilterScreenKeepsItsClientAreaAndItsWeekDaysCanBeRead) {
    QWidget* screen = openManagementScreen();
    ASSERT_NE(screen, nullptr);
    auto* branches = named(screen, "dbgPadrao");
    ASSERT_NE(branches, nullptr);
    // These are filled while the filter screen is open and checked after it has closed, when its
    // widgets may no longer be read.
    QSize clientArea;
    QRect frameGeometry, geometry;
    struct WeekDayBox {
        const char* name;
        QString text;
        bool enabled;
        TextContrast shown;
    };
    std::vector<WeekDayBox> weekDays;
    // Set up before the key press, because the filter screen is modal and has to be answered while
    // it is open.
    ModalWatch watch(modalNamed("frmFiltroAtividades"), [&](QWidget& filter) {
        // The result of the wait is dropped on purpose: if no frame ever comes, both rectangles
        // stay equal and the frame check below fails.
        clientArea = filter.size();
        // The window manager's frame comes with its reply to the mapping.
        static_cast<void>(QTest::qWaitFor([&filter] { return filter.frameGeometry() != filter.geometry(); }));
        geometry = filter.geometry();
        frameGeometry = filter.frameGeometry();
        QTest::qWait(200);  // the window manager's frame and the first paint reach the screen
        for (const char* name : {"edtDiaSemanaIni", "edtDiaSemanaFin"}) {
            auto* box = filter.findChild<QLineEdit*>(QString::fromLatin1(name));
            // A missing box only leaves the list short, which the size check after the dialog
            // reports. The handler still goes on to close the screen.
            if (!box)
                continue;
            const QPoint origin = box->mapToGlobal(QPoint(3, 3));
            // Taken from the screen and not rendered by the widget, so it holds what a user sees.
            // Three pixels are left off each side to keep the border's colours out of the
            // measurement: a box of 60 by 20 gives an image of 54 by 14.
            const QImage shown =
                box->screen()->grabWindow(0, origin.x(), origin.y(), box->width() - 6, box->height() - 6).toImage();
            weekDays.push_back({name, box->text(), box->isEnabled(), textContrast(shown)});
        }
        // Ends the modal screen so that the test can go on.
        filter.close();
    });
    branches->setFocus();
    QTest::keyClick(branches, Qt::Key_L, Qt::ControlModifier);
    ASSERT_TRUE(watch.answered()) << "Ctrl+L opens the filter screen";
    EXPECT_EQ(clientArea, QSize(631, 196));
    // contains() is also true for equal rectangles, so the inequality is what proves that a frame
    // exists.
    EXPECT_TRUE(frameGeometry.contains(geometry) && frameGeometry != geometry)
        << "the window manager frames the filter screen around its client area";
    ASSERT_EQ(weekDays.size(), 2u);
    for (const WeekDayBox& box : weekDays) {
        SCOPED_TRACE(box.name);
        EXPECT_FALSE(box.enabled);
        EXPECT_FALSE(box.text.isEmpty()) << "the box names the day of its date";
        EXPECT_EQ(box.shown.background, QColor(0xF0, 0xF0, 0xF0));
        // 4.5:1 is the usual accessibility minimum for normal-sized text. The boxes are disabled,
        // a state that styles tend to draw in pale grey.
        EXPECT_GE(box.shown.ratio, 4.5) << "\"" << box.text.toStdString() << "\" on screen: contrast "
                                        << box.shown.ratio << ":1";
        // Puts the measured ratio into the test report, for example as edtDiaSemanaIni_contrast,
        // even when the check passes.
        RecordProperty(std::string(box.name) + "_contrast", QString::number(box.shown.ratio, 'f', 2).toStdString());
    }
}

}  // namespace
