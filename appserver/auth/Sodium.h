#pragma once

// libsodium must be initialised once before any of its functions runs;
// sodium_init is safe to call from several threads and more than once.
// Throws std::runtime_error when the library cannot start.
void ensureSodium();
