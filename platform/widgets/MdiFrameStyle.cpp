#include "platform/widgets/MdiFrameStyle.h"

int MdiFrameStyle::pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const {
    switch (metric) {
        case PM_MdiSubWindowFrameWidth: return frameWidth;
        case PM_TitleBarHeight: return titleBarHeight;
        default: break;
    }
    return QProxyStyle::pixelMetric(metric, option, widget);
}

int MdiFrameStyle::styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                             QStyleHintReturn* returnData) const {
    // With a border, the subwindow would add its own 4 pixels to the title bar.
    if (hint == SH_TitleBar_NoBorder)
        return 1;
    return QProxyStyle::styleHint(hint, option, widget, returnData);
}
