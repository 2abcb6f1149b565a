// The sheets are written inside the stepping loop, which must allocate nothing once it is going.
#include <gtest/gtest.h>

#include "numerics/ModelState.h"
#include "results/ResultSheets.h"
#include "results/TidyTables.h"

#include "support/CountingNew.h"
#include "support/TempDir.h"

namespace dorv {
namespace {

using dorvtest::gAllocations;

TEST(ResultWriters, AllocateNothingOnceWarmedUp) {
  ModelState ms;
  ms.NMax = 200;
  for (Array1* a : {&ms.XNode, &ms.DNode, &ms.Uavg}) a->Create(ms.NMax);
  for (int i = 1; i <= ms.NMax; ++i) {
    ms.XNode[i] = 1000.0 + i / 3.0;
    ms.DNode[i] = 2.0 / i;
    ms.Uavg[i] = -1.0 / (i + 7);
  }
  // Two devices that take any number of bytes.
  ResultSheets sheets("/dev", "null", "zero");
  // Two different devices, because Open() refuses one file for both sheets.
  ASSERT_EQ(sheets.Open(ms, Rheology::HerschelBulkley), "");
  // The warm-up has the longest time of the test, 123456.789 against at most 2.45 in the loop, so
  // a buffer that grew to fit it needs no more room later.
  ms.TotalTime = 123456.789;
  sheets.FrontRow(ms);
  sheets.Profile(ms);

  const long before = gAllocations.load();
  for (int k = 0; k < 50; ++k) {
    ms.TotalTime = k * 0.05;
    sheets.FrontRow(ms);
    sheets.Profile(ms);
  }
  // Taken before the checks, which may allocate themselves.
  const long during = gAllocations.load() - before;
  EXPECT_EQ(sheets.Fault(), "");
  EXPECT_EQ(during, 0);
  sheets.Close();
  EXPECT_EQ(sheets.Fault(), "");
}

TEST(ResultWriters, TidyTablesAllocateNothingOnceWarmedUp) {
  ModelState ms;
  ms.NMax = 200;
  for (Array1* a : {&ms.XNode, &ms.DNode, &ms.Uavg}) a->Create(ms.NMax);
  for (int i = 1; i <= ms.NMax; ++i) {
    // Values whose shortest forms run to seventeen digits and an exponent.
    ms.XNode[i] = 1000.0 + i / 3.0;
    ms.DNode[i] = 2.0 / i * 1e-9;
    ms.Uavg[i] = -1.0 / (i + 7);
  }
  // One cell fewer than nodes: 200 nodes give cells 1 to 199, which is why the loop stops short of
  // NMax.
  ms.VolCell.Create(ms.NMax - 1);  // cells.csv's
  for (int j = 1; j < ms.NMax; ++j) ms.VolCell[j] = 0.7 / j;
  dorvtest::TempDir dir;
  TidyTables tidy(dir.path().string(), "bed", "outfile.csv", "frntfile.csv");
  ASSERT_EQ(tidy.Open(ms, Rheology::HerschelBulkley), "");
  ms.TotalTime = 123456.789;
  // One front row and one profile go uncounted, so that whatever the writers set up at first use
  // is done before the count starts.
  tidy.FrontRow(ms);
  tidy.Profile(ms);

  const long before = gAllocations.load();
  for (int k = 1; k <= 50; ++k) {
    ms.TotalTime = k * 0.05;
    tidy.FrontRow(ms);
    tidy.Profile(ms);
  }
  const long during = gAllocations.load() - before;
  EXPECT_EQ(tidy.Fault(), "");
  EXPECT_EQ(during, 0);
  // Finish() comes after the count is taken, so what it allocates is not held against the stepping
  // loop.
  tidy.Finish(dorv::RunEnd{});
  EXPECT_EQ(tidy.Fault(), "");
}

}  // namespace
}  // namespace dorv
