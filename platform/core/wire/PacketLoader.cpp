#include "platform/core/wire/PacketLoader.h"

#include "platform/core/EDatabaseError.h"
#include "platform/core/StringColumn.h"
#include "platform/core/TField.h"

namespace wire {

namespace {

QString kindName(TFieldType type) {
    switch (type) {
        case ftString: return QStringLiteral("string");
        case ftDateTime: return QStringLiteral("datetime");
        case ftFloat: return QStringLiteral("float");
    }
    return {};
}

QString textOf(const std::string& s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }

// The column a field takes: the packet's own, or a copy with its texts cut to
// the field's size when a text is longer (a character is at least one byte).
std::shared_ptr<Column> columnFor(const TField& field, const TDataPacket::Field& source) {
    if (field.DataType() != ftString || field.Size() <= 0)
        return source.column;
    const auto& text = static_cast<const StringColumn&>(*source.column);
    if (text.longestText() <= static_cast<std::size_t>(field.Size()))
        return source.column;
    return text.truncated(field.Size());
}

}  // namespace

PacketLoader::PacketLoader(const QList<TField*>& dataFields, const QString& dataSetName)
    : m_fields(dataFields), m_dataSetName(dataSetName) {}

void PacketLoader::fail(const QString& fault) const {
    throw EDatabaseError(QStringLiteral("%1 (conjunto de dados '%2')").arg(fault, m_dataSetName));
}

ColumnStore PacketLoader::load(const TDataPacket& packet) const {
    if (!packet.packetFault().isEmpty())
        fail(packet.packetFault());
    const std::vector<const TDataPacket::Field*> columns = bindColumns(packet);
    checkRows(packet, columns);
    ColumnStore store;
    for (qsizetype i = 0; i < m_fields.size(); ++i)
        store.addColumn(columnFor(*m_fields[i], *columns[static_cast<std::size_t>(i)]));
    store.setRowCount(packet.rowCount());
    return store;
}

// For each data field, the packet column of its name.
std::vector<const TDataPacket::Field*> PacketLoader::bindColumns(const TDataPacket& packet) const {
    std::vector<const TDataPacket::Field*> columns;
    columns.reserve(static_cast<std::size_t>(m_fields.size()));
    for (const TField* field : m_fields) {
        const TDataPacket::Field* found = nullptr;
        for (const TDataPacket::Field& candidate : packet.fields()) {
            if (textOf(candidate.name).compare(field->FieldName(), Qt::CaseInsensitive) == 0) {
                found = &candidate;
                break;
            }
        }
        if (!found)
            fail(QStringLiteral("Campo '%1' ausente no pacote de dados").arg(field->FieldName()));
        const QString packetKind = textOf(found->type);
        if (packetKind != kindName(field->DataType()))
            fail(QStringLiteral("Campo '%1' tem tipo '%2' no pacote de dados, esperado '%3'")
                     .arg(field->FieldName(), packetKind, kindName(field->DataType())));
        columns.push_back(found);
    }
    return columns;
}

// The first bad row wins, as if the rows were read one by one: a row that is
// no list, or a cell of a bound column that is not of its field's kind (the
// first such field when several are bad in that row).
void PacketLoader::checkRows(const TDataPacket& packet, const std::vector<const TDataPacket::Field*>& columns) const {
    int cellRow = 0;
    const TField* cellField = nullptr;
    for (std::size_t i = 0; i < columns.size(); ++i) {
        const int row = columns[i]->firstBadRow;
        if (row > 0 && (cellRow == 0 || row < cellRow)) {
            cellRow = row;
            cellField = m_fields[static_cast<qsizetype>(i)];
        }
    }
    if (packet.badRow() > 0 && (cellRow == 0 || packet.badRow() <= cellRow))
        fail(packet.badRowFault());
    if (cellField)
        fail(QStringLiteral("Valor inválido no campo '%1' na linha %2 do pacote de dados")
                 .arg(cellField->FieldName())
                 .arg(cellRow));
}

}  // namespace wire
