#include "platform/core/wire/PacketWriter.h"

#include <boost/json.hpp>

#include <cmath>

#include "platform/core/wire/JsonText.h"

namespace wire {

namespace json = boost::json;

void PacketWriter::addField(std::string name, FieldKind kind, int size) {
    if (m_headerWritten)
        throw std::logic_error("os campos do pacote devem ser declarados antes das linhas");
    m_fields.push_back({std::move(name), kind, size});
}

void PacketWriter::writeHeader() {
    m_text += "{\"fields\":[";
    for (size_t i = 0; i < m_fields.size(); ++i) {
        const FieldDescriptor& field = m_fields[i];
        if (i > 0)
            m_text.push_back(',');
        m_text += "{\"name\":";
        appendJsonString(m_text, field.name);
        m_text += ",\"type\":\"";
        m_text += fieldKindName(field.kind);
        m_text.push_back('"');
        if (field.kind == FieldKind::String) {
            m_text += ",\"size\":";
            m_text += std::to_string(field.size);
        }
        m_text.push_back('}');
    }
    m_text += "],\"rows\":[";
    m_headerWritten = true;
}

void PacketWriter::beginRow() {
    if (!m_headerWritten)
        writeHeader();
    if (m_rowCount > 0)
        m_text.push_back(',');
    m_text.push_back('[');
    m_cellsInRow = 0;
    m_inRow = true;
}

void PacketWriter::addString(std::string_view utf8) {
    beginCell();
    appendJsonString(m_text, utf8);
}

void PacketWriter::addNumber(double value) {
    beginCell();
    if (std::isfinite(value))
        appendJsonNumber(m_text, value);
    else
        m_text += "null";
}

bool PacketWriter::addDecimalText(std::string_view text) {
    const auto digitsFrom = [&text](size_t i) {
        while (i < text.size() && text[i] >= '0' && text[i] <= '9')
            ++i;
        return i;
    };
    const size_t whole = text.starts_with('-') ? 1 : 0;
    size_t end = digitsFrom(whole);
    if (end == whole || (end - whole > 1 && text[whole] == '0'))
        return false;  // no digits, or a leading zero JSON does not allow
    if (end < text.size()) {
        if (text[end] != '.')
            return false;
        const size_t fraction = end + 1;
        end = digitsFrom(fraction);
        if (end == fraction || end != text.size())
            return false;
    }
    beginCell();
    m_text.append(text.data(), text.size());
    return true;
}

void PacketWriter::addNull() {
    beginCell();
    m_text += "null";
}

void PacketWriter::endRow() {
    if (m_cellsInRow != m_fields.size())
        throw std::logic_error("linha do pacote com " + std::to_string(m_cellsInRow) + " células para " +
                               std::to_string(m_fields.size()) + " campos");
    m_text.push_back(']');
    ++m_rowCount;
    m_inRow = false;
    if (m_text.size() > m_byteLimit)
        throw PacketLimitExceeded(m_byteLimit);
}

std::string PacketWriter::takeText() {
    if (!m_headerWritten)
        writeHeader();
    m_text += "]}";
    std::string text = std::move(m_text);
    m_text.clear();
    m_fields.clear();
    m_headerWritten = false;
    m_rowCount = 0;
    m_inRow = false;
    return text;
}

json::object PacketWriter::take() { return json::parse(takeText()).as_object(); }

}  // namespace wire
