#pragma once

#include <cstdio>
#include <cstdlib>

// A property the harness holds every input to; libFuzzer records the input
// that breaks it as a crash.
inline void fuzzCheck(bool holds, const char* what) {
    if (!holds) {
        std::fprintf(stderr, "fuzz check failed: %s\n", what);
        std::abort();
    }
}
