/*
 * Stores a field's value as text cut to the field's size, and parses that text again whenever a
 * number or a date is asked for.
 */
#include "platform/core/TStringField.h"

TStringField::TStringField(TDataSet* dataSet, const QString& fieldName, int size, TFieldKind kind)
    : TField(dataSet, fieldName, ftString, size, kind) {}

QVariant TStringField::canonical(const QVariant& value) const {
    if (value.isNull())
        return {};
    QString text;
    if (value.metaType() == QMetaType::fromType<TDateTime>())
        text = platform::dateTimeText(value.value<TDateTime>());
    else if (value.metaType().id() == QMetaType::Double)
        text = QString::number(value.toDouble(), 'g', 15);
    else
        text = value.toString();
    // A size of 0 or less means no limit. The count is in UTF-16 units, so a date with time in a
    // field of size 10 keeps only "DD/MM/YYYY".
    return Size() > 0 ? text.left(Size()) : text;
}

QString TStringField::textOf(const QVariant& canonicalValue) const { return canonicalValue.toString(); }

double TStringField::floatOf(const QVariant& canonicalValue) const {
    // Null reads as 0, but blank text that is not null fails to parse and raises the conversion
    // error.
    if (canonicalValue.isNull())
        return 0.0;
    bool ok = false;
    const double value = canonicalValue.toString().trimmed().replace(',', '.').toDouble(&ok);
    if (!ok)
        conversionError(canonicalValue, QStringLiteral("numérico"));
    return value;
}

TDateTime TStringField::dateTimeOf(const QVariant& canonicalValue) const {
    if (canonicalValue.isNull())
        return TDateTime();
    const auto parsed = platform::parseDateTime(canonicalValue.toString());
    if (!parsed)
        conversionError(canonicalValue, QStringLiteral("de data e hora"));
    return *parsed;
}
