#pragma once

#include <QVariant>

#include <boost/json/value.hpp>

#include <cstddef>

// One data field's cells, row by row, in the field's stored form.
class Column {
public:
    virtual ~Column() = default;

    virtual int size() const = 0;
    virtual bool isNull(int row) const = 0;
    virtual QVariant value(int row) const = 0;  // null -> invalid QVariant
    virtual void set(int row, const QVariant& value) = 0;
    virtual void insert(int row, const QVariant& value) = 0;
    // Appends a packet cell; returns false when the cell is not of this kind.
    virtual bool appendJson(const boost::json::value& cell) = 0;
    virtual void reserve(int rows) = 0;
    virtual std::size_t bytes() const = 0;  // heap bytes held
};
