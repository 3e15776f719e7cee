#pragma once

#include <cstdint>
#include <vector>

#include "platform/core/Column.h"

// Doubles with a null bit per row; holds float fields and date-time fields
// (automation dates, handed out as TDateTime).
class NumberColumn final : public Column {
public:
    explicit NumberColumn(bool dateTime) : m_dateTime(dateTime) {}

    int size() const override { return static_cast<int>(m_values.size()); }
    bool isNull(int row) const override { return m_null[row]; }
    QVariant value(int row) const override;
    void set(int row, const QVariant& value) override;
    void insert(int row, const QVariant& value) override;
    bool appendJson(const boost::json::value& cell) override;
    void reserve(int rows) override;
    std::size_t bytes() const override;

private:
    double numberOf(const QVariant& value) const;

    bool m_dateTime;
    std::vector<double> m_values;
    std::vector<bool> m_null;
};
