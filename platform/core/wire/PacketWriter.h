#pragma once

#include <boost/json/object.hpp>

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/wire/FieldDescriptor.h"

namespace wire {

// Builds a packet row by row, straight as JSON text: a server answering a
// thousand rows writes each cell once instead of building a tree first.
class PacketWriter {
public:
    // The most bytes the packet's text may take; checked as each row ends, so
    // the query feeding the packet stops as soon as it is past the limit.
    void setByteLimit(size_t bytes) { m_byteLimit = bytes; }
    void addField(std::string name, FieldKind kind, int size = 0);
    const std::vector<FieldDescriptor>& fields() const { return m_fields; }

    void beginRow();
    void addString(std::string_view utf8);
    void addNumber(double value);  // float and datetime cells; non-finite becomes null
    // The same from a value's shortest exact decimal text, as a database
    // printed it, without parsing and formatting it again. Writes the cell only
    // when the text is plain decimal (an optional minus, digits, optionally a
    // point and digits) and returns whether it did.
    bool addDecimalText(std::string_view text);
    void addNull();
    // Throws std::logic_error when the row has another cell count, and
    // PacketLimitExceeded once the packet's text is past the byte limit.
    void endRow();
    size_t rowCount() const { return m_rowCount; }

    std::string takeText();      // the packet's JSON text (no copy); the writer starts over empty
    boost::json::object take();  // the same, parsed

private:
    // Inline: a packet calls it for every cell, and an exported function of a
    // shared library is not inlined into its callers.
    void beginCell() {
        if (m_cellsInRow++ > 0)
            m_text.push_back(',');
    }
    void writeHeader();

    std::vector<FieldDescriptor> m_fields;
    // The packet's text so far: once the first row begins, the descriptors and
    // the rows written; takeText closes it. One buffer, never copied.
    std::string m_text;
    bool m_headerWritten = false;
    size_t m_rowCount = 0;
    size_t m_cellsInRow = 0;
    bool m_inRow = false;
    size_t m_byteLimit = SIZE_MAX;
};

struct PacketLimitExceeded : std::runtime_error {
    explicit PacketLimitExceeded(size_t limit)
        : std::runtime_error("pacote maior que o limite de " + std::to_string(limit) + " bytes"), limit(limit) {}
    size_t limit;
};

}  // namespace wire
