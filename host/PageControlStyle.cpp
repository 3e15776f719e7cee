/*
 * Gives the pane the whole control, so no height goes to a tab row, and insets the page from that
 * same rectangle; other elements go to the base style.
 */
#include "host/PageControlStyle.h"

#include <QStyleOption>

QRect PageControlStyle::subElementRect(SubElement element, const QStyleOption* option, const QWidget* widget) const {
    switch (element) {
        case SE_TabWidgetTabPane: return option->rect;
        case SE_TabWidgetTabContents:
            return option->rect.adjusted(sideInset, verticalInset, -sideInset, -verticalInset);
        default: break;
    }
    return QProxyStyle::subElementRect(element, option, widget);
}
