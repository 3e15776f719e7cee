/*
 * Changes rows one column at a time, each write going through mutableColumn so that a shared
 * column is cloned first.
 */
#include "platform/core/ColumnStore.h"

Column& ColumnStore::mutableColumn(std::size_t index) {
    std::shared_ptr<Column>& column = m_columns[index];
    // Only this store's pointer moves to the clone; other holders keep the unchanged original.
    if (column.use_count() > 1)
        column = column->clone();
    return *column;
}

void ColumnStore::insertRow(int row, const std::vector<QVariant>& values) {
    // values must hold at least one entry per column, as its size is not checked.
    for (std::size_t c = 0; c < m_columns.size(); ++c)
        mutableColumn(c).insert(row, values[c]);
    ++m_rowCount;
}

void ColumnStore::setRow(int row, const std::vector<QVariant>& values) {
    for (std::size_t c = 0; c < m_columns.size(); ++c)
        mutableColumn(c).set(row, values[c]);
}

std::size_t ColumnStore::bytes() const {
    std::size_t total = m_columns.capacity() * sizeof(m_columns[0]);
    for (const auto& column : m_columns)
        total += column->bytes();
    return total;
}
