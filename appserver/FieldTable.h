#pragma once

#include <QString>

#include <initializer_list>
#include <vector>

#include "platform/core/wire/FieldDescriptor.h"

class ResultRow;
namespace wire {
class PacketWriter;
}

// The packet of a server method as one table: each field beside the SQL
// expression that gives it. The table writes both the query's SELECT list and
// the packet's field descriptors, and takes each cell from its field's own
// column, so the query and the packet cannot fall out of step. Fields of the
// same expression (a date and its text) share one column of the SELECT.
class FieldTable {
public:
    // How a field's cell is made from its column.
    enum class Cell {
        AsStored,  // the text of a string field, the number of the others
        DayText,   // a date as "DD/MM/YYYY" text; an empty text when null
    };
    struct Field {
        QString expression;  // as the query's sources name it, e.g. "L.DTLOGATIVFILIAL"
        wire::FieldDescriptor descriptor;
        Cell cell = Cell::AsStored;
    };

    FieldTable(std::initializer_list<Field> fields);

    // "SELECT e1, e2, ...": each expression once, in the order of first use.
    const QString& select() const { return m_select; }
    void declareFields(wire::PacketWriter& packet) const;
    void writeRow(const ResultRow& row, wire::PacketWriter& packet) const;

private:
    std::vector<Field> m_fields;
    std::vector<int> m_columns;  // per field, its column in the SELECT list
    QString m_select;
};
