#pragma once

#include <QVariant>

#include <cstddef>
#include <memory>

// One data field's cells, row by row, in the field's stored form. A packet
// load appends to the concrete column types directly; these are the dataset's
// row-at-a-time operations.
class Column {
public:
    virtual ~Column() = default;

    virtual int size() const = 0;
    virtual bool isNull(int row) const = 0;
    virtual QVariant value(int row) const = 0;  // null -> invalid QVariant
    virtual void set(int row, const QVariant& value) = 0;
    virtual void insert(int row, const QVariant& value) = 0;
    virtual std::size_t bytes() const = 0;  // heap bytes held
    // A copy to change while the original stays shared (see ColumnStore).
    virtual std::unique_ptr<Column> clone() const = 0;
};
