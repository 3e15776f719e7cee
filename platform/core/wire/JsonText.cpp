#include "platform/core/wire/JsonText.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace wire {

namespace {

// The bytes a JSON string literal cannot hold as they are.
constexpr std::array<bool, 256> kNeedsEscape = [] {
    std::array<bool, 256> table{};
    for (int c = 0; c < 0x20; ++c)
        table[size_t(c)] = true;
    table['"'] = table['\\'] = true;
    return table;
}();

std::uint64_t eightBytesAt(const char* text) {
    std::uint64_t bytes;
    std::memcpy(&bytes, text, sizeof bytes);
    return bytes;
}

// Whether any of eight bytes needs an escape: below 0x20, '"' or '\\'. (The
// classic "has a byte less than n" test; exact for "any", which is all we ask.)
bool anyNeedsEscape(std::uint64_t bytes) {
    constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
    constexpr std::uint64_t kHigh = 0x8080808080808080ULL;
    const auto lessThan = [](std::uint64_t v, std::uint64_t n) { return (v - n * kOnes) & ~v & kHigh; };
    return (lessThan(bytes, 0x20) | lessThan(bytes ^ ('"' * kOnes), 1) | lessThan(bytes ^ ('\\' * kOnes), 1)) != 0;
}

}  // namespace

void appendJsonString(std::string& out, std::string_view utf8) {
    static constexpr char kHex[] = "0123456789abcdef";
    out.push_back('"');
    size_t plain = 0;
    for (size_t i = 0; i < utf8.size(); ++i) {
        // Most text needs no escape at all: skip it eight bytes at a time.
        while (utf8.size() - i >= 8 && !anyNeedsEscape(eightBytesAt(utf8.data() + i)))
            i += 8;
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
    if (value == std::trunc(value) && std::fabs(value) <= kExactLimit)
        result = std::to_chars(buffer, buffer + sizeof buffer, static_cast<std::int64_t>(value));
    else
        result = std::to_chars(buffer, buffer + sizeof buffer, value);
    out.append(buffer, size_t(result.ptr - buffer));  // (pointer, length): the plain append, not a range replace
}

}  // namespace wire
