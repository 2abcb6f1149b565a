// Reading back the yield strength of a remoulding run's cells.csv for its figure.

#include "results/CellStrength.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace dorv {
namespace {

constexpr const char* kHeader =
    "block,nominal_time_min,time_min,cell,x_from_m,x_to_m,mean_depth_m,volume_m2";

// Blocks come back in their order, each cell's ends and strength; a table without the strength
// (a run that did not remould) is no fault and gives no blocks.
TEST(CellStrength, BlocksOfARemouldingRunAndNoneWithoutIt) {
  const std::string table = std::string(kHeader) +
                            ",strain,yield_strength_pa\n"
                            "0,0,0,1,0,50,1,50,0,100\n"
                            "0,0,0,2,50,100,1,50,0,100\n"
                            "1,0.5,0.50001,1,2,60,0.9,50,1.5,42.5\n"
                            "1,0.5,0.50001,2,60,130,0.7,50,0.25,88\n";
  std::vector<CellStrengthBlock> blocks;
  ASSERT_EQ(ParseCellStrength(table, "cells.csv", blocks), "");
  ASSERT_EQ(blocks.size(), 2u);
  EXPECT_EQ(blocks[1].time, 0.5);
  EXPECT_EQ(blocks[1].xFrom, (std::vector<double>{2, 60}));
  EXPECT_EQ(blocks[1].xTo, (std::vector<double>{60, 130}));
  EXPECT_EQ(blocks[1].yield, (std::vector<double>{42.5, 88}));

  EXPECT_EQ(ParseCellStrength(std::string(kHeader) + "\n0,0,0,1,0,50,1,50\n", "cells.csv", blocks),
            "");
  EXPECT_TRUE(blocks.empty());
}

// A damaged table is refused with its line named, and gives no blocks.
TEST(CellStrength, DamagedTableNamesItsLine) {
  const std::string head = std::string(kHeader) + ",strain,yield_strength_pa\n";
  const struct {
    std::string rows;
    const char* message;
  } cases[] = {
      {"0,0,0,1,0,50,1,50,0,100\n0,0,0,2,50,100,1\n",
       "t.csv: line 3: 7 fields where the header has 10"},
      {"0,0,0,1,0,50,1,50,0,strong\n", "t.csv: line 2: yield_strength_pa 'strong' is not a number"},
      {"0,0,0,1,0,50,1,50,0,100\n2,1,1,1,0,50,1,50,0,100\n",
       "t.csv: line 3: block 2 out of its order"},
  };
  for (const auto& c : cases) {
    std::vector<CellStrengthBlock> blocks;
    EXPECT_EQ(ParseCellStrength(head + c.rows, "t.csv", blocks), c.message);
    EXPECT_TRUE(blocks.empty());
  }
  std::vector<CellStrengthBlock> blocks;
  EXPECT_EQ(
      ParseCellStrength("block,yield_strength_pa\n0,1\n", "t.csv", blocks),
      "t.csv: line 1: not the header of cells.csv (block, nominal_time_min, x_from_m, x_to_m)");
}

}  // namespace
}  // namespace dorv
