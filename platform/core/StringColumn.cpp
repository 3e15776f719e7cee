#include "platform/core/StringColumn.h"

#include <stdexcept>

namespace {

bool isContinuationByte(unsigned char c) { return (c & 0xC0) == 0x80; }

// Byte length of the first maxChars characters of a UTF-8 text; characters
// are counted as UTF-16 units, as QString counts them, so a load and a set
// cut at the same place.
std::size_t utf8Prefix(const char* data, std::size_t length, int maxChars) {
    if (maxChars <= 0 || length <= static_cast<std::size_t>(maxChars))
        return length;
    int units = 0;
    std::size_t i = 0;
    while (i < length) {
        const auto lead = static_cast<unsigned char>(data[i]);
        const int width = lead >= 0xF0 ? 2 : 1;  // 4-byte sequences are surrogate pairs
        if (units + width > maxChars)
            break;
        units += width;
        ++i;
        while (i < length && isContinuationByte(static_cast<unsigned char>(data[i])))
            ++i;
    }
    return i;
}

}  // namespace

QVariant StringColumn::value(int row) const {
    const Slice& s = m_cells[row];
    if (s.length == kNull)
        return {};
    return QString::fromUtf8(m_bytes.data() + s.offset, s.length);
}

StringColumn::Slice StringColumn::store(const char* data, std::size_t length) {
    length = utf8Prefix(data, length, m_maxChars);
    if (m_bytes.size() + length >= kNull)
        throw std::length_error("texto do conjunto de dados excede 4 GB");
    const Slice s{static_cast<std::uint32_t>(m_bytes.size()), static_cast<std::uint32_t>(length)};
    m_bytes.append(data, length);
    return s;
}

StringColumn::Slice StringColumn::sliceOf(const QVariant& value) {
    if (value.isNull())
        return {0, kNull};
    const QByteArray utf8 = value.toString().toUtf8();
    return store(utf8.constData(), static_cast<std::size_t>(utf8.size()));
}

void StringColumn::set(int row, const QVariant& value) { m_cells[row] = sliceOf(value); }

void StringColumn::insert(int row, const QVariant& value) { m_cells.insert(m_cells.begin() + row, sliceOf(value)); }

bool StringColumn::appendJson(const boost::json::value& cell) {
    if (cell.is_null()) {
        m_cells.push_back({0, kNull});
        return true;
    }
    const boost::json::string* text = cell.if_string();
    if (!text)
        return false;
    m_cells.push_back(store(text->data(), text->size()));
    return true;
}

std::size_t StringColumn::bytes() const { return m_bytes.capacity() + m_cells.capacity() * sizeof(Slice); }
