#pragma once

#include <QString>

#include <array>
#include <stdexcept>

struct TokenKeyError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// The secret every appserver of an estate signs and checks sign-in tokens
// with: 32 random bytes, kept in a file as one line of base64 that only its
// owner may read (mode 0600). Copy the same file to every server.
class TokenKey {
public:
    static constexpr size_t kBytes = 32;  // crypto_auth_KEYBYTES
    using Bytes = std::array<unsigned char, kBytes>;

    // A new random key written to path, which must not exist yet; the file is
    // created with mode 0600. Throws TokenKeyError saying why not.
    static void create(const QString& path);
    // Reads path; throws TokenKeyError when it is missing, unreadable, not a
    // key, or readable by others than its owner.
    static TokenKey load(const QString& path);
    // For tests that sign tokens of their own.
    static TokenKey fromBytes(const Bytes& bytes);

    const Bytes& bytes() const { return m_bytes; }

private:
    Bytes m_bytes{};
};
