#pragma once

#include <cstddef>
#include <cstring>
#include <memory>
#include <utility>

// A growable run of bytes. Its append is inline, where std::string's is a
// call into the library, and a column load appends once per text cell.
class ByteBuffer {
public:
    ByteBuffer() = default;
    ByteBuffer(const ByteBuffer& other) { assign(other); }
    ByteBuffer& operator=(const ByteBuffer& other) {
        if (this != &other)
            assign(other);
        return *this;
    }
    ByteBuffer(ByteBuffer&& other) noexcept { swap(other); }
    ByteBuffer& operator=(ByteBuffer&& other) noexcept {
        swap(other);
        return *this;
    }

    const char* data() const { return m_data.get(); }
    std::size_t size() const { return m_size; }
    std::size_t capacity() const { return m_capacity; }

    void append(const char* bytes, std::size_t count) {
        if (m_capacity - m_size < count)
            reallocate(grownFor(m_size + count));
        copy(m_data.get() + m_size, bytes, count);
        m_size += count;
    }
    // Puts count bytes in the place of the length bytes at position, moving
    // what follows; grows by a quarter when it must grow.
    void replace(std::size_t position, std::size_t length, const char* bytes, std::size_t count) {
        const std::size_t newSize = m_size - length + count;
        if (newSize > m_capacity)
            reallocate(newSize + newSize / 4);
        const std::size_t after = m_size - position - length;
        char* at = m_data.get() + position;
        if (after > 0)
            std::memmove(at + count, at + length, after);
        if (count > 0)
            std::memcpy(at, bytes, count);
        m_size = newSize;
    }
    void reserve(std::size_t capacity) {
        if (capacity > m_capacity)
            reallocate(capacity);
    }
    void shrinkToFit() {
        if (m_capacity > m_size)
            reallocate(m_size);
    }

private:
    // Most cells are short: two fixed-size moves that overlap copy up to 16
    // bytes without a call, reading nothing outside the source.
    static void copy(char* to, const char* from, std::size_t count) {
        if (count >= 8 && count <= 16) {
            std::memcpy(to, from, 8);
            std::memcpy(to + count - 8, from + count - 8, 8);
        } else if (count >= 4 && count < 8) {
            std::memcpy(to, from, 4);
            std::memcpy(to + count - 4, from + count - 4, 4);
        } else if (count > 16) {
            std::memcpy(to, from, count);
        } else {
            for (std::size_t i = 0; i < count; ++i)
                to[i] = from[i];
        }
    }
    std::size_t grownFor(std::size_t needed) const { return needed > 2 * m_capacity ? needed : 2 * m_capacity; }
    void reallocate(std::size_t capacity) {
        std::unique_ptr<char[]> data(capacity > 0 ? new char[capacity] : nullptr);
        if (m_size > 0)
            std::memcpy(data.get(), m_data.get(), m_size);
        m_data = std::move(data);
        m_capacity = capacity;
    }
    void assign(const ByteBuffer& other) {
        m_size = 0;
        reallocate(other.m_size);
        if (other.m_size > 0)
            std::memcpy(m_data.get(), other.m_data.get(), other.m_size);
        m_size = other.m_size;
    }
    void swap(ByteBuffer& other) noexcept {
        std::swap(m_data, other.m_data);
        std::swap(m_size, other.m_size);
        std::swap(m_capacity, other.m_capacity);
    }

    std::unique_ptr<char[]> m_data;
    std::size_t m_size = 0;
    std::size_t m_capacity = 0;
};
