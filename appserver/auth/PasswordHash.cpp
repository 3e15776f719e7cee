#include "appserver/auth/PasswordHash.h"

#include "appserver/auth/Sodium.h"

#include <sodium.h>

#include <stdexcept>

namespace passwordhash {

namespace {

constexpr unsigned long long kOpsLimit = crypto_pwhash_OPSLIMIT_INTERACTIVE;
constexpr size_t kMemLimit = crypto_pwhash_MEMLIMIT_INTERACTIVE;

// A hash of random bytes, made once with the same limits as real ones.
const std::string& dummyHash() {
    static const std::string dummy = [] {
        unsigned char secret[32];
        randombytes_buf(secret, sizeof secret);
        char text[crypto_pwhash_STRBYTES];
        if (crypto_pwhash_str(text, reinterpret_cast<const char*>(secret), sizeof secret, kOpsLimit, kMemLimit) != 0)
            throw std::runtime_error("memória insuficiente para calcular o hash de senha");
        sodium_memzero(secret, sizeof secret);
        return std::string(text);
    }();
    return dummy;
}

}  // namespace

std::string hash(const QString& password) {
    ensureSodium();
    QByteArray bytes = password.toUtf8();
    char text[crypto_pwhash_STRBYTES];
    const int failed = crypto_pwhash_str(text, bytes.constData(), size_t(bytes.size()), kOpsLimit, kMemLimit);
    sodium_memzero(bytes.data(), size_t(bytes.size()));
    if (failed != 0)
        throw std::runtime_error("memória insuficiente para calcular o hash de senha");
    return text;
}

bool verify(const std::string& stored, const QString& password) {
    ensureSodium();
    QByteArray bytes = password.toUtf8();
    const bool matches = crypto_pwhash_str_verify(stored.c_str(), bytes.constData(), size_t(bytes.size())) == 0;
    sodium_memzero(bytes.data(), size_t(bytes.size()));
    return matches;
}

void verifyAgainstDummy(const QString& password) {
    ensureSodium();
    verify(dummyHash(), password);
}

void prepareDummy() {
    ensureSodium();
    dummyHash();
}

}  // namespace passwordhash
