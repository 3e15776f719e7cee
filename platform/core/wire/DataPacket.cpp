/*
 * Builds a data packet as JSON text, appending straight to one string: an object with a "fields"
 * array and a "rows" array of arrays. Calls must follow an order: declare the fields, then for
 * each row begin it, add one cell per field and end it, and finally take the text. The first row,
 * or taking the text, writes the header and so closes the field list.
 */
#include "platform/core/wire/DataPacket.h"

#include <boost/json.hpp>

#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace wire {

namespace json = boost::json;

std::string_view fieldKindName(FieldKind kind) {
    switch (kind) {
        case FieldKind::String: return "string";
        case FieldKind::DateTime: return "datetime";
        case FieldKind::Float: return "float";
    }
    // Reached only by a value outside the enumerators.
    return "string";
}

namespace {

// The bytes a JSON string literal cannot hold as they are.
constexpr std::array<bool, 256> kNeedsEscape = [] {
    // Bytes from 0x80 up stay false, so multi-byte UTF-8 passes through unescaped.
    std::array<bool, 256> table{};
    for (int c = 0; c < 0x20; ++c)
        table[size_t(c)] = true;
    table['"'] = table['\\'] = true;
    return table;
}();

std::uint64_t eightBytesAt(const char* text) {
    std::uint64_t bytes;
    // memcpy allows any alignment. The caller must have eight readable bytes at text.
    std::memcpy(&bytes, text, sizeof bytes);
    return bytes;
}

// Whether any of eight bytes needs an escape: below 0x20, '"' or '\\'. (The
// classic "has a byte less than n" test; exact for "any", which is all we ask.)
bool anyNeedsEscape(std::uint64_t bytes) {
    constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
    constexpr std::uint64_t kHigh = 0x8080808080808080ULL;
    // Subtracting n makes a smaller byte wrap and set its high bit (0x0A - 0x20 gives 0xEA); ~v
    // drops bytes that had it already. A borrow can mark a neighbour wrongly, but only when a
    // lower byte truly matched. The XOR below turns a sought character into 0, the one value less
    // than 1.
    const auto lessThan = [](std::uint64_t v, std::uint64_t n) { return (v - n * kOnes) & ~v & kHigh; };
    return (lessThan(bytes, 0x20) | lessThan(bytes ^ ('"' * kOnes), 1) | lessThan(bytes ^ ('\\' * kOnes), 1)) != 0;
}

}  // namespace

void appendJsonString(std::string& out, std::string_view utf8) {
    static constexpr char kHex[] = "0123456789abcdef";
    out.push_back('"');
    // Start of the stretch not yet copied to out; it is appended in one piece when an escape or
    // the end is reached.
    size_t plain = 0;
    for (size_t i = 0; i < utf8.size(); ++i) {
        // Most text needs no escape at all: skip it eight bytes at a time.
        while (utf8.size() - i >= 8 && !anyNeedsEscape(eightBytesAt(utf8.data() + i)))
            i += 8;
        // The skip above can land exactly on the end, where utf8[i] must not be read.
        if (i == utf8.size())
            break;
        const auto c = static_cast<unsigned char>(utf8[i]);
        if (!kNeedsEscape[c])
            continue;
        out.append(utf8.data() + plain, i - plain);
        plain = i + 1;
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            default:
                out += "\\u00";
                out.push_back(kHex[c >> 4]);
                out.push_back(kHex[c & 0xf]);
        }
    }
    out.append(utf8.data() + plain, utf8.size() - plain);
    out.push_back('"');
}

void appendJsonNumber(std::string& out, double value) {
    constexpr double kExactLimit = 9007199254740992.0;  // 2^53
    char buffer[32];
    std::to_chars_result result;
    // Whole values within the limit fit an int64 exactly and print as plain digits: 12.0 is "12".
    // Others get the shortest text that reads back as the same double. The value must be finite,
    // as infinity and NaN have no JSON form; addNumber() filters them.
    if (value == std::trunc(value) && std::fabs(value) <= kExactLimit)
        result = std::to_chars(buffer, buffer + sizeof buffer, static_cast<std::int64_t>(value));
    else
        result = std::to_chars(buffer, buffer + sizeof buffer, value);
    out.append(buffer, size_t(result.ptr - buffer));  // (pointer, length): the plain append, not a range replace
}

void PacketWriter::addField(std::string name, FieldKind kind, int size) {
    // The header is already in the text by then, so a late field could not be added to it.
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
    // Written late so that all fields are known; this also makes it appear once per packet.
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

// Copies a decimal's digits unchanged, without the rounding a double could bring. Accepts "-0.50";
// refuses "007", ".5", "1." and "1e3". False is returned before anything is written, so the caller
// can still add the cell another way.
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
    // Checked once a row is complete, so the text may pass the limit by part of a row before this
    // throws.
    if (m_text.size() > m_byteLimit)
        throw PacketLimitExceeded(m_byteLimit);
}

std::string PacketWriter::takeText() {
    // A packet without rows still gets its header and an empty "rows" array.
    if (!m_headerWritten)
        writeHeader();
    m_text += "]}";
    std::string text = std::move(m_text);
    // A moved-from string has unspecified content, so it is cleared. With the other resets the
    // writer can start a new packet, whose fields must be declared again.
    m_text.clear();
    m_fields.clear();
    m_headerWritten = false;
    m_rowCount = 0;
    m_inRow = false;
    return text;
}

// Parses the finished text back into an object, so it costs a full parse on top of takeText() and
// resets the writer in the same way.
json::object PacketWriter::take() { return json::parse(takeText()).as_object(); }

}  // namespace wire
