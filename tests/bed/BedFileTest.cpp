#include "bed/BedFile.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "formats/FileOps.h"

#include "support/TempDir.h"

namespace dorv {
namespace {

namespace fs = std::filesystem;

class BedFileTest : public ::testing::Test {
 protected:
  std::string Write(const std::string& bytes, const std::string& name = "bed.txt") {
    const std::string path = (dir_ / name).string();
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }

  // A model state with an earlier bed in it, to see whether a failed reading touches it.
  static ModelState StateWithOldBed() {
    ModelState ms;
    ms.NB = 2;
    ms.BedLoc.Create(2);
    ms.BedElev.Create(2);
    ms.BedSlope.Create(1);
    ms.BedLoc[1] = -7;
    ms.BedLoc[2] = 7;
    ms.BedElev[1] = 1;
    ms.BedElev[2] = 2;
    ms.BedSlope[1] = 0.5;
    return ms;
  }

  static void ExpectOldBed(const ModelState& ms) {
    ASSERT_EQ(ms.NB, 2);
    ASSERT_EQ(ms.BedLoc.size(), 2);
    ASSERT_EQ(ms.BedSlope.size(), 1);
    EXPECT_EQ(ms.BedLoc[1], -7);
    EXPECT_EQ(ms.BedLoc[2], 7);
    EXPECT_EQ(ms.BedElev[1], 1);
    EXPECT_EQ(ms.BedElev[2], 2);
    EXPECT_EQ(ms.BedSlope[1], 0.5);
  }

  dorvtest::TempDir tmp_;
  const fs::path dir_ = tmp_.path();
};

// The three-point bed falling from 100 m to 40 m over 900 m reads as NB 3, slopes 0.04 and 0.1,
// whatever the layout of its items.
TEST_F(BedFileTest, ReadsThreePointBedInEveryLayout) {
  const std::vector<std::string> layouts = {
      "3\r\n0 100\r\n500 80\r\n900 40\r\n",  // as the editor writes it
      "3\n0 100\n500 80\n900 40",            // LF only, no final line end
      "3 0 100 500 80 900 40",               // all on one line
      "3,0,100,500,80,900,40\r\n",           // commas
      "3, 0 ,100 , 500,80,\r\n900,40",       // commas with blanks, a comma before a line end
      "\r\n3\r\n\r\n0\t100\r\n\r\n500 80\r\n900   40\r\n\r\n",  // empty lines, tabs, runs of blanks
      "3\r\n0 1e2\r\n5.0E2 +80\r\n900. 40.\r\n",                // other spellings of the numbers
  };
  for (const std::string& text : layouts) {
    SCOPED_TRACE(text);
    ModelState ms = StateWithOldBed();
    const BedReadResult r = ReadBedFile(Write(text), ms);
    ASSERT_TRUE(r.ok) << r.message;
    ASSERT_EQ(ms.NB, 3);
    ASSERT_EQ(ms.BedLoc.size(), 3);
    ASSERT_EQ(ms.BedElev.size(), 3);
    ASSERT_EQ(ms.BedSlope.size(), 2);
    EXPECT_EQ(ms.BedLoc[1], 0);
    EXPECT_EQ(ms.BedLoc[2], 500);
    EXPECT_EQ(ms.BedLoc[3], 900);
    EXPECT_EQ(ms.BedElev[1], 100);
    EXPECT_EQ(ms.BedElev[2], 80);
    EXPECT_EQ(ms.BedElev[3], 40);
    // -(80 - 100) / 500 and -(40 - 80) / 400, worked by hand; one rounding each.
    EXPECT_NEAR(ms.BedSlope[1], 0.04, 1e-17);
    EXPECT_NEAR(ms.BedSlope[2], 0.1, 1e-17);
  }
}

TEST_F(BedFileTest, SlopeSignFollowsTheBed) {
  // Rising, flat, then falling, with negative locations: -(dz) / dx per segment, by hand.
  ModelState ms;
  ASSERT_TRUE(ReadBedFile(Write("4\r\n-200 -50\r\n-100 -30\r\n0 -30\r\n50 -35\r\n"), ms).ok);
  ASSERT_EQ(ms.NB, 4);
  EXPECT_NEAR(ms.BedSlope[1], -0.2, 1e-16);
  EXPECT_EQ(ms.BedSlope[2], 0.0);
  EXPECT_NEAR(ms.BedSlope[3], 0.1, 1e-16);
}

TEST_F(BedFileTest, ReadsOnlyTheCountedPairs) {
  // What follows the counted pairs is not read, even when it is no number at all.
  ModelState ms;
  const BedReadResult r =
      ReadBedFile(Write("2\r\n0 10\r\n100 0\r\n50 3\r\nend of bed, garbage\r\n"), ms);
  ASSERT_TRUE(r.ok) << r.message;
  ASSERT_EQ(ms.NB, 2);
  ASSERT_EQ(ms.BedSlope.size(), 1);
  EXPECT_EQ(ms.BedLoc[2], 100);
  EXPECT_NEAR(ms.BedSlope[1], 0.1, 1e-17);
}

TEST_F(BedFileTest, RereadReplacesTheEarlierBedWhole) {
  ModelState ms;
  ASSERT_TRUE(ReadBedFile(Write("4\r\n0 4\r\n1 3\r\n2 2\r\n3 1\r\n"), ms).ok);
  ASSERT_TRUE(ReadBedFile(Write("2\r\n10 1\r\n20 0\r\n"), ms).ok);
  EXPECT_EQ(ms.NB, 2);
  EXPECT_EQ(ms.BedLoc.size(), 2);
  EXPECT_EQ(ms.BedElev.size(), 2);
  EXPECT_EQ(ms.BedSlope.size(), 1);
  EXPECT_EQ(ms.BedLoc[1], 10);
}

// Every fault, with the checks of one pair in their order: sequence first, then numbers.
TEST_F(BedFileTest, RejectsFaultyFilesAndKeepsTheEarlierBed) {
  struct Case {
    const char* what;
    const char* text;
    const char* message;
  };
  const Case cases[] = {
      {"equal locations at the second pair", "3\r\n0 100\r\n0 80\r\n900 40\r\n", kBedNotSequential},
      {"equal locations at the last pair", "3\r\n0 100\r\n500 80\r\n500 40\r\n", kBedNotSequential},
      {"decreasing location", "3\r\n0 100\r\n500 80\r\n400 40\r\n", kBedNotSequential},
      {"decreasing location with a bad elevation", "2\r\n0 1\r\n-5 x\r\n", kBedNotSequential},
      {"non-numeric location", "3\r\n0 100\r\nabc 80\r\n900 40\r\n", kBedNonNumeric},
      {"non-numeric elevation", "3\r\n0 100\r\n500 8O\r\n900 40\r\n", kBedNonNumeric},
      {"non-numeric first pair", "2\r\nx 0\r\n1 0\r\n", kBedNonNumeric},
      {"two commas give an empty item", "2\r\n0,,1\r\n1 0\r\n", kBedNonNumeric},
      {"thousands separator", "2\r\n0 1\r\n1'000 0\r\n", kBedNonNumeric},
      {"decimal comma splits the number", "2\r\n10 1,5\r\n20 0\r\n", kBedNotSequential},
      {"empty file", "", kBedBadCount},
      {"blank file", " \r\n\r\n", kBedBadCount},
      {"count not a number", "three\r\n0 1\r\n1 0\r\n2 0\r\n", kBedBadCount},
      {"count with a fraction", "2.5\r\n0 1\r\n1 0\r\n2 0\r\n", kBedBadCount},
      {"count of one", "1\r\n0 1\r\n", kBedBadCount},
      {"count of zero", "0\r\n", kBedBadCount},
      {"negative count", "-3\r\n0 1\r\n1 0\r\n2 0\r\n", kBedBadCount},
      {"count beyond 32 bits", "2147483648\r\n0 1\r\n1 0\r\n", kBedBadCount},
      {"file ends inside a pair", "3\r\n0 100\r\n500 80\r\n900\r\n", kBedEndsEarly},
      {"fewer pairs than counted", "3\r\n0 100\r\n500 80\r\n", kBedEndsEarly},
      {"huge count, few pairs", "2147483647\r\n0 100\r\n500 80\r\n", kBedEndsEarly},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ModelState ms = StateWithOldBed();
    const BedReadResult r = ReadBedFile(Write(c.text), ms);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.message, c.message);
    ExpectOldBed(ms);
  }
}

// A bed that never ends (a device) or never begins (a FIFO without a writer) is refused unread,
// and so is a file far larger than any bed (a sparse one): the earlier bed is kept each time.
TEST_F(BedFileTest, WhatIsNoFileOrTooLargeForABedIsRefusedUnread) {
  const std::string fifo = (dir_ / "bed.fifo").string();
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  fs::create_directory(dir_ / "bed.folder");
  const std::string sparse = Write("2\r\n0 1\r\n1 0\r\n", "sparse.bed");
  fs::resize_file(sparse, kMaxBedBytes + 1);
  const struct {
    std::string path;
    const char* message;
  } cases[] = {
      {"/dev/zero", kBedNotAFile},
      {fifo, kBedNotAFile},
      {(dir_ / "bed.folder").string(), kBedNotAFile},
      {sparse, kBedTooLarge},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    ModelState ms = StateWithOldBed();
    const BedReadResult r = ReadBedFile(c.path, ms);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.message, c.message);
    ExpectOldBed(ms);
  }
}

TEST_F(BedFileTest, MissingFileCannotBeOpened) {
  ModelState ms = StateWithOldBed();
  const BedReadResult r = ReadBedFile((dir_ / "none.txt").string(), ms);
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.message, kBedCannotOpen);
  ExpectOldBed(ms);
}

TEST(BedFileMessages, AreTheProgramsOwnTexts) {
  EXPECT_STREQ(kBedNotSequential, "The data in the bed elevation data file is not sequential!");
  EXPECT_STREQ(kBedNonNumeric, "Bed elevation data file contains non-numeric data!");
}

TEST_F(BedFileTest, WriterAddsOneLineEndAndReadsBack) {
  // Typed in the instructed layout, the editor hands over its lines joined by CR LF.
  const std::string typed = "3\r\n0 100\r\n500 80\r\n900 40";
  const std::string path = (dir_ / "slope").string();
  ASSERT_EQ(WriteBedFile(path, typed), "");
  std::string bytes;
  ASSERT_TRUE(ReadWholeFile(path, bytes));
  EXPECT_EQ(bytes, typed + "\r\n");
  ModelState ms;
  ASSERT_TRUE(ReadBedFile(path, ms).ok);
  EXPECT_EQ(ms.NB, 3);
  EXPECT_EQ(ms.BedLoc[3], 900);
  EXPECT_EQ(ms.BedElev[3], 40);
}

TEST_F(BedFileTest, WriterChecksNothingAndReplacesTheOldFile) {
  const std::string path = Write("old contents that are longer than the new ones\r\n", "b.txt");
  ASSERT_EQ(WriteBedFile(path, ""), "");
  std::string bytes;
  ASSERT_TRUE(ReadWholeFile(path, bytes));
  EXPECT_EQ(bytes, "\r\n");
}

TEST_F(BedFileTest, WriterFailureIsReported) {
  const std::string path = (dir_ / "no such folder" / "bed.txt").string();
  EXPECT_NE(WriteBedFile(path, "2\r\n0 1\r\n1 0"), "");
  EXPECT_FALSE(fs::exists(path));
}

}  // namespace
}  // namespace dorv
