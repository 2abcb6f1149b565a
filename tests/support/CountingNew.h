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
// The non-throwing form too (the standard library's temporary buffers take it): every form of new
// that the replaced deletes free must come from malloc.
void* operator new(std::size_t n, const std::nothrow_t&) noexcept {
  dorvtest::gAllocations.fetch_add(1, std::memory_order_relaxed);
  return std::malloc(n ? n : 1);
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
