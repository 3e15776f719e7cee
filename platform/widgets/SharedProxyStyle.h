#pragma once

#include <QApplication>
#include <QPointer>
#include <QStyle>
#include <QStyleFactory>

// One proxy style of type S over the style the application runs with (not the
// desktop's default), shared by every widget that uses it and owned by the
// application. A widget's style does not pass to its children.
template <class S>
S* sharedProxyStyle() {
    static QPointer<S> style;
    if (!style) {
        style = new S(QStyleFactory::create(QApplication::style()->name()));
        style->setParent(qApp);
    }
    return style;
}
