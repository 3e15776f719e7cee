// A window of fixed-place controls made smaller than designed: its controls
// go into a scroll area, at their places and in their tab order.

#include "platform/widgets/ScrollWhenSmall.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QWidget>

#include <gtest/gtest.h>

namespace {

struct Window {
    QWidget window;
    QLineEdit* first = new QLineEdit(&window);
    QPushButton* button = new QPushButton(QStringLiteral("Confirmar"), &window);
    QLineEdit* last = new QLineEdit(&window);

    Window() {
        window.resize(400, 200);
        first->setGeometry(10, 10, 100, 24);
        button->setGeometry(330, 160, 60, 28);
        last->setGeometry(10, 160, 100, 24);
        // A tab order unlike the order of creation: first, last, then the button.
        QWidget::setTabOrder(first, last);
        QWidget::setTabOrder(last, button);
        scrollWhenSmallerThanDesigned(&window);
        window.show();
    }
};

TEST(ScrollWhenSmall, AtItsDesignedSizeNothingChanges) {
    Window w;
    w.window.resize(500, 300);
    QApplication::processEvents();
    EXPECT_EQ(w.window.findChild<QScrollArea*>(), nullptr);
    EXPECT_EQ(w.button->parentWidget(), &w.window);
}

TEST(ScrollWhenSmall, SmallerItsControlsScrollAtTheirPlacesInTheirTabOrder) {
    Window w;
    w.window.resize(250, 120);
    QApplication::processEvents();
    auto* area = w.window.findChild<QScrollArea*>();
    ASSERT_NE(area, nullptr);
    EXPECT_EQ(w.button->parentWidget(), area->widget());
    EXPECT_EQ(area->widget()->size(), QSize(400, 200)) << "the content keeps the designed size";
    EXPECT_EQ(w.button->geometry(), QRect(330, 160, 60, 28)) << "each control at its place";
    EXPECT_TRUE(w.button->isVisible());
    EXPECT_LE(area->width(), 250) << "the area fills the window, no wider";
    EXPECT_EQ(w.first->nextInFocusChain(), w.last);
    EXPECT_EQ(w.last->nextInFocusChain(), w.button);
    area->ensureWidgetVisible(w.button, 0, 0);
    const QRect onWindow(w.button->mapTo(&w.window, QPoint()), w.button->size());
    EXPECT_TRUE(area->viewport()->geometry().contains(onWindow)) << "scrolled to, the button is on the window";
}

}  // namespace
