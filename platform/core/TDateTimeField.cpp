/*
 * Stores a field's value as a TDateTime, or as null, whatever type it arrives in. canonical() does
 * that conversion, and the reading methods expect its result.
 */
#include "platform/core/TDateTimeField.h"

TDateTimeField::TDateTimeField(TDataSet* dataSet, const QString& fieldName, TFieldKind kind)
    : TField(dataSet, fieldName, ftDateTime, 0, kind) {}

QVariant TDateTimeField::canonical(const QVariant& value) const {
    if (value.isNull())
        return {};
    const QMetaType type = value.metaType();
    if (type == QMetaType::fromType<TDateTime>())
        return value;
    if (type.id() == QMetaType::QDate)
        return QVariant::fromValue(FromQDate(value.toDate()));
    if (type.id() == QMetaType::QDateTime)
        return QVariant::fromValue(FromQDateTime(value.toDateTime()));
    if (type.id() == QMetaType::QString) {
        // Blank text means null rather than a conversion error.
        if (value.toString().trimmed().isEmpty())
            return {};
        const auto parsed = platform::parseDateTime(value.toString());
        // conversionError() does not return, so parsed holds a value below.
        if (!parsed)
            conversionError(value, QStringLiteral("de data e hora"));
        return QVariant::fromValue(*parsed);
    }
    bool ok = false;
    // Other types are read as a day count: 1.5 is 31/12/1899 12:00. The range is not checked here;
    // a value outside it has empty text.
    const double number = value.toDouble(&ok);
    if (!ok)
        conversionError(value, QStringLiteral("de data e hora"));
    return QVariant::fromValue(TDateTime(number));
}

QString TDateTimeField::textOf(const QVariant& canonicalValue) const {
    if (canonicalValue.isNull())
        return {};
    return platform::dateTimeText(canonicalValue.value<TDateTime>());
}

double TDateTimeField::floatOf(const QVariant& canonicalValue) const { return dateTimeOf(canonicalValue).Value; }

TDateTime TDateTimeField::dateTimeOf(const QVariant& canonicalValue) const {
    return canonicalValue.isNull() ? TDateTime() : canonicalValue.value<TDateTime>();
}
