#pragma once
// Counts every call of the replaced global operator new (alloc_count.cpp) in this program.

#include <cstdint>

namespace bench {
uint64_t AllocationCount();
}  // namespace bench
