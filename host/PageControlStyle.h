#pragma once

#include <QProxyStyle>

#include "host/HostExport.h"

// The page control of the browse screen as it was designed: no tab row (it
// has one page) and its page inset by 4 pixels at the sides and 5 at the top
// and bottom inside the control's frame, so that a control of 843 × 445 holds
// a page of 835 × 435.
class HOST_EXPORT PageControlStyle : public QProxyStyle {
    Q_OBJECT
public:
    using QProxyStyle::QProxyStyle;

    static constexpr int sideInset = 4;
    static constexpr int verticalInset = 5;

    QRect subElementRect(SubElement element, const QStyleOption* option, const QWidget* widget) const override;
};
