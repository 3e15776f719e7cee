#include "host/ScreenFont.h"

#include <QFontDatabase>
#include <QStringList>

namespace {

QString firstInstalled(std::initializer_list<QString> wanted)
{
    const QStringList families = QFontDatabase::families();
    for (const QString& family : wanted) {
        if (families.contains(family))
            return family;
    }
    return QFontDatabase::systemFont(QFontDatabase::GeneralFont).family();
}

QFont sansSerif8(const QString& family, bool bold)
{
    QFont font(family);
    font.setStyleHint(QFont::SansSerif);
    font.setPointSize(8);
    font.setBold(bold);
    return font;
}

} // namespace

QFont screenFont(bool bold)
{
    static const QString family = firstInstalled({QStringLiteral("MS Sans Serif"), QStringLiteral("DejaVu Sans"),
                                                  QStringLiteral("Noto Sans"), QStringLiteral("Liberation Sans")});
    return sansSerif8(family, bold);
}

QFont gridFont()
{
    static const QString family = firstInstalled({QStringLiteral("MS Sans Serif"), QStringLiteral("Liberation Sans Narrow"),
                                                  QStringLiteral("DejaVu Sans Condensed"), QStringLiteral("DejaVu Sans")});
    return sansSerif8(family, false);
}
