/*
 * Draws the same picture afresh for each icon size and gathers the pixmaps in one QIcon, so these
 * sizes need no scaling.
 */
#include "hostapp/AppIcon.h"

#include <QPainter>
#include <QPixmap>

namespace {

// A blue ledger page with three lines, legible at 16 pixels.
QPixmap drawIcon(int size) {
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    // Coordinates below count sixteenths of the side: at size 32 a unit is 2 pixels, so the page
    // is 24 by 28.
    const qreal unit = size / 16.0;
    painter.setPen(QPen(QColor(10, 36, 106), unit));
    painter.setBrush(QColor(166, 202, 240));
    painter.drawRoundedRect(QRectF(2 * unit, 1 * unit, 12 * unit, 14 * unit), 1.5 * unit, 1.5 * unit);
    painter.setPen(QPen(QColor(10, 36, 106), 1.2 * unit));
    for (int line = 0; line < 3; ++line) {
        const qreal y = (5 + 3 * line) * unit;
        painter.drawLine(QPointF(4.5 * unit, y), QPointF(11.5 * unit, y));
    }
    return pixmap;
}

}  // namespace

QIcon appIcon() {
    QIcon icon;
    for (int size : {16, 24, 32, 48})
        icon.addPixmap(drawIcon(size));
    return icon;
}
