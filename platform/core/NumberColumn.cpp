/*
 * Turns a cell's QVariant into the double its row holds and back; set() and insert() both go
 * through stored(), so nulls and NaNs are encoded alike.
 */
#include "platform/core/NumberColumn.h"

#include "platform/core/TDateTime.h"

#include <cmath>
#include <limits>

QVariant NumberColumn::value(int row) const {
    if (isNull(row))
        return {};
    if (m_dateTime)
        return QVariant::fromValue(TDateTime(m_values[row]));
    return m_values[row];
}

double NumberColumn::stored(const QVariant& value) const {
    if (value.isNull())
        return std::bit_cast<double>(kNullBits);
    const double number =
        value.metaType() == QMetaType::fromType<TDateTime>() ? value.value<TDateTime>().Value : value.toDouble();
    // isNull() compares bits, so an incoming NaN with the bits of kNullBits would otherwise read
    // as null.
    return std::isnan(number) ? std::numeric_limits<double>::quiet_NaN() : number;
}

void NumberColumn::set(int row, const QVariant& value) { m_values[row] = stored(value); }

void NumberColumn::insert(int row, const QVariant& value) { m_values.insert(m_values.begin() + row, stored(value)); }
