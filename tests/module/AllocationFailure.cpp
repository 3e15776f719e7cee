#include "AllocationFailure.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace {

std::atomic<std::size_t> armedSize{0};

}  // namespace

void failNextAllocationOfSize(std::size_t size) { armedSize = size; }

void stopFailingAllocations() { armedSize = 0; }

// The program's allocation functions: plain malloc, except for the one armed failure.
void* operator new(std::size_t size) {
    std::size_t expected = size;
    if (size != 0 && armedSize.compare_exchange_strong(expected, 0))
        throw std::bad_alloc();
    if (void* memory = std::malloc(size ? size : 1))
        return memory;
    throw std::bad_alloc();
}

void operator delete(void* memory) noexcept { std::free(memory); }

void operator delete(void* memory, std::size_t) noexcept { std::free(memory); }

// Qt allocates with the nothrow form too, and frees with the plain delete above.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    try {
        return operator new(size);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

void operator delete(void* memory, const std::nothrow_t&) noexcept { std::free(memory); }
