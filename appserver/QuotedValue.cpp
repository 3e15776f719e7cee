/*
 * Quotes a value, cutting long ones without splitting a surrogate pair.
 */
#include "appserver/QuotedValue.h"

QString quotedValue(const QString& value) {
    if (value.size() <= kMaxQuotedChars)
        return '"' + value + '"';
    // A high surrogate at index 31 would lose its partner, so 31 units are shown.
    const qsizetype shown = value.at(kMaxQuotedChars - 1).isHighSurrogate() ? kMaxQuotedChars - 1 : kMaxQuotedChars;
    return QStringLiteral("\"%1…\" (%2 caracteres)").arg(value.left(shown)).arg(value.size());
}
