#pragma once
// Counts every allocation of the test program. Include in one source file per test program only:
// it replaces the global operator new.

#include <atomic>
#include <cstdlib>
#include <new>

namespace dorvtest {
inline std::atomic<long> gAllocations{0};
}  // namespace dorvtest

void* operator new(std::size_t n) {
  dorvtest::gAllocations.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(n ? n : 1)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
