// What an operator sets up stays set up, in the settings folder: the frame's
// place, the management screen's window, column widths and splitter, and the
// filter screen's place survive a restart of the host; "Restaurar layout
// padrão" gives back the sizes of a first start.

#include "tests/support/Eventually.h"
#include "tests/support/HostFrameTest.h"
#include "tests/support/ModalDriver.h"
#include "tests/support/MouseDrag.h"

#include <QAction>
#include <QFile>
#include <QHeaderView>
#include <QMdiArea>
#include <QSplitter>
#include <QTableView>
#include <QTest>

namespace {

class FrameLayout : public HostFrameTest {
protected:
    QTableView* branchGrid(QWidget* screen) const { return named<QTableView>(screen, "dbgPadrao"); }
    QSplitter* splitter(QWidget* screen) const { return named<QSplitter>(screen, "splFilial"); }

    // Opens the filter screen with Ctrl+L, runs act on it and closes it.
    void withFilterScreen(QWidget* screen, const std::function<void(QWidget&)>& act) {
        QTableView* grid = branchGrid(screen);
        ASSERT_NE(grid, nullptr);
        focus(grid);
        ModalWatch watch(modalNamed("frmFiltroAtividades"), [&](QWidget& filter) {
            act(filter);
            filter.close();
        });
        QTest::keyClick(grid, Qt::Key_L, Qt::ControlModifier);
        ASSERT_TRUE(watch.answered()) << "Ctrl+L opens the filter screen";
    }

    // Sets up everything a layout keeps, each as a user does it.
    void setUpLayout(QWidget* screen) {
        QMdiSubWindow* window = subWindowOf(screen);
        ASSERT_TRUE(window && branchGrid(screen) && splitter(screen));
        window->setGeometry(userScreen);  // moved and made smaller, within the area
        ASSERT_EQ(window->geometry(), userScreen);
        dragColumnBorder(branchGrid(screen)->horizontalHeader(), 1, -100);
        QWidget* bar = splitter(screen)->handle(1);
        drag(bar, QPoint(bar->width() / 2, 0), QPoint(bar->width() / 2, 40));
        ASSERT_EQ(splitter(screen)->sizes().value(0), movedBranchPane) << "the drag moved the splitter";
        withFilterScreen(screen, [](QWidget& filter) { filter.move(filterPlace); });
        // Last: a drag maps through the frame's place on the screen, which the platform updates later.
        frame->showNormal();
        frame->setGeometry(frameGeometry);
    }

    static inline const QRect frameGeometry{10, 20, 760, 540};
    // Within the 800 x 600 offscreen frame's area and within the restarted frame's.
    static inline const QRect userScreen{60, 30, 640, 400};
    static inline const int movedBranchPane = 175;  // the grab area starts 2 pixels above the bar

    // A first start's place and size: the designed ones, moved and then shrunk into the area.
    void expectAFirstStartsPlace(QWidget* screen) const {
        QMdiSubWindow* window = subWindowOf(screen);
        const QRect area = window->mdiArea()->viewport()->rect();
        EXPECT_TRUE(area.contains(window->geometry())) << "inside the area";
        EXPECT_EQ(window->size(), QSize(859, 550).boundedTo(area.size()));
        EXPECT_EQ(splitter(screen)->sizes().value(0), 137);
    }
    static inline const QPoint filterPlace{120, 150};
};

TEST_F(FrameLayout, WhatTheUserSetUpSurvivesARestart) {
    QWidget* screen = openManagementScreen();
    ASSERT_NE(screen, nullptr);
    setUpLayout(screen);
    EXPECT_TRUE(passesAfterRestart("FrameLayout.DISABLED_AfterARestartTheLayoutIsBack"));
}

// The second half of WhatTheUserSetUpSurvivesARestart, in the restarted host.
TEST_F(FrameLayout, DISABLED_AfterARestartTheLayoutIsBack) {
    ASSERT_TRUE(isRestarted()) << "runs only in the host that the first half restarted";
    EXPECT_EQ(frame->geometry(), frameGeometry) << "the frame where the user left it";
    QWidget* screen = openManagementScreen();
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(subWindowOf(screen)->geometry(), userScreen);
    EXPECT_EQ(branchGrid(screen)->columnWidth(1), 246);
    EXPECT_EQ(branchGrid(screen)->columnWidth(0), 49);
    EXPECT_EQ(splitter(screen)->sizes().value(0), movedBranchPane);
    QPoint filterAt;
    withFilterScreen(screen, [&](QWidget& filter) { filterAt = filter.pos(); });
    EXPECT_EQ(filterAt, filterPlace);
}

TEST_F(FrameLayout, RestaurarLayoutPadraoGivesBackTheSizesOfAFirstStart) {
    QWidget* screen = openManagementScreen();
    ASSERT_NE(screen, nullptr);
    QPoint firstFilterPlace;
    withFilterScreen(screen, [&](QWidget& filter) { firstFilterPlace = filter.pos(); });
    expectAFirstStartsPlace(screen);
    setUpLayout(screen);
    auto* restore = frame->findChild<QAction*>(QStringLiteral("actRestaurarLayout"));
    ASSERT_NE(restore, nullptr);
    EXPECT_EQ(restore->text(), "Restaurar layout padrão");
    restore->trigger();

    EXPECT_EQ(subWindowOf(screen)->geometry(), QRect(284, 158, 859, 550)) << "the designed place and size";
    EXPECT_EQ(branchGrid(screen)->columnWidth(1), 346);
    EXPECT_EQ(splitter(screen)->sizes(), QList<int>({137, 297}));
    EXPECT_TRUE(frame->isMaximized()) << "on the offscreen 800 x 600 screen the default frame takes it all";
    QPoint filterAt;
    withFilterScreen(screen, [&](QWidget& filter) { filterAt = filter.pos(); });
    EXPECT_EQ(filterAt, firstFilterPlace) << "the filter screen back where a first start puts it";
    QFile store(settingsPath() + QStringLiteral("/layout.ini"));
    ASSERT_TRUE(store.open(QIODevice::ReadOnly));
    EXPECT_FALSE(store.readAll().contains("frmGerenciaProcessoUnidade")) << "the store forgets the screens";
    EXPECT_TRUE(passesAfterRestart("FrameLayout.DISABLED_AfterRestaurarTheLayoutIsAFirstStarts"));
}

// The second half of RestaurarLayoutPadraoGivesBackTheSizesOfAFirstStart.
TEST_F(FrameLayout, DISABLED_AfterRestaurarTheLayoutIsAFirstStarts) {
    ASSERT_TRUE(isRestarted());
    QWidget* screen = openManagementScreen();
    ASSERT_NE(screen, nullptr);
    expectAFirstStartsPlace(screen);
    EXPECT_EQ(branchGrid(screen)->columnWidth(1), 346);
}

}  // namespace
