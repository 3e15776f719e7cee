#include "host/ScreenFont.h"

#include <QFontDatabase>
#include <QStringList>

QFont screenFont(bool bold)
{
    static const QString family = [] {
        const QStringList families = QFontDatabase::families();
        for (const QString& wanted : {QStringLiteral("MS Sans Serif"), QStringLiteral("DejaVu Sans"),
                                      QStringLiteral("Noto Sans"), QStringLiteral("Liberation Sans")}) {
            if (families.contains(wanted))
                return wanted;
        }
        return QFontDatabase::systemFont(QFontDatabase::GeneralFont).family();
    }();
    QFont font(family);
    font.setStyleHint(QFont::SansSerif);
    font.setPointSize(8);
    font.setBold(bold);
    return font;
}
