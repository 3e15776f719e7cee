#pragma once

#include <QString>

#include <cstdint>
#include <string_view>
#include <vector>

#include "platform/core/ByteBuffer.h"
#include "platform/core/Column.h"

// Strings as UTF-8 in one buffer, cell after cell; a cell keeps only where its
// text ends (4 bytes), its start being where the cell before it ends. A load
// appends; a change or an insert in the middle moves the texts after it, which
// only small datasets edited row by row ever do.
class StringColumn final : public Column {
public:
    int size() const override { return static_cast<int>(m_ends.size()); }
    bool isNull(int row) const override { return (m_ends[row] & kNullBit) != 0; }
    QVariant value(int row) const override;
    void set(int row, const QVariant& value) override;
    void insert(int row, const QVariant& value) override;
    std::size_t bytes() const override;
    std::unique_ptr<Column> clone() const override { return std::make_unique<StringColumn>(*this); }

    std::string_view text(int row) const { return {m_bytes.data() + start(row), end(row) - start(row)}; }
    std::size_t longestText() const;  // in bytes
    std::size_t textBytes() const { return m_bytes.size(); }

    // Loading, row after row. A text may come in pieces: every piece but the
    // last goes to appendPiece, the last (or the whole text) to append.
    void appendPiece(std::string_view piece) { m_bytes.append(piece.data(), piece.size()); }
    void append(std::string_view text) {
        m_bytes.append(text.data(), text.size());
        if (m_bytes.size() >= kNullBit)
            textTooLong();
        m_ends.push_back(static_cast<std::uint32_t>(m_bytes.size()));
    }
    void appendNull() { m_ends.push_back(static_cast<std::uint32_t>(m_bytes.size()) | kNullBit); }
    void reserve(std::size_t rows, std::size_t textBytes);
    // Gives back the room reserved and not used, when it is more than an eighth.
    void releaseSpare();

    // This column with every text cut to maxChars characters, counted in
    // UTF-16 units as QString counts them.
    std::unique_ptr<StringColumn> truncated(int maxChars) const;

private:
    static constexpr std::uint32_t kNullBit = 0x80000000u;

    std::uint32_t end(int row) const { return m_ends[row] & ~kNullBit; }
    std::uint32_t start(int row) const { return row == 0 ? 0 : end(row - 1); }
    void replace(int row, std::string_view text, bool null);
    [[noreturn]] static void textTooLong();

    ByteBuffer m_bytes;
    std::vector<std::uint32_t> m_ends;  // per cell: where its text ends, with kNullBit for null
};
