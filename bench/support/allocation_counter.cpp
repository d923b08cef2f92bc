#include "support/allocation_counter.h"

#include <malloc.h>

#include <atomic>
#include <cstdlib>
#include <new>

// The replaceable operator new and delete. The array, nothrow and sized forms of the
// library call these; over-aligned allocations are not counted (nothing measured uses them).
namespace {

std::atomic<size_t> held{0};
std::atomic<size_t> most{0};

void* allocate(size_t size) {
  void* p = std::malloc(size == 0 ? 1 : size);
  if (p == nullptr) throw std::bad_alloc();
  const size_t now =
      held.fetch_add(malloc_usable_size(p), std::memory_order_relaxed) + malloc_usable_size(p);
  size_t seen = most.load(std::memory_order_relaxed);
  while (now > seen && !most.compare_exchange_weak(seen, now, std::memory_order_relaxed)) {
  }
  return p;
}

void release(void* p) {
  if (p == nullptr) return;
  held.fetch_sub(malloc_usable_size(p), std::memory_order_relaxed);
  std::free(p);
}

}  // namespace

void* operator new(size_t size) { return allocate(size); }
void* operator new[](size_t size) { return allocate(size); }
void operator delete(void* p) noexcept { release(p); }
void operator delete[](void* p) noexcept { release(p); }
void operator delete(void* p, size_t) noexcept { release(p); }
void operator delete[](void* p, size_t) noexcept { release(p); }

namespace bench::allocations {

size_t current() { return held.load(std::memory_order_relaxed); }
size_t peak() { return most.load(std::memory_order_relaxed); }
void resetPeak() { most.store(held.load(std::memory_order_relaxed), std::memory_order_relaxed); }

}  // namespace bench::allocations
