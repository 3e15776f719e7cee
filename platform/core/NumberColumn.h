#pragma once

#include <bit>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/core/Column.h"

// Doubles, one per row; holds float fields and date-time fields (automation
// dates, handed out as TDateTime). A null cell is a NaN of its own bit
// pattern, which no stored number can have: any other NaN is stored as the
// ordinary one.
class NumberColumn final : public Column {
public:
    explicit NumberColumn(bool dateTime) : m_dateTime(dateTime) {}

    int size() const override { return static_cast<int>(m_values.size()); }
    bool isNull(int row) const override { return std::bit_cast<std::uint64_t>(m_values[row]) == kNullBits; }
    QVariant value(int row) const override;
    void set(int row, const QVariant& value) override;
    void insert(int row, const QVariant& value) override;
    std::size_t bytes() const override { return m_values.capacity() * sizeof(double); }
    std::unique_ptr<Column> clone() const override { return std::make_unique<NumberColumn>(*this); }

    bool holdsDateTimes() const { return m_dateTime; }

    // Loading, row after row: a finite number, or none.
    void append(double number) { m_values.push_back(number); }
    void appendNull() { m_values.push_back(std::bit_cast<double>(kNullBits)); }
    void reserve(std::size_t rows) { m_values.reserve(rows); }
    // Gives back the room reserved and not used, when it is more than an eighth.
    void releaseSpare() {
        if (m_values.capacity() - m_values.size() > m_values.size() / 8)
            m_values.shrink_to_fit();
    }

private:
    static constexpr std::uint64_t kNullBits = 0x7FF8'0000'4E55'4C4CULL;  // a quiet NaN, payload "NULL"

    double stored(const QVariant& value) const;

    bool m_dateTime;
    std::vector<double> m_values;
};
