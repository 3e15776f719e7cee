#include "platform/core/PacketLoader.h"

#include <boost/json.hpp>

#include "platform/core/EDatabaseError.h"
#include "platform/core/TField.h"

namespace {

QString kindName(TFieldType type) {
    switch (type) {
        case ftString: return QStringLiteral("string");
        case ftDateTime: return QStringLiteral("datetime");
        case ftFloat: return QStringLiteral("float");
    }
    return {};
}

QString textOf(const boost::json::string& s) { return QString::fromUtf8(s.data(), s.size()); }

// The text member `key` of a descriptor, or nullptr.
const boost::json::string* stringMember(const boost::json::value& descriptor, const char* key) {
    const boost::json::object* object = descriptor.if_object();
    const boost::json::value* member = object ? object->if_contains(key) : nullptr;
    return member ? member->if_string() : nullptr;
}

const boost::json::array& memberArray(const boost::json::object& packet, const char* key, bool& ok) {
    static const boost::json::array none;
    const boost::json::value* member = packet.if_contains(key);
    ok = member && member->is_array();
    return ok ? member->get_array() : none;
}

}  // namespace

PacketLoader::PacketLoader(const QList<TField*>& dataFields, const QString& dataSetName)
    : m_fields(dataFields), m_dataSetName(dataSetName) {}

void PacketLoader::fail(const QString& fault) const {
    throw EDatabaseError(QStringLiteral("%1 (conjunto de dados '%2')").arg(fault, m_dataSetName));
}

ColumnStore PacketLoader::load(const boost::json::value& packet, ColumnStore store) const {
    const boost::json::object* object = packet.if_object();
    if (!object)
        fail(QStringLiteral("Pacote de dados inválido: esperado um objeto JSON"));
    bool ok = false;
    const boost::json::array& descriptors = memberArray(*object, "fields", ok);
    if (!ok)
        fail(QStringLiteral("Pacote de dados inválido: falta a lista \"fields\""));
    const boost::json::array& rows = memberArray(*object, "rows", ok);
    if (!ok)
        fail(QStringLiteral("Pacote de dados inválido: falta a lista \"rows\""));
    fillRows(rows, bindColumns(descriptors), store);
    return store;
}

// For each data field, the index of its packet column.
std::vector<std::size_t> PacketLoader::bindColumns(const boost::json::array& descriptors) const {
    std::vector<std::size_t> columns;
    columns.reserve(m_fields.size());
    for (const TField* field : m_fields) {
        std::size_t found = descriptors.size();
        QString packetKind;
        for (std::size_t i = 0; i < descriptors.size(); ++i) {
            const boost::json::string* name = stringMember(descriptors[i], "name");
            if (!name || textOf(*name).compare(field->FieldName(), Qt::CaseInsensitive) != 0)
                continue;
            const boost::json::string* type = stringMember(descriptors[i], "type");
            packetKind = type ? textOf(*type) : QString();
            found = i;
            break;
        }
        if (found == descriptors.size())
            fail(QStringLiteral("Campo '%1' ausente no pacote de dados").arg(field->FieldName()));
        if (packetKind != kindName(field->DataType()))
            fail(QStringLiteral("Campo '%1' tem tipo '%2' no pacote de dados, esperado '%3'")
                     .arg(field->FieldName(), packetKind, kindName(field->DataType())));
        columns.push_back(found);
    }
    return columns;
}

void PacketLoader::fillRows(const boost::json::array& rows, const std::vector<std::size_t>& columns,
                            ColumnStore& store) const {
    static const boost::json::value null;
    for (int c = 0; c < store.columnCount(); ++c)
        store.column(c).reserve(static_cast<int>(rows.size()));
    for (std::size_t r = 0; r < rows.size(); ++r) {
        const boost::json::array* cells = rows[r].if_array();
        if (!cells)
            fail(QStringLiteral("Pacote de dados inválido: a linha %1 não é uma lista").arg(r + 1));
        for (int c = 0; c < store.columnCount(); ++c) {
            const std::size_t at = columns[c];
            const boost::json::value& cell = at < cells->size() ? (*cells)[at] : null;
            if (!store.column(c).appendJson(cell))
                fail(QStringLiteral("Valor inválido no campo '%1' na linha %2 do pacote de dados")
                         .arg(m_fields[c]->FieldName())
                         .arg(r + 1));
        }
    }
    store.setRowCount(static_cast<int>(rows.size()));
}
