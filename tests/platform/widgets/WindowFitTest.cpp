// Where a window goes in an area: kept, moved in, then shrunk.

#include "platform/widgets/WindowFit.h"

#include <gtest/gtest.h>

namespace {

TEST(WindowFit, AWindowKeepsWhatFitsMovesInThenShrinks) {
    const QRect area(0, 30, 1024, 570);
    struct Case {
        const char* what;
        QRect wanted;
        QSize minimum;
        QRect expected;
    };
    const Case cases[] = {
        {"fits: kept", {284, 158, 600, 400}, {}, {284, 158, 600, 400}},
        {"the designed place at 1024 x 640: moved left and up", {284, 158, 859, 550}, {}, {165, 50, 859, 550}},
        {"a saved place from a larger monitor", {1500, 900, 859, 550}, {}, {165, 50, 859, 550}},
        {"above and left of the area", {-200, -50, 300, 200}, {}, {0, 30, 300, 200}},
        {"taller than the area: moved to its top, shrunk to its height", {100, 200, 400, 908}, {}, {100, 30, 400, 570}},
        {"wider and taller", {0, 0, 2000, 1000}, {}, {0, 30, 1024, 570}},
        {"not below its minimum: the frame's scroll shows the rest",
         {0, 0, 2000, 1000},
         {1100, 300},
         {0, 30, 1100, 570}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QRect fitted = fittedRect(c.wanted, area, c.minimum);
        EXPECT_EQ(fitted, c.expected) << fitted.x() << "," << fitted.y() << " " << fitted.width() << "x"
                                      << fitted.height();
    }
}

}  // namespace
