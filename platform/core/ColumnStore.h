#pragma once

#include <QVariant>

#include <memory>
#include <vector>

#include "platform/core/Column.h"

// The rows of a dataset's data fields, column by column. A column may be
// shared with the data packet it was loaded from; it is copied the first time
// it changes while shared, so a load copies no cell.
class ColumnStore {
public:
    void addColumn(std::shared_ptr<Column> column) { m_columns.push_back(std::move(column)); }
    int columnCount() const { return static_cast<int>(m_columns.size()); }
    const Column& column(int index) const { return *m_columns[index]; }

    int rowCount() const { return m_rowCount; }
    // After filling the columns directly (a packet load), every column has this many rows.
    void setRowCount(int rows) { m_rowCount = rows; }

    QVariant value(int row, int column) const { return m_columns[column]->value(row); }
    void insertRow(int row, const std::vector<QVariant>& values);  // one value per column
    void setRow(int row, const std::vector<QVariant>& values);
    std::size_t bytes() const;

private:
    Column& mutableColumn(std::size_t index);

    std::vector<std::shared_ptr<Column>> m_columns;
    int m_rowCount = 0;
};
