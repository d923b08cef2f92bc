#pragma once

#include <cstddef>

// The bytes held through operator new in this process, the shared libraries' allocations
// included (the program replaces the global operator new and delete). Linked only into the
// programs that measure memory.
namespace bench::allocations {

size_t current();
// The most held since the last resetPeak().
size_t peak();
void resetPeak();

}  // namespace bench::allocations
