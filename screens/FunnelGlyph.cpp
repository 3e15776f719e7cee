#include "screens/FunnelGlyph.h"

#include <QPainter>
#include <QPolygonF>

namespace {

constexpr int glyphSize = 18;

// Wide mouth, narrowing to a short stem, as seen from the side.
QPolygonF funnelOutline() {
    return QPolygonF({QPointF(2.5, 3.5), QPointF(15.5, 3.5), QPointF(10.5, 9.5), QPointF(10.5, 14.5),
                      QPointF(7.5, 14.5), QPointF(7.5, 9.5)});
}

QPixmap drawFunnel(const QColor& fill, const QColor& rim, const QColor& outline, const QColor* emboss) {
    QPixmap pixmap(glyphSize, glyphSize);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing, false);
    const QPolygonF shape = funnelOutline();
    if (emboss) {
        // The greyed image carries a white shadow one pixel down and right,
        // like every disabled glyph of the toolbar.
        painter.setPen(*emboss);
        painter.setBrush(*emboss);
        painter.drawPolygon(shape.translated(1, 1));
    }
    painter.setPen(outline);
    painter.setBrush(fill);
    painter.drawPolygon(shape);
    // The open mouth of the funnel.
    painter.setPen(rim);
    painter.drawLine(QPointF(4, 4.5), QPointF(14, 4.5));
    return pixmap;
}

}  // namespace

QPixmap funnelGlyphNormal() { return drawFunnel(QColor(0, 128, 128), QColor(0, 255, 255), QColor(0, 0, 0), nullptr); }

QPixmap funnelGlyphDisabled() {
    const QColor white(255, 255, 255);
    return drawFunnel(QColor(192, 192, 192), QColor(192, 192, 192), QColor(128, 128, 128), &white);
}

QPixmap funnelGlyphStrip() {
    QPixmap strip(2 * glyphSize, glyphSize);
    strip.fill(Qt::transparent);
    QPainter painter(&strip);
    painter.drawPixmap(0, 0, funnelGlyphNormal());
    painter.drawPixmap(glyphSize, 0, funnelGlyphDisabled());
    return strip;
}
