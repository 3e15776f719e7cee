#pragma once
// Makes the next allocation of a given size fail with std::bad_alloc, so a
// test can have an object's creation fail before any of it is built.

#include <cstddef>

void failNextAllocationOfSize(std::size_t size);
void stopFailingAllocations();
