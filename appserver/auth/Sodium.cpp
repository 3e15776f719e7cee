#include "appserver/auth/Sodium.h"

#include <sodium.h>

#include <stdexcept>

void ensureSodium() {
    if (sodium_init() < 0)
        throw std::runtime_error("libsodium não pôde ser iniciada");
}
