// Records are built inside the stepping loop, which must allocate nothing once it is going.
#include <string>

#include <gtest/gtest.h>

#include "formats/NumberFormat.h"
#include "formats/Records.h"

#include "support/CountingNew.h"

namespace dorv {
namespace {

using dorvtest::gAllocations;

TEST(ResultWriters, RecordIntoAGrownBufferAllocatesNothing) {
  std::string buf;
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
