// On small and scaled screens (run under Xvfb and a window manager at several
// sizes and QT_SCALE_FACTORs): every window opens inside its area, the frame
// and the dialogs inside the screen's available area, the management screen
// inside the frame's, at its first start and from a place saved on a larger
// monitor; each keeps its designed size where it fits; and every button of
// each can be reached.

#include "host/LayoutStore.h"

#include "tests/support/Eventually.h"
#include "tests/support/HostFrameTest.h"
#include "tests/support/ModalDriver.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QDialog>
#include <QMdiArea>
#include <QRadioButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

#include <optional>

namespace {

// Where the management screen starts: at its designed place, or from a place
// saved on a larger monitor.
struct StartingLayout {
    const char* name;
    std::optional<QRect> saved;
};

class SmallScreen : public HostFrameTest, public ::testing::WithParamInterface<StartingLayout> {};

const QRect kDesignedManagementScreen(284, 158, 859, 550);
const QSize kDesignedFilterScreen(631, 196);
constexpr int kDesignedPickerHeight = 420;
constexpr int kDesignedDetailWidth = 520;

std::string text(const QRect& r) {
    return std::to_string(r.x()) + "," + std::to_string(r.y()) + " " + std::to_string(r.width()) + "x" +
           std::to_string(r.height());
}

// The screen's available area; a pixel more each way for the rounding of scaled window frames.
QRect availableOf(const QWidget* window) { return window->screen()->availableGeometry().adjusted(-1, -1, 1, 1); }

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

// Every named, shown button of a window lies on the screen's available area.
void expectButtonsOnScreen(QWidget* window) {
    const QRect available = availableOf(window);
    int buttons = 0;
    for (QAbstractButton* button : window->findChildren<QAbstractButton*>()) {
        if (!button->isVisible() || button->objectName().isEmpty() || button->window() != window)
            continue;
        ++buttons;
        // Controls inside a scroll area of the window are reached by scrolling it.
        for (QWidget* w = button->parentWidget(); w && w != window; w = w->parentWidget())
            if (auto* scroll = qobject_cast<QScrollArea*>(w))
                scroll->ensureWidgetVisible(button, 0, 0);
        const QRect onScreen(button->mapToGlobal(QPoint(0, 0)), button->size());
        EXPECT_TRUE(available.contains(onScreen))
            << qPrintable(window->objectName()) << "/" << qPrintable(button->objectName()) << " at " << text(onScreen)
            << " outside " << text(available);
    }
    EXPECT_TRUE(buttons > 0 || window->objectName() == "frmPrincipal") << qPrintable(window->objectName());
}

// Whether a window of this client size, framed as the window is, fits the screen's available area.
bool fitsOnScreen(const QWidget* window, const QSize& client) {
    const QSize frame = window->frameGeometry().size() - window->size();
    const QSize outer = client + frame;
    const QSize area = window->screen()->availableGeometry().size();
    return outer.width() <= area.width() && outer.height() <= area.height();
}

void expectOnScreen(QWidget* window) {
    const QRect available = availableOf(window);
    // Measured once the window manager has framed it (on a loaded machine its frame may come late).
    QTest::qWaitFor([window] { return window->frameGeometry() != window->geometry(); }, 3000);
    QTest::qWait(100);
    ASSERT_EVENTUALLY(available.contains(window->frameGeometry()))
        << qPrintable(window->objectName()) << " at " << text(window->frameGeometry()) << ", the screen's area "
        << text(available);
    expectButtonsOnScreen(window);
}

TEST_P(SmallScreen, EveryWindowOpensInsideItsAreaWithEveryButtonReachable) {
    RecordProperty("screen", text(frame->screen()->geometry()));
    RecordProperty("scale", qEnvironmentVariable("QT_SCALE_FACTOR", "1").toStdString());
    expectOnScreen(frame.get());

    if (GetParam().saved) {
        LayoutStore::setRect(QStringLiteral("frmGerenciaProcessoUnidade/janela"), *GetParam().saved);
        LayoutStore::flush();
    }
    const QRect designed = GetParam().saved.value_or(kDesignedManagementScreen);
    QWidget* screen = openManagementScreen();
    ASSERT_NE(screen, nullptr);
    QMdiSubWindow* window = subWindowOf(screen);
    QMdiArea* area = frame->mdiArea();
    // Inside the frame's area; where even its smallest size is larger, from the area's corner, the area scrolling.
    const QSize smallest = window->minimumSizeHint();
    const QRect viewport = area->viewport()->rect();
    if (smallest.width() <= viewport.width() && smallest.height() <= viewport.height())
        EXPECT_TRUE(viewport.contains(window->geometry()))
            << "the screen at " << text(window->geometry()) << " inside the frame's area " << text(viewport);
    else
        EXPECT_TRUE(viewport.contains(window->geometry().topLeft())) << "its title bar in the area";
    // Its designed or saved size where that fits, its place too where that fits.
    if (designed.width() <= viewport.width() && designed.height() <= viewport.height())
        EXPECT_EQ(window->size(), designed.size()) << "the screen keeps its size where it fits";
    if (viewport.contains(designed))
        EXPECT_EQ(window->geometry(), designed) << "and its place";
    for (QAbstractButton* button : screen->findChildren<QAbstractButton*>()) {
        if (!button->isVisibleTo(screen) || button->objectName().isEmpty())
            continue;
        scrollIntoView(area, button);
        const QRect rect(button->mapTo(area->viewport(), QPoint(0, 0)), button->size());
        EXPECT_TRUE(area->viewport()->rect().contains(rect)) << qPrintable(button->objectName()) << " can be reached";
    }
    area->horizontalScrollBar()->setValue(0);
    area->verticalScrollBar()->setValue(0);
    auto* activities = named<QAbstractItemView>(screen, "dbgAtividades");
    ASSERT_NE(activities, nullptr);
    EXPECT_GT(activities->viewport()->height(), 0) << "the activity list keeps some room";

    // The filter screen and, from it, a picker.
    bool pickerSeen = false;
    ModalWatch filterScreen(modalNamed("frmFiltroAtividades"), [&](QWidget& filter) {
        expectOnScreen(&filter);
        if (fitsOnScreen(&filter, kDesignedFilterScreen))
            EXPECT_EQ(filter.size(), kDesignedFilterScreen) << "the filter screen keeps its size where it fits";
        else
            EXPECT_NE(filter.findChild<QScrollArea*>(), nullptr)
                << "smaller than designed, its controls scroll: " << text(filter.geometry());
        auto* lista = filter.findChild<QRadioButton*>("rbtPLista");
        auto* search = filter.findChild<QAbstractButton*>("btnProcesso");
        if (lista && search) {
            lista->click();
            ModalWatch picker(modalNamed("frmPesquisaLista"), [&](QWidget& list) {
                pickerSeen = true;
                expectOnScreen(&list);
                if (fitsOnScreen(&list, QSize(list.width(), kDesignedPickerHeight)))
                    EXPECT_EQ(list.height(), kDesignedPickerHeight) << "the picker keeps its height where it fits";
                static_cast<QDialog&>(list).reject();
            });
            QTest::mouseClick(search, Qt::LeftButton);
        }
        filter.close();
    });
    focus(named(screen, "dbgPadrao"));
    QTest::keyClick(named(screen, "dbgPadrao"), Qt::Key_L, Qt::ControlModifier);
    ASSERT_TRUE(filterScreen.answered()) << "Ctrl+L opens the filter screen";
    EXPECT_TRUE(pickerSeen) << "the process picker opened";

    // The activity detail view.
    focus(activities);
    QTest::keyClick(activities, Qt::Key_Return);
    QWidget* detail = nullptr;
    ASSERT_EVENTUALLY((detail = named(screen, "frmDetalheAtividade")) && detail->isVisible());
    expectOnScreen(detail);
    if (fitsOnScreen(detail, QSize(kDesignedDetailWidth, detail->height())))
        EXPECT_EQ(detail->width(), kDesignedDetailWidth) << "the detail view keeps its width where it fits";
    detail->close();
    EXPECT_TRUE(errors.texts.isEmpty()) << qPrintable(errors.texts.join('\n'));
}

INSTANTIATE_TEST_SUITE_P(Layouts, SmallScreen,
                         ::testing::Values(StartingLayout{"FirstStart", std::nullopt},
                                           StartingLayout{"SavedOnALargerMonitor", QRect(1500, 900, 859, 550)}),
                         [](const ::testing::TestParamInfo<StartingLayout>& info) { return info.param.name; });

}  // namespace
