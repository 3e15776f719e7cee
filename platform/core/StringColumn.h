#pragma once

#include <QString>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/core/Column.h"

// Strings as UTF-8 in one shared buffer, each cell an (offset, length) slice.
// Inserting a row only adds a slice; a changed cell appends its new text.
class StringColumn final : public Column {
public:
    explicit StringColumn(int maxChars) : m_maxChars(maxChars) {}

    int size() const override { return static_cast<int>(m_cells.size()); }
    bool isNull(int row) const override { return m_cells[row].length == kNull; }
    QVariant value(int row) const override;
    void set(int row, const QVariant& value) override;
    void insert(int row, const QVariant& value) override;
    bool appendJson(const boost::json::value& cell) override;
    void reserve(int rows) override { m_cells.reserve(rows); }
    std::size_t bytes() const override;

private:
    struct Slice {
        std::uint32_t offset = 0;
        std::uint32_t length = 0;
    };
    static constexpr std::uint32_t kNull = 0xFFFFFFFFu;

    Slice store(const char* data, std::size_t length);
    Slice sliceOf(const QVariant& value);

    int m_maxChars;  // 0 = no limit
    std::string m_bytes;
    std::vector<Slice> m_cells;
};
