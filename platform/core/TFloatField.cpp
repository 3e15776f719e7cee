/*
 * Stores a field's value as a double, or as null, and converts it for display and for date reads,
 * where the number is a day count.
 */
#include "platform/core/TFloatField.h"

TFloatField::TFloatField(TDataSet* dataSet, const QString& fieldName, TFieldKind kind)
    : TField(dataSet, fieldName, ftFloat, 0, kind) {}

QVariant TFloatField::canonical(const QVariant& value) const {
    if (value.isNull())
        return {};
    if (value.metaType() == QMetaType::fromType<TDateTime>())
        return value.value<TDateTime>().Value;
    if (value.metaType().id() == QMetaType::QString) {
        const QString text = value.toString().trimmed();
        if (text.isEmpty())
            return {};
        bool ok = false;
        // Accepts a decimal comma: "1,5" is 1.5. A thousands point is refused, since "1.234,5"
        // turns into "1.234.5".
        const double number = QString(text).replace(',', '.').toDouble(&ok);
        if (!ok)
            conversionError(value, QStringLiteral("numérico"));
        return number;
    }
    bool ok = false;
    const double number = value.toDouble(&ok);
    if (!ok)
        conversionError(value, QStringLiteral("numérico"));
    return number;
}

QString TFloatField::textOf(const QVariant& canonicalValue) const {
    if (canonicalValue.isNull())
        return {};
    // Fifteen significant digits hide binary noise: 0.1 + 0.2 shows as "0.3". From 1e15 up the
    // text takes an exponent.
    return QString::number(canonicalValue.toDouble(), 'g', 15);
}

double TFloatField::floatOf(const QVariant& canonicalValue) const {
    return canonicalValue.isNull() ? 0.0 : canonicalValue.toDouble();
}

TDateTime TFloatField::dateTimeOf(const QVariant& canonicalValue) const { return TDateTime(floatOf(canonicalValue)); }
