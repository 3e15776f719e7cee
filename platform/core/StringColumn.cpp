#include "platform/core/StringColumn.h"

#include <algorithm>
#include <stdexcept>

namespace {

bool isContinuationByte(unsigned char c) { return (c & 0xC0) == 0x80; }

// Byte length of the first maxChars characters of a UTF-8 text; characters
// are counted as UTF-16 units, as QString counts them, so a load and a set
// cut at the same place.
std::size_t utf8Prefix(std::string_view text, int maxChars) {
    if (maxChars <= 0 || text.size() <= static_cast<std::size_t>(maxChars))
        return text.size();
    int units = 0;
    std::size_t i = 0;
    while (i < text.size()) {
        const auto lead = static_cast<unsigned char>(text[i]);
        const int width = lead >= 0xF0 ? 2 : 1;  // 4-byte sequences are surrogate pairs
        if (units + width > maxChars)
            break;
        units += width;
        ++i;
        while (i < text.size() && isContinuationByte(static_cast<unsigned char>(text[i])))
            ++i;
    }
    return i;
}

}  // namespace

QVariant StringColumn::value(int row) const {
    if (isNull(row))
        return {};
    const std::string_view cell = text(row);
    return QString::fromUtf8(cell.data(), static_cast<qsizetype>(cell.size()));
}

void StringColumn::textTooLong() { throw std::length_error("texto do conjunto de dados excede 2 GB"); }

void StringColumn::replace(int row, std::string_view text, bool null) {
    const std::uint32_t first = start(row);
    const std::uint32_t oldLength = end(row) - first;
    const std::size_t newSize = m_bytes.size() - oldLength + text.size();
    if (newSize >= kNullBit)
        textTooLong();
    // Grown a cell at a time (calculated values, edits): a quarter spare, not double.
    m_bytes.replace(first, oldLength, text.data(), text.size());
    // Unsigned arithmetic wraps, so a shorter text moves the later ends back.
    const std::uint32_t shift = static_cast<std::uint32_t>(text.size()) - oldLength;
    m_ends[row] = (first + static_cast<std::uint32_t>(text.size())) | (null ? kNullBit : 0);
    for (std::size_t i = static_cast<std::size_t>(row) + 1; i < m_ends.size(); ++i)
        m_ends[i] += shift;
}

void StringColumn::set(int row, const QVariant& value) {
    const QByteArray utf8 = value.isNull() ? QByteArray() : value.toString().toUtf8();
    replace(row, std::string_view(utf8.constData(), static_cast<std::size_t>(utf8.size())), value.isNull());
}

void StringColumn::insert(int row, const QVariant& value) {
    // An empty cell at the place, then its text as a change of that cell.
    const std::uint32_t at = start(row);
    m_ends.insert(m_ends.begin() + row, at);
    set(row, value);
}

void StringColumn::reserve(std::size_t rows, std::size_t textBytes) {
    m_ends.reserve(rows);
    m_bytes.reserve(textBytes);
}

namespace {

template <class Buffer>
bool hasSpare(const Buffer& buffer) {
    return buffer.capacity() - buffer.size() > buffer.size() / 8;
}

}  // namespace

void StringColumn::releaseSpare() {
    if (hasSpare(m_ends))
        m_ends.shrink_to_fit();
    if (hasSpare(m_bytes))
        m_bytes.shrinkToFit();
}

std::size_t StringColumn::longestText() const {
    if (m_ends.empty())
        return 0;
    // Each cell's length from two independent loads, so the loop vectorizes.
    std::uint32_t longest = m_ends[0] & ~kNullBit;
    for (std::size_t i = 1; i < m_ends.size(); ++i)
        longest = std::max(longest, (m_ends[i] & ~kNullBit) - (m_ends[i - 1] & ~kNullBit));
    return longest;
}

std::size_t StringColumn::bytes() const { return m_bytes.capacity() + m_ends.capacity() * sizeof(std::uint32_t); }

std::unique_ptr<StringColumn> StringColumn::truncated(int maxChars) const {
    auto cut = std::make_unique<StringColumn>();
    cut->reserve(m_ends.size(), m_bytes.size());
    for (int row = 0; row < size(); ++row) {
        if (isNull(row)) {
            cut->appendNull();
            continue;
        }
        const std::string_view cell = text(row);
        cut->append(cell.substr(0, utf8Prefix(cell, maxChars)));
    }
    cut->releaseSpare();
    return cut;
}
