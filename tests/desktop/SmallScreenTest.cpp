// On a 1024 x 640 screen: the frame opens within the screen's available area,
// and the management screen, larger than the MDI area, keeps its designed size
// while the area scrolls so that every one of its controls can be reached.

#include "tests/support/Eventually.h"
#include "tests/support/HostFrameTest.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QMdiArea>
#include <QScreen>
#include <QScrollBar>

namespace {

using SmallScreen = HostFrameTest;

// Scrolls the area until the widget lies wholly in its viewport, if it can.
void scrollIntoView(QMdiArea* area, QWidget* widget) {
    const auto scroll = [](QScrollBar* bar, int start, int end, int visible) {
        if (end > visible)
            bar->setValue(bar->value() + end - visible);
        else if (start < 0)
            bar->setValue(bar->value() + start);
    };
    const QRect rect(widget->mapTo(area->viewport(), QPoint(0, 0)), widget->size());
    scroll(area->horizontalScrollBar(), rect.left(), rect.right() + 1, area->viewport()->width());
    scroll(area->verticalScrollBar(), rect.top(), rect.bottom() + 1, area->viewport()->height());
}

TEST_F(SmallScreen, TheFrameFitsAndTheAreaScrollsToEveryControl) {
    ASSERT_EQ(frame->screen()->size(), QSize(1024, 640)) << "run on a 1024 x 640 screen";
    const QRect available = frame->screen()->availableGeometry();
    ASSERT_EVENTUALLY(available.contains(frame->frameGeometry()))
        << "the frame, window manager's frame included, lies within the available area";

    QWidget* screen = openManagementScreen();
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(subWindowOf(screen)->size(), QSize(859, 550)) << "the screen keeps its designed size";
    QMdiArea* area = frame->mdiArea();
    ASSERT_EVENTUALLY(area->verticalScrollBar()->isVisible() && area->verticalScrollBar()->maximum() > 0)
        << "the area scrolls down to the bottom of the screen";
    ASSERT_EVENTUALLY(area->horizontalScrollBar()->isVisible() && area->horizontalScrollBar()->maximum() > 0)
        << "and right to its right side";

    QList<QWidget*> controls;
    for (QAbstractButton* button : screen->findChildren<QAbstractButton*>())
        if (button->isVisibleTo(screen) && !button->objectName().isEmpty())
            controls << button;
    for (QAbstractItemView* grid : screen->findChildren<QAbstractItemView*>())
        if (grid->isVisibleTo(screen) && !grid->objectName().isEmpty())
            controls << grid;
    ASSERT_GE(controls.size(), 12) << "the toolbar's buttons, the navigator's and both grids";
    for (QWidget* control : std::as_const(controls)) {
        scrollIntoView(area, control);
        const QRect rect(control->mapTo(area->viewport(), QPoint(0, 0)), control->size());
        EXPECT_TRUE(area->viewport()->rect().contains(rect))
            << qPrintable(control->objectName()) << " can be scrolled into view";
    }
}

}  // namespace
