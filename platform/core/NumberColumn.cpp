#include "platform/core/NumberColumn.h"

#include "platform/core/TDateTime.h"

QVariant NumberColumn::value(int row) const {
    if (m_null[row])
        return {};
    if (m_dateTime)
        return QVariant::fromValue(TDateTime(m_values[row]));
    return m_values[row];
}

double NumberColumn::numberOf(const QVariant& value) const {
    if (value.metaType() == QMetaType::fromType<TDateTime>())
        return value.value<TDateTime>().Value;
    return value.toDouble();
}

void NumberColumn::set(int row, const QVariant& value) {
    m_null[row] = value.isNull();
    m_values[row] = value.isNull() ? 0.0 : numberOf(value);
}

void NumberColumn::insert(int row, const QVariant& value) {
    m_values.insert(m_values.begin() + row, value.isNull() ? 0.0 : numberOf(value));
    m_null.insert(m_null.begin() + row, value.isNull());
}

bool NumberColumn::appendJson(const boost::json::value& cell) {
    double number = 0.0;
    switch (cell.kind()) {
        case boost::json::kind::null: break;
        case boost::json::kind::double_: number = cell.get_double(); break;
        case boost::json::kind::int64: number = static_cast<double>(cell.get_int64()); break;
        case boost::json::kind::uint64: number = static_cast<double>(cell.get_uint64()); break;
        default: return false;
    }
    m_values.push_back(number);
    m_null.push_back(cell.is_null());
    return true;
}

void NumberColumn::reserve(int rows) {
    m_values.reserve(rows);
    m_null.reserve(rows);
}

std::size_t NumberColumn::bytes() const { return m_values.capacity() * sizeof(double) + m_null.capacity() / 8; }
