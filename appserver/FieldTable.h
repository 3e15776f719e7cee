#pragma once

#include <QString>

#include <initializer_list>
#include <optional>
#include <string_view>
#include <vector>

#include "platform/core/wire/FieldDescriptor.h"

class ResultRow;
class NameSource;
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
        Name,      // the name a NameSource gives for the column's key
    };
    struct Field {
        QString expression;  // as the query's sources name it, e.g. "L.DTLOGATIVFILIAL"
        wire::FieldDescriptor descriptor;
        Cell cell = Cell::AsStored;
        int name = 0;  // Cell::Name: which of the source's names
    };

    FieldTable(std::initializer_list<Field> fields);

    // "SELECT e1, e2, ...": each expression once, in the order of first use.
    const QString& select() const { return m_select; }
    // The columns of the SELECT list, and the one of an expression (-1 when absent).
    int columnCount() const { return m_columnCount; }
    int columnOf(const QString& expression) const;
    const std::vector<Field>& fields() const { return m_fields; }
    int columnOfField(size_t field) const { return m_columns.at(field); }
    void declareFields(wire::PacketWriter& packet) const;
    // names gives the cells of Cell::Name fields; a table with such fields needs it.
    void writeRow(const ResultRow& row, wire::PacketWriter& packet, const NameSource* names = nullptr) const;

private:
    std::vector<Field> m_fields;
    std::vector<int> m_columns;  // per field, its column in the SELECT list
    int m_columnCount = 0;
    QString m_select;
};

// The names of keys that a query's rows carry instead of joining the tables
// of the names: the text a Cell::Name field shows for its column's key.
class NameSource {
public:
    // nullopt when the key is null or has no name.
    virtual std::optional<std::string_view> name(int which, const ResultRow& row, int column) const = 0;

protected:
    ~NameSource() = default;
};
