#include "appserver/FieldTable.h"

#include "appserver/DatabaseConnection.h"
#include "platform/core/TDateTime.h"
#include "platform/core/wire/PacketWriter.h"

#include <QStringList>

using wire::FieldKind;
using wire::PacketWriter;

namespace {

void addText(PacketWriter& packet, const ResultRow& row, int column) {
    if (const std::optional<std::string_view> text = row.text(column))
        packet.addString(*text);
    else
        packet.addNull();
}

void addNumber(PacketWriter& packet, const ResultRow& row, int column) {
    if (const std::string_view exact = row.exactNumberText(column); !exact.empty() && packet.addDecimalText(exact))
        return;  // written as the database printed it
    if (const std::optional<double> number = row.number(column))
        packet.addNumber(*number);
    else
        packet.addNull();
}

void addName(PacketWriter& packet, std::optional<std::string_view> name) {
    if (name)
        packet.addString(*name);
    else
        packet.addNull();
}

void addDayText(PacketWriter& packet, const ResultRow& row, int column) {
    const std::optional<double> day = row.number(column);
    if (!day) {
        packet.addString({});
        return;
    }
    const QByteArray text = FormatDateTime(QStringLiteral("DD/MM/YYYY"), TDateTime(*day)).toUtf8();
    packet.addString(std::string_view(text.constData(), size_t(text.size())));
}

}  // namespace

FieldTable::FieldTable(std::initializer_list<Field> fields) : m_fields(fields) {
    QStringList expressions;
    for (const Field& field : m_fields) {
        qsizetype column = expressions.indexOf(field.expression);
        if (column < 0) {
            column = expressions.size();
            expressions.append(field.expression);
        }
        m_columns.push_back(int(column));
    }
    m_columnCount = int(expressions.size());
    m_select = QStringLiteral("SELECT ") + expressions.join(QStringLiteral(", "));
}

int FieldTable::columnOf(const QString& expression) const {
    for (size_t i = 0; i < m_fields.size(); ++i)
        if (m_fields[i].expression == expression)
            return m_columns[i];
    return -1;
}

void FieldTable::declareFields(PacketWriter& packet) const {
    for (const Field& field : m_fields)
        packet.addField(field.descriptor.name, field.descriptor.kind, field.descriptor.size);
}

void FieldTable::writeRow(const ResultRow& row, PacketWriter& packet, const NameSource* names) const {
    packet.beginRow();
    for (size_t i = 0; i < m_fields.size(); ++i) {
        const Field& field = m_fields[i];
        if (field.cell == Cell::Name)
            addName(packet, names->name(field.name, row, m_columns[i]));
        else if (field.cell == Cell::DayText)
            addDayText(packet, row, m_columns[i]);
        else if (field.descriptor.kind == FieldKind::String)
            addText(packet, row, m_columns[i]);
        else
            addNumber(packet, row, m_columns[i]);
    }
    packet.endRow();
}
