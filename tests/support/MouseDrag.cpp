#include "tests/support/MouseDrag.h"

#include <QApplication>
#include <QHeaderView>
#include <QMouseEvent>

namespace {

// The mouse stays where it is on the screen while the widget under it moves
// (a splitter's handle, a window's title bar follow the drag): each event
// carries the screen position and the widget's own position of it then.
void send(QWidget* target, QEvent::Type type, QPoint global, Qt::MouseButton button, Qt::MouseButtons held) {
    QMouseEvent event(type, QPointF(target->mapFromGlobal(global)), QPointF(global), button, held, Qt::NoModifier);
    QApplication::sendEvent(target, &event);
}

}  // namespace

void drag(QWidget* target, QPoint from, QPoint to) {
    const QPoint start = target->mapToGlobal(from);
    const QPoint end = target->mapToGlobal(to);
    send(target, QEvent::MouseButtonPress, start, Qt::LeftButton, Qt::LeftButton);
    send(target, QEvent::MouseMove, (start + end) / 2, Qt::NoButton, Qt::LeftButton);
    send(target, QEvent::MouseMove, end, Qt::NoButton, Qt::LeftButton);
    send(target, QEvent::MouseButtonRelease, end, Qt::LeftButton, Qt::NoButton);
}

void dragColumnBorder(QHeaderView* header, int column, int dx) {
    const QPoint border(header->sectionViewportPosition(column) + header->sectionSize(column) - 1,
                        header->height() / 2);
    drag(header->viewport(), border, border + QPoint(dx, 0));
}
