/*
 * Chooses the fonts for screens and grids from the installed families and shrinks a font until a
 * text fits a width.
 */
#include "host/ScreenFont.h"

#include <QFontDatabase>
#include <QFontMetrics>
#include <QStringList>

namespace {

// The order of the list is the order of preference; with none installed, the system's general font
// family is used.
QString firstInstalled(std::initializer_list<QString> wanted) {
    const QStringList families = QFontDatabase::families();
    for (const QString& family : wanted) {
        if (families.contains(family))
            return family;
    }
    return QFontDatabase::systemFont(QFontDatabase::GeneralFont).family();
}

QFont sansSerif8(const QString& family, bool bold) {
    QFont font(family);
    font.setStyleHint(QFont::SansSerif);
    font.setPointSize(8);
    font.setBold(bold);
    return font;
}

}  // namespace

QFont screenFont(bool bold) {
    // Looked up once, on the first call; the weight is applied per call, so both weights share the
    // family.
    static const QString family = firstInstalled({QStringLiteral("MS Sans Serif"), QStringLiteral("DejaVu Sans"),
                                                  QStringLiteral("Noto Sans"), QStringLiteral("Liberation Sans")});
    return sansSerif8(family, bold);
}

QFont fontFitting(QFont font, const QString& text, int width) {
    // Captures the font by reference, so each call measures it as changed so far.
    const auto fits = [&font, &text, width] { return QFontMetrics(font).horizontalAdvance(text) <= width; };
    if (!fits())
        font.setStretch(QFont::Condensed);
    // From 8 points it tries 7.5, 7, 6.5 and 6, then stops even if the text is still too wide.
    while (!fits() && font.pointSizeF() > 6.0)
        font.setPointSizeF(font.pointSizeF() - 0.5);
    return font;
}

QFont gridFont() {
    static const QString family =
        firstInstalled({QStringLiteral("MS Sans Serif"), QStringLiteral("Liberation Sans Narrow"),
                        QStringLiteral("DejaVu Sans Condensed"), QStringLiteral("DejaVu Sans")});
    return sansSerif8(family, false);
}
