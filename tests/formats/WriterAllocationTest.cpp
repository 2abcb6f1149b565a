// The writers run inside the stepping loop, which must allocate nothing once it is going.
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <string>

#include <gtest/gtest.h>

#include "formats/NumberFormat.h"
#include "formats/Records.h"
#include "results/ResultFiles.h"

namespace {
std::atomic<long> gAllocations{0};
}  // namespace

// Replaces the global operator new for the whole program, so allocations inside the library count
// too; the default array form calls it as well. malloc(0) may return null, hence at least one byte
// is requested.
void* operator new(std::size_t n) {
  gAllocations.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(n ? n : 1)) return p;
  throw std::bad_alloc();
}
// Memory now comes from malloc, so both forms of delete must give it back through free.
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace dorv {
namespace {

TEST(ResultWriters, AllocateNothingOnceWarmedUp) {
  ModelState ms;
  ms.NMax = 200;
  for (Array1* a : {&ms.XNode, &ms.DNode, &ms.Uavg}) a->Create(ms.NMax);
  for (int i = 1; i <= ms.NMax; ++i) {
    ms.XNode[i] = 1000.0 + i / 3.0;
    ms.DNode[i] = 2.0 / i;
    ms.Uavg[i] = -1.0 / (i + 7);
  }
  ms.outfnum = std::fopen("/dev/null", "wb");
  ms.frntfnum = std::fopen("/dev/null", "wb");
  ASSERT_NE(ms.outfnum, nullptr);
  ASSERT_NE(ms.frntfnum, nullptr);
  ms.TotalTime = 123456.789;
  // The first writes may allocate while buffers grow, so they come before the count starts.
  ASSERT_TRUE(WriteFrontRow(ms));
  ASSERT_TRUE(WriteProfile(ms));

  const long before = gAllocations.load();
  bool ok = true;
  for (int k = 0; k < 50; ++k) {
    ms.TotalTime = k * 0.05;
    // The writer stands left of && so that it still runs after an earlier failure.
    ok = WriteFrontRow(ms) && ok;
    ok = WriteProfile(ms) && ok;
  }
  const long during = gAllocations.load() - before;
  EXPECT_TRUE(ok);
  EXPECT_EQ(during, 0);
  EXPECT_TRUE(CloseResultFiles(ms));
}

TEST(ResultWriters, RecordIntoAGrownBufferAllocatesNothing) {
  std::string buf;
  // The warm-up values are at least as wide as those in the loop: 333333.33333333 against at most
  // 14.14285714 for the first shaped field.
  Record(buf).Text("Location(m)").Shaped(1e6 / 3, "#0.00000000").Number(1.0 / 3).Whole(32767).End();
  AppendPattern(buf, 1e6 / 3, "#0.000");
  const long before = gAllocations.load();
  for (int k = 0; k < 100; ++k) {
    Record(buf).Text("Location(m)").Shaped(k / 7.0, "#0.00000000").Number(k / 3.0).Whole(k).End();
    AppendPattern(buf, k * 1e3, "#0.000");
  }
  EXPECT_EQ(gAllocations.load() - before, 0);
}

}  // namespace
}  // namespace dorv
