#pragma once

#include <QProxyStyle>

#include "platform/widgets/PlatformWidgetsExport.h"

// The frame of an MDI child as the forms were designed for: 8-pixel borders and
// a 31-pixel title bar (border included), so that a form of 859 × 550 keeps a
// client area of 843 × 511 whatever style the application runs with.
class PLATFORM_WIDGETS_EXPORT MdiFrameStyle : public QProxyStyle {
    Q_OBJECT
public:
    using QProxyStyle::QProxyStyle;

    static constexpr int frameWidth = 8;
    static constexpr int titleBarHeight = 31;

    int pixelMetric(PixelMetric metric, const QStyleOption* option = nullptr,
                    const QWidget* widget = nullptr) const override;
    int styleHint(StyleHint hint, const QStyleOption* option = nullptr, const QWidget* widget = nullptr,
                  QStyleHintReturn* returnData = nullptr) const override;
};
